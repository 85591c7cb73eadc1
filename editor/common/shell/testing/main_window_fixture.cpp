/*
 * Builds a real main window for tests, with its settings in an ini file under the root folder, and
 * offers helpers that open projects in it and wait for its work. The constructor chooses the
 * backend, makes the window and attaches the editor windows, then shows and activates it only if a
 * size was given. Pending events are run after the window is made and after it is destroyed, so
 * posted work does not spill into the next step. A setup that fails throws.
 */
#include "common/shell/testing/main_window_fixture.h"

#include "common/documents/documents_backend.h"
#include "common/documents/project.h"
#include "common/shell/editor_windows.h"
#include "common/shell/welcome_dialog.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/mnemonic.h"
#include "qt_ext/testing/qt_test_files.h"
#include "qt_ext/testing/window_mapping.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace fs = boost::filesystem;

namespace ShellTesting {

void processEvents()
{
    // Handling one event can post another or schedule a deletion, hence several rounds. Deferred
    // deletions are sent explicitly, since processEvents alone leaves them waiting when no event
    // loop runs.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitForListings(const Ple::MainWnd& wnd)
{
    const auto listed = [&wnd] {
        for (const Ple::MainWnd::OpenProject& open : wnd.openProjects()) {
            // A project of another type casts to null and counts as listed.
            const auto* project = qobject_cast<const Ple::Project*>(open.project);
            if (project && project->isListingResources()) {
                return false;
            }
        }
        return true;
    };
    return listed() || QTest::qWaitFor(listed, utils::testing::HangGuardMs);
}

void closeWelcomeDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
            // The deletion is left to deleteLater below, and with finished disconnected none of
            // its handlers act on the dialog going away.
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            QObject::disconnect(d, &QDialog::finished, nullptr, nullptr);
            d->hide();
            d->deleteLater();
        }
    }
    processEvents();
}

QAction* actionNamed(const QMenu& menu, const QString& text)
{
    const QList<QAction*> actions = menu.actions();
    const auto found = std::find_if(actions.begin(), actions.end(), [&text](QAction* a) {
        return a->text() == text || QtExt::shownText(a->text()) == text;
    });
    return found != actions.end() ? *found : nullptr;
}

MainWindowFixture::MainWindowFixture(MainWindowSetup setup)
{
    settings_ =
        QtTestFiles::iniSettings(QString::fromStdString((root / "config.ini").string()));
    // Stored before the window exists, so that its readSettings finds the current version
    // accepted.
    settings_->setValue("acceptedEulaVersion", Ple::MainWnd::CurrentEulaVersion);
    std::shared_ptr<Ple::MainWndWindows> windows = setup.windows;
    // A makeBackend that returns null leads to the default backend too.
    std::unique_ptr<Ple::ProjectBackend> backend = setup.makeBackend ? setup.makeBackend(*settings_) : nullptr;
    if (!backend) {
        if (!windows) {
            windows = std::make_shared<Ple::MainWndWindows>();
        }
        backend = std::make_unique<Ple::DocumentsBackend>(
            [windows](QWidget*) -> Ple::IEditorWindows* { return windows.get(); }, std::move(setup.services),
            [](QWidget*) -> Ple::ICreateProjectDialog* { return nullptr; });
    }
    wnd_ = std::make_unique<Ple::MainWnd>(setup.version, "", *settings_, std::move(backend), std::move(setup.tools));
    if (windows) {
        windows->attach(wnd_.get());
    }
    if (setup.shownAt) {
        wnd_->resize(*setup.shownAt);
        wnd_->show();
    }
    // Events run first, so a welcome dialog opened by posted work is already there to be hidden.
    processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* welcome = qobject_cast<Ple::WelcomeDialog*>(w)) {
            welcome->hide();
        }
    }
    // Made the active window as a desktop makes a window it shows: the keys go to it.
    if (setup.shownAt && !QtExtTesting::activateWindow(*wnd_)) {
        throw std::runtime_error("the main window did not become the active window");
    }
}

MainWindowFixture::~MainWindowFixture()
{
    // Done in the body, while settings_, which the window was made with, still exists.
    destroyMainWnd();
}

void MainWindowFixture::destroyMainWnd()
{
    if (wnd_) {
        wnd_.reset();
        processEvents();
    }
}

fs::path MainWindowFixture::createProject(const std::string& name) const
{
    // Each project gets a folder of its own: "a" gives a/a.cvproj under root.
    const fs::path file = root / name / (name + ".cvproj");
    TestFiles::makeFolders(file.parent_path());
    if (!Plm::Project::create(file)) {
        throw std::runtime_error("the test project was not created");
    }
    return file;
}

Ple::MainWnd::OpenProject& MainWindowFixture::openNewProject(const std::string& name)
{
    // Called directly, this leaves out what openProject does afterwards: the recent entry and
    // raising the dock.
    Ple::MainWnd::OpenProject* open = wnd_->loadProject(createProject(name), false);
    if (!open || !open->project || !waitForListings(*wnd_)) {
        throw std::runtime_error("the test project did not open");
    }
    return *open;
}

} // namespace ShellTesting
