/*
 * Drives real project windows in tests: it opens projects on disk, waits for their trees to finish
 * building and sends the trees the mouse, menu and drag events a user would cause. TreeFixture
 * works through a whole main window, WndFixture through one unshown window whose project signals
 * it records. The free functions find a row by its path, so the tree must have built that row
 * first; most of them end with a turn of the event loop, so that the caller sees the outcome.
 */
#include "common/project_window/testing/project_window_testing.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_base.h"
#include "common/properties/props_wnd.h"
#include "common/properties/testing/editor_project.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/testing/window_mapping.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <stdexcept>

namespace fs = boost::filesystem;

namespace ProjectWindowTesting {

namespace {

// The project windows report to the fixture's notifier, which they reach once a project opens.
ShellTesting::MainWindowSetup treeSetup(TreeFixture& fixture)
{
    // Comes first because the fixture's base class, which gets this setup, makes widgets, and Qt
    // needs the application object before any of them.
    WidgetTesting::ensureTestApp();
    ShellTesting::MainWindowSetup setup;
    setup.windows = std::make_shared<PropertiesTesting::MainWndWindows>();
    setup.services.makeProjectWnd = [&fixture](Ple::Project& project, QWidget* parent) -> Ple::IProjectWnd* {
        return new Ple::ProjectWnd(parent, &project, &fixture.notifier);
    };
    setup.tools.properties = [](Ple::MainWnd& w) -> Ple::IPropsWnd* { return new Ple::PropsWnd(&w); };
    setup.shownAt = QSize(1200, 800);
    return setup;
}

} // namespace

// treeSetup gets *this before the notifier member is constructed. It may keep the reference for
// later but must not use the notifier yet.
TreeFixture::TreeFixture()
    : ShellTesting::MainWindowFixture(treeSetup(*this))
{
}

TreeFixture::~TreeFixture()
{
    // The project windows hold a pointer to the notifier, a member of this class that is destroyed
    // before the base class is. The main window therefore has to go here, while the notifier still
    // lives.
    destroyMainWnd();
}

Ple::Project& TreeFixture::openProject(const std::string& name)
{
    // Asked before opening, since afterwards the list holds the new project and would not be
    // empty.
    const bool first = mainWnd().openProjects().empty();
    Ple::MainWnd::OpenProject* open = &openNewProject(name);
    auto* project = qobject_cast<Ple::Project*>(open->project);
    if (!project) {
        throw std::runtime_error("the test project did not open");
    }
    if (!first) {
        open->dock->setFloating(true);
        open->dock->resize(360, 500);
        open->dock->move(mainWnd().geometry().topRight() + QPoint(20, 0));
    }
    open->dock->show();
    open->dock->raise();
    processEvents();
    // Showing the dock shows the project window, which attaches the model and starts the build;
    // the wait therefore comes after it.
    build(tree(*project));
    return *project;
}

Ple::ProjectWnd& TreeFixture::wnd(const Ple::Project& project)
{
    // Needs a project whose window is a Ple::ProjectWnd, as treeSetup makes it; the cast result is
    // used without a check.
    return *dynamic_cast<Ple::ProjectWnd*>(project.projectWindow());
}

Ple::Pw::Tree& TreeFixture::tree(const Ple::Project& project)
{
    return *wnd(project).tree();
}

void TreeFixture::build(Ple::Pw::Tree& tree)
{
    // A build that does not end in time is recorded as a failure and the test goes on. The turn
    // after it handles events still queued when loading ended.
    EXPECT_TRUE(DocumentsTesting::processEventsUntil([&tree] { return !tree.isLoading(); }));
    processEvents();
}

void TreeFixture::update(const Ple::Project& project)
{
    // A move or refresh lists the folder again in the background first.
    DocumentsTesting::waitForRefresh(&project);
    mainWnd().updateAllWindows();
    build(tree(project));
}

fs::path TreeFixture::resources(const Ple::Project& project)
{
    return project.projectModel()->rootFolder().path();
}

fs::path TreeFixture::addEffect(Ple::Project& project, const std::string& name, const fs::path& folder)
{
    Plm::Project& model = *project.projectModel();
    // The model creates the file itself and returns its handler, so no rescan follows, unlike in
    // addFolder.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler =
        model.createSystemResource(name, folder.empty() ? resources(project) : folder);
    if (!handler) {
        throw std::runtime_error("the test effect was not created");
    }
    return handler->path();
}

fs::path TreeFixture::addFolder(Ple::Project& project, const std::string& name, const fs::path& parent)
{
    const fs::path path = (parent.empty() ? resources(project) : parent) / name;
    TestFiles::makeFolders(path);
    // The folder was made on disk behind the model's back; without the rescan the model would not
    // know it.
    project.projectModel()->rescan();
    return path;
}

WndFixture::WndFixture()
{
    fixture.createAndOpen();
    wnd = std::make_unique<Ple::ProjectWnd>(nullptr, fixture.project.data(), &fixture.notifier);
    // Listens to the project and not to the window, so a recorded path also proves that the
    // window's signal was passed on.
    QObject::connect(fixture.project.data(), &Ple::IProject::resourceActivated,
                     [this](const fs::path& p) { activated.push_back(p); });
    QObject::connect(fixture.project.data(), &Ple::IProject::allResourcesClosed, [this] { ++closed; });
}

WndFixture::~WndFixture()
{
    // Members are destroyed in reverse order, which would take the recording vector before the
    // window. Dropping the window here keeps the records alive for whatever it still causes.
    wnd.reset();
}

Ple::Pw::Tree& WndFixture::tree() const
{
    return *wnd->tree();
}

void WndFixture::build() const
{
    TreeFixture::build(tree());
}

Ple::Pw::TreeWidgetBase* rowOf(const Ple::Pw::Tree& tree, const fs::path& path)
{
    return tree.rowWidget(path);
}

QPoint centreOf(Ple::Pw::Tree& tree, const fs::path& path)
{
    QTreeWidgetItem* item = tree.itemOf(path);
    EXPECT_TRUE(item) << path;
    if (!item) {
        return {};
    }
    // The rectangle is relative to the viewport, so the scrolling has to come before it is read; a
    // row outside the view would give a point that no click reaches.
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
}

void expandAll(Ple::Pw::Tree& tree)
{
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        items.push_back(tree.topLevelItem(i));
    }
    // The list grows while it is walked, hence the index: push_back may invalidate iterators.
    // Children are appended behind their parent, so a folder is expanded before the folders inside
    // it.
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->setExpanded(true);
        for (int c = 0; c < items[i]->childCount(); ++c) {
            items.push_back(items[i]->child(c));
        }
    }
    processEvents();
}

