/*
 * Builds the editor's main window: wraps each tool window in a dock, lays the docks out, restores
 * the saved session and passes changes between the open projects and the tool windows. Startup is
 * a chain of continuations: the constructor makes the menu, the dock manager and the docks, then
 * the default layout, and last the stored settings. After that, signals of the projects lead to
 * the resource window, and resourceOpened and resourceClosed keep currentResource_ and the marks
 * on the project docks in step. An edit is committed first and then shown by one update pass over
 * the projects and windows. Tool windows can be absent, so their pointers are tested before use.
 */
#include "common/shell/main_wnd.h"

#include "common/comments/comments.h"
#include "common/logging/log.h"
#include "common/notifications/i_notifier.h"
#include "common/notifications/notifier.h"
#include "common/project_api/i_project.h"
#include "common/project_api/project_backend.h"
#include "common/services/update_handler.h"
#include "common/services/update_installer.h"
#include "common/shell/dock_manager.h"
#include "common/shell/i_emitter_scheme_wnd.h"
#include "common/shell/i_guide_wnd.h"
#include "common/shell/i_preview_wnd.h"
#include "common/shell/i_props_wnd.h"
#include "common/shell/i_resource_wnd.h"
#include "common/shell/keyboard_navigation.h"
#include "common/shell/process_save_projects.h"
#include "common/shell/project_recents.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/accessible_widgets.h"
#include "common/widgets/editor_wnd.h"
#include "utils/qt_ext/mnemonic.h"
#include "utils/qt_ext/repolish.h"
#include "serializer/saver_bin_flex.h"

#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>
#include <boost/uuid/uuid.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMetaType>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <memory>
#include <utility>

