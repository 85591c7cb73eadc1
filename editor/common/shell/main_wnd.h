#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "common/shell/i_object_props_editor.h"
#include "common/shell/tool_docks.h"
#include "common/shell/tool_windows.h"

#include <QByteArray>
#include <QMainWindow>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QFileDialog;
class QMenu;
class QMenuBar;
class QSettings;
class QTimer;

namespace Ple {

class Comments;
class DockManager;
class DockWidget;
class EditorWnd;
class IEmitterSchemeWnd;
class IGuideWnd;
class INotifier;
class IPreviewWnd;
class IPropsWnd;
class IResourceWnd;
class KeyboardNavigation;
class UpdateHandler;
class IProject;
class IProjectSettings;
class NotificationStatusWidget;
class ProjectBackend;
class ProjectRecents;
class ProcessSaveProjects;

// The editor's top-level window: eight tool docks, one dock per open project, the menus, the
// open and recent projects and the saved layout.
class MainWnd : public QMainWindow {
    Q_OBJECT

public:
    using Continuation = std::function<void()>;

    // The accepted agreement version that needs no question.
    static constexpr int CurrentEulaVersion = 2;
    static constexpr int DockStateVersion = 7;
    static constexpr size_t MaxRecents = 20;

    struct OpenProject {
        DockWidget* dock = nullptr;
        IProject* project = nullptr;
        QMenu* menu = nullptr;
        bool isSamples = false;
    };

    // The program's own window ends the application's event loop by an exit once its close is
    // accepted, which no window of the program can hold; any other ends it by QCoreApplication::quit,
    // which acts only within QApplication::exec and leaves a test's later event loops alone.
    void setEndsTheProgram(bool ends) { endsTheProgram_ = ends; }

    // Builds the whole window with the tool windows the factories make, reopens the projects of
    // the settings and restores the layout; the agreement check and the welcome dialog follow on
    // the first pass of the event loop.
    MainWnd(const QString& version, const std::string& exportServer, QSettings& settings,
            std::unique_ptr<ProjectBackend> backend, ToolWindows windows = {});
    ~MainWnd() override;

    // Layout.
    void resetWindowsLayout(Continuation done);
    void readWindowsLayoutSettings(Continuation done);
    void restoreWindowsLayout(const QByteArray& geometry, const QByteArray& dockState, Continuation done);
    OpenProject& addProjectDock(const boost::filesystem::path& path, IProject* project, QMenu* menu, bool isSamples);
    void markResourceOpenedTabs(IProject* project);

    // Projects.
    void openProject(const boost::filesystem::path& path, bool samplesProject);
    OpenProject* loadProject(const boost::filesystem::path& path, bool samplesProject);
    void createProject(const boost::filesystem::path& path, std::unique_ptr<IProjectSettings> settings);
    QMenu* createProjectMenu(const boost::filesystem::path& path);
    // The open project whose file path equals path, or null.
    OpenProject* findOpenProject(const boost::filesystem::path& path);

    // Settings. Every change of what the window keeps in them (the agreement, the open and recent
    // projects, the layout) reaches the file through storeSettings: the agreement at once, the
    // others within SettingsDelayMs, so that a crash after that loses none of them.
    static constexpr int SettingsDelayMs = 300;
    void readSettings(Continuation done);
    // Writes the settings now; a box tells the user when they cannot be written.
    void writeSettings();
    // Writes the settings within SettingsDelayMs, once for every change made by then; nothing
    // before the saved settings have been read or once the window closes.
    void keepSettings();
    void updateRecentsMenu();

    // The pair that follows an edit, and the refresh pass alone.
    void commitCurrentResource();
    void updateAllWindows();
    // What every editing window calls after an edit: commitCurrentResource, then updateAllWindows.
    void commitEdit();
    void raisePropertiesWindow();
    void raiseGraphEditorWindow();

