// Showing an object in the properties panel, and re-reading its rows after an edit: a click in
// the scheme shows its properties within a frame when setObject stays under 10 ms and a re-read
// under 2 ms for an object of 100 rows. The plain tree of 100 rows is the baseline of the first.
//
// The emitter editor on a real project: a click from one emitter to another (finish, start, rows
// built and laid out) and the panel's re-read after an undo replaced the emitters should each
// stay under 5 ms. Showing a test object of as many rows is their baseline.

#include "common/accessors/emitter_accessor.h"
#include "common/documents/project.h"
#include "common/properties/editors/emitter_editor.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/editor_project.h"
#include "common/properties/testing/properties_testing.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <memory>
#include <vector>

namespace {

constexpr int Rows = 100;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "properties_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A shown panel with an object of 100 float rows over model properties.
struct Panel {
    Panel()
        : browser(nullptr, nullptr)
        , object(PropertiesTesting::floatRows(props, owner))
    {
        for (int i = 0; i < Rows; ++i) {
            props.push_back(std::make_unique<Plm::Prop<float>>(owner, float(i)));
        }
        object.revision = [this] { return boost::make_optional(owner.revision()); };
        browser.resize(400, 800);
        browser.show();
        QApplication::processEvents();
    }

    PropertiesTesting::TestProps owner;
    std::vector<std::unique_ptr<Plm::Prop<float>>> props;
    Ple::PropertyBrowser browser;
    PropertiesTesting::TestObject object;
};

void BM_PlainTreeOf100Rows(benchmark::State& state)
{
    app();
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.resize(400, 800);
    tree.show();
    QApplication::processEvents();
    for (auto _ : state) {
        tree.clear();
        for (int i = 0; i < Rows; ++i) {
            auto* row = new QTreeWidgetItem(&tree);
            row->setText(0, QStringLiteral("value %1").arg(i));
            row->setText(1, QString::number(i));
        }
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PlainTreeOf100Rows)->Unit(benchmark::kMillisecond);

void BM_SetObjectOf100Rows(benchmark::State& state)
{
    app();
    Panel panel;
    for (auto _ : state) {
        // Detaches the object shown by the previous iteration, builds the rows, lays the tree out.
        panel.browser.setObject(&panel.object);
        QApplication::processEvents();
    }
    panel.browser.setObject(nullptr);
}
BENCHMARK(BM_SetObjectOf100Rows)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterRevisionOf100Rows(benchmark::State& state)
{
    app();
    Panel panel;
    panel.browser.setObject(&panel.object);
    QApplication::processEvents();
    int edit = 0;
    for (auto _ : state) {
        // An edit elsewhere changes one value; the whole object is re-read.
        panel.props[edit % Rows]->edit(float(edit));
        ++edit;
        panel.browser.refresh();
    }
    panel.browser.setObject(nullptr);
}
BENCHMARK(BM_RefreshAfterRevisionOf100Rows)->Unit(benchmark::kMillisecond);

// The rows of the emitter editor (five, with "Max age (sec)") over plain test properties.
void BM_SetObjectOfSixRows(benchmark::State& state)
{
    app();
    PropertiesTesting::TestProps owner;
    std::vector<std::unique_ptr<Plm::Prop<float>>> props;
    for (int i = 0; i < 6; ++i) {
        props.push_back(std::make_unique<Plm::Prop<float>>(owner, float(i)));
    }
    PropertiesTesting::TestObject object(PropertiesTesting::floatRows(props, owner));
    Ple::PropertyBrowser browser(nullptr, nullptr);
    browser.resize(400, 300);
    browser.show();
    for (auto _ : state) {
        browser.setObject(nullptr);
        browser.setObject(&object);
        QApplication::processEvents();
    }
    browser.setObject(nullptr);
}
BENCHMARK(BM_SetObjectOfSixRows)->Unit(benchmark::kMillisecond);

// A project whose effect has two emitters, each with its editor, in the main window's panel.
struct EmitterPanel {
    EmitterPanel()
    {
        effect = project.addEffect("fx", 2);
        for (int i = 0; i < 2; ++i) {
            project.emitter(effect, i).setSorting(Plm::ParticlesSorting::OlderFirst);
            editors.push_back(std::make_unique<Ple::Es::Editor>(
                nullptr, &project.mainWnd(), &project.project(),
                Ple::EmitterAccessor::create(project.handler(effect), project.emitterIds(effect).at(i))));
        }
        project.project().pushHistoryState(effect);
        project.mainWnd().show();
        QApplication::processEvents();
    }
    ~EmitterPanel() { project.mainWnd().setCurrentObjectPropsEditor(nullptr); }

    PropertiesTesting::EditorProject project;
    boost::filesystem::path effect;
    std::vector<std::unique_ptr<Ple::Es::Editor>> editors;
};

void BM_ClickFromEmitterToEmitter(benchmark::State& state)
{
    app();
    EmitterPanel panel;
    size_t click = 0;
    for (auto _ : state) {
        panel.project.mainWnd().setCurrentObjectPropsEditor(panel.editors[click++ % 2].get());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ClickFromEmitterToEmitter)->Unit(benchmark::kMillisecond);

void BM_ReReadAfterUndo(benchmark::State& state)
{
    app();
    EmitterPanel panel;
    Ple::MainWnd& wnd = panel.project.mainWnd();
    wnd.setCurrentObjectPropsEditor(panel.editors[0].get());
    panel.project.emitter(panel.effect, 0).setMaxNumParticles(500u);
    panel.project.project().pushHistoryState(panel.effect);
    Plm::ProjectResource& resource = *panel.project.handler(panel.effect)->resource();
    bool undone = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Reads the effect and its emitters into new objects.
        undone ? resource.redo() : resource.undo();
        undone = !undone;
        state.ResumeTiming();
        wnd.updateAllWindows();
    }
}
BENCHMARK(BM_ReReadAfterUndo)->Unit(benchmark::kMillisecond);

} // namespace
