// Showing an object in the properties panel, and re-reading its rows after an edit: a click in
// the scheme shows its properties within a frame when setObject stays under 10 ms and a re-read
// under 2 ms for an object of 100 rows. The plain tree of 100 rows is the baseline of the first.

#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"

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

} // namespace