    // The object editor. Finishes the current editor (when it is another one), then starts this
    // one, which becomes current when it starts; emits currentObjectPropsEditorChanged with the
    // current editor, null when none. Nothing at all when it is the current editor.
    void setCurrentObjectPropsEditor(IObjectPropsEditor* editor);
    IObjectPropsEditor* currentObjectPropsEditor() const { return currentEditor_; }

    // Menu operations.
    QDialog* showCreateProjectDialog();
    QFileDialog* showOpenProjectDialog();
    void showAboutDialog();
    void showWelcomeDialog();
    void placeNotificationStatus();
    void checkAgreement();
    void toggleRendererType();

    // The keys that reach the docks and the controls in them.
    KeyboardNavigation* keyboard() const { return keyboard_; }

    // Accessors.
    const QString& version() const { return version_; }
    // The base address of the remote export and update services.
    const std::string& exportServer() const { return exportServer_; }
    INotifier* notifier() const { return notifier_; }
    QSettings& settings() const { return settings_; }
    DockManager* dockManager() const { return dockManager_; }
    const std::vector<OpenProject>& openProjects() const { return projects_; }
    const std::shared_ptr<ProjectRecents>& recents() const { return recents_; }
    const boost::optional<std::pair<IProject*, boost::filesystem::path>>& currentResource() const { return currentResource_; }
    int acceptedEulaVersion() const { return acceptedEulaVersion_; }
    const QByteArray& defaultGeometry() const { return defaultGeometry_; }
    const QByteArray& defaultDockState() const { return defaultDockState_; }
    QMenu* recentsMenu() const { return recentsMenu_; }
    QMenu* effectMenu() const { return effectMenu_; }
    QMenu* windowsMenu() const { return windowsMenu_; }
    QAction* openSamplesAction() const { return openSamplesAction_; }
    QAction* saveAllAction() const { return saveAllAction_; }
    QAction* rendererSwitchAction() const { return rendererSwitchAction_; }
    NotificationStatusWidget* notificationStatus() const { return statusWidget_; }
    // The properties panel; null when the program provides none.
    IPropsWnd* propsWnd() const { return propsWnd_; }
    // The emitter scheme; null when the program provides none.
    IEmitterSchemeWnd* emitterSchemeWnd() const { return emitterSchemeWnd_; }
    // The emitter guide panel; null when the program provides none.
    IGuideWnd* guideWnd() const { return guideWnd_; }
    // The preview window; null when the program provides none.
    IPreviewWnd* previewWnd() const { return previewWnd_; }
    // The resource window ("Emitters"); null when the program provides none.
    IResourceWnd* resourceWnd() const { return resourceWnd_; }
    // The "Graph Editor" dock's content.
    EditorWnd* editorWnd() const { return editorWnd_; }
    // The listener made last by ToolWindows::propsEditingListener; null without one.
    QObject* propsEditingListener() const { return propsEditingListener_; }
    Comments* comments() const;
    // The dock of the table, once built; null for the project docks and docks not (yet) in the window.
    DockWidget* dock(DockId id) const;
    ProjectBackend& backend() const { return *backend_; }

Q_SIGNALS:
    void resourceWndConstructed();
    void defaultLayoutConstructed();
    // Relayed from the resource window.
    void resourceOpened(Ple::IProject* project, const boost::filesystem::path& resourcePath);
    void resourceClosed();
    void currentObjectPropsEditorChanged(Ple::IObjectPropsEditor* editor);
    // Emitted by every commitCurrentResource, once the edit is committed.
    void currentResourceCommitted();
    // After each write of the settings file; written is false when it could not be written.
    void settingsStored(bool written);

public Q_SLOTS:
    void forceResaveAll();
    void crash1();
    void crash2();
    void crash3();
    void onResourceOpened(Ple::IProject* project, const boost::filesystem::path& resourcePath);
    void onResourceClosed();
    // Forgets the current editor when it is the destroyed object; emits nothing.
    void onCurrentObjectPropsEditorDestroyed(QObject* object);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // A dock moved, resized, shown or hidden changes the layout the settings keep.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab pass over the docks that are covered by another tab.
    bool focusNextPrevChild(bool next) override;

private:
    void init_createMainMenu();
    void createShortcutActions();
    // Each open of the menu marks a mnemonic in every entry that has none.
    static void giveMnemonicsOnShow(QMenu* menu);
    void giveMenuBarMnemonics();
    void createSubWindows(Continuation done);
    void buildDefaultLayout(Continuation done);
    DockWidget* createFixedDock(QWidget* window, DockId id, const char* tooltip);
    // The project dock Alt+1 reaches: the first one on screen, else the first one; null without projects.
    DockWidget* projectDockInReach() const;
    void preserveSplitterSizes(DockWidget* dock);
    void equalizeProjectSplit();
    void onProjectClosed(IProject* project);
    // The resource window takes the resource the project activated.
    void onResourceActivated(IProject* project, const boost::filesystem::path& resourcePath);
    void raiseLater(DockWidget* dock);
    // The dock's moves, sizes and visibility reach the settings.
    void keepLayoutOf(DockWidget* dock);
    // What the settings keep of the window, by key.
    QVariantMap settingsValues() const;
    // Puts settingsValues into the file and syncs it, unless always is false and they are those
    // written last; false when the file could not be written.
    bool storeSettings(bool always);
    IProject* rendererProject() const;
    // Finishes the current editor and forgets it; true when there was one.
    bool finishCurrentObjectPropsEditor();

