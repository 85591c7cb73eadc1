#include "common/properties/testing/editor_project.h"

#include "common/documents/project.h"
#include "common/properties/props_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <stdexcept>
#include <utility>

namespace fs = boost::filesystem;

namespace PropertiesTesting {

void MainWndWindows::updateActions()
{
    if (owner && owner->onHistoryStep) {
        owner->onHistoryStep();
    }
}

namespace {

ShellTesting::MainWindowSetup setupOf(std::shared_ptr<MainWndWindows> windows, Ple::ToolWindows tools,
                                      Ple::ProjectServices services)
{
    ShellTesting::MainWindowSetup setup;
    if (!tools.properties) {
        tools.properties = [](Ple::MainWnd& w) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&w); };
    }
    setup.tools = std::move(tools);
    setup.windows = std::move(windows);
    setup.services = std::move(services);
    return setup;
}

} // namespace

EditorProject::EditorProject(Ple::ToolWindows tools, Ple::ProjectServices services)
    : EditorProject(std::make_shared<MainWndWindows>(), std::move(tools), std::move(services))
{
}

EditorProject::EditorProject(std::shared_ptr<MainWndWindows> windows, Ple::ToolWindows tools,
                             Ple::ProjectServices services)
    : ShellTesting::MainWindowFixture(setupOf(windows, std::move(tools), std::move(services)))
    , windows_(std::move(windows))
{
    windows_->owner = this;
    project_ = qobject_cast<Ple::Project*>(openNewProject("proj").project);
    if (!project_) {
        throw std::runtime_error("the test project did not open");
    }
    ShellTesting::processEvents();
}

EditorProject::~EditorProject()
{
    windows_->owner = nullptr;
}

void EditorProject::setCurrentResource(const fs::path& path)
{
    windows_->current = path;
}

Ple::PropertyBrowser& EditorProject::browser() const
{
    return *mainWnd().propsWnd()->propertyBrowser();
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
    return handler(effect)->resource()->asSystemResource()->system();
}

std::vector<boost::uuids::uuid> EditorProject::emitterIds(const fs::path& effect) const
{
    return system(effect).emitters().ids();
}

Plm::Emitter& EditorProject::emitter(const fs::path& effect, int index) const
{
    return *system(effect).findEmitter(emitterIds(effect).at(static_cast<size_t>(index)));
}

} // namespace PropertiesTesting