namespace Ple {

namespace {

// A window whose real class another part of the editor provides; it holds the class's name.
QWidget* makeEmptyWindow(QWidget* parent, const char* className)
{
    // The object name is what tells one placeholder from another when the widget tree is
    // inspected.
    auto* w = new QWidget(parent);
    w->setObjectName(className);
    return w;
}

} // namespace

// The order of the steps matters. The notifier comes before the settings timer and the Comments
// panel that use it, the menu before the projects that insert their own menus, and the dock
// manager before the docks. What follows the docks runs in nested continuations, so a step that
// needs the restored projects belongs in the innermost one.
MainWnd::MainWnd(const QString& version, const std::string& exportServer, QSettings& settings,
                 std::unique_ptr<ProjectBackend> backend, ToolWindows windows)
    : QMainWindow(nullptr)
    , version_(version)
    , recents_(std::make_shared<ProjectRecents>(MaxRecents))
    , settings_(settings)
    , backend_(std::move(backend))
    , toolWindows_(std::move(windows))
{
    StartupTimer::instance().mark("MainWnd constructor start");

    notifier_ = new Notifier(this, this);
    // Of the docks' tab bars only the one that holds the focus tells a screen reader so; a combo box
    // is heard by its label, not by its choice; a view or tab bar taking the focus is heard at its
    // current item or tab.
    installTabBarAccessibility();
    installComboBoxAccessibility();
    installFocusedPartTelling();

    QFontDatabase::addApplicationFont(":/editor/fonts/DejaVuSansMono.ttf");
    QFontDatabase::addApplicationFont(":/editor/fonts/DejaVuSansMono-Bold.ttf");

    setWindowTitle("Corvane Editor " + version_);

    // The names are the spellings used in signal signatures. Qt finds an argument type by this
    // text, so "mouseGotInEmitter(bid::uuid)" needs boost::uuids::uuid registered as "bid::uuid".
    // A name that no longer matches shows up when a signal is connected or queued, not when the
    // code is built.
    qRegisterMetaType<std::shared_ptr<uchar>>("std::shared_ptr<Ple::uint8>");
    qRegisterMetaType<std::shared_ptr<Sl::SaverBinFlex>>("std::shared_ptr<Sl::SaverBinFlex>");
    qRegisterMetaType<boost::optional<boost::system::error_code>>("boost::optional<boost::system::error_code>");
    qRegisterMetaType<boost::optional<std::string>>("boost::optional<std::string>");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<boost::optional<QString>>("boost::optional<QString>");
    qRegisterMetaType<boost::uuids::uuid>("bid::uuid");
    qRegisterMetaType<boost::optional<boost::uuids::uuid>>("boost::optional<bid::uuid>");
    qRegisterMetaType<boost::filesystem::path>("boost::filesystem::path");

    // Narrow path strings convert with the user's locale from here on.
    std::locale::global(boost::locale::generator()(""));
    // A boost path converts with a locale of its own, so setting the global one is not enough.
    // std::locale() copies the global locale, which is why this comes after the line above.
    boost::filesystem::path::imbue(std::locale());

    exportServer_ = exportServer;

    // A single shot with a delay: one run of the timer writes the settings at most once, however
    // many moves and resizes came before it.
    settingsTimer_ = new QTimer(this);
    settingsTimer_->setSingleShot(true);
    settingsTimer_->setInterval(SettingsDelayMs);
    connect(settingsTimer_, &QTimer::timeout, this, [this] {
        // The tests run from left to right: nothing is stored before the session is restored, and
        // after a failure has been told the store is still tried, only without a further message.
        if (!keepingSettings_ || storeSettings(false) || storeFailureTold_) {
            return;
        }
        // Told once: every later change would tell it again.
        storeFailureTold_ = true;
        notifier_->notify(INotifier::Error, INotifier::Long,
                          tr("Can't write the settings file %1: the open projects, the recent projects and the "
                             "window layout are not kept.")
                              .arg(settings_.fileName().toHtmlEscaped()));
    });

    init_createMainMenu();
    setWindowIcon(QIcon(":/editor/images/icon.png"));
    StartupTimer::instance().mark("Main menu created");

    dockManager_ = new DockManager(this);
    // The project dock is looked up through the function at the moment its key is pressed, since
    // projects open and close while the window lives.
    keyboard_ = new KeyboardNavigation(*dockManager_, [this] { return projectDockInReach(); });
    StartupTimer::instance().mark("DockManager created");

    createSubWindows([this] {
        StartupTimer::instance().mark("Sub windows created");
        createShortcutActions();
        // While this is set, addProjectDock leaves the splitters alone: it neither holds the
        // column widths nor halves the column of the Emitters dock.
        restoring_ = true;
        readSettings([this] {
            StartupTimer::instance().mark("Settings loaded, projects opened");
            restoring_ = false;
            // Set once the projects and the layout are back. Until then the timer's handler
            // returns early, so a half restored window does not overwrite the stored settings.
            keepingSettings_ = true;
            updateRecentsMenu();
            // Runs from the event loop and not inside this continuation, so the rest of the
            // startup is not held up by it.
            QTimer::singleShot(0, this, &MainWnd::checkAgreement);
            UpdateInstaller::cleanupAfterUpdate(&settings_);
            if (!exportServer_.empty()) {
                updateHandler_ = new UpdateHandler(this, notifier_, &settings_, version_,
                                                   QString::fromStdString(exportServer_), QStringLiteral("LINUX"));
                connect(updateHandler_, &UpdateHandler::quitRequested, qApp, &QCoreApplication::quit);
                // The first request sets up the network stack: not before the window is shown.
                QTimer::singleShot(0, updateHandler_, &UpdateHandler::checkForUpdates);
            }
            StartupTimer::instance().mark("MainWnd initialization complete");
        });
    });
}

// Qt deletes the window's child widgets in the base class destructor, after this body and after
// the members are gone. Work that needs both a member and a child widget has to be done here.
MainWnd::~MainWnd()
{
    LOG(INFO) << "The main window goes with its " << projects_.size() << " projects";
    flushLog();
    // The editor leaves the panel while both still exist.
    finishCurrentObjectPropsEditor();
    defaultGeometry_.clear();
    defaultDockState_.clear();
    recents_.reset();
    currentResource_.reset();
    projects_.clear();
}

// Wraps a tool window in a dock that the user can't close. The object name comes from the dock's
// id, and dock() and the keyboard navigation find the dock by it, so it has to be set before
// either is used.
DockWidget* MainWnd::createFixedDock(QWidget* window, DockId id, const char* tooltip)
{
    auto* dock = new DockWidget(dockTitle(id));
    dock->setFeature(DockWidget::DockWidgetClosable, false);
    dock->setWidget(window, DockWidget::ForceNoScrollArea);
    dock->setObjectName(dockObjectName(id));
    dock->setTabToolTip(tr(tooltip));
    keepLayoutOf(dock);
    return dock;
}

// Moves and resizes have no signal on a dock, so they are caught by the event filter; showing,
// floating and changing the area arrive as signals. Both ways end in keepSettings.
void MainWnd::keepLayoutOf(DockWidget* dock)
{
    dock->installEventFilter(this);
    // Shown or hidden, also as its tab becomes current or covered.
    connect(dock, &QDockWidget::visibilityChanged, this, &MainWnd::keepSettings);
    connect(dock, &QDockWidget::topLevelChanged, this, &MainWnd::keepSettings);
    connect(dock, &QDockWidget::dockLocationChanged, this, &MainWnd::keepSettings);
}

// Watches the docks handed to keepLayoutOf. It takes no event for itself: each goes on to the base
// class, and so to the dock.
bool MainWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        keepSettings();
    }
    return QMainWindow::eventFilter(watched, event);
}

