/*
 * Prepares the application's look and export factories, then builds the main window with its
 * project backend and tool windows. Preparation needs an existing QApplication and comes before
 * the window in the program's start. The crash notice is put off until the event loop runs.
 */
#include "main/program_window.h"

#include "common/shell/main_wnd.h"
#include "common/widgets/links_style.h"
#include "common/widgets/tooltip.h"
#include "exporters/registry/standard_exporters.h"
#include "main/crash_reports.h"
#include "main/main_wnd_windows.h"
#include "main/startup_steps.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QSettings>
#include <QTimer>

namespace Ple {

bool prepareApplication(QApplication& app)
{
    QGuiApplication::setWindowIcon(QIcon(":/editor/images/icon.png"));
    QFontDatabase::addApplicationFont(":/editor/fonts/Sarala-Regular.ttf");
    QFontDatabase::addApplicationFont(":/editor/fonts/Sarala-Bold.ttf");
    // Only this result is returned; a font that fails to load goes unreported.
    const bool styled = loadStyleSheet(app, ":qdarkstyle/style.qss");
    installTooltipFilter();
    LinksStyle::instance();
    Plm::registerStandardExportFactories();
    return styled;
}

std::unique_ptr<MainWnd> makeProgramWindow(const QString& version, const std::string& exportServer, QSettings& settings,
                                           const boost::filesystem::path& configDir)
{
    auto window = std::make_unique<MainWnd>(version, exportServer, settings,
                                            makeProjectBackend(makeExportServerConnection(settings, exportServer)),
                                            makeToolWindows());
    window->setEndsTheProgram(true);
    // The reports of crashes since the last start, once the window is on the screen.
    QTimer::singleShot(0, window.get(), [w = window.get(), configDir, &settings] {
        // The window is the timer's context, so the call is dropped if the window is destroyed
        // first. The folder is copied, but the settings are held by reference and must outlive the
        // window.
        tellUntoldCrashReports(*w->notifier(), configDir, settings);
    });
    return window;
}

} // namespace Ple
