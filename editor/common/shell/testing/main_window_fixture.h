#pragma once

// The main window as the tests make it, with real projects on disk opened in it.
#include "common/documents/project_windows.h"
#include "common/project_api/project_backend.h"
#include "common/shell/main_wnd.h"
#include "common/shell/tool_windows.h"

#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/path.hpp>

#include <QSettings>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QSettings;

namespace Ple {
class MainWndWindows;
}

namespace ShellTesting {

// What a test's main window is made of.
struct MainWindowSetup {
    Ple::ToolWindows tools;
    // Makes the program's backend over the window's settings; when none, a documents backend over
    // the windows and the services, without a new-project dialog.
    std::function<std::unique_ptr<Ple::ProjectBackend>(QSettings&)> makeBackend;
    // How the projects reach the main window, attached to it once it is made; the shell's own
    // when none.
    std::shared_ptr<Ple::MainWndWindows> windows;
    Ple::ProjectServices services;
    QString version = QStringLiteral("1.0.0-test");
    // Shown at this size before the first pass of the event loop; hidden when none.
    std::optional<QSize> shownAt;
};

// The main window as the tests make it: settings of its own in the root folder with the agreement
// accepted, the dock windows of the tools' factories, the welcome dialog of its first pass put
// away; projects created on disk under the root and opened in it. Needs the test's QApplication.
class MainWindowFixture {
public:
    explicit MainWindowFixture(MainWindowSetup setup = {});
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // A new project file "<root>/<name>/<name>.cvproj"; its path. Throws when it cannot be written.
    boost::filesystem::path createProject(const std::string& name) const;
    // A new project opened in the main window as the projects of the settings open (no recent
    // entry, its dock not raised), its resources folder listed; throws when it does not open.
    Ple::MainWnd::OpenProject& openNewProject(const std::string& name);

    Ple::MainWnd& mainWnd() const { return *wnd_; }
    QSettings& settings() const { return *settings_; }

    PlmTest::TempDir root;

protected:
    // Deletes the main window with its projects now, before the members of a derived fixture that
    // its windows use.
    void destroyMainWnd();

private:
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<Ple::MainWnd> wnd_;
};

// Delivers what is posted, deferred deletions included, a few rounds deep.
void processEvents();
// Waits (with a deadline) until every project open in the window has ended the first listing of
// its resources folder, which runs in the background; whether they have.
bool waitForListings(const Ple::MainWnd& wnd);
// Takes the welcome dialogs that a main window shows on its first pass away unanswered.
void closeWelcomeDialogs();

// The menu's entry with that text (its mnemonic aside), or null.
QAction* actionNamed(const QMenu& menu, const QString& text);

} // namespace ShellTesting
