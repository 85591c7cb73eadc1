#include "common/resource_window/testing/resource_window_testing.h"

#include "common/documents/documents_backend.h"
#include "common/documents/project.h"
#include "common/properties/props_wnd.h"
#include "common/resource_window/resource_wnd.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/shell/editor_windows.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/welcome_dialog.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/effect/effect_template.h"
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

namespace fs = boost::filesystem;

namespace RwTest {

void processEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ResourceWindowFixture::ResourceWindowFixture()
    : windows_(std::make_shared<Ple::MainWndWindows>())
{
    settings_ = std::make_unique<QSettings>(QString::fromStdString((root / "config.ini").string()), QSettings::IniFormat);
    settings_->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    std::shared_ptr<Ple::MainWndWindows> windows = windows_;
    auto backend = std::make_unique<Ple::DocumentsBackend>(
        [windows](QWidget*) -> Ple::IEditorWindows* { return windows.get(); }, Ple::ProjectServices{},
        [](QWidget*) -> Ple::ICreateProjectDialog* { return nullptr; });
    Ple::ToolWindows tools;
    tools.emitterScheme = [](Ple::MainWnd& w) -> Ple::IEmitterSchemeWnd* { return new Ple::EmitterWnd(&w, &w); };
    tools.resource = [](Ple::MainWnd& w) -> Ple::IResourceWnd* { return new Ple::ResourceWnd(&w, w.effectMenu()); };
    tools.properties = [](Ple::MainWnd& w) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&w); };
    wnd_ = std::make_unique<Ple::MainWnd>("1.0.0-test", "", *settings_, std::move(backend), std::move(tools));
    windows_->attach(wnd_.get());
    wnd_->resize(1280, 900);
    wnd_->show();
    processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* welcome = qobject_cast<Ple::WelcomeDialog*>(w)) {
            welcome->hide();
        }
    }

    const fs::path file = root / "proj" / "proj.cvproj";
    fs::create_directories(file.parent_path());
    Plm::Project::create(file);
    Ple::MainWnd::OpenProject* open = wnd_->loadProject(file, false);
    project_ = open ? qobject_cast<Ple::Project*>(open->project) : nullptr;
    if (!project_) {
        throw std::runtime_error("the test project did not open");
    }
    processEvents();
}

ResourceWindowFixture::~ResourceWindowFixture()
{
    wnd_.reset();
    processEvents();
}

Ple::ResourceWnd& ResourceWindowFixture::resourceWnd() const
{
    return *dynamic_cast<Ple::ResourceWnd*>(wnd_->resourceWnd());
}

Ple::EmitterWnd& ResourceWindowFixture::schemeView() const
{
    return *dynamic_cast<Ple::EmitterWnd*>(wnd_->emitterSchemeWnd()->widget());
}

fs::path ResourceWindowFixture::addEffect(const std::string& name, int emitters, int extraBlocks)
{
    Plm::Project& model = *project_->projectModel();
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        model.createSystemResource(name, model.rootFolder().path());
    if (!handler || !handler->ensureLoaded()) {
        throw std::runtime_error("the test effect was not created");
    }
    Plm::System& system = handler->resource()->asSystemResource()->system();
    // A new effect comes with an emitter of its own: the test names every emitter.
    for (const boost::uuids::uuid& id : system.emitters().ids()) {
        system.removeResource(id);
    }
    for (int i = 0; i < emitters; ++i) {
        std::string emitterName("e");
        emitterName += std::to_string(i);
        std::unique_ptr<Plm::Emitter> emitter = Plm::createEmitter(emitterName, model.settings().rendererType());
        for (int b = 0; b < extraBlocks; ++b) {
            emitter->addBlock(std::make_unique<Plm::BlockFuncConv2to3>());
        }
        system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    }
    if (!handler->save()) {
        throw std::runtime_error("the test effect was not saved");
    }
    handler->unload();
    return handler->path();
}

void ResourceWindowFixture::open(const fs::path& path)
{
    project_->activateResource(path);
    processEvents();
}

Plm::System& ResourceWindowFixture::effect(const fs::path& path) const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project_->projectModel()->findHandler(path);
    handler->ensureLoaded();
    return handler->resource()->asSystemResource()->system();
}

std::vector<boost::uuids::uuid> ResourceWindowFixture::emitterIds(const fs::path& path) const
{
    return effect(path).emitters().ids();
}

} // namespace RwTest
