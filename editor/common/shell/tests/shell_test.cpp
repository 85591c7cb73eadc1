// The shell, from its lists up: the recent projects, the table of docks, the main window with its
// docks, layout, projects, settings and dialogs, and the main window by keys.
//
// Sections and their suites:
//   1. Recent projects                                      ProjectRecents
//   2. The table of docks                                   ToolDocks
//   3. The main window: docks, projects, settings, dialogs  Shell
//   4. The main window by keys                              Keyboard

#include "common/notifications/i_notifier.h"
#include "common/notifications/notification_history_dialog.h"
#include "common/notifications/notification_status_widget.h"
#include "common/notifications/notifier.h"
#include "common/notifications/popups.h"
#include "common/project_api/testing/fake_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/keyboard_navigation.h"
#include "common/shell/main_wnd.h"
#include "common/shell/project_recents.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/tool_docks.h"
#include "common/shell/welcome_dialog.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"
#include "qt_ext/mnemonic.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Recent projects ----
// The list of recently opened projects: newest first, at most twenty, each path once.

namespace RecentsTests {

namespace bfs = boost::filesystem;
using Ple::ProjectRecents;

std::vector<std::string> entries(const ProjectRecents& r)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < r.size(); ++i) {
        result.push_back(r.at(i).string());
    }
    return result;
}

ProjectRecents listOf(std::initializer_list<const char*> newestFirst)
{
    ProjectRecents r(20);
    std::vector<const char*> items(newestFirst);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        r.add(*it);
    }
    return r;
}

TEST(ProjectRecents, AddInsertsFirstAndFindsListedPathsWhateverTheSeparators)
{
    ProjectRecents r = listOf({"/p/a.cvproj", "/p/b.cvproj"});
    EXPECT_EQ(r.add("/p/b.cvproj"), 1u);
    EXPECT_EQ(r.add("\\p\\b.cvproj"), 1u);
    EXPECT_EQ(entries(r), (std::vector<std::string>{"/p/a.cvproj", "/p/b.cvproj"}));
    EXPECT_EQ(r.add("/p/c.cvproj"), 0u);
    EXPECT_EQ(r.at(0), bfs::path("/p/c.cvproj"));
    // Letter case counts.
    EXPECT_EQ(r.add("/p/C.cvproj"), 0u);
    EXPECT_EQ(r.size(), 4u);
}

TEST(ProjectRecents, TheTwentyFirstPathDropsTheOldest)
{
    ProjectRecents r(20);
    for (int i = 0; i < 20; ++i) {
        r.add("/p/" + std::to_string(i));
    }
    EXPECT_EQ(r.add("/p/new"), 0u);
    EXPECT_EQ(r.size(), 20u);
    EXPECT_EQ(r.at(0), bfs::path("/p/new"));
    EXPECT_EQ(r.at(19), bfs::path("/p/1"));
    EXPECT_EQ(r.indexOf("/p/0"), 20u);
}

TEST(ProjectRecents, MoveToFrontAndOutOfRangeIndices)
{
    struct Case {
        size_t index;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"a", "b", "c", "d"}},
        {4, {"a", "b", "c", "d"}},
        {99, {"a", "b", "c", "d"}},
        {2, {"c", "a", "b", "d"}},
        {3, {"d", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        ProjectRecents r = listOf({"a", "b", "c", "d"});
        r.moveToFront(c.index);
        EXPECT_EQ(entries(r), c.expected) << c.index;
    }
    ProjectRecents r = listOf({"a"});
    EXPECT_TRUE(r.at(1).empty());
    EXPECT_TRUE(r.at(1000).empty());
    EXPECT_FALSE(r.exists(1));
}

TEST(ProjectRecents, RemoveMissingKeepsExistingFilesAndFoldersInOrder)
{
    const bfs::path dir = bfs::temp_directory_path() / bfs::unique_path("corvane-recents-%%%%%%");
    TestFiles::makeFolders(dir / "folder");
    TestFiles::writeFile(dir / "one.cvproj", "x");
    ProjectRecents r(20);
    r.add(dir / "folder");
    r.add(dir / "missing2.cvproj");
    r.add(dir / "missing1.cvproj");
    r.add(dir / "one.cvproj");
    EXPECT_TRUE(r.exists(0));
    EXPECT_FALSE(r.exists(1));
    EXPECT_TRUE(r.exists(3));
    EXPECT_EQ(r.removeMissing(), 2u);
    EXPECT_EQ(entries(r), (std::vector<std::string>{(dir / "one.cvproj").string(), (dir / "folder").string()}));
    ProjectRecents empty(20);
    EXPECT_EQ(empty.removeMissing(), 0u);
    TestFiles::removeAll(dir);
}

} // namespace RecentsTests

// ---- The table of docks ----
// A stored layout finds each dock by its object name: the names, and the titles and keys users
// know, stay as they are.

namespace ToolDockTests {

using Ple::DockId;

TEST(ToolDocks, EachDockKeepsTheNameStoredLayoutsHoldItsTitleAndItsKey)
{
    struct Row {
        DockId id;
        const char* objectName;
        const char* title;
        const char* menuText;
        Qt::Key key;
    };
    const Row rows[] = {
        {DockId::Project, "", "Project", "Pro&ject", Qt::Key_1},
        {DockId::Emitters, "system_wnd", "Emitters", "&Emitters", Qt::Key_2},
        {DockId::EmitterScheme, "emitter_scheme", "Emitter Scheme", "Emitter &Scheme", Qt::Key_3},
        {DockId::Preview, "preview_wnd", "Preview", "&Preview", Qt::Key_4},
        {DockId::PreviewScene, "preview_wnd_layout2_scene", "Preview Scene", "Preview S&cene", Qt::Key_5},
        {DockId::BlocksPalette, "palette_wnd", "Blocks Palette", "&Blocks Palette", Qt::Key_6},
        {DockId::Comments, "comments", "Comments", "C&omments", Qt::Key_7},
        {DockId::EmitterGuide, "emitter_guide", "Emitter Guide", "Emitter &Guide", Qt::Key_8},
        {DockId::Properties, "properties_wnd", "Properties", "Proper&ties", Qt::Key_9},
        {DockId::GraphEditor, "editor_wnd", "Graph Editor", "Graph E&ditor", Qt::Key_0},
    };
    ASSERT_EQ(std::size(rows), std::size(Ple::ToolDocks));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(Ple::ToolDocks[i].id, row.id);
        EXPECT_EQ(Ple::dockObjectName(row.id).toStdString(), row.objectName);
        EXPECT_EQ(Ple::dockTitle(row.id).toStdString(), row.title);
        EXPECT_EQ(Ple::dockMenuText(row.id).toStdString(), row.menuText);
        EXPECT_EQ(Ple::dockShortcut(row.id).toString().toStdString(),
                  QKeySequence(Qt::ALT | row.key).toString().toStdString());
    }
}

} // namespace ToolDockTests

// ---- The main window: docks, projects, settings, dialogs ----
// The docks and their default layout, projects opened, created and closed, the settings and
// recent projects that come back after a restart, the welcome, agreement and about dialogs.

namespace MainWindowTests {

namespace bfs = boost::filesystem;
using Ple::DockId;
using Ple::DockWidget;
using Ple::MainWnd;
using ProjectTesting::FakeBackend;
using ProjectTesting::FakeProject;
using ShellTesting::processEvents;

// The visible welcome dialogs.
QList<Ple::WelcomeDialog*> welcomeDialogs()
{
    QList<Ple::WelcomeDialog*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w); d && d->isVisible()) {
            result.append(d);
        }
    }
    return result;
}

std::vector<std::string> recentEntries(const MainWnd& wnd)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < wnd.recents()->size(); ++i) {
        result.push_back(wnd.recents()->at(i).string());
    }
    return result;
}

std::vector<std::string> openPaths(const MainWnd& wnd)
{
    std::vector<std::string> result;
    for (const auto& p : wnd.openProjects()) {
        result.push_back(p.project->path().string());
    }
    return result;
}