// The window's own moves and resizes don't pass through the filter above, which sits on the docks.
// The state change covers maximizing and restoring.
bool MainWnd::event(QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::WindowStateChange) {
        keepSettings();
    }
    return QMainWindow::event(event);
}

// Each factory in toolWindows_ may be empty. The interface pointer then stays null, which the
// other methods test, and an empty widget fills the dock so that the layout has the same docks
// either way. A factory receives this window while it is still being filled: the preview's
// factory, for example, finds the emitter scheme's dock but not yet the resource window's.
void MainWnd::createSubWindows(Continuation done)
{
    StartupTimer& timer = StartupTimer::instance();
    timer.mark("Creating sub windows...");

    timer.mark("  Creating EmitterWnd");
    emitterSchemeWnd_ = toolWindows_.emitterScheme ? toolWindows_.emitterScheme(*this) : nullptr;
    QWidget* schemeWnd = emitterSchemeWnd_ ? emitterSchemeWnd_->widget() : makeEmptyWindow(this, "EmitterWnd");
    emitterDock_ = createFixedDock(schemeWnd, DockId::EmitterScheme,
                                   "Emitter Scheme is a graph of blocks which represents behavior of particles in editing emitter.");

    timer.mark("  Creating PreviewWnd");
    previewWnd_ = toolWindows_.preview ? toolWindows_.preview(*this) : nullptr;
    QWidget* previewWnd = previewWnd_ ? previewWnd_->widget() : makeEmptyWindow(this, "PreviewWnd");
    previewDock_ = createFixedDock(previewWnd, DockId::Preview,
                                   "In Preview window you can see working effect.<p>You can also add pictures and other particles to the preview scene. See Preview Scene window.");

    timer.mark("  Creating ResourceWnd");
    resourceWnd_ = toolWindows_.resource ? toolWindows_.resource(*this) : nullptr;
    QWidget* resourceWnd = resourceWnd_ ? resourceWnd_->widget() : makeEmptyWindow(this, "ResourceWnd");
    resourceDock_ = createFixedDock(resourceWnd, DockId::Emitters,
                                    "Emitters window contains a list of emitters in editing effect.");
    // Slots run in the order they were connected, so currentResource_ is already set when the
    // Comments panel, connected further down, hears the same signal. A tool window that connects
    // inside one of the factories above hears it earlier and can't rely on that.
    connect(this, &MainWnd::resourceOpened, this, &MainWnd::onResourceOpened);
    connect(this, &MainWnd::resourceClosed, this, &MainWnd::onResourceClosed);
    Q_EMIT resourceWndConstructed();

    timer.mark("  Creating PaletteWnd");
    // The palette's factory gives a plain widget and not an interface: the update pass has nothing
    // to call on it.
    QWidget* paletteWnd = toolWindows_.palette ? toolWindows_.palette(*this) : makeEmptyWindow(this, "PaletteWnd");
    paletteDock_ = createFixedDock(paletteWnd, DockId::BlocksPalette,
                                   "From Blocks Palette you can pick and drag blocks to the Emitter Scheme.");

    timer.mark("  Creating PropsWnd");
    propsWnd_ = toolWindows_.properties ? toolWindows_.properties(*this) : nullptr;
    QWidget* propertiesWnd = propsWnd_ ? propsWnd_->widget() : makeEmptyWindow(this, "PropsWnd");
    propsDock_ = createFixedDock(propertiesWnd, DockId::Properties,
                                 "In Properties window you can edit properties of currently selected object.<p>Selected object is highglighted by orange outline.");

    timer.mark("  Creating Comments");
    auto* comments = new Comments(this, notifier_);
    connect(comments, &Comments::updateViewRequested, this, &MainWnd::updateAllWindows);
    connect(this, &MainWnd::resourceOpened, comments, &Comments::onResourceOpened);
    connect(this, &MainWnd::resourceClosed, comments, &Comments::onResourceClosed);
    commentsDock_ = createFixedDock(comments, DockId::Comments,
                                    "In Comments you can add description to the effect and provide a link to video tutorial.");

    timer.mark("  Creating EmitterGuide");
    guideWnd_ = toolWindows_.guide ? toolWindows_.guide(*this) : nullptr;
    QWidget* guideWnd = guideWnd_ ? guideWnd_->widget() : makeEmptyWindow(this, "EmitterGuide");
    guideDock_ = createFixedDock(guideWnd, DockId::EmitterGuide,
                                 "Emitter Guide is a GUI way to edit Emitter Scheme. Any changes here are reflected in Emitter Scheme.<p>Emitter Guide disables sections if you significantly change them in Emitter Scheme.");

    timer.mark("  Creating EditorWnd");
    editorWnd_ = new EditorWnd(this);
    // Empty, the window itself takes the dock's key: a screen reader hears it by the dock's name.
    editorWnd_->setAccessibleName(dockTitle(DockId::GraphEditor));
    editorDock_ = createFixedDock(editorWnd_, DockId::GraphEditor,
                                  "If any graph block selected, Graph Editor allows to edit the graph.");

    timer.mark("  Creating BlockPropsEditingListener");
    // Made after the fixed docks, so its factory can reach all of them. It has no dock, so nothing
    // stands in for it when the factory is empty.
    if (toolWindows_.propsEditingListener) {
        propsEditingListener_ = toolWindows_.propsEditingListener(*this);
    }

    buildDefaultLayout(std::move(done));
}

