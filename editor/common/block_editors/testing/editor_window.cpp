#include "common/block_editors/testing/editor_window.h"

#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/documents/documents_backend.h"
#include "common/documents/project.h"
#include "common/properties/props_wnd.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace BeTest {

// The main window as the projects reach it: its update pass, and the effect open as the resource
// window would have it, whose undo steps are logged.
class EditorWindows : public Ple::IEditorWindows {
public:
    void updateAllWindows() override
    {
        if (wnd) {
            wnd->updateAllWindows();
        }
    }
    boost::optional<fs::path> currentResourcePath() const override { return current; }
    std::vector<uint8_t> saveViewData() override { return {}; }
    void loadViewData(const uint8_t*, size_t) override {}
    void updateActions() override
    {
        if (log) {
            log->push_back("step");
        }
    }

    Ple::MainWnd* wnd = nullptr;
    boost::optional<fs::path> current;
    std::vector<std::string>* log = nullptr;
};

namespace {

// The emitter scheme as the main window sees it: each refresh is logged, the fixture's hook runs,
// then the real scheme (when there is one) refreshes. A child of the scheme's widget.
class LoggedScheme : public QObject, public Ple::IEmitterSchemeWnd {
public:
    LoggedScheme(QWidget* widget, Ple::IEmitterSchemeWnd* inner, EditorWindow& fixture)
        : QObject(widget)
        , widget_(widget)
        , inner_(inner)
        , fixture_(fixture)
    {
    }

    QWidget* widget() override { return widget_; }
    void refresh() override
    {
        fixture_.log.push_back("update");
        if (fixture_.beforeSchemeRefresh) {
            fixture_.beforeSchemeRefresh();
        }
        if (inner_) {
            inner_->refresh();
        }
    }

private:
    QWidget* widget_;
    Ple::IEmitterSchemeWnd* inner_;
    EditorWindow& fixture_;
};

} // namespace

void processEvents()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

EditorWindow::EditorWindow(Ple::ToolWindows tools)
    : windows_(std::make_shared<EditorWindows>())
{
    BrTest::ensureRendererApp();
    settings_ = std::make_unique<QSettings>(QString::fromStdString((root_ / "config.ini").string()), QSettings::IniFormat);
    settings_->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    std::shared_ptr<EditorWindows> windows = windows_;
    auto backend = std::make_unique<Ple::DocumentsBackend>(
        [windows](QWidget*) -> Ple::IEditorWindows* { return windows.get(); }, Ple::ProjectServices{},
        [](QWidget*) -> Ple::ICreateProjectDialog* { return nullptr; });
    if (!tools.properties) {
        tools.properties = [](Ple::MainWnd& w) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&w); };
    }
    tools.emitterScheme = [this, scheme = std::move(tools.emitterScheme)](Ple::MainWnd& w) -> Ple::IEmitterSchemeWnd* {
        Ple::IEmitterSchemeWnd* inner = scheme ? scheme(w) : nullptr;
        QWidget* widget = inner ? inner->widget() : new QWidget(&w);
        return new LoggedScheme(widget, inner, *this);
    };
    wnd_ = std::make_unique<Ple::MainWnd>("1.0.0-test", "", *settings_, std::move(backend), std::move(tools));
    windows_->wnd = wnd_.get();
    QObject::connect(wnd_.get(), &Ple::MainWnd::currentResourceCommitted, [this] { log.push_back("commit"); });
    processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* welcome = qobject_cast<Ple::WelcomeDialog*>(w)) {
            welcome->hide();
        }
    }

    const fs::path file = root_ / "proj" / "proj.cvproj";
    fs::create_directories(file.parent_path());
    Plm::Project::create(file);
    Ple::MainWnd::OpenProject* open = wnd_->loadProject(file, false);
    project_ = open ? qobject_cast<Ple::Project*>(open->project) : nullptr;
    if (!project_) {
        throw std::runtime_error("the test project did not open");
    }
    Plm::Project& model = *project_->projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> created = model.createSystemResource("fx", model.rootFolder().path());
    if (!created) {
        throw std::runtime_error("the test effect was not created");
    }
    effectPath_ = created->path();
    windows_->current = effectPath_;
    windows_->log = &log;
    project_->holdResource(effectPath_);
    auto emitter = std::make_unique<Plm::Emitter>("e");
    emitterId_ = emitter->id();
    effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    project_->pushHistoryState(effectPath_);
    processEvents();
    log.clear();
}

EditorWindow::~EditorWindow()
{
    windows_->log = nullptr;
    wnd_.reset();
    processEvents();
}

Ple::PropertyBrowser& EditorWindow::browser() const
{
    return *wnd_->propsWnd()->propertyBrowser();
}

std::shared_ptr<Plm::ProjectResourceHandler> EditorWindow::handler() const
{
    return project_->projectModel()->findHandler(effectPath_);
}

Plm::System& EditorWindow::effect() const
{
    return handler()->resource()->asSystemResource()->system();
}

Plm::Emitter& EditorWindow::emitter() const
{
    return *effect().findEmitter(emitterId_);
}

void EditorWindow::addBlock(std::unique_ptr<Plm::Block> block) const
{
    emitter().addBlock(std::move(block));
}

size_t EditorWindow::count(const std::string& entry) const
{
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

} // namespace BeTest