// A main window on its own ini file, with a recording project backend; restart closes the
// window the way the user does and builds a new one on the same file.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath("config_1_1_0.ini");
        QtTestFiles::IniSettings seed(iniPath);
        seed.setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
    }

    void TearDown() override
    {
        closeDialogs();
        wnd.reset();
        settings.reset();
    }

    void start()
    {
        settings = QtTestFiles::iniSettings(iniPath);
        auto owned = std::make_unique<FakeBackend>();
        backend = owned.get();
        backend->failing = failing;
        StartupTimer::instance().start();
        wnd = std::make_unique<MainWnd>("1.2.3-test", "", *settings, std::move(owned));
        processEvents();
    }

    // Clicks the named button of the first modal dialog that shows up.
    void answerModal(const char* buttonName)
    {
        auto* timer = new QTimer();
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, buttonName] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* button = modal->findChild<QPushButton*>(buttonName)) {
                    timer->deleteLater();
                    timer->stop();
                    button->click();
                }
            }
        });
        timer->start();
    }

    void closeDialogs()
    {
        for (Ple::WelcomeDialog* d : welcomeDialogs()) {
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            QObject::disconnect(d, &QDialog::finished, nullptr, nullptr);
            d->hide();
            delete d;
        }
    }

    // Closes as the user does (save questions, settings written) and starts again.
    void restart()
    {
        closeDialogs();
        wnd->close();
        processEvents();
        ASSERT_FALSE(wnd->isVisible());
        wnd.reset();
        settings.reset();
        start();
    }

    bfs::path projectPath(const std::string& name) const
    {
        return bfs::path(dir.path().toStdString()) / (name + ".cvproj");
    }

    // The settings file as it is on disk, read from a copy: the settings of one file share what
    // they hold within a process, values not yet written included.
    std::unique_ptr<QSettings> onDisk()
    {
        const QString copy = dir.filePath(QStringLiteral("on_disk%1.ini").arg(++diskReads));
        QtTestFiles::copyFile(iniPath, copy);
        return QtTestFiles::iniSettings(copy);
    }

    // Waits, each write of the settings in turn, until the file on disk holds what the test looks
    // for; whether it came.
    bool waitUntilStored(const std::function<bool(const QSettings&)>& holds)
    {
        QSignalSpy stored(wnd.get(), &MainWnd::settingsStored);
        while (!holds(*onDisk())) {
            if (!stored.wait(utils::testing::HangGuardMs)) {
                return false;
            }
        }
        return true;
    }

    QtTestFiles::TemporaryDir dir;
    QString iniPath;
    int diskReads = 0;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWnd> wnd;
    FakeBackend* backend = nullptr;
    std::set<bfs::path> failing;
};

TEST_F(Shell, EightDocksWithTheirNamesTitlesAndAnEmptyWindowForTheUnbuiltOnes)
{
    start();
    struct Row {
        DockId id;
        const char* windowName;
    };
    const Row rows[] = {
        {DockId::EmitterScheme, "EmitterWnd"},
        {DockId::Preview, "PreviewWnd"},
        {DockId::Emitters, "ResourceWnd"},
        {DockId::BlocksPalette, "PaletteWnd"},
        {DockId::Properties, "PropsWnd"},
        {DockId::Comments, "Comments"},
        {DockId::EmitterGuide, "EmitterGuide"},
        {DockId::GraphEditor, nullptr},
    };
    for (const Row& row : rows) {
        DockWidget* dock = wnd->dock(row.id);
        ASSERT_NE(dock, nullptr) << Ple::dockObjectName(row.id).toStdString();
        EXPECT_EQ(dock->objectName(), Ple::dockObjectName(row.id));
        EXPECT_EQ(dock->windowTitle(), Ple::dockTitle(row.id));
        EXPECT_FALSE(dock->tabToolTip().isEmpty());
        EXPECT_FALSE(dock->hasFeature(DockWidget::DockWidgetClosable));
        ASSERT_NE(dock->contentWidget(), nullptr);
        if (row.windowName) {
            EXPECT_EQ(dock->contentWidget()->objectName(), row.windowName);
        }
    }
    // Closed, each dock is hidden, never deleted: the window keeps its pointer to it and shows it again by
    // its key.
    for (const Row& row : rows) {
        EXPECT_FALSE(wnd->dock(row.id)->hasFeature(DockWidget::DockWidgetDeleteOnClose))
            << Ple::dockObjectName(row.id).toStdString();
    }
    EXPECT_EQ(wnd->windowTitle(), "Corvane Editor 1.2.3-test");

    // Start-up marks of the window, in order.
    std::vector<std::string> names;
    for (const auto& m : StartupTimer::instance().marks()) {
        names.push_back(m.name);
    }
    const std::vector<std::string> expected{"MainWnd constructor start", "Main menu created", "DockManager created",
        "Creating sub windows...", "  Creating EmitterWnd", "  Creating PreviewWnd", "  Creating ResourceWnd",
        "  Creating PaletteWnd", "  Creating PropsWnd", "  Creating Comments", "  Creating EmitterGuide",
        "  Creating EditorWnd", "  Creating BlockPropsEditingListener", "Building default layout",
        "Default layout built", "Sub windows created", "Reading settings", "Opening projects from settings",
        "Projects opened, reading window layout", "readWindowsLayoutSettings start", "showMaximized (no saved layout)"};
    auto it = names.begin();
    for (const std::string& e : expected) {
        it = std::find(it, names.end(), e);
        EXPECT_NE(it, names.end()) << e;
    }
    EXPECT_EQ(names.back(), "MainWnd initialization complete");
}

TEST_F(Shell, DefaultLayoutHasThreeColumnsOneToThreeToTwoAndTheRightColumnThreeToOne)
{
    start();
    wnd->resize(1200, 800);
    wnd->resetWindowsLayout({});
    processEvents();
    auto* emitters = wnd->dock(DockId::Emitters);
    auto* scheme = wnd->dock(DockId::EmitterScheme);
    auto* preview = wnd->dock(DockId::Preview);
    auto* palette = wnd->dock(DockId::BlocksPalette);
    auto* props = wnd->dock(DockId::Properties);
    auto* guide = wnd->dock(DockId::EmitterGuide);
    // Current tabs: Preview, Emitter Guide, Properties.
    EXPECT_TRUE(preview->isVisible() && !preview->visibleRegion().isEmpty());
    EXPECT_TRUE(scheme->visibleRegion().isEmpty());
    EXPECT_FALSE(guide->visibleRegion().isEmpty());
    EXPECT_TRUE(palette->visibleRegion().isEmpty());
    EXPECT_FALSE(props->visibleRegion().isEmpty());

    EXPECT_LT(emitters->geometry().right(), preview->geometry().left());
    EXPECT_LT(preview->geometry().right(), guide->geometry().left());
    EXPECT_LT(guide->geometry().bottom(), props->geometry().top());
    const double total = emitters->width() + preview->width() + guide->width();
    EXPECT_NEAR(emitters->width() / total, 1.0 / 6, 0.05);
    EXPECT_NEAR(preview->width() / total, 3.0 / 6, 0.05);
    EXPECT_NEAR(guide->width() / total, 2.0 / 6, 0.05);
    EXPECT_NEAR(double(guide->height()) / (guide->height() + props->height()), 0.75, 0.07);
    WidgetTesting::saveScreenshot(wnd.get(), "main_wnd_default_layout");
}

TEST_F(Shell, OpenedProjectsLayoutAndRecentsComeBackAfterARestart)
{
    start();
    ASSERT_EQ(welcomeDialogs().size(), 1);
    closeDialogs();
    wnd->openProject(projectPath("first"), false);
    wnd->openProject(projectPath("second"), false);
    processEvents();
    ASSERT_EQ(wnd->openProjects().size(), 2u);
    // The first project's dock sits above the Emitters dock, the second is its tab.
    DockWidget* first = wnd->openProjects()[0].dock;
    DockWidget* second = wnd->openProjects()[1].dock;
    EXPECT_EQ(first->windowTitle(), "first");
    EXPECT_EQ(first->objectName().toStdString(), projectPath("first").string());
    EXPECT_LT(second->geometry().bottom(), wnd->dock(DockId::Emitters)->geometry().top());
    EXPECT_TRUE(wnd->openProjects()[0].menu->menuAction()->isVisible());
    const QList<QAction*> bar = wnd->menuBar()->actions();
    EXPECT_EQ(bar.indexOf(wnd->openProjects()[1].menu->menuAction()) + 1, bar.indexOf(wnd->windowsMenu()->menuAction()));
    WidgetTesting::saveScreenshot(wnd.get(), "main_wnd_two_projects");

    wnd->resize(1100, 700);
    wnd->dock(DockId::EmitterScheme)->raise();
    processEvents();
    const QByteArray state = wnd->dockManager()->saveState(MainWnd::DockStateVersion);
    const QStringList expectedRecents{QString::fromStdString(projectPath("second").string()), QString::fromStdString(projectPath("first").string())};

    restart();
    EXPECT_EQ(openPaths(*wnd), (std::vector<std::string>{projectPath("first").string(), projectPath("second").string()}));
    EXPECT_EQ(recentEntries(*wnd), (std::vector<std::string>{projectPath("second").string(), projectPath("first").string()}));
    EXPECT_EQ(wnd->dockManager()->saveState(MainWnd::DockStateVersion), state);
    EXPECT_TRUE(welcomeDialogs().isEmpty());
    QStringList menuTips;
    for (QAction* a : wnd->recentsMenu()->actions()) {
        menuTips.append(a->toolTip());
    }
    EXPECT_EQ(menuTips, expectedRecents);
    EXPECT_EQ(wnd->recentsMenu()->actions().front()->text(), "second");
    WidgetTesting::saveScreenshot(wnd.get(), "main_wnd_after_restart");
}