// Places the docks, then records the result as the layout that resetWindowsLayout goes back to. It
// runs before projects are opened, so the recorded state holds no project docks.
void MainWnd::buildDefaultLayout(Continuation done)
{
    StartupTimer::instance().mark("Building default layout");

    // Columns: Emitters | Emitter Scheme, Preview | Blocks Palette, Comments, Emitter Guide
    // above Properties, Graph Editor. Splitting a tabbed dock would add a tab: areas first.
    dockManager_->addDockWidget(Qt::LeftDockWidgetArea, resourceDock_);
    dockManager_->splitDockWidget(resourceDock_, emitterDock_, Qt::Horizontal);
    dockManager_->splitDockWidget(emitterDock_, paletteDock_, Qt::Horizontal);
    dockManager_->splitDockWidget(paletteDock_, propsDock_, Qt::Vertical);
    // The areas stand now, so these calls stack docks on them: Preview on Emitter Scheme, Comments
    // and Emitter Guide on Blocks Palette, Graph Editor on Properties.
    dockManager_->addDockAsTab(emitterDock_, previewDock_);
    dockManager_->addDockAsTab(paletteDock_, commentsDock_);
    dockManager_->addDockAsTab(paletteDock_, guideDock_);
    dockManager_->addDockAsTab(propsDock_, editorDock_);

    // Sent before the sizes are set and the default state is saved, so a dock that a directly
    // connected listener places now becomes part of the default layout.
    Q_EMIT defaultLayoutConstructed();

    // Brings one tab of each stack to the front: Properties over Graph Editor, Emitter Guide over
    // Blocks Palette and Comments, Preview over Emitter Scheme.
    for (DockWidget* d : {propsDock_, guideDock_, propsDock_, previewDock_, resourceDock_}) {
        d->raise();
    }

    resize(1280, 800);
    // The numbers are far larger than the window, so they act as proportions. The columns share
    // 1280 pixels as 1:3:2, which is about 213, 640 and 427 before separators and minimum sizes;
    // the right column is then split 3:1 from top to bottom.
    dockManager_->resizeDocks({resourceDock_, emitterDock_, paletteDock_}, {10000, 30000, 20000}, Qt::Horizontal);
    dockManager_->resizeDocks({paletteDock_, propsDock_}, {30000, 10000}, Qt::Vertical);
    dockManager_->refreshTabToolTips();

    // Taken last, after the sizes and the raised tabs, so both belong to the default. The state
    // must be restored with the same DockStateVersion it is saved with.
    defaultGeometry_ = saveGeometry();
    defaultDockState_ = dockManager_->saveState(DockStateVersion);

    StartupTimer::instance().mark("Default layout built");
    if (done) {
        done();
    }
}

