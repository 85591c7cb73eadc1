#pragma once

#include "common/documents/testing/documents_fixture.h"
#include "common/shell/testing/main_window_fixture.h"

#include <boost/filesystem/path.hpp>

#include <QPoint>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QTreeWidgetItem;

namespace Ple {
class Project;
class ProjectWnd;
namespace Pw {
class Tree;
class TreeWidgetBase;
} // namespace Pw
} // namespace Ple

namespace ProjectWindowTesting {

// The main window with the properties panel and the project windows as the program makes them,
// shown on the test's screen, and real projects on disk opened in it (ShellTesting::MainWindowFixture).
// Each project after the first floats in its own dock, so that every tree is on the screen.
class TreeFixture : public ShellTesting::MainWindowFixture {
public:
    TreeFixture();
    ~TreeFixture();

    // A new project "<name>/<name>.cvproj" under the root opened in the main window, its tree built.
    Ple::Project& openProject(const std::string& name);
    static Ple::ProjectWnd& wnd(const Ple::Project& project);
    static Ple::Pw::Tree& tree(const Ple::Project& project);
    // Runs the event loop until the tree has no build running.
    static void build(Ple::Pw::Tree& tree);
    // The main window's update pass, then the tree's build to its end.
    void update(const Ple::Project& project);

    // A new effect file in the folder (the resources folder when empty); its path.
    static boost::filesystem::path addEffect(Ple::Project& project, const std::string& name,
                                             const boost::filesystem::path& folder = {});
    // A new folder in the parent (the resources folder when empty), known to the model; its path.
    static boost::filesystem::path addFolder(Ple::Project& project, const std::string& name,
                                             const boost::filesystem::path& parent = {});
    static boost::filesystem::path resources(const Ple::Project& project);

    // The trees' notifier (the projects report through the main window's).
    DocumentsTesting::RecordingNotifier notifier;
};

// A project opened with recording windows (DocumentsTesting::ProjectFixture) and a project window
// of its own over it, not shown; the project's announcements are recorded.
struct WndFixture {
    WndFixture();
    ~WndFixture();

    Ple::Pw::Tree& tree() const;
    // Runs the event loop until the tree has no build running.
    void build() const;

    DocumentsTesting::ProjectFixture fixture;
    std::unique_ptr<Ple::ProjectWnd> wnd;
    std::vector<boost::filesystem::path> activated;
    int closed = 0;
};

// The row of the path; null when there is none.
Ple::Pw::TreeWidgetBase* rowOf(const Ple::Pw::Tree& tree, const boost::filesystem::path& path);

// The middle of the path's row in the tree's viewport.
QPoint centreOf(Ple::Pw::Tree& tree, const boost::filesystem::path& path);
// Expands every folder row as the user does, one after the other.
void expandAll(Ple::Pw::Tree& tree);
// Selects exactly the rows of the paths, as clicks with Ctrl do.
void select(Ple::Pw::Tree& tree, const std::vector<boost::filesystem::path>& paths);
void click(Ple::Pw::Tree& tree, const boost::filesystem::path& path);
void doubleClick(Ple::Pw::Tree& tree, const boost::filesystem::path& path);

// Activates the tree's window and gives the tree the keyboard focus, so that its keys reach it;
// returns with the tree focused (unless that never happens) and no event handled since.
void focus(Ple::Pw::Tree& tree);

// Opens the tree's context menu at the point (of the viewport) and returns it; the entries, with
// "-" for a separator and a "(disabled)" mark on disabled ones.
QMenu* openContextMenu(Ple::Pw::Tree& tree, const QPoint& at);
QStringList entries(const QMenu& menu);
// Triggers the menu's entry and closes the menu; false when there is no such enabled entry.
bool choose(QMenu& menu, const QString& text);

// A drag of the data over the point of the tree's viewport; whether the tree accepts it.
bool dragOver(Ple::Pw::Tree& tree, const QMimeData& data, const QPoint& at, Qt::DropAction action = Qt::CopyAction);
// Drops the data at the point and runs the operation it starts; whether the drop was accepted.
bool drop(Ple::Pw::Tree& tree, const QMimeData& data, const QPoint& at, Qt::DropAction action = Qt::CopyAction);
// The path list of the rows of the paths, as a drag from the tree starts it.
std::unique_ptr<QMimeData> dragData(const Ple::Pw::Tree& tree, const std::vector<boost::filesystem::path>& paths);

using DocumentsTesting::processEvents;

} // namespace ProjectWindowTesting