// A project that follows its file to the name another editor renamed it to is named by it in its
// dock, its menu, the recent projects and the projects that open again after a restart.
TEST_F(Shell, AProjectThatFollowsItsRenamedFileIsNamedAndListedByIt)
{
    start();
    closeDialogs();
    wnd->openProject(projectPath("first"), false);
    processEvents();
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    const MainWnd::OpenProject& open = wnd->openProjects()[0];
    auto* project = dynamic_cast<FakeProject*>(open.project);
    ASSERT_NE(project, nullptr);

    project->followRenamedFile(projectPath("renamed"));
    processEvents();
    EXPECT_EQ(open.dock->windowTitle(), "renamed");
    EXPECT_EQ(open.dock->objectName().toStdString(), projectPath("renamed").string());
    EXPECT_EQ(open.menu->title(), "renamed");
    EXPECT_EQ(recentEntries(*wnd).front(), projectPath("renamed").string());
    EXPECT_EQ(wnd->recentsMenu()->actions().front()->text(), "renamed");

    restart();
    EXPECT_EQ(openPaths(*wnd), std::vector<std::string>{projectPath("renamed").string()});
}

TEST_F(Shell, OpeningAnOpenProjectRaisesItAndCreatingOverItIsRefused)
{
    start();
    closeDialogs();
    wnd->openProject(projectPath("a"), false);
    wnd->openProject(projectPath("b"), false);
    wnd->openProject(projectPath("a"), false);
    processEvents();
    EXPECT_EQ(wnd->openProjects().size(), 2u);
    EXPECT_EQ(recentEntries(*wnd), (std::vector<std::string>{projectPath("b").string(), projectPath("a").string()}));
    EXPECT_EQ(std::count(backend->log.begin(), backend->log.end(), "open " + projectPath("a").string()), 1);

    wnd->createProject(projectPath("a"), std::make_unique<ProjectTesting::FakeSettings>());
    processEvents();
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
            box = b;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Error while creating project");
    EXPECT_EQ(box->text(), "You have opened a project with the same path.\nPlease, close it before overwriting.");
    box->close();
    EXPECT_EQ(wnd->openProjects().size(), 2u);
    EXPECT_EQ(std::count_if(backend->log.begin(), backend->log.end(), [](const std::string& s) { return s.rfind("create", 0) == 0; }), 0);

    wnd->createProject(projectPath("c"), std::make_unique<ProjectTesting::FakeSettings>());
    EXPECT_EQ(wnd->openProjects().size(), 3u);
    EXPECT_EQ(wnd->recents()->at(0), projectPath("c"));
}

TEST_F(Shell, AFailedOpenChangesNothingAndAListedProjectOpensOnce)
{
    failing = {projectPath("broken")};
    {
        QtTestFiles::IniSettings seed(iniPath);
        const QString ok = QString::fromStdString(projectPath("ok").string());
        seed.setValue("projects", QStringList{ok, QString::fromStdString(projectPath("broken").string()), ok, "samples"});
    }
    start();
    EXPECT_EQ(openPaths(*wnd), std::vector<std::string>{projectPath("ok").string()});
    EXPECT_EQ(backend->errors, std::vector<bfs::path>{projectPath("broken")});
    // Projects reopened from the settings touch no recent list.
    EXPECT_EQ(wnd->recents()->size(), 0u);
    EXPECT_TRUE(welcomeDialogs().isEmpty());

    wnd->openProject(projectPath("broken"), false);
    processEvents();
    EXPECT_EQ(wnd->openProjects().size(), 1u);
    EXPECT_EQ(wnd->recents()->size(), 0u);
    // The failed project's menu goes away.
    int projectMenus = 0;
    for (QAction* a : wnd->menuBar()->actions()) {
        projectMenus += a->text() == "broken";
    }
    EXPECT_EQ(projectMenus, 0);
}

TEST_F(Shell, ReadingRecentsSkipsEmptyEntriesStopsOnANegativeCountAndReadsAtMostTwenty)
{
    struct Case {
        int quantity;
        std::vector<QString> values;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {3, {"/p/a", "", "/p/c"}, {"/p/a", "/p/c"}},
        {-5, {"/p/a"}, {}},
        {2, {"/p/a", "/p/a"}, {"/p/a"}},
        {1000000, {"/p/a", "/p/b"}, {"/p/a", "/p/b"}},
    };
    for (const Case& c : cases) {
        {
            QtTestFiles::IniSettings seed(iniPath);
            seed.remove("recents");
            seed.beginGroup("recents");
            seed.setValue("quantity", c.quantity);
            for (size_t i = 0; i < c.values.size(); ++i) {
                seed.setValue(QString("path%1").arg(i), c.values[i]);
            }
            seed.endGroup();
        }
        start();
        EXPECT_EQ(recentEntries(*wnd), c.expected) << c.quantity;
        closeDialogs();
        wnd.reset();
        settings.reset();
    }

    QtTestFiles::IniSettings seed(iniPath);
    seed.remove("recents");
    seed.beginGroup("recents");
    seed.setValue("quantity", 25);
    for (int i = 0; i < 25; ++i) {
        seed.setValue(QString("path%1").arg(i), QString("/p/%1").arg(i));
    }
    seed.endGroup();
    seed.sync();
    start();
    ASSERT_EQ(wnd->recents()->size(), 20u);
    EXPECT_EQ(wnd->recents()->at(0), bfs::path("/p/0"));
    EXPECT_EQ(wnd->recents()->at(19), bfs::path("/p/19"));
}

TEST_F(Shell, RecentMenuEntriesOpenTheirPathEvenAfterTheListChanged)
{
    start();
    closeDialogs();
    wnd->openProject(projectPath("a"), false);
    wnd->openProject(projectPath("b"), false);
    wnd->openProject(projectPath("c"), false);
    // Menu built with [c, b, a]; the entry for "a" keeps its path when the list changes.
    QAction* entryA = wnd->recentsMenu()->actions().at(2);
    ASSERT_EQ(entryA->toolTip().toStdString(), projectPath("a").string());
    wnd->recents()->add(projectPath("z"));
    entryA->trigger();
    processEvents();
    EXPECT_EQ(wnd->recents()->at(0), projectPath("a"));
    EXPECT_EQ(wnd->openProjects().size(), 3u);
}

TEST_F(Shell, ClosingTheLastProjectShowsTheWelcomeDialog)
{
    start();
    closeDialogs();
    wnd->openProject(projectPath("only"), false);
    processEvents();
    DockWidget* dock = wnd->openProjects().front().dock;
    QPointer<QMenu> menu = wnd->openProjects().front().menu;
    dock->close();
    EXPECT_EQ(backend->projects().front()->log.back(), "saveWithConfirmation");
    processEvents();
    EXPECT_TRUE(wnd->openProjects().empty());
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(welcomeDialogs().size(), 1);
}