void select(Ple::Pw::Tree& tree, const std::vector<fs::path>& paths)
{
    tree.clearSelection();
    for (const fs::path& path : paths) {
        // A path without a row is skipped silently, so a test that depends on the selection has to
        // know that its rows exist.
        if (QTreeWidgetItem* item = tree.itemOf(path)) {
            item->setSelected(true);
        }
    }
}

void click(Ple::Pw::Tree& tree, const fs::path& path)
{
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(tree, path));
    processEvents();
}

void doubleClick(Ple::Pw::Tree& tree, const fs::path& path)
{
    // The point is taken once, before the first click can change the layout. Unlike click, this
    // runs no event loop afterwards; the caller does that when it needs the queued results.
    const QPoint at = centreOf(tree, path);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void focus(Ple::Pw::Tree& tree)
{
    static_cast<void>(WidgetTesting::focus(tree));
}

QMenu* openContextMenu(Ple::Pw::Tree& tree, const QPoint& at)
{
    // The menus the tree already owns are noted first, so that the one added by the event can be
    // told from them. This finds menus that are direct children of the tree.
    const QList<QMenu*> before = tree.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    QtExtTesting::WindowSystemFocus focus;
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    // The event is handled before sendEvent returns, so a menu it opened is already among the
    // children in the loop below. Null is returned when none was added.
    QApplication::sendEvent(tree.viewport(), &event);
    for (QMenu* menu : tree.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!before.contains(menu)) {
            // On the screen, with what the window system did to show it (its hold of the keyboard)
            // told, as a person sees it before choosing.
            if (!focus.waitFor(*menu)) {
                // The failure is recorded, yet the menu is still returned so that the test can go
                // on and close it.
                ADD_FAILURE() << "the menu never held the keys";
            }
            return menu;
        }
    }
    return nullptr;
}

QStringList entries(const QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            list.append("-");
        } else {
            list.append(action->text() + (action->isEnabled() ? "" : " (disabled)"));
        }
    }
    return list;
}

bool choose(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == text && action->isEnabled()) {
            // Closed before the action runs, so that a dialog or name editor opened by the action
            // does not compete with an open popup for the input.
            menu.hide();
            action->trigger();
            processEvents();
            return true;
        }
    }
    // The menu is closed on a miss too, so a failed choice leaves no popup behind for the next
    // step.
    menu.hide();
    processEvents();
    return false;
}

std::unique_ptr<QMimeData> dragData(const Ple::Pw::Tree& tree, const std::vector<fs::path>& paths)
{
    QList<QTreeWidgetItem*> items;
    for (const fs::path& path : paths) {
        // Each path must have a row, because the result of itemOf goes into the list unchecked.
        items.append(tree.itemOf(path));
    }
    return std::unique_ptr<QMimeData>(tree.createMimeData(items));
}

namespace {

// What a drag from a tree offers: Copy and Link; a drag for another action offers that alone.
Qt::DropActions possibleWith(Qt::DropAction action)
{
    return action == Qt::CopyAction ? Qt::CopyAction | Qt::LinkAction : Qt::DropActions(action);
}

} // namespace

bool dragOver(Ple::Pw::Tree& tree, const QMimeData& data, const QPoint& at, Qt::DropAction action)
{
    const Qt::DropActions possible = possibleWith(action);
    QDragEnterEvent enter(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    // The constructor derives an action from the modifiers and the offered actions; setting it
    // makes the requested one count whatever that default is.
    enter.setDropAction(action);
    QApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent move(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(action);
    QApplication::sendEvent(tree.viewport(), &move);
    // The answer is that of the move at this point, not of the entry, and it is read before the
    // leave event, which ends the drag and lets the tree drop its drag state.
    const bool accepted = move.isAccepted();
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree.viewport(), &leave);
    return accepted;
}

bool drop(Ple::Pw::Tree& tree, const QMimeData& data, const QPoint& at, Qt::DropAction action)
{
    // Drops go to the widget that accepted the drag's entry.
    QDragEnterEvent enter(at, possibleWith(action), &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(action);
    QApplication::sendEvent(tree.viewport(), &enter);
    QDropEvent event(at, possibleWith(action), &data, Qt::LeftButton, Qt::NoModifier);
    event.setDropAction(action);
    QApplication::sendEvent(tree.viewport(), &event);
    processEvents();
    // A second turn, for events that were posted by the work of the first.
    processEvents();
    return event.isAccepted();
}

} // namespace ProjectWindowTesting
