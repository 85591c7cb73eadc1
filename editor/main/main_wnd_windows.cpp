/*
 * Connects the main window and the projects to the concrete windows, dialogs and services they
 * use, by filling tables of functions that are called later, when a window or service is wanted.
 * The project services get back to the main window from the project's dialog parent, cast to
 * MainWnd; where that cast fails they go on without saved confirmations. Those confirmations live
 * in the main window's settings under the path of the project file, so commands and folders
 * approved for one project don't count for another. The tool windows are built with the main
 * window as their parent.
 */
#include "main/main_wnd_windows.h"

#include "common/documents/documents_backend.h"
#include "common/documents/project.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/guide_host.h"
#include "common/export/editor_settings_login_provider.h"
#include "common/export/export_dialog.h"
#include "common/export/export_server_connection.h"
#include "common/project_api/i_project.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_window/project_wnd.h"
#include "common/properties/block_props_editing_listener.h"
#include "common/properties/props_wnd.h"
#include "common/resource_window/resource_wnd.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/editor_windows.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/services/command_confirmations.h"
#include "common/shell/main_wnd.h"
#include "preview/compile/preview_compile_cache.h"
#include "preview/editors/preview_block_editors.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"

#include "utils/qt_ext/qt_ext_signals.h"

#include <QGuiApplication>
#include <QSettings>
#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

namespace Ple {

namespace {

// The main window as the emitter guide reaches it: the blocks it selects are those of the emitter
// the scheme view shows.
class MainWndGuideHost final : public Eg::GuideHost {
public:
    explicit MainWndGuideHost(MainWnd& wnd)
        : wnd_(&wnd)
    {
    }

    // The pointer to the main window turns null once that window is destroyed, so a call that
    // comes late from the guide does nothing.
    void commitCurrentResource() override
    {
        if (wnd_) {
            wnd_->commitCurrentResource();
        }
    }
    void updateAllWindows() override
    {
        if (wnd_) {
            wnd_->updateAllWindows();
        }
    }
    // With no emitter shown there is no block to find, and the answer is false.
    bool hasEditableBlock(const boost::uuids::uuid& id) const override
    {
        const EditableEmitter* editable = shown();
        return editable && editable->hasEditableBlock(id);
    }
    void clearSelection() override
    {
        if (EditableEmitter* editable = shown()) {
            editable->clearSelection();
        }
    }
    void addToSelection(const boost::uuids::uuid& id) override
    {
        if (EditableEmitter* editable = shown()) {
            editable->addToSelection(id);
        }
    }
    // Separate from clearSelection and addToSelection, so that a caller can change several blocks
    // and then update the current editor once.
    void applySelection() override
    {
        if (EditableEmitter* editable = shown()) {
            editable->updateCurrentEditor();
        }
    }

private:
    // The editing layer of the emitter the scheme view shows; null when it shows none.
    EditableEmitter* shown() const
    {
        // Looked up again on each call, because the scheme view can change the emitter it shows
        // between two calls; a kept pointer could belong to the earlier one. A scheme window whose
        // widget isn't an EmitterWnd counts as showing none.
        IEmitterSchemeWnd* scheme = wnd_ ? wnd_->emitterSchemeWnd() : nullptr;
        auto* view = scheme ? qobject_cast<EmitterWnd*>(scheme->widget()) : nullptr;
        return view ? view->editableEmitter() : nullptr;
    }

    // A QPointer rather than a plain pointer: the guide shares ownership of this host, which can
    // therefore outlast the window.
    QPointer<MainWnd> wnd_;
};

} // namespace

namespace {

// The confirmed commands in the settings of the main window the project shows in; none without
// one.
std::unique_ptr<CommandConfirmations> confirmationsOf(const Project& project)
{
    // The cast gives null both for a project without a dialog parent and for a parent of another
    // class, so callers must test the result.
    auto* wnd = qobject_cast<MainWnd*>(project.dialogParent());
    return wnd ? std::make_unique<CommandConfirmations>(wnd->settings()) : nullptr;
}

// The editor's projects. The commands and folders of a new project are those the user typed into
// the wizard: they count as confirmed for it.
class EditorProjectBackend final : public DocumentsBackend {
public:
    using DocumentsBackend::DocumentsBackend;