// A cancelled close keeps the window open and its settings kept as they change; the close that
// goes on writes them.
TEST_F(Shell, ACancelledCloseKeepsTheWindowOpenAndItsSettingsKept)
{
    start();
    closeDialogs();
    wnd->openProject(projectPath("a"), false);
    backend->projects().front()->saveSucceeds = false;
    wnd->close();
    processEvents();
    EXPECT_TRUE(wnd->isVisible());
    wnd->openProject(projectPath("b"), false);
    const QStringList both{QString::fromStdString(projectPath("a").string()), QString::fromStdString(projectPath("b").string())};
    EXPECT_TRUE(waitUntilStored([&](const QSettings& s) { return s.value("projects").toStringList() == both; }));
    for (ProjectTesting::FakeProject* project : backend->projects()) {
        project->saveSucceeds = true;
    }
    wnd->close();
    processEvents();
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_EQ(onDisk()->value("projects").toStringList(), both);
}

// Each change of what the window keeps reaches the file within the delay, with no close: a
// project opened (with its recent entry), the window's size, a covered dock raised, a dock
// floated, a project closed; the agreement is kept at once (below).
TEST_F(Shell, EachChangeOfTheKeptSettingsReachesTheFileWithoutAClose)
{
    start();
    closeDialogs();
    const QString a = QString::fromStdString(projectPath("a").string());
    const QString b = QString::fromStdString(projectPath("b").string());
    const auto layoutKept = [this](const QSettings& s) {
        return s.value("dockManagerState").toByteArray() == wnd->dockManager()->saveState(MainWnd::DockStateVersion)
               && s.value("geometry").toByteArray() == wnd->saveGeometry();
    };
    const struct {
        const char* change;
        std::function<void()> make;
        std::function<bool(const QSettings&)> kept;
    } changes[] = {
        {"a project opened", [&] { wnd->openProject(projectPath("a"), false); },
         [&](const QSettings& s) {
             return s.value("projects").toStringList() == QStringList{a} && s.value("recents/path0").toString() == a
                    && s.value("recents/quantity").toInt() == 1;
         }},
        {"a second project opened", [&] { wnd->openProject(projectPath("b"), false); },
         [&](const QSettings& s) {
             return s.value("projects").toStringList() == QStringList({a, b}) && s.value("recents/path0").toString() == b
                    && s.value("recents/path1").toString() == a;
         }},
        {"the window resized", [&] { wnd->resize(1000, 640); }, layoutKept},
        {"a covered dock raised", [&] { wnd->dock(DockId::Preview)->raise(); }, layoutKept},
        {"a dock floated", [&] { wnd->dock(DockId::Comments)->setFloating(true); }, layoutKept},
        {"a project closed",
         [&] { backend->projects().front()->saveWithConfirmation({}, {}); },
         [&](const QSettings& s) {
             return s.value("projects").toStringList() == QStringList{b} && s.value("recents/quantity").toInt() == 2;
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.make();
        processEvents();
        EXPECT_TRUE(waitUntilStored(change.kept));
    }

    // The close writes once, before it hides the floating dock; that is not kept.
    QSignalSpy stored(wnd.get(), &MainWnd::settingsStored);
    const QByteArray open = wnd->dockManager()->saveState(MainWnd::DockStateVersion);
    wnd->close();
    processEvents();
    ASSERT_FALSE(wnd->isVisible());
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(onDisk()->value("dockManagerState").toByteArray(), open);
}

TEST_F(Shell, SettingsThatCannotBeWrittenKeepTheWindowOpen)
{
    start();
    closeDialogs();
    wnd->openProject(projectPath("a"), false);
    ProjectTesting::FakeProject* project = backend->projects().front();
    project->unsavedSettings = true;
    project->settingsSaveSucceeds = false;
    // "Yes" to the settings question; the write fails.
    QTimer yes;
    yes.setInterval(0);
    QObject::connect(&yes, &QTimer::timeout, [&yes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            yes.stop();
            box->button(QMessageBox::Yes)->click();
        }
    });
    yes.start();
    wnd->close();
    processEvents();
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_TRUE(project->unsavedSettings);
    EXPECT_EQ(std::count(project->log.begin(), project->log.end(), "saveSettings"), 1);
    EXPECT_EQ(std::count(project->log.begin(), project->log.end(), "askToSaveResources"), 0);
    project->settingsSaveSucceeds = true;
    project->unsavedSettings = false;
}

TEST_F(Shell, SettingsFileThatCannotBeWrittenIsReportedWhenTheWindowCloses)
{
    iniPath = dir.filePath("config/config_1_1_0.ini");
    QtTestFiles::makeFolders(dir.filePath("config"));
    QtTestFiles::IniSettings(iniPath).setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
    start();
    closeDialogs();
    // The settings folder gives way to a file: nothing can be written there any more.
    QtTestFiles::rename(dir.filePath("config"), dir.filePath("config.moved"));
    QtTestFiles::writeFile(dir.filePath("config"), {});

    QString title;
    QString text;
    QTimer ok;
    ok.setInterval(0);
    QObject::connect(&ok, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ok.stop();
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    ok.start();
    wnd->close();
    processEvents();
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_EQ(title, "Error saving settings");
    EXPECT_EQ(text, "Can't write the settings file\n" + iniPath);
}

TEST_F(Shell, RendererSwitchTogglesTheProjectOfTheOpenResource)
{
    start();
    closeDialogs();
    wnd->toggleRendererType();
    wnd->openProject(projectPath("a"), false);
    wnd->openProject(projectPath("b"), false);
    FakeProject* a = backend->projects()[0];
    FakeProject* b = backend->projects()[1];
    wnd->toggleRendererType();
    EXPECT_EQ(a->settings().rendererType(), 1);
    Q_EMIT wnd->resourceOpened(b, "/x/fx.cved");
    wnd->rendererSwitchAction()->trigger();
    EXPECT_EQ(b->settings().rendererType(), 1);
    wnd->rendererSwitchAction()->trigger();
    EXPECT_EQ(b->settings().rendererType(), 0);
    EXPECT_EQ(a->settings().rendererType(), 1);
    EXPECT_EQ(wnd->openProjects()[1].dock->property("resourceOpened").toBool(), true);
    EXPECT_EQ(wnd->openProjects()[0].dock->property("resourceOpened").toBool(), false);
    Q_EMIT wnd->resourceClosed();
    EXPECT_FALSE(wnd->currentResource().has_value());
    EXPECT_EQ(wnd->openProjects()[1].dock->property("resourceOpened").toBool(), false);
}

TEST_F(Shell, WelcomeDialogFailedOpenShowsItAgainButClosingItQuits)
{
    failing = {projectPath("gone")};
    start();
    ASSERT_EQ(welcomeDialogs().size(), 1);
    welcomeDialogs().front()->recentClicked(QString::fromStdString(projectPath("gone").string()));
    processEvents();
    ASSERT_EQ(welcomeDialogs().size(), 1);
    EXPECT_TRUE(wnd->isVisible());

    welcomeDialogs().front()->reject();
    processEvents();
    EXPECT_FALSE(wnd->isVisible());
}

TEST_F(Shell, WelcomeDialogRecentOpensAndMovesToFront)
{
    // The dialog drops entries whose files are gone when it finishes.
    TestFiles::writeFile(projectPath("a").string(), "x");
    TestFiles::writeFile(projectPath("b").string(), "x");
    start();
    closeDialogs();
    wnd->openProject(projectPath("a"), false);
    wnd->openProject(projectPath("b"), false);
    for (auto* p : backend->projects()) {
        p->saveWithConfirmation({}, {});
    }
    processEvents();
    ASSERT_EQ(welcomeDialogs().size(), 1);
    Ple::WelcomeDialog* dialog = welcomeDialogs().front();
    QPointer<Ple::WelcomeDialog> guard(dialog);
    EXPECT_EQ(dialog->recentsGroup()->findChildren<QLabel*>().size(), 2);
    dialog->recentClicked(QString::fromStdString(projectPath("a").string()));
    processEvents();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(openPaths(*wnd), std::vector<std::string>{projectPath("a").string()});
    EXPECT_EQ(wnd->recents()->at(0), projectPath("a"));
    EXPECT_TRUE(wnd->isVisible());
}

TEST_F(Shell, NewProjectFromTheWelcomeDialogCreatesItAndClosesTheDialog)
{
    start();
    ASSERT_EQ(welcomeDialogs().size(), 1);
    backend->nextCreatePath = projectPath("fresh");
    QPointer<Ple::WelcomeDialog> welcome = welcomeDialogs().front();
    Q_EMIT welcome->createProjectClicked();
    QDialog* create = wnd->findChild<QDialog*>("fake_create_project_dialog");
    ASSERT_NE(create, nullptr);
    create->accept();
    processEvents();
    EXPECT_TRUE(welcome.isNull());
    EXPECT_EQ(openPaths(*wnd), std::vector<std::string>{projectPath("fresh").string()});
    EXPECT_EQ(backend->log.back(), "create " + projectPath("fresh").string() + " renderer 1");
    EXPECT_TRUE(welcomeDialogs().isEmpty());
}

TEST_F(Shell, WelcomeDialogEscapesPathsAndHandsThemBackUnchanged)
{
    WidgetTesting::ensureTestApp();
    const QString path = QString::fromUtf8("/tmp/<b>r&d \"x\"/Proj\u00e9t.cvproj");
    const QString html = Ple::WelcomeDialog::recentEntryHtml(path, true, QColor("#8080ff"));
    EXPECT_FALSE(html.contains("<b>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;r&amp;d &quot;x&quot;"));
    EXPECT_TRUE(html.startsWith("<a href=\""));
    EXPECT_TRUE(html.contains("color:#8080ff;"));
    const QString missing = Ple::WelcomeDialog::recentEntryHtml(path, false, QColor("#8080ff"));
    EXPECT_TRUE(missing.startsWith("<span style=\" text-decoration: line-through; color:#8080ff;\">"));

    auto recents = std::make_shared<Ple::ProjectRecents>(20);
    const bfs::path real = bfs::path(dir.path().toStdString()) / "r&d <x>" / "Proj\xc3\xa9t.cvproj";
    TestFiles::makeFolders(real.parent_path());
    TestFiles::writeFile(real.string(), "x");
    recents->add(real);
    recents->add("/nowhere/missing.cvproj");
    Ple::WelcomeDialog dialog(nullptr, recents);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    bfs::path opened;
    QObject::connect(&dialog, &Ple::WelcomeDialog::openProject, [&](const bfs::path& p, bool) { opened = p; });
    QList<QLabel*> labels = dialog.recentsGroup()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_FALSE(labels[0]->text().contains("<a "));
    Q_EMIT labels[1]->linkActivated(QString::fromStdString(real.string()));
    EXPECT_EQ(opened, real);

    // A new colour rebuilds the entries; the same colour does not.
    dialog.setRecentProjectColor(QColor("#123456"));
    labels = dialog.recentsGroup()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[1]->text().contains("#123456"));
    QPointer<QLabel> kept = labels[0];
    dialog.setRecentProjectColor(QColor("#123456"));
    EXPECT_FALSE(kept.isNull());

    dialog.show();
    WidgetTesting::saveScreenshot(&dialog, "welcome_dialog");
}

// By keys the recent projects are Tab stops after the buttons, Return opens the one with the focus
// as a click does, and a screen reader hears each by its path; a project that is gone is no stop.
TEST_F(Shell, WelcomeDialogRecentsAreTabStopsThatReturnOpens)
{
    WidgetTesting::ensureTestApp();
    auto recents = std::make_shared<Ple::ProjectRecents>(20);
    const bfs::path older = bfs::path(dir.path().toStdString()) / "older.cvproj";
    const bfs::path newer = bfs::path(dir.path().toStdString()) / "newer.cvproj";
    for (const bfs::path& path : {older, newer}) {
        TestFiles::writeFile(path, "x");
        recents->add(path);
    }
    recents->add("/nowhere/missing.cvproj");
    Ple::WelcomeDialog dialog(nullptr, recents);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    std::vector<bfs::path> opened;
    QObject::connect(&dialog, &Ple::WelcomeDialog::openProject, [&](const bfs::path& p, bool) { opened.push_back(p); });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.newProjectButton()->setFocus(Qt::TabFocusReason);

    QStringList reached;
    for (int step = 0; step < 8 && reached.size() < 2; ++step) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        if (auto* label = qobject_cast<QLabel*>(dialog.focusWidget())) {
            reached << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        }
    }
    EXPECT_EQ(reached, (QStringList{"Open " + QString::fromStdString(newer.string()),
                                    "Open " + QString::fromStdString(older.string())}));
    const QList<QLabel*> labels = dialog.recentsGroup()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(labels[0]->accessibleName(), "/nowhere/missing.cvproj (not found)");

    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<bfs::path>{older});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(Shell, OpenSamplesFromTheMenuOpensTheSamplesProjectWithoutTouchingRecents)
{
    const QString oldCwd = QDir::currentPath();
    QtTestFiles::makeFolders(dir.filePath("samples"));
    TestFiles::writeFile((dir.path() + "/samples/Samples.cvproj").toStdString(), "x");
    QDir::setCurrent(dir.path());
    start();
    closeDialogs();
    EXPECT_TRUE(wnd->openSamplesAction()->isEnabled());
    wnd->openSamplesAction()->trigger();
    processEvents();
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    EXPECT_TRUE(wnd->openProjects().front().isSamples);
    EXPECT_EQ(wnd->openProjects().front().dock->objectName(), "__Samples__");
    EXPECT_EQ(wnd->recents()->size(), 0u);
    restart();
    EXPECT_EQ(QtTestFiles::IniSettings(iniPath).value("projects").toStringList(), QStringList{"samples"});
    ASSERT_EQ(wnd->openProjects().size(), 1u);
    EXPECT_TRUE(wnd->openProjects().front().isSamples);
    QDir::setCurrent(oldCwd);
}

