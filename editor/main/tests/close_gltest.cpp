// The close of the program's window by its close button ends the program: its event loop ends and
// the window is deleted within the user's limit, whatever was open or running at the close; and the
// watch of a close, which the random user's runs end with, fails a close that does not end.
//
// Sections and their suites:
//   1. The watch of a close              CloseWatchTest
//   2. The program's close ends          ACloseEnds

#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/tool_docks.h"
#include "main/testing/run_checks.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "preview/testing/test_app.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include "road_fixture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using ShellTesting::processEvents;

// Runs the work from QApplication::exec, as main runs the program, until the event loop ends; the
// watch starts when the window hides and ends once the window is deleted as main deletes it.
// Whether the close ended within the watch's limit.
bool closeAsTheProgram(std::unique_ptr<QWidget>& window, EditorTesting::CloseWatch& watch, const std::function<void()>& work)
{
    struct HideWatch : QObject {
        EditorTesting::CloseWatch* watch = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide) {
                watch->start(QStringLiteral("The close of the window"));
            }
            return false;
        }
    } hides;
    hides.watch = &watch;
    window->installEventFilter(&hides);
    QTimer::singleShot(0, window.get(), [&work, &watch] {
        work();
        // The window system's close comes through the event loop.
        if (!QTest::qWaitFor([&watch] { return watch.running(); }, utils::testing::HangGuardMs)) {
            // No close began: the test ends the program.
            QCoreApplication::exit(2);
        }
    });
    QApplication::exec();
    window->removeEventFilter(&hides);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    processEvents();
    return watch.end();
}

// ---- The watch of a close ----
// What the random user's runs rely on: a close held open is told with what held it, a close whose
// main thread is stuck ends the process with its stack. The limits are short: these closes never end
// (a main thread is taken as stuck after the program's own limit only, which a loaded machine needs).

namespace CloseWatchTests {

constexpr int ShortLimitMs = 300;

// A window the program does not let close: it ignores the application's request to quit.
class Stubborn : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A window left open at the close holds the event loop: the watch ends it and names the window.
TEST(CloseWatchTest, AWindowLeftOpenIsToldWithTheWindow)
{
    PreviewTesting::ensureApp();
    EditorTesting::CloseWatch watch({}, ShortLimitMs);
    std::unique_ptr<QWidget> window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Main"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), utils::testing::HangGuardMs));
    auto stubborn = std::make_unique<Stubborn>();
    stubborn->setWindowTitle(QStringLiteral("Held open"));
    stubborn->show();
    const bool inTime = closeAsTheProgram(window, watch, [&window] { EditorTesting::closeByItsButton(*window); });
    stubborn.reset();
    EXPECT_FALSE(inTime);
    EXPECT_NE(watch.failure().indexOf(QStringLiteral("did not end within")), -1) << watch.failure().toStdString();
    EXPECT_NE(watch.failure().indexOf(QStringLiteral("\"Held open\"")), -1) << watch.failure().toStdString();
}

// A window whose deletion waits for a task that never ends: the main thread handles no event, and
// the watch ends the process, saying so, with the main thread's stack.
TEST(CloseWatchTest, AMainThreadStuckInTheCloseEndsTheProcessWithItsStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PreviewTesting::ensureApp();
            EditorTesting::rememberMainThread();
            EditorTesting::CloseWatch watch({}, ShortLimitMs);
            std::unique_ptr<QWidget> window = std::make_unique<QMainWindow>();
            // A child of the window whose deletion waits for its task, which waits for nothing
            // that ever comes.
            struct Waiter : QObject {
                std::mutex mutex;
                std::condition_variable never;
                bool done = false;
                std::thread task{[this] {
                    std::unique_lock<std::mutex> lock(mutex);
                    never.wait(lock, [this] { return done; });
                }};
                ~Waiter() override { task.join(); }
            };
            auto* waiter = new Waiter();
            waiter->setParent(window.get());
            window->show();
            static_cast<void>(QTest::qWaitForWindowExposed(window.get(), utils::testing::HangGuardMs));
            closeAsTheProgram(window, watch, [&window] { EditorTesting::closeByItsButton(*window); });
        },
        "handles no event: it is stopped where it waits.*The main thread's stack:");
}

} // namespace CloseWatchTests

// ---- The program's close ends ----
// The editor with an effect open, and one thing open or running at the close: the close by the
// window's button ends the event loop and deletes the window within the limit.