// The panel is read back from its dock and not kept in a pointer of its own. Null before the dock
// is made, which callers have to test.
Comments* MainWnd::comments() const
{
    return commentsDock_ ? qobject_cast<Comments*>(commentsDock_->contentWidget()) : nullptr;
}

// Finds a dock by its object name, first among the fixed docks, which are thus found even before
// they are placed in the window.
DockWidget* MainWnd::dock(DockId id) const
{
    const QString name = dockObjectName(id);
    // A dock without an object name has an empty one too, so an id without a name would match it.
    if (name.isEmpty()) {
        return nullptr;
    }
    for (DockWidget* d : {propsDock_, emitterDock_, previewDock_, editorDock_, paletteDock_, resourceDock_, guideDock_, commentsDock_}) {
        // The null test matters while createSubWindows runs: a factory may ask for a dock that is
        // made after its own.
        if (d && d->objectName() == name) {
            return d;
        }
    }
    // A dock another window adds, once placed in the window.
    return dockManager_ ? dockManager_->findDockWidget(name) : nullptr;
}

// Prefers the first project dock on screen and falls back to the first project's; null without
// projects. With docks A, B and C where only B is on screen, A is taken first, B replaces it and
// the loop ends. With none on screen, A stays, since the test fails for B and C.
DockWidget* MainWnd::projectDockInReach() const
{
    DockWidget* dock = nullptr;
    for (const OpenProject& p : projects_) {
        if (!dock || p.dock->isOnScreen()) {
            dock = p.dock;
        }
        if (p.dock->isOnScreen()) {
            break;
        }
    }
    return dock;
}

// Qt calls this for Tab and Shift+Tab. Before the keyboard navigation exists, Qt's own focus chain
// is used.
bool MainWnd::focusNextPrevChild(bool next)
{
    return keyboard_ ? keyboard_->focusNextPrevChild(next) : QMainWindow::focusNextPrevChild(next);
}

// Makes the dock of an opened project, places it, connects the project's signals and lists it in
// projects_. The project's widget and menu must exist already. The returned reference points into
// projects_, which changes as projects open and close, so it should not be kept.
MainWnd::OpenProject& MainWnd::addProjectDock(const boost::filesystem::path& path, IProject* project, QMenu* menu, bool isSamples)
{
    auto* dock = new DockWidget(QString::fromStdString(path.stem().string()));
    // The full path keeps two projects apart whose files share a name in different folders and so
    // have the same title. The samples get a fixed name, which does not depend on where they lie.
    dock->setObjectName(isSamples ? QString("__Samples__") : QString::fromStdString(boost::filesystem::path(path).make_preferred().string()));
    dock->setWidget(project->projectWnd(), DockWidget::AutoScrollArea);
    dock->setFeature(DockWidget::DockWidgetClosable, true);
    dock->setFeature(DockWidget::DockWidgetDeleteOnClose, true);
    // With this feature a close comes as closeRequested, so the project can ask about saving
    // first. equalizeProjectSplit also knows a project dock by it: giving it to another dock would
    // make that dock a candidate there.
    dock->setFeature(DockWidget::CustomCloseHandling, true);
    keepLayoutOf(dock);
    dock->setTabToolTip(tr("Project window contains a tree of effects in the project.<p>You can copy/paste or drag effects from one project to another. In this case, the effect and all it's textures will be copied. Background images are not copied."));

    // The first project goes above the Emitters dock in its column, later ones become tabs on the
    // first. The new project is not in projects_ yet, so an empty list means that it is the first.
    if (projects_.empty()) {
        if (dockManager_->hasDockArea(resourceDock_)) {
            if (!restoring_) {
                // Has to come before the insertion: it measures the column widths now and sets
                // them again from the event loop, once the column has been split.
                preserveSplitterSizes(resourceDock_);
            }
            dockManager_->insertDockBefore(resourceDock_, dock, Qt::Vertical);
            if (!restoring_) {
                equalizeProjectSplit();
            }
        }
    } else {
        dockManager_->addDockAsTab(projects_.front().dock, dock);
    }
    dockManager_->refreshTabToolTips();

    connect(project, &IProject::resourceActivated, this, [this, project](const boost::filesystem::path& resourcePath) {
        onResourceActivated(project, resourcePath);
    });
    connect(project, &IProject::allResourcesClosed, this, [this, project] {
        if (resourceWnd_) {
            // The project test keeps an open resource safe from other projects:
            // onResourceActivated makes them close theirs, and their signal must not close the one
            // being edited.
            if (resourceWnd_->currentProject() == project) {
                resourceWnd_->closeResource();
            }
        } else if (currentResource_ && currentResource_->first == project) {
            // Without a resource window nothing else reports the closing, so the signal is sent
            // from here and onResourceClosed clears currentResource_.
            Q_EMIT resourceClosed();
        }
    });
    connect(project, &IProject::resourceRebuilt, this, [this](const boost::filesystem::path& resourcePath) {
        // Put off to the event loop, so the windows react after the project has finished sending
        // its signal. The path is captured by value because the reference in the signal may not
        // last that long.
        QTimer::singleShot(0, this, [this, resourcePath] {
            if (resourceWnd_) {
                resourceWnd_->isEditing(resourcePath);
            }
            if (previewWnd_) {
                previewWnd_->onResourceChanged(resourcePath);
            }
        });
    });
    connect(project, &IProject::closed, this, [this, project] { onProjectClosed(project); });
    connect(project, &IProject::projectSaveStatusChanged, this, &MainWnd::updateRecentsMenu);
    // A project that follows its renamed file is named and listed by it.
    connect(project, &IProject::pathChanged, this, [this, project, dock, menu, isSamples] {
        const boost::filesystem::path renamed = project->path();
        const QString name = QString::fromStdString(renamed.stem().string());
        dock->setWindowTitle(name);
        menu->setTitle(QtExt::markingNothing(name));
        if (!isSamples) {
            // The object name follows the file, so dock() and the saved layout know the project by
            // its new path. The samples keep their fixed name and stay out of the recent projects.
            dock->setObjectName(QString::fromStdString(boost::filesystem::path(renamed).make_preferred().string()));
            recents_->moveToFront(recents_->add(renamed));
        }
        updateRecentsMenu();
    });
    // This asks the project and closes nothing by itself. The dock goes in onProjectClosed, when
    // the project reports closed; if the project stays open, so does its dock.
    connect(dock, &DockWidget::closeRequested, project, [project] { project->saveWithConfirmation({}, {}); });
    connect(dock, &QDockWidget::visibilityChanged, project, [project](bool) { project->focusTree(); });

    projects_.push_back({dock, project, menu, isSamples});
    menuBar_->insertMenu(windowsMenu_->menuAction(), menu);
    // Comes after the insertion, so the new menu is among those considered.
    giveMenuBarMnemonics();
    return projects_.back();
}

