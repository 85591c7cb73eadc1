#include "common/logging/log.h"
#include "common/logging/log_worker.h"
#include "common/shell/main_wnd.h"
#include "common/startup/startup_timer.h"
#include "main/crash_handler.h"
#include "main/program_window.h"
#include "main/startup_steps.h"

#include <boost/filesystem/operations.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/variables_map.hpp>

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace bfs = boost::filesystem;
namespace po = boost::program_options;

namespace {

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationPipe[0], &byte, 1);
}

// SIGTERM and SIGINT close the main window as its close button does (unsaved work is asked
// about, the settings are written), instead of ending the process on the spot.
void closeOnTermination(QWidget* window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(terminationPipe[1], &byte, 1);
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// The leak check at exit finds live blocks through the globals of loaded libraries. The GL driver
// is unloaded when the display closes and its caches would then look leaked, so under the sanitizer
// every library loaded by now stays loaded to the end.
void keepLoadedLibrariesForLeakCheck()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            }
            return 0;
        },
        &names);
    for (const std::string& name : names) {
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}
#endif

// The configuration folder of the editor, made when it is not there.
void makeConfigFolder()
{
    const bfs::path configDir = Ple::configDirectory();
    boost::system::error_code ec;
    bfs::create_directories(configDir, ec);
    if (ec) {
        LOG(WARNING) << "Can't create config directory: " << configDir << "\n\twith error: " << ec.message();
    }
}

// The editor's settings, in their file of the configuration folder.
QSettings* openSettings()
{
    return new QSettings(QString::fromStdString((Ple::configDirectory() / "config_1_1_0.ini").string()), QSettings::IniFormat);
}

// Ends the log of this run and removes its file: a run that ends normally leaves no trace of it.
void removeLog(std::unique_ptr<Ple::LogWorker> logWorker)
{
    const std::string logFile = logWorker->fileName();
    logWorker.reset();
    boost::system::error_code ec;
    bfs::remove(logFile, ec);
}

} // namespace

int main(int argc, char* argv[])
{
    StartupTimer::instance().start();

    const bfs::path configDir = Ple::configDirectory();
    Ple::installCrashHandler(configDir, Ple::BuiltInVersion);
    StartupTimer::instance().mark("Crash handlers initialized");

    makeConfigFolder();
    auto* settings = openSettings();

    auto logWorker = std::make_unique<Ple::LogWorker>("editor", configDir);
    const std::string logFile = logWorker->fileName();
    Ple::attachLogToCrashReports(logFile);
    StartupTimer::instance().mark("Logging initialized");

    auto vm = std::make_unique<po::variables_map>();
    try {
        po::store(po::command_line_parser(argc, argv).options(Ple::makeOptionsDescription()).allow_unregistered().run(), *vm);
        po::notify(*vm);
    } catch (const po::error& e) {
        // A malformed command line: the reason and the options, then the teardown of "help".
        std::cout << e.what() << "\n" << Ple::makeOptionsDescription() << std::endl;
        logWorker.reset();
        vm.reset();
        delete settings;
        return 2;
    }
    if (vm->count("help")) {
        std::cout << Ple::makeOptionsDescription() << std::endl;
        logWorker.reset();
        vm.reset();
        delete settings;
        return 1;
    }

    Ple::configureOpenGL();
    auto app = std::make_unique<QApplication>(argc, argv);
    StartupTimer::instance().mark("QApplication created");

    const QString version = Ple::readVersion(QCoreApplication::applicationDirPath());
    LOG(INFO) << "Corvane Editor " << version.toStdString() << " starting";

    Ple::prepareApplication(*app);
    StartupTimer::instance().mark("Resources, styles and export factories ready");

    StartupTimer::instance().mark("MainWnd creating");
    std::unique_ptr<Ple::MainWnd> mainWnd =
        Ple::makeProgramWindow(version, (*vm)["exportServer"].as<std::string>(), *settings, configDir);
    closeOnTermination(mainWnd.get());
    StartupTimer::instance().mark("MainWnd created");
    StartupTimer::instance().mark("Entering event loop");
    StartupTimer::instance().printReport();

    const int exitCode = QApplication::exec();
    LOG(INFO) << "Event loop ended with " << exitCode;
    Ple::flushLog();

#if defined(__SANITIZE_ADDRESS__)
    keepLoadedLibrariesForLeakCheck();
#endif
    mainWnd.reset();
    LOG(INFO) << "Main window deleted";
    Ple::flushLog();
    app.reset();
    vm.reset();
    delete settings;
    LOG(INFO) << "Shut down";
    // The log goes last, when nothing of ours is left to fault; a fault after this (a destructor of
    // a static) still finds the log whole through the crash handler, which holds it open.
    removeLog(std::move(logWorker));
    return exitCode;
}
