// The main window as the program styles it, with two projects open: a picture to look at.
#include "common/project_api/testing/fake_project.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"
#include "main/startup_steps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Saves three pictures in turn: the window with no project, the welcome dialog, then the window
// with two projects. They are for a person to look at; the checks cover the style sheet alone.
TEST(StyledMainWindow, LoadsTheStyleSheetAndShowsTwoProjectsAndTheWelcomeDialog)
{
    WidgetTesting::ensureTestApp();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(Ple::loadStyleSheet(*app, ":qdarkstyle/style.qss"));
    EXPECT_TRUE(app->styleSheet().contains("Ple--WelcomeDialog"));

    QTemporaryDir dir;
    QSettings settings(dir.filePath("config.ini"), QSettings::IniFormat);
    // The window gets these settings when it is made, so the acceptance has to be stored first.
    settings.setValue("acceptedEulaVersion", 2);
    auto backend = std::make_unique<ProjectTesting::FakeBackend>();
    Ple::MainWnd wnd("1.4.11-linux", "", settings, std::move(backend));
    QCoreApplication::processEvents();
    wnd.resize(1280, 800);
    wnd.resetWindowsLayout({});
    QCoreApplication::processEvents();
    WidgetTesting::saveScreenshot(&wnd, "styled_main_window_no_project");
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "WelcomeDialog" && w->isVisible()) {
            // The style sheet gives the recent entries their colour.
            EXPECT_EQ(w->property("recentProjectColor").value<QColor>(), QColor("#8080FF"));
            WidgetTesting::saveScreenshot(w, "styled_welcome_dialog");
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            // Null receiver and method cut every connection to finished, so nothing hung on the
            // dialog's end runs once the test puts it away.
            QObject::disconnect(static_cast<QDialog*>(w), &QDialog::finished, nullptr, nullptr);
            w->hide();
        }
    }
    wnd.openProject("/projects/Explosions.cvproj", false);
    wnd.openProject("/projects/Magic.cvproj", false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    WidgetTesting::saveScreenshot(&wnd, "styled_main_window");
    // The application object outlives this test, so the sheet is taken off again for tests that
    // run later in the same process.
    app->setStyleSheet(QString());
}

} // namespace