// Keeps one project at a time with an open resource. The others close theirs first, while the
// resource window still holds the old project, so the old resource is closed before the new one
// opens.
void MainWnd::onResourceActivated(IProject* project, const boost::filesystem::path& resourcePath)
{
    for (const OpenProject& p : projects_) {
        if (p.project != project) {
            p.project->closeAllResources();
        }
    }
    if (resourceWnd_) {
        resourceWnd_->editResource(project, resourcePath);
    }
    updateAllWindows();
}

// Takes the project out of the window and the list, then closes what the tool windows still show
// of it. The welcome dialog appears when the last project has gone.
void MainWnd::onProjectClosed(IProject* project)
{
    for (auto it = projects_.begin(); it != projects_.end(); ++it) {
        if (it->project != project) {
            continue;
        }
        dockManager_->removeDockWidget(it->dock);
        // The closing may have started in this dock's own closeRequested signal, so the dock must
        // outlive the call. The menu is treated the same way.
        it->dock->deleteLater();
        menuBar_->removeAction(it->menu->menuAction());
        it->menu->deleteLater();
        projects_.erase(it);
        // The erased iterator is no longer valid, so the loop must end here.
        break;
    }
    if (resourceWnd_ && resourceWnd_->currentProject() == project) {
        resourceWnd_->closeResource();
    }
    // Closing the resource above may already have led to resourceClosed; onResourceClosed has then
    // reset currentResource_, and the signal is not sent twice.
    if (currentResource_ && currentResource_->first == project) {
        Q_EMIT resourceClosed();
    }
    updateRecentsMenu();
    // Not once the window has closed: the program is ending.
    if (projects_.empty() && !readyToClose_) {
        showWelcomeDialog();
    }
}