TEST_F(Shell, TheAgreementIsAskedUntilAcceptedAndDecliningClosesTheWindow)
{
    QtTestFiles::IniSettings(iniPath).remove("acceptedEulaVersion");
    answerModal("disagreeButton");
    start();
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_TRUE(welcomeDialogs().isEmpty());
    EXPECT_EQ(wnd->acceptedEulaVersion(), 0);
    wnd.reset();
    settings.reset();

    answerModal("agreeButton");
    start();
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(wnd->acceptedEulaVersion(), MainWnd::CurrentEulaVersion);
    EXPECT_EQ(welcomeDialogs().size(), 1);
    EXPECT_EQ(onDisk()->value("acceptedEulaVersion").toInt(), MainWnd::CurrentEulaVersion) << "kept at once";
    restart();
    EXPECT_EQ(QtTestFiles::IniSettings(iniPath).value("acceptedEulaVersion").toInt(), MainWnd::CurrentEulaVersion);
    EXPECT_EQ(welcomeDialogs().size(), 1);
}

TEST_F(Shell, TheNotificationStatusShowsOnlyWithMoreThanFiftyPixelsFreeCentredInThem)
{
    start();
    closeDialogs();
    Ple::NotificationStatusWidget* status = wnd->notificationStatus();
    ASSERT_NE(status, nullptr);
    QMenuBar* bar = wnd->menuBar();
    bar->setFixedWidth(900);
    processEvents();
    EXPECT_TRUE(status->isHidden());
    wnd->notifier()->notify(Ple::INotifier::Info, Ple::INotifier::Short, "Saved all");
    // The message reaches the status field when its pop-up starts to close.
    Q_EMIT dynamic_cast<Ple::Notifier*>(wnd->notifier())->popups()->notificationClosing();
    processEvents();
    ASSERT_FALSE(status->text().isEmpty());
    int right = 0;
    for (QAction* a : bar->actions()) {
        right = std::max(right, bar->actionGeometry(a).right());
    }
    struct Case {
        int free;
        bool shown;
    };
    for (const Case c : {Case{50, false}, Case{51, true}, Case{300, true}, Case{10, false}}) {
        bar->setFixedWidth(right + 20 + c.free);
        processEvents();
        EXPECT_EQ(status->isVisible(), c.shown) << c.free;
        if (c.shown) {
            EXPECT_EQ(status->x(), right + 10 + (c.free - status->width()) / 2) << c.free;
            EXPECT_EQ(status->y(), (bar->height() - status->height()) / 2);
        }
    }
}

TEST_F(Shell, EachAboutOpensItsOwnDialogShowingTheVersionAndOkClosesOnPress)
{
    start();
    closeDialogs();
    wnd->showAboutDialog();
    wnd->showAboutDialog();
    QList<QDialog*> abouts = wnd->findChildren<QDialog*>("About");
    ASSERT_EQ(abouts.size(), 2);
    EXPECT_EQ(abouts[0]->findChild<QLabel*>("version")->text(), "1.2.3-test");
    WidgetTesting::saveScreenshot(abouts[0], "about_dialog");
    Q_EMIT abouts[0]->findChild<QPushButton*>("ok")->pressed();
    EXPECT_FALSE(abouts[0]->isVisible());
    processEvents();
    EXPECT_EQ(wnd->findChildren<QDialog*>("About").size(), 1);
}

