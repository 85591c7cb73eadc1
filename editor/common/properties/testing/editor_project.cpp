/*
 * Builds a main window around a temporary project on disk, so that a test can drive the properties
 * panel and the model together. The constructor writes the settings, makes the window with its
 * documents backend, then creates and opens the project. One shared windows object links the two
 * sides: the backend's factory hands it out, and its back pointers carry update passes to the
 * window and history steps to the test's callback. Effects are looked up by path on each call,
 * because undo and redo replace the model objects.
 */
#include "common/properties/testing/editor_project.h"

#include "common/documents/documents_backend.h"
#include "common/documents/project.h"
#include "common/properties/props_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <QApplication>
#include <QSettings>

#include <stdexcept>
#include <utility>

namespace fs = boost::filesystem;

namespace PropertiesTesting {

void MainWndWindows::updateAllWindows()
{
    // Null until the window's constructor has returned, so an update pass asked for before that
    // does nothing.
    if (wnd) {
        wnd->updateAllWindows();
    }
}

void MainWndWindows::updateActions()
{
    // The destructor clears the owner first, so a step reported while the window goes down never
    // reaches the test's callback.
    if (owner && owner->onHistoryStep) {
        owner->onHistoryStep();
    }
}

namespace {

void processEvents()
{
    // Handlers may queue more work, hence several passes; the fixed count bounds them.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

} // namespace

EditorProject::EditorProject(Ple::ToolWindows tools, Ple::ProjectServices services)
    : windows_(std::make_shared<MainWndWindows>())
{
    windows_->owner = this;
    // The settings file lives in the temporary folder, which keeps the test apart from the user's
    // own settings.
    settings_ = std::make_unique<QSettings>(QString::fromStdString((root / "config.ini").string()), QSettings::IniFormat);
    settings_->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    // The factory captures this shared pointer by value, so the windows object lives as long as
    // the backend keeps the factory.
    std::shared_ptr<MainWndWindows> windows = windows_;
    // No new-project dialog: the test writes its project file itself.
    auto backend = std::make_unique<Ple::DocumentsBackend>(
        [windows](QWidget*) -> Ple::IEditorWindows* { return windows.get(); }, std::move(services),
        [](QWidget*) -> Ple::ICreateProjectDialog* { return nullptr; });
    if (!tools.properties) {
        tools.properties = [](Ple::MainWnd& w) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&w); };
    }
    wnd_ = std::make_unique<Ple::MainWnd>("1.0.0-test", "", *settings_, std::move(backend), std::move(tools));
    windows_->wnd = wnd_.get();
    processEvents();
    // Runs after the event passes, so a welcome dialog shown from a queued event is found too.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* welcome = qobject_cast<Ple::WelcomeDialog*>(w)) {
            welcome->hide();
        }
    }

    const fs::path file = root / "proj" / "proj.cvproj";
    fs::create_directories(file.parent_path());
    Plm::Project::create(file);
    Ple::MainWnd::OpenProject* open = wnd_->loadProject(file, false);
    // A failed load and a project of another type both end as null here and throw below.
    project_ = open ? qobject_cast<Ple::Project*>(open->project) : nullptr;
    if (!project_) {
        throw std::runtime_error("the test project did not open");
    }
    processEvents();
}

EditorProject::~EditorProject()
{
    windows_->owner = nullptr;
    // The window goes while the settings and the windows object still exist; the event passes
    // after it run what its destruction queued.
    wnd_.reset();
    processEvents();
}

void EditorProject::setCurrentResource(const fs::path& path)
{
    windows_->current = path;
}

Ple::PropertyBrowser& EditorProject::browser() const
{
    return *wnd_->propsWnd()->propertyBrowser();
}

fs::path EditorProject::projectDir() const
{
    return project_->projectModel()->path().parent_path();
}

fs::path EditorProject::texturesDir() const
{
    return project_->projectModel()->settings().texturesDir();
}

fs::path EditorProject::addEffect(const std::string& name, int emitters)
{
    Plm::Project& model = *project_->projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> created =
        model.createSystemResource(name, model.rootFolder().path());
    if (!created) {
        throw std::runtime_error("the test effect was not created");
    }
    const fs::path path = created->path();
    project_->holdResource(path);
    Plm::System& effect = system(path);
    for (int i = 0; i < emitters; ++i) {
        std::string emitterName("e");
        emitterName += std::to_string(i);
        effect.addEmitterResource(
            std::make_unique<Plm::SystemResourceEmitter>(std::make_unique<Plm::Emitter>(emitterName)));
    }
    // Records the emitters as a history state, so that undoing a later step returns to the effect
    // with them. With no emitters there is nothing to record.
    if (emitters > 0) {
        project_->pushHistoryState(path);
    }
    return path;
}

std::shared_ptr<Plm::ProjectResourceHandler> EditorProject::handler(const fs::path& effect) const
{
    return project_->projectModel()->findHandler(effect);
}

Plm::System& EditorProject::system(const fs::path& effect) const
{
    // Nothing in this chain is checked: the path must name an effect resource that is loaded.
    return handler(effect)->resource()->asSystemResource()->system();
}

std::vector<boost::uuids::uuid> EditorProject::emitterIds(const fs::path& effect) const
{
    return system(effect).emitters().ids();
}

Plm::Emitter& EditorProject::emitter(const fs::path& effect, int index) const
{
    // An index out of range throws from at(); a negative one becomes a huge size_t and throws as
    // well.
    return *system(effect).findEmitter(emitterIds(effect).at(static_cast<size_t>(index)));
}

} // namespace PropertiesTesting