// Call it before the dock is split, because the widths are read at once and applied later. It acts
// for the Emitters dock and does nothing for another.
void MainWnd::preserveSplitterSizes(DockWidget* dock)
{
    // The columns keep their widths while the dock's column is split.
    const QList<DockWidget*> columns{resourceDock_, emitterDock_, paletteDock_};
    if (dock != resourceDock_) {
        return;
    }
    QList<int> widths;
    for (DockWidget* d : columns) {
        widths.append(d->width());
    }
    QTimer::singleShot(0, this, [this, columns, widths] {
        QList<QDockWidget*> list(columns.begin(), columns.end());
        resizeDocks(list, widths, Qt::Horizontal);
    });
}

// Call it after the project dock is inserted. The first dock with custom close handling that has a
// place in the window is taken as the project's; the equal weights give each half of the column.
void MainWnd::equalizeProjectSplit()
{
    // The first project dock and the Emitters dock share the column in two equal halves.
    for (DockWidget* d : dockManager_->dockWidgets()) {
        if (d != resourceDock_ && d->hasFeature(DockWidget::CustomCloseHandling) && dockManager_->hasDockArea(d)) {
            dockManager_->resizeDocks({d, resourceDock_}, {50000, 50000}, Qt::Vertical);
            return;
        }
    }
}

// Sets a dynamic property on the project docks, true for the given project and false for the rest;
// null clears the mark from all of them.
void MainWnd::markResourceOpenedTabs(IProject* project)
{
    for (const OpenProject& p : projects_) {
        QtExt::setPropertyIfChanged(p.dock, "resourceOpened", p.project == project && project != nullptr);
    }
}

void MainWnd::onResourceOpened(IProject* project, const boost::filesystem::path& resourcePath)
{
    currentResource_.emplace(project, resourcePath);
    markResourceOpenedTabs(project);
}

void MainWnd::onResourceClosed()
{
    currentResource_.reset();
    markResourceOpenedTabs(nullptr);
    // The editor is ended together with the resource. The change is announced only if there was an
    // editor, so listeners don't hear of null twice.
    if (finishCurrentObjectPropsEditor()) {
        Q_EMIT currentObjectPropsEditorChanged(nullptr);
    }
}

// Makes the editor the current one, or none for null. The old editor finishes before the new one
// starts, so two are not active at once. If startEdit refuses, no editor is current and the signal
// carries null. Setting the same editor again changes nothing and sends no signal.
void MainWnd::setCurrentObjectPropsEditor(IObjectPropsEditor* editor)
{
    if (editor == currentEditor_) {
        return;
    }
    finishCurrentObjectPropsEditor();
    if (editor && editor->startEdit()) {
        currentEditor_ = editor;
        // The interface is watched through its QObject, whose destruction clears the pointers
        // before they can be used again.
        currentEditorObject_ = editor->editorObject();
        connect(currentEditorObject_, &QObject::destroyed, this, &MainWnd::onCurrentObjectPropsEditorDestroyed);
    }
    Q_EMIT currentObjectPropsEditorChanged(currentEditor_);
}

// Ends the current editor and tells whether there was one. It sends no change signal itself: the
// callers decide on that.
bool MainWnd::finishCurrentObjectPropsEditor()
{
    if (!currentEditor_) {
        return false;
    }
    // The member is cleared before finishEdit runs, so a call that comes back here from inside it
    // finds no editor and does not finish it a second time.
    IObjectPropsEditor* editor = std::exchange(currentEditor_, nullptr);
    disconnect(std::exchange(currentEditorObject_, nullptr), &QObject::destroyed, this,
               &MainWnd::onCurrentObjectPropsEditorDestroyed);
    editor->finishEdit();
    return true;
}

// The object is already being destroyed, so finishEdit can't be called any more and the pointers
// are just dropped. The comparison ignores an object that is no longer the current one.
void MainWnd::onCurrentObjectPropsEditorDestroyed(QObject* object)
{
    if (object && object == currentEditorObject_) {
        currentEditor_ = nullptr;
        currentEditorObject_ = nullptr;
    }
}

void MainWnd::readWindowsLayoutSettings(Continuation done)
{
    StartupTimer::instance().mark("readWindowsLayoutSettings start");
    const QVariant state = settings_.value("dockManagerState");
    const QVariant geometry = settings_.value("geometry");
    // Both values are needed. If one is missing, the window opens maximized with the layout
    // buildDefaultLayout made. The continuation runs either way.
    if (state.isValid() && geometry.isValid()) {
        restoreWindowsLayout(geometry.toByteArray(), state.toByteArray(), std::move(done));
        return;
    }
    StartupTimer::instance().mark("showMaximized (no saved layout)");
    showMaximized();
    if (done) {
        done();
    }
}