TEST_F(Shell, StartUpForgetsABackupPathThatIsNotThisInstallationsBackup)
{
    const QString elsewhere = dir.path() + "/not_ours";
    QtTestFiles::makeFolders(elsewhere);
    {
        QtTestFiles::IniSettings before(iniPath);
        before.setValue("update/backupPath", elsewhere);
    }
    start();
    closeDialogs();
    EXPECT_FALSE(settings->contains("update/backupPath"));
    EXPECT_TRUE(QDir(elsewhere).exists());
}

} // namespace MainWindowTests

// ---- The main window by keys ----
// By keys alone: F6 and Shift+F6 visit the docks on screen, Alt and a digit put
// the focus in a dock, Tab never enters a dock that another tab covers, Shift+F10 opens the
// focused control's context menu, and every menu's entries have mnemonics.

namespace KeyboardTests {

using Ple::DockId;
using Ple::DockWidget;
using Ple::MainWnd;
using ShellTesting::processEvents;

// The docks' object names, in the order given.
QStringList dockNames(std::initializer_list<DockId> ids)
{
    QStringList names;
    for (DockId id : ids) {
        names.append(Ple::dockObjectName(id));
    }
    return names;
}

// A control that takes Shift+F10 itself: the window leaves it the key.
class KeyOwner : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int ownKeys = 0;
    int contextMenus = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            ++ownKeys;
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        ++contextMenus;
        event->accept();
    }
};

// The shell's window with empty tool windows, each given a field that takes the focus, shown
// and active.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        ASSERT_TRUE(dir.isValid());
        settings = QtTestFiles::iniSettings(dir.filePath("config.ini"));
        settings->setValue("acceptedEulaVersion", MainWnd::CurrentEulaVersion);
        wnd = std::make_unique<MainWnd>("1.2.3-test", "", *settings, std::make_unique<ProjectTesting::FakeBackend>());
        processEvents();
        ShellTesting::closeWelcomeDialogs();
        for (DockWidget* dock : wnd->dockManager()->dockWidgets()) {
            QWidget* content = dock->contentWidget();
            // The comments panel builds its own form when shown.
            if (dock != wnd->dock(DockId::Comments) && !content->layout()) {
                auto* layout = new QVBoxLayout(content);
                auto* field = new QLineEdit(content);
                field->setObjectName(dock->objectName() + "_field");
                layout->addWidget(field);
            }
        }
        wnd->resize(1280, 800);
        wnd->show();
        QApplication::setActiveWindow(wnd.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get(), utils::testing::HangGuardMs));
        processEvents();
    }

    void TearDown() override
    {
        wnd.reset();
        settings.reset();
        processEvents();
    }

    QString focusedDockName() const
    {
        DockWidget* d = wnd->keyboard()->focusedDock();
        return d ? d->objectName() : QString();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : wnd.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        processEvents();
    }

    QtTestFiles::TemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWnd> wnd;
};

TEST_F(Keyboard, F6VisitsTheDocksOnScreenColumnByColumnAndShiftF6GoesBack)
{
    QStringList cycle;
    for (DockWidget* d : wnd->keyboard()->dockCycle()) {
        EXPECT_TRUE(d->isOnScreen()) << d->objectName().toStdString();
        cycle.append(d->objectName());
    }
    // The default layout: Emitters | Preview over the scheme | the guide over the palette and
    // comments, Properties over the Graph Editor.
    EXPECT_EQ(cycle, dockNames({DockId::Emitters, DockId::Preview, DockId::EmitterGuide, DockId::Properties}));
    for (DockWidget* d : wnd->dockManager()->dockWidgets()) {
        EXPECT_EQ(cycle.contains(d->objectName()), d->isOnScreen()) << d->objectName().toStdString();
    }

    QStringList visited;
    for (int i = 0; i < cycle.size() + 1; ++i) {
        press(Qt::Key_F6);
        visited.append(focusedDockName());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(QApplication::focusWidget()->objectName().endsWith("_field"));
    }
    EXPECT_EQ(visited, cycle + QStringList{cycle.front()});
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focusedDockName(), cycle.back());
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focusedDockName(), cycle[cycle.size() - 2]);
}

TEST_F(Keyboard, AltAndADigitShowsADockAndPutsTheFocusInIt)
{
    const QList<QAction*>& actions = wnd->keyboard()->dockActions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(Ple::ToolDocks)));
    for (const DockId id : {DockId::EmitterScheme, DockId::Comments, DockId::GraphEditor, DockId::BlocksPalette,
                            DockId::Emitters}) {
        const QString name = Ple::dockObjectName(id);
        QAction* action = actions[static_cast<qsizetype>(id)];
        EXPECT_EQ(action->text(), Ple::dockMenuText(id));
        EXPECT_EQ(action->shortcut(), Ple::dockShortcut(id)) << name.toStdString();
        EXPECT_TRUE(action->isEnabled());
        press(Ple::toolDock(id).key, Qt::AltModifier);
        EXPECT_EQ(focusedDockName(), name);
        EXPECT_TRUE(wnd->dock(id)->isOnScreen()) << name.toStdString();
    }
    // No project: Alt+1 leaves the focus where it is.
    press(Ple::toolDock(DockId::Project).key, Qt::AltModifier);
    EXPECT_EQ(focusedDockName(), Ple::dockObjectName(DockId::Emitters));

    // No two actions of the window share a key.
    std::set<QString> keys;
    for (QAction* a : wnd->findChildren<QAction*>()) {
        for (const QKeySequence& key : a->shortcuts()) {
            EXPECT_TRUE(keys.insert(key.toString()).second) << key.toString().toStdString();
        }
    }
}

// A key's override as the focused control gets it: from the window system (spontaneous), or for
// a key a screen reader's bridge held and hands on again (sent), with the window system's time.
// Whether it was kept from the menu bar, which hears an override the control leaves last.
struct Override {
    bool fromWindowSystem;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    ulong time;
};

bool keptFromMenuBar(const Override& o)
{
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, nullptr);
    if (!focus) {
        return false;
    }
    QKeyEvent event(QEvent::ShortcutOverride, o.key, o.modifiers);
    event.setTimestamp(o.time);
    event.ignore();
    if (o.fromWindowSystem) {
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(focus, &event);
    } else {
        QCoreApplication::sendEvent(focus, &event);
    }
    return event.isAccepted();
}

// Alt and a digit while a screen reader's bridge holds the keys: the bridge hands the Alt on after
// the dock's key acted, as an Alt pressed alone would come, and may hand on between the Alt and the
// digit a key pressed before them; that Alt is kept from the menu bar, whatever came between. An
// Alt pressed alone is left to the menu bar.
TEST_F(Keyboard, TheAltOfADockKeyHandedOnLateByAScreenReaderIsKeptFromTheMenuBar)
{
    const Override altDown{true, Qt::Key_Alt, Qt::AltModifier, 100};
    const Override twoDown{true, Ple::toolDock(DockId::Emitters).key, Qt::AltModifier, 110};
    const Override altBack{false, Qt::Key_Alt, Qt::AltModifier, 100};
    // A Shift pressed before the Alt, which the reader lets go only now.
    const Override shiftBack{false, Qt::Key_Shift, Qt::ShiftModifier, 90};
    const Override ctrlDown{true, Qt::Key_Control, Qt::ControlModifier, 130};
    const struct {
        const char* row;
        std::vector<Override> before;
        bool dockKey;
    } cases[] = {
        {"the dock's key", {altDown, twoDown}, true},
        {"a key pressed before handed on between the Alt and the digit", {altDown, shiftBack, twoDown}, true},
        {"a key pressed before handed on after the digit", {altDown, twoDown, shiftBack}, true},
        {"a key pressed after the dock's key", {altDown, twoDown, ctrlDown}, true},
        {"Alt alone", {altDown}, false},
    };
    QAction* dockKey = wnd->keyboard()->dockActions()[static_cast<qsizetype>(DockId::Emitters)];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        press(Ple::toolDock(DockId::EmitterScheme).key, Qt::AltModifier);
        ASSERT_EQ(focusedDockName(), Ple::dockObjectName(DockId::EmitterScheme));
        for (const Override& o : c.before) {
            static_cast<void>(keptFromMenuBar(o));
            if (o.key == twoDown.key) {
                // As the window system's key acts at once: the shortcut is tried before the bridge
                // holds the press.
                dockKey->trigger();
                processEvents();
            }
        }
        EXPECT_EQ(keptFromMenuBar(altBack), c.dockKey);
    }
}