    // The base class creates the project first, and the confirmations are then read from the
    // finished project's model, since the settings passed in have been moved away by that time. A
    // result that is null or not a Project is returned as it is, with nothing confirmed.
    IProject* create(const Context& context, const boost::filesystem::path& path,
                     std::unique_ptr<IProjectSettings> settings) override
    {
        IProject* created = DocumentsBackend::create(context, path, std::move(settings));
        auto* project = dynamic_cast<Project*>(created);
        if (project && project->projectModel()) {
            project->confirmNamedFolders(project->projectModel()->settings());
        }
        const std::unique_ptr<CommandConfirmations> confirmations = project ? confirmationsOf(*project) : nullptr;
        if (confirmations) {
            const Plm::Project& model = *project->projectModel();
            for (const auto& [id, exportSettings] : model.settings().exportSettings()) {
                const auto* file = dynamic_cast<const Plm::CommonFileExportSettings*>(exportSettings.get());
                // A command that is typed in but switched off stays unconfirmed, so switching it
                // on later doesn't count as approved by the wizard.
                if (file && file->isPostExportCmdEnabled() && !file->postExportCmd().empty()) {
                    confirmations->confirm(QString::fromStdString(model.path().string()),
                                           QString::fromStdString(file->postExportCmd()));
                }
            }
        }
        return created;
    }
};

} // namespace

std::shared_ptr<ExportServerConnection> makeExportServerConnection(QSettings& settings, std::string serverAddress)
{
    // The connection's constructor needs the provider, so the provider is made first without a
    // parent and handed to the connection afterwards, which then deletes it with itself.
    auto* provider = new EditorSettingsLoginProvider(nullptr, &settings);
    auto connection = std::make_shared<ExportServerConnection>(nullptr, provider, std::move(serverAddress));
    provider->setParent(connection.get());
    return connection;
}

std::unique_ptr<ProjectBackend> makeProjectBackend(std::shared_ptr<ExportServerConnection> connection)
{
    // Shared because the function that looks up the windows, further down, keeps a copy of this
    // pointer: the object lives as long as that function does.
    auto windows = std::make_shared<MainWndWindows>();
    ProjectServices services;
    services.makeProjectWnd = [](Project& project, QWidget* mainWnd) -> IProjectWnd* {
        return new ProjectWnd(mainWnd, &project, project.notifier());
    };
    services.makeCompileCache = [](Project& project, ProjectServices::ResourceRebuilt rebuilt) {
        return std::make_unique<PreviewCompileCache>(project, std::move(rebuilt), project.notifier());
    };
    services.showSettings = [](Project& project) {
        // Declared before the dialog, which gets a plain pointer to it, so that it is destroyed
        // after the dialog. It is null when the project has no main window.
        const std::unique_ptr<CommandConfirmations> confirmations = confirmationsOf(project);
        DialogProjectSettings dialog(&project, project.dialogParent(), confirmations.get());
        Project::execModal(&dialog);
    };
    // The folders outside their project's folder that the user confirmed, kept with the confirmed
    // commands; the resources folders allowed by earlier versions are in a group of their own.
    services.confirmedFolders = [](Project& project) {
        std::vector<boost::filesystem::path> folders;
        auto* wnd = qobject_cast<MainWnd*>(project.dialogParent());
        if (!wnd || !project.projectModel()) {
            return folders;
        }
        const QString projectFile = QString::fromStdString(project.projectModel()->path().string());
        QStringList confirmed = CommandConfirmations(wnd->settings()).confirmedFolders(projectFile);
        // Inside the group the same lookup reads other keys: what it returns as commands are here
        // folder paths. The group must be closed again before the settings are used for anything
        // else, or later keys would land inside it. A folder found in both places is listed twice.
        wnd->settings().beginGroup(QStringLiteral("resources_folders"));
        confirmed += CommandConfirmations(wnd->settings()).confirmedCommands(projectFile);
        wnd->settings().endGroup();
        for (const QString& folder : confirmed) {
            folders.emplace_back(folder.toStdString());
        }
        return folders;
    };
    services.confirmFolder = [](Project& project, const boost::filesystem::path& folder) {
        auto* wnd = qobject_cast<MainWnd*>(project.dialogParent());
        // Without a main window or a project model there is no place or key to save under, and the
        // confirmation is dropped silently.
        if (wnd && project.projectModel()) {
            CommandConfirmations(wnd->settings())
                .confirmFolder(QString::fromStdString(project.projectModel()->path().string()),
                               QString::fromStdString(folder.string()));
        }
    };
    services.connection = std::move(connection);
    services.runExports = [](Project& project, const ProjectServices::Exports& exports) {
        // Keeps the order of the requested exports: the queue gets one item for each pair of
        // target and path.
        std::vector<ExportQueueItem> queue;
        for (const auto& [targetId, path] : exports) {
            queue.push_back({targetId, path});
        }
        const std::unique_ptr<CommandConfirmations> confirmations = confirmationsOf(project);
        ExportDialog::run(project.dialogParent(), project.connection(), *project.projectModel(), std::move(queue), {},
                          confirmations.get());
    };
    // The first function turns a widget into the editor windows. A widget that isn't a MainWnd
    // gives null and leaves the attached window as it was; otherwise the one shared object is
    // attached to that window before it is returned.
    return std::make_unique<EditorProjectBackend>(
        [windows](QWidget* widget) -> IEditorWindows* {
            auto* wnd = qobject_cast<MainWnd*>(widget);
            if (!wnd) {
                return nullptr;
            }
            windows->attach(wnd);
            return windows.get();
        },
        std::move(services), [](QWidget* parent) { return new DialogCreateProject(parent); });
}

ToolWindows makeToolWindows()
{
    ToolWindows windows;
    // The scheme view makes the blocks' editors, those over the preview among them.
    windows.emitterScheme = [rows = Preview::blockEditorRows()](MainWnd& wnd) -> IEmitterSchemeWnd* {
        return new EmitterWnd(&wnd, &wnd, rows);
    };
    windows.palette = [](MainWnd& wnd) -> QWidget* { return new PaletteWnd(&wnd); };
    // Platforms without OpenGL widgets (offscreen, minimal) crash on a QOpenGLWidget: the
    // "Preview" dock stays empty there.
    windows.preview = [](MainWnd& wnd) -> IPreviewWnd* {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
            return nullptr;
        }
        // The preview gets a function instead of a finished layout, so it can make the layout with
        // itself as the argument; the layout in turn gets the function that makes its tree.
        return new PreviewWnd(&wnd, [](PreviewWnd* preview) -> Preview::LayoutWnd* {
            return new Preview::Layout2Wnd(preview, &Preview::Tree2Wnd::make);
        });
    };
    windows.resource = [](MainWnd& wnd) -> IResourceWnd* { return new ResourceWnd(&wnd, wnd.effectMenu()); };
    windows.properties = [](MainWnd& wnd) -> IPropsWnd* { return new PropsWnd(&wnd); };
    windows.guide = [](MainWnd& wnd) -> IGuideWnd* {
        return new EmitterGuide(&wnd, std::make_shared<MainWndGuideHost>(wnd));
    };
    // The guide marks the edit button of the block the properties panel shows.
    windows.propsEditingListener = [](MainWnd& wnd) -> QObject* {
        // The guide is looked up at this moment, so it must exist before the listener is made.
        // Without a guide the listener is still returned, just not connected to one.
        BlockPropsEditingListener* listener = BlockPropsEditingListener::create(wnd);
        if (IGuideWnd* guide = wnd.guideWnd()) {
            // Connected by name because the guide is reached here as a plain widget. The
            // signatures are text matched at run time: a renamed slot or a changed argument type
            // still compiles but no longer connects.
            QT_CHECKED_CONNECT(listener, SIGNAL(blockIsBeingEdited(boost::optional<bid::uuid>)), guide->widget(),
                               SLOT(onBlockIsBeingEdited(boost::optional<bid::uuid>)));
        }
        return listener;
    };
    return windows;
}

} // namespace Ple