// Serves the saved layout at startup and the default one on a reset. The dock state is restored
// inside a repolish batch, which is flushed before the geometry is set and the window shown.
void MainWnd::restoreWindowsLayout(const QByteArray& geometry, const QByteArray& dockState, Continuation done)
{
    StartupTimer& timer = StartupTimer::instance();
    timer.mark("restoreWindowsLayout start");
    timer.mark("  dockManager_->restoreState start");
    QtExt::beginRepolishBatch();
    dockManager_->restoreState(dockState, DockStateVersion);
    QtExt::flushRepolishQueue();
    timer.mark("  dockManager_->restoreState done");
    restoreGeometry(geometry);
    timer.mark("  restoreGeometry done");

    // Places of the floating docks are noted before show() and set again from the event loop, so a
    // shift caused by showing the window does not last. A dock deleted in between is skipped
    // through its QPointer.
    std::vector<std::pair<QPointer<DockWidget>, QRect>> floating;
    for (DockWidget* d : dockManager_->floatingWidgets()) {
        floating.emplace_back(d, d->frameGeometry());
    }
    timer.mark("  show() start");
    show();
    raise();
    activateWindow();
    timer.mark("  show() done");
    if (!floating.empty()) {
        QTimer::singleShot(0, this, [floating] {
            for (const auto& [d, rect] : floating) {
                if (d) {
                    d->setGeometry(rect);
                }
            }
        });
    }
    // Runs before the floating docks get their places back, since that waits for the event loop.
    if (done) {
        done();
    }
}

// The default state was saved before there were project docks, so it has no place for them. They
// are shown, docked and arranged anew: the first above the Emitters dock, the rest as tabs on it,
// as addProjectDock does.
void MainWnd::resetWindowsLayout(Continuation done)
{
    restoreWindowsLayout(defaultGeometry_, defaultDockState_, [this, done] {
        if (!projects_.empty()) {
            for (const OpenProject& p : projects_) {
                p.dock->toggleView(true);
                p.dock->setFloating(false);
            }
            // As in addProjectDock, the widths are read before the column is split and the halves
            // are set after.
            preserveSplitterSizes(resourceDock_);
            dockManager_->insertDockBefore(resourceDock_, projects_.front().dock, Qt::Vertical);
            for (size_t i = 1; i < projects_.size(); ++i) {
                dockManager_->addDockAsTab(projects_.front().dock, projects_[i].dock);
            }
            equalizeProjectSplit();
            dockManager_->refreshTabToolTips();
        }
        if (done) {
            done();
        }
    });
}

// Raises the dock from the event loop, after the layout work of the current call; the guard covers
// a dock deleted before then.
void MainWnd::raiseLater(DockWidget* dock)
{
    QPointer<DockWidget> guard(dock);
    QTimer::singleShot(0, this, [guard] {
        if (guard) {
            guard->raise();
        }
    });
}

void MainWnd::raisePropertiesWindow()
{
    propsDock_->raise();
}

void MainWnd::raiseGraphEditorWindow()
{
    editorDock_->raise();
}

void MainWnd::commitCurrentResource()
{
    // The resource window stores the edit as one undo step.
    if (resourceWnd_) {
        resourceWnd_->commitCurrentResource();
    }
    // Sent even without a resource window. The windows are not refreshed here: a caller that wants
    // them to follow uses commitEdit.
    Q_EMIT currentResourceCommitted();
}

// Committing comes first, so the windows read the stored edit and not the state before it.
void MainWnd::commitEdit()
{
    commitCurrentResource();
    updateAllWindows();
}

// The order counts. The resource window refreshes before the scheme, the properties and the
// comments because it closes itself when its file is gone, and they should meet that result. The
// preview comes last and follows a model the others have dealt with.
void MainWnd::updateAllWindows()
{
    for (const OpenProject& p : projects_) {
        p.project->updateViews();
    }
    if (resourceWnd_) {
        resourceWnd_->refresh();
    }
    if (emitterSchemeWnd_) {
        emitterSchemeWnd_->refresh();
    }
    if (propsWnd_) {
        propsWnd_->refresh();
    }
    if (Comments* panel = comments()) {
        panel->refreshFromEffect();
    }
    if (previewWnd_) {
        previewWnd_->syncScene();
    }
}

void MainWnd::forceResaveAll()
{
}

} // namespace Ple

#include "moc_main_wnd.cpp"