// The focus never stays in, nor comes by Tab into, a dock behind another tab: keys would type
// where nobody sees.
TEST_F(Keyboard, ACoveredDockKeepsNoFocusAndTabPassesOverIt)
{
    press(Ple::toolDock(DockId::Comments).key, Qt::AltModifier);
    ASSERT_EQ(focusedDockName(), Ple::dockObjectName(DockId::Comments));
    // Another tab of the same bar comes to the front: its dock takes the focus.
    wnd->dock(DockId::BlocksPalette)->raise();
    processEvents();
    EXPECT_FALSE(wnd->dock(DockId::Comments)->isOnScreen());
    EXPECT_EQ(focusedDockName(), Ple::dockObjectName(DockId::BlocksPalette));

    // Not even on the way: a control given the focus is announced to a screen reader, and kept
    // as its dock's focus for the next visit.
    QStringList passedThrough;
    QObject guard;
    QObject::connect(qApp, &QApplication::focusChanged, &guard, [&](QWidget*, QWidget* now) {
        if (now && wnd->dock(DockId::Comments)->isAncestorOf(now)) {
            passedThrough << QString::fromLatin1(now->metaObject()->className());
        }
    });
    int visitedDocks = 0;
    QString last;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        DockWidget* d = wnd->keyboard()->focusedDock();
        if (d) {
            EXPECT_TRUE(d->isOnScreen()) << d->objectName().toStdString();
            visitedDocks += d->objectName() != last;
            last = d->objectName();
        }
    }
    EXPECT_GE(visitedDocks, 4) << "Tab goes round the docks on screen";
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        if (DockWidget* d = wnd->keyboard()->focusedDock()) {
            EXPECT_TRUE(d->isOnScreen()) << d->objectName().toStdString();
        }
    }
    EXPECT_TRUE(passedThrough.isEmpty()) << passedThrough.join(", ").toStdString();
}

// A field that hides (as an edited name's field does) hands the focus on past a covered dock
// without giving its controls the focus for a moment: each would be announced to a screen
// reader, and the last kept as the dock's focus for its next visit.
TEST_F(Keyboard, TheFocusMovesOnPastACoveredDockWithoutTouchingItsControls)
{
    // Covered as a dock behind another tab can be: off screen, its controls still visible.
    DockWidget* covered = wnd->dock(DockId::BlocksPalette);
    Q_EMIT covered->visibilityChanged(false);
    ASSERT_FALSE(covered->isOnScreen());
    auto* coveredField = covered->findChild<QLineEdit*>();
    ASSERT_NE(coveredField, nullptr);
    ASSERT_TRUE(coveredField->isVisible());
    // The field of another dock just before it in the Tab order.
    QLineEdit* start = nullptr;
    for (QWidget* w = coveredField->previousInFocusChain(); w && w != coveredField && !start;
         w = w->previousInFocusChain()) {
        auto* field = qobject_cast<QLineEdit*>(w);
        if (field && field->isVisible() && !covered->isAncestorOf(field)) {
            start = field;
        }
    }
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(start->hasFocus());

    QStringList passedThrough;
    QObject guard;
    QObject::connect(qApp, &QApplication::focusChanged, &guard, [&](QWidget*, QWidget* now) {
        if (now && covered->isAncestorOf(now)) {
            passedThrough << now->objectName();
        }
    });
    start->hide();
    processEvents();
    EXPECT_TRUE(passedThrough.isEmpty()) << passedThrough.join(", ").toStdString();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(covered->isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(covered->contentWidget()->focusWidget(), coveredField);
}

// A focus that arrives by keys in a scrolled area is scrolled into view, down and up; a control
// wider than the area, partly shown, leaves it where it is sideways.
TEST_F(Keyboard, TheFocusReachedByKeysIsScrolledIntoViewWithoutSlidingSideways)
{
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(900, 2000);
    auto* wide = new QPushButton(QStringLiteral("Wide"), content);
    wide->setGeometry(0, 10, 900, 24);
    auto* low = new QPushButton(QStringLiteral("Low"), content);
    low->setGeometry(20, 1800, 80, 24);
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
    processEvents();
    QApplication::setActiveWindow(&area);
    area.horizontalScrollBar()->setValue(0);

    low->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(low->hasFocus());
    const QRect shown(QPoint(area.horizontalScrollBar()->value(), area.verticalScrollBar()->value()),
                      area.viewport()->size());
    EXPECT_TRUE(shown.contains(QRect(low->pos(), low->size()))) << "scrolled down to it";
    wide->setFocus(Qt::BacktabFocusReason);
    EXPECT_LE(area.verticalScrollBar()->value(), wide->y()) << "scrolled up to it";
    EXPECT_EQ(area.horizontalScrollBar()->value(), 0) << "no slide sideways";
}

// The tab bars of docks that share a place are Tab stops, each heard by the docks it switches, as
// they are when the docks move; the arrows and Space that a control of a scrolled dock leaves
// scroll nothing and toggle no group around it.
TEST_F(Keyboard, DockTabBarsAreNamedByTheirDocksAndTheKeysAControlLeavesMoveNothingAroundIt)
{
    const auto shownBars = [this] {
        QList<QTabBar*> shown;
        for (QTabBar* bar : wnd->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (bar->isVisible()) {
                shown.append(bar);
            }
        }
        return shown;
    };
    const auto titlesOf = [](const QTabBar& bar) {
        QStringList titles;
        for (int i = 0; i < bar.count(); ++i) {
            titles.append(bar.tabText(i));
        }
        return titles;
    };
    // Each bar heard by its docks, no two alike: the bars' names as the focus reaches each by keys.
    const auto expectNamedByTheirDocks = [&](const char* when) {
        SCOPED_TRACE(when);
        std::set<QString> names;
        for (QTabBar* bar : shownBars()) {
            const QStringList titles = titlesOf(*bar);
            EXPECT_GE(titles.size(), 2);
            bar->setFocus(Qt::BacktabFocusReason);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name),
                      "Dock tabs: " + titles.join(", "));
            EXPECT_TRUE(names.insert(bar->accessibleName()).second) << bar->accessibleName().toStdString();
        }
    };
    const QList<QTabBar*> bars = shownBars();
    EXPECT_GE(bars.size(), 2) << "the default layout tabs docks in two places";
    for (QTabBar* bar : bars) {
        EXPECT_NE(bar->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(WidgetTesting::namelessReason(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name)), "");
    }
    expectNamedByTheirDocks("the default layout");
    // Comments moves beside Properties: both bars are named anew before any focus comes.
    wnd->dockManager()->addDockAsTab(wnd->dock(DockId::Properties), wnd->dock(DockId::Comments));
    processEvents();
    const QString comments = Ple::dockTitle(DockId::Comments);
    for (QTabBar* bar : shownBars()) {
        EXPECT_EQ(bar->accessibleName(), Ple::DockManager::tabBarName(titlesOf(*bar)));
        EXPECT_EQ(titlesOf(*bar).contains(comments), titlesOf(*bar).contains(Ple::dockTitle(DockId::Properties)));
    }
    expectNamedByTheirDocks("Comments beside Properties");

    // A scrolled dock whose tall content holds a checkable group with a control that leaves
    // every key unused.
    auto* dock = new DockWidget(QStringLiteral("Scrolled"), wnd.get());
    dock->setObjectName(QStringLiteral("scrolledDock"));
    const WidgetTesting::KeyLeavingContent made = WidgetTesting::makeKeyLeavingContent(3000);
    QGroupBox* group = made.group;
    QWidget* control = made.control;
    dock->setWidget(made.content, DockWidget::AutoScrollArea);
    wnd->dockManager()->addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->show();
    processEvents();
    auto* area = qobject_cast<QScrollArea*>(dock->widget());
    ASSERT_NE(area, nullptr);
    control->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(control->hasFocus());
    processEvents();
    area->verticalScrollBar()->setValue(40);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Left}) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_EQ(area->verticalScrollBar()->value(), 40);
        EXPECT_TRUE(group->isChecked());
        EXPECT_TRUE(control->hasFocus());
    }
}