namespace ACloseEndsTests {

namespace fs = boost::filesystem;

struct Situation {
    const char* name;
    // Sets it up in the started editor, from the event loop, just before the close; the test's
    // folder to write in.
    std::function<void(const boost::filesystem::path& folder, Ple::MainWnd&)> arrange;
};

class ACloseEnds : public EditorTesting::Road, public ::testing::WithParamInterface<Situation> {};

TEST_P(ACloseEnds, WithinTheLimit)
{
    EditorTesting::rememberMainThread();
    ASSERT_NO_FATAL_FAILURE(startWithNewEffect({}, true));
    EditorTesting::CloseWatch watch({});
    std::unique_ptr<QWidget> window(wnd.release());
    auto* main = static_cast<Ple::MainWnd*>(window.get());
    // As the program's own window is made.
    main->setEndsTheProgram(true);
    const bool inTime = closeAsTheProgram(window, watch, [this, main] {
        GetParam().arrange(fs::path(dir.path().toStdString()), *main);
        EditorTesting::closeByItsButton(*main);
        // The close asks nothing (all is saved): the window hides, the program ends.
        EXPECT_TRUE(QTest::qWaitFor([main] { return !main->isVisible(); }, utils::testing::HangGuardMs))
            << "the window closes; shown:\n" << EditorTesting::shownWindows().toStdString();
    });
    settings.reset();
    EXPECT_TRUE(inTime) << watch.failure().toStdString();
}

// Every dock of the window floats.
void floatEveryDock(const fs::path&, Ple::MainWnd& main)
{
    for (QDockWidget* d : main.findChildren<QDockWidget*>()) {
        if (d->features() & QDockWidget::DockWidgetFloatable) {
            d->setFloating(true);
        }
    }
    processEvents();
}

// The project's dock floats over the menu bar.
void floatTheProjectDock(const fs::path&, Ple::MainWnd& main)
{
    ASSERT_FALSE(main.openProjects().empty());
    QDockWidget* dock = main.openProjects().front().dock;
    dock->setFloating(true);
    dock->move(main.mapToGlobal(QPoint(0, 0)));
    processEvents();
}

// The About box, a dialog of its own beside the window.
void showTheAboutBox(const fs::path&, Ple::MainWnd& main)
{
    main.showAboutDialog();
    processEvents();
}

// The About box four times over, and the project's dock floating.
void showAboutBoxesWithTheProjectDockFloating(const fs::path& folder, Ple::MainWnd& main)
{
    for (int i = 0; i < 4; ++i) {
        main.showAboutDialog();
    }
    floatTheProjectDock(folder, main);
}

// As the window hides, a screen reader presses a button that opens a dialog (the preview's
// background colour) by its accessible action: the press comes through the event loop, as the
// accessibility bus's messages do, right after the hide.
void pressAButtonByItsAccessibleActionAsTheWindowHides(const fs::path&, Ple::MainWnd& main)
{
    QToolButton* chosen = nullptr;
    for (QToolButton* b : main.findChildren<QToolButton*>()) {
        if (b->isVisible() && b->isEnabled() && b->toolTip().contains(QStringLiteral("Background"), Qt::CaseInsensitive)) {
            chosen = b;
        }
    }
    ASSERT_NE(chosen, nullptr) << "the preview's background colour button";
    struct PressAtHide : QObject {
        QPointer<QToolButton> button;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && button) {
                QMetaObject::invokeMethod(
                    button,
                    [b = button] {
                        QAccessibleInterface* accessible = b ? QAccessible::queryAccessibleInterface(b) : nullptr;
                        if (accessible && accessible->actionInterface()) {
                            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                        }
                    },
                    Qt::QueuedConnection);
                button = nullptr;
            }
            return false;
        }
    };
    auto* press = new PressAtHide();
    press->setParent(&main);
    press->button = chosen;
    main.installEventFilter(press);
}

// A second project whose listing of many folders still runs at the close.
void openAProjectStillListed(const fs::path& folder, Ple::MainWnd& main)
{
    const fs::path file = folder / "big" / "big.cvproj";
    TestFiles::makeFolders(file.parent_path());
    ASSERT_TRUE(Plm::Project::create(file));
    for (int i = 0; i < 600; ++i) {
        TestFiles::makeFolders(file.parent_path() / "particles" / ("f" + std::to_string(i / 40)) / ("g" + std::to_string(i)));
    }
    main.openProject(file, false);
}

// A window of the program that stays shown when hidden: Qt's quit would ask it to close again
// and again, the main thread never back in its event loop.
void keepAWindowShown(const fs::path&, Ple::MainWnd& main)
{
    struct Staying : QWidget {
        using QWidget::QWidget;
        void setVisible(bool) override { QWidget::setVisible(true); }
    };
    auto* staying = new Staying(&main, Qt::Window);
    staying->setWindowTitle(QStringLiteral("Staying"));
    staying->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(staying, utils::testing::HangGuardMs));
}

INSTANTIATE_TEST_SUITE_P(Situations, ACloseEnds,
                         ::testing::Values(Situation{"EveryDockFloating", floatEveryDock},
                                           Situation{"TheProjectDockFloating", floatTheProjectDock},
                                           Situation{"TheAboutBoxOpen", showTheAboutBox},
                                           Situation{"AboutBoxesOpenAndTheProjectDockFloating", showAboutBoxesWithTheProjectDockFloating},
                                           Situation{"AButtonPressedByItsAccessibleActionAsTheWindowHides", pressAButtonByItsAccessibleActionAsTheWindowHides},
                                           Situation{"AProjectStillListed", openAProjectStillListed},
                                           Situation{"AWindowStayingShown", keepAWindowShown}),
                         [](const ::testing::TestParamInfo<Situation>& info) { return std::string(info.param.name); });

} // namespace ACloseEndsTests

} // namespace
