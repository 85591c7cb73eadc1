#pragma once

#include "common/shell/i_resource_wnd.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QBoxLayout;
class QMenu;

namespace Plm {
class ProjectFolder;
class ProjectResource;
class ProjectResourceHandler;
} // namespace Plm

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Ple {

// Signal texts spell these, for windows that connect by signature ("mouseGotInEmitter(bid::uuid)").
namespace bid = boost::uuids;
namespace bfs = boost::filesystem;

class Emitter;
class EmitterWnd;
class MainWnd;
class Project;
class System;

// The "Emitters" window: it edits one resource of one project at a time, an effect (shown as the
// list of its emitters, Ple::System) or a stand-alone emitter resource (shown in the emitter scheme
// alone). It owns the entries of the main window's "Effect" menu, commits every edit of any window
// as one undo step with its view state (the record "resource_wnd"), and relays the emitter rows'
// signals to the preview.
//
// States: closed (no project, no path); held, not loaded (project and path, nothing shown: the
// resource could not be loaded); editing an effect or an emitter resource. The project holds the
// open path from editResource until closeResource (or the next editResource of another path of that
// project); opening the open path again keeps it held, and so does opening the open resource under
// the path its project followed it to, which shows the view it had.
class ResourceWnd : public QWidget, public IResourceWnd {
    Q_OBJECT

public:
    class EditingSystem;
    class EditingEmitter;

    // What is being edited.
    class EditingContent {
    public:
        virtual ~EditingContent() = default;
        virtual EditingSystem* editingSystem() { return nullptr; }
        virtual EditingEmitter* editingEmitter() { return nullptr; }
    };
    // An opened effect; it goes with the content.
    class EditingSystem final : public EditingContent {
    public:
        explicit EditingSystem(std::unique_ptr<System> system);
        ~EditingSystem() override;
        EditingSystem* editingSystem() override { return this; }
        System& system() const { return *system_; }

    private:
        std::unique_ptr<System> system_;
    };
    // The scene of a stand-alone emitter resource.
    class EditingEmitter final : public EditingContent {
    public:
        explicit EditingEmitter(std::shared_ptr<Emitter> scene);
        ~EditingEmitter() override;
        EditingEmitter* editingEmitter() override { return this; }
        const std::shared_ptr<Emitter>& scene() const { return scene_; }

    private:
        std::shared_ptr<Emitter> scene_;
    };

    // Fills the menu (the main window's "Effect" menu) and disables it; relays resourceOpened and
    // resourceClosed as the main window's, and shows the emitter it announces in the scheme.
    ResourceWnd(MainWnd* mainWnd, QMenu* menu);
    // Drops the content without announcing it.
    ~ResourceWnd() override;

    // IResourceWnd.
    QWidget* widget() override { return this; }
    // A project that is not an editor project opens nothing: the window closes.
    void editResource(IProject* project, const boost::filesystem::path& path) override;
    void closeResource() override;
    void commitCurrentResource() override;
    void refresh() override;
    void isEditing(const boost::filesystem::path& path) override;
    void updateActions() override;
    IProject* currentProject() const override;
    boost::optional<boost::filesystem::path> currentPath() const override { return path_; }
    Plm::ProjectFolder* currentFolder() const override;
    void saveViewData(std::vector<uint8_t>& out) override;
    // Unreadable bytes leave the view as it was; nothing without a content.
    void loadViewData(const uint8_t* data, size_t size) override;
    void disconnectEmitters(QObject* receiver) override;

    void editResource(Project* project, const boost::filesystem::path& path);
    // Forgets the open resource without telling the project.
    void resetResource();
    // The handler of the edited resource, resolved from the content; null without a content or
    // when it no longer resolves.
    std::shared_ptr<Plm::ProjectResourceHandler> currentResource() const;
    Project* project() const;
    EditingContent* content() const { return content_.get(); }
    // The opened effect; null unless an effect is edited.
    System* openedSystem() const;
    // The scene of the stand-alone emitter resource; null unless one is edited.
    Emitter* openedEmitter() const;
    MainWnd* mainWnd() const { return mainWnd_; }
    QMenu* menu() const;

    // Stores the view state as the resource's view data.
    void saveViewData(Plm::ProjectResource& resource);
    // For the edited resource: view data when it has none, then the first history generation
    // when it has none.
    void ensureHistoryStarted();
    // The scheme shows the opened effect's selected emitter or the emitter resource's scene.
    void showCurrentEmitter();
    // The opened effect puts its effect tree here.
    void addContentWidget(QWidget* widget);
    void removeContentWidget(QWidget* widget);

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* saveAction() const { return save_; }
    QAction* discardAction() const { return discard_; }
    QAction* exportAction() const { return export_; }
    QAction* duplicateAction() const { return duplicate_; }
    QAction* renameAction() const { return rename_; }
    QAction* revealAction() const { return reveal_; }
    QAction* closeAction() const { return close_; }

Q_SIGNALS:
    void emittersVisibilityChanged();
    void emittersWireframeVisibilityChanged();
    void mouseGotInEmitter(bid::uuid id);
    void mouseGotOutEmitter(bid::uuid id);
    void emitterSelected(Ple::Emitter* emitter);
    void resourceOpened(Ple::Project* project, const bfs::path& resourcePath);
    void resourceClosed();

public Q_SLOTS:
    void onEmitterVisibilityChanged();
    void onEmitterWireframeVisibilityChanged();
    void onMouseGotInEmitter(bid::uuid id);
    void onMouseGotOutEmitter(bid::uuid id);
    void onEmitterSelected(Ple::Emitter* emitter);

private:
    void init_createMenu();
    void actionUndo();
    void actionRedo();
    void actionSave();
    void actionDiscard();
    void actionExport();
    // Why Ctrl+E on the open resource exports nothing (it is no effect, no target is on, every
    // export is up to date); empty when there is something to export.
    QString nothingToExport() const;
    void actionDuplicate();
    void actionRename();
    void actionReveal();
    void actionClose();
    // Drops the content: the scheme shows nothing, the content goes, resourceClosed.
    void dropContent();
    // The scheme view of the main window; null without one.
    EmitterWnd* schemeView() const;
    // The view state record in a new byte vector.
    std::vector<uint8_t> viewDataBytes() const;
    // Reads the record; false when the bytes cannot be read (the view state is then what it was).
    bool readViewData(const uint8_t* data, size_t size);
    void readViewRecord(Sl::Loader& loader);
    // The content follows the model.
    void syncContent();

    MainWnd* mainWnd_;
    QPointer<QMenu> menu_;
    QBoxLayout* layout_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* save_ = nullptr;
    QAction* discard_ = nullptr;
    QAction* export_ = nullptr;
    QAction* duplicate_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* reveal_ = nullptr;
    QAction* close_ = nullptr;
    QPointer<Project> project_;
    boost::optional<boost::filesystem::path> path_;
    std::unique_ptr<EditingContent> content_;
};

} // namespace Ple