TEST_F(Keyboard, ShiftF10OpensTheFocusedControlsContextMenuUnlessTheControlTakesTheKey)
{
    QWidget* content = wnd->dock(DockId::Emitters)->contentWidget();
    auto* field = content->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(field, &QWidget::customContextMenuRequested);
    field->setFocus();
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_TRUE(field->rect().contains(requested.at(0).at(0).toPoint()));

    auto* owner = new KeyOwner(content);
    content->layout()->addWidget(owner);
    owner->show();
    owner->setFocus();
    processEvents();
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(owner->ownKeys, 1);
    EXPECT_EQ(owner->contextMenus, 0);
    // The Menu key's way for one that leaves the key: the control's own context menu.
    owner->ownKeys = 0;
    EXPECT_TRUE(Ple::KeyboardNavigation::openFocusContextMenu());
    EXPECT_EQ(owner->contextMenus, 1);
}

TEST_F(Keyboard, EveryMenuOfTheBarAndEachOfItsEntriesHasItsOwnMnemonic)
{
    QStringList titles;
    for (QAction* a : wnd->menuBar()->actions()) {
        titles.append(a->text());
    }
    EXPECT_EQ(titles, (QStringList{"&Effect", "&Projects", "&Windows", "&Help"}));
    for (QAction* bar : wnd->menuBar()->actions()) {
        QMenu* menu = bar->menu();
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        std::set<QChar> seen;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                continue;
            }
            const QChar m = QtExt::mnemonicOf(a->text());
            EXPECT_FALSE(m.isNull()) << a->text().toStdString();
            EXPECT_TRUE(seen.insert(m).second) << a->text().toStdString();
        }
    }
    // Texts keep their words: only the marks come in.
    QStringList windows;
    for (QAction* a : wnd->windowsMenu()->actions()) {
        if (!a->isSeparator()) {
            windows.append(QtExt::shownText(a->text()));
        }
    }
    QStringList expected{"Show Preview", "Reset layout", "Notifications...", "Next window", "Previous window"};
    for (const Ple::ToolDock& dock : Ple::ToolDocks) {
        expected.append(Ple::dockTitle(dock.id));
    }
    EXPECT_EQ(windows, expected);
}

// Alt and the letter a menu of the bar marks opens it, the projects' menus among them: no two menus
// mark one letter, and no other key of the window (an action's, a shortcut's, the mnemonic of a
// label, button, group or tab) is that Alt+letter, which would take it from the bar.
TEST_F(Keyboard, EachMenuOfTheBarOpensByItsOwnAltLetterThatNoOtherKeyOfTheWindowTakes)
{
    const boost::filesystem::path folder = dir.path().toStdString();
    // Projects whose names begin with the letters of the bar's own menus.
    wnd->openProject(folder / "Windy.cvproj", false);
    wnd->openProject(folder / "Help desk.cvproj", false);
    processEvents();

    std::map<QChar, QString> taken;
    const auto take = [&taken](QChar letter, const QString& by) {
        if (!letter.isNull()) {
            taken.emplace(letter.toLower(), by);
        }
    };
    const auto takeKeys = [&take](const QList<QKeySequence>& keys, const QString& by) {
        for (const QKeySequence& key : keys) {
            if (key.count() == 1 && key[0].keyboardModifiers() == Qt::AltModifier) {
                take(QChar(static_cast<char16_t>(key[0].key())), by);
            }
        }
    };
    const auto inWindow = [this](const QObject* o) {
        const auto* w = qobject_cast<const QWidget*>(o);
        return w && w->window() == wnd.get() && !qobject_cast<const QMenuBar*>(w);
    };
    for (QAction* a : wnd->findChildren<QAction*>()) {
        takeKeys(a->shortcuts(), "the action " + a->text());
    }
    for (QShortcut* s : wnd->findChildren<QShortcut*>()) {
        if (inWindow(s->parent())) {
            takeKeys({s->key()}, "a shortcut of " + s->parent()->objectName());
        }
    }
    for (QLabel* label : wnd->findChildren<QLabel*>()) {
        if (label->buddy() && inWindow(label)) {
            take(QtExt::mnemonicOf(label->text()), "the label " + label->text());
        }
    }
    for (QAbstractButton* button : wnd->findChildren<QAbstractButton*>()) {
        if (inWindow(button)) {
            take(QtExt::mnemonicOf(button->text()), "the button " + button->text());
        }
    }
    for (QGroupBox* group : wnd->findChildren<QGroupBox*>()) {
        if (inWindow(group)) {
            take(QtExt::mnemonicOf(group->title()), "the group " + group->title());
        }
    }
    for (QTabBar* bar : wnd->findChildren<QTabBar*>()) {
        for (int i = 0; inWindow(bar) && i < bar->count(); ++i) {
            take(QtExt::mnemonicOf(bar->tabText(i)), "the tab " + bar->tabText(i));
        }
    }

    QStringList titles;
    std::set<QChar> marked;
    for (QAction* menu : wnd->menuBar()->actions()) {
        const QString title = QtExt::shownText(menu->text());
        titles.append(title);
        SCOPED_TRACE(title.toStdString());
        const QChar letter = QtExt::mnemonicOf(menu->text());
        ASSERT_TRUE(letter.isLetterOrNumber());
        EXPECT_TRUE(marked.insert(letter).second) << "a letter of two menus";
        if (const auto other = taken.find(letter); other != taken.end()) {
            ADD_FAILURE() << "Alt+" << QString(letter).toStdString() << " is also " << other->second.toStdString();
        }
        if (!menu->isEnabled()) {
            continue;
        }
        const int key = letter.isDigit() ? Qt::Key_0 + letter.digitValue() : Qt::Key_A + (letter.unicode() - 'a');
        press(key, Qt::AltModifier);
        EXPECT_TRUE(menu->menu()->isVisible());
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        }
        if (wnd->menuBar()->hasFocus()) {
            QTest::keyClick(wnd->menuBar(), Qt::Key_Escape);
        }
        processEvents();
    }
    EXPECT_EQ(titles, (QStringList{"Effect", "Projects", "Windy", "Help desk", "Windows", "Help"}));
    EXPECT_EQ(QtExt::mnemonicOf(wnd->windowsMenu()->menuAction()->text()), QLatin1Char('w'));
}

// The notices are listed by Ctrl+Shift+M, by the "Windows" menu and by a click on the status
// field, the newest focused; Tab reaches its actions and Space presses one; Escape closes.
TEST_F(Keyboard, TheNotificationsKeyListsTheNoticesWithTheNewestFocusedAndItsActions)
{
    QStringList chosen;
    wnd->notifier()->notify(Ple::INotifier::Error, Ple::INotifier::Long,
                            "Can't copy texture <b>a.png</b>. <a href=\"details\">Details...</a>", wnd.get(),
                            [&chosen](const QString& link) { chosen << link; });
    QAction* menuEntry = nullptr;
    for (QAction* a : wnd->windowsMenu()->actions()) {
        if (QtExt::shownText(a->text()) == "Notifications...") {
            menuEntry = a;
        }
    }
    ASSERT_NE(menuEntry, nullptr);
    EXPECT_EQ(menuEntry->shortcut(), QKeySequence("Ctrl+Shift+M"));

    const auto opened = [] { return qobject_cast<Ple::NotificationHistoryDialog*>(QApplication::activeModalWidget()); };
    const std::function<void()> ways[] = {
        [this] { press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier); },
        [menuEntry] { menuEntry->trigger(); },
        [this] { Q_EMIT wnd->notificationStatus()->clicked(); },
    };
    for (const std::function<void()>& open : ways) {
        open();
        Ple::NotificationHistoryDialog* dialog = opened();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, utils::testing::HangGuardMs));
        ASSERT_EQ(QApplication::focusWidget(), dialog->messageLabel(0));
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Can't copy texture a.png.");
        press(Qt::Key_Tab);
        auto* details = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->text(), "Details...");
        press(Qt::Key_Space);
        press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(opened(), nullptr);
    }
    EXPECT_EQ(chosen, QStringList({"details", "details", "details"}));
}

} // namespace KeyboardTests

} // namespace