    QString version_;
    QMenuBar* menuBar_ = nullptr;
    NotificationStatusWidget* statusWidget_ = nullptr;
    INotifier* notifier_ = nullptr;
    UpdateHandler* updateHandler_ = nullptr;
    DockManager* dockManager_ = nullptr;
    std::vector<OpenProject> projects_;

    DockWidget* propsDock_ = nullptr;
    DockWidget* emitterDock_ = nullptr;
    DockWidget* previewDock_ = nullptr;
    DockWidget* editorDock_ = nullptr;
    EditorWnd* editorWnd_ = nullptr;
    IPropsWnd* propsWnd_ = nullptr;
    IEmitterSchemeWnd* emitterSchemeWnd_ = nullptr;
    IGuideWnd* guideWnd_ = nullptr;
    IPreviewWnd* previewWnd_ = nullptr;
    IResourceWnd* resourceWnd_ = nullptr;
    QObject* propsEditingListener_ = nullptr;
    IObjectPropsEditor* currentEditor_ = nullptr;
    QObject* currentEditorObject_ = nullptr;
    DockWidget* paletteDock_ = nullptr;
    DockWidget* resourceDock_ = nullptr;
    DockWidget* guideDock_ = nullptr;
    DockWidget* commentsDock_ = nullptr;

    std::string exportServer_;

    QMenu* effectMenu_ = nullptr;
    QMenu* projectsMenu_ = nullptr;
    QMenu* recentsMenu_ = nullptr;
    QAction* openSamplesAction_ = nullptr;
    QAction* saveAllAction_ = nullptr;
    QMenu* windowsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* rendererSwitchAction_ = nullptr;
    KeyboardNavigation* keyboard_ = nullptr;

    boost::optional<std::pair<IProject*, boost::filesystem::path>> currentResource_;
    std::shared_ptr<ProjectRecents> recents_;
    QSettings& settings_;
    QTimer* settingsTimer_ = nullptr;
    // Whether changes reach the settings: from the end of readSettings to the close.
    bool keepingSettings_ = false;
    // What was written last; a failed background write is told once.
    QVariantMap storedValues_;
    bool storeFailureTold_ = false;
    int acceptedEulaVersion_ = 0;
    ProcessSaveProjects* saveProcess_ = nullptr;
    bool readyToClose_ = false;
    bool endsTheProgram_ = false;
    bool restoring_ = false;
    QByteArray defaultGeometry_;
    QByteArray defaultDockState_;
    std::unique_ptr<ProjectBackend> backend_;
    ToolWindows toolWindows_;
};

} // namespace Ple
