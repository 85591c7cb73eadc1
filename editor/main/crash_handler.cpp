#include "main/crash_handler.h"

#include "common/logging/log_worker.h"

#include <boost/stacktrace.hpp>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace Ple {

namespace {

std::string reportDirectory;
std::string versionText;
std::string logFile;

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void copyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) {
        return;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        char buffer[8192];
        ssize_t n;
        while ((n = ::read(in, buffer, sizeof buffer)) > 0) {
            writeAll(out, buffer, static_cast<size_t>(n));
        }
        ::close(out);
    }
    ::close(in);
}

void onFatalSignal(int sig)
{
    // Once only: a fault inside the handler goes straight to the default action.
    std::signal(sig, SIG_DFL);

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = reportDirectory + "/crash." + stamp;

    std::ostringstream report;
    report << "Corvane Editor crash report\nversion: " << versionText << "\nsignal: " << sig << " ("
           << strsignal(sig) << ")\nlog: " << logFile << "\n\n"
           << boost::stacktrace::stacktrace();
    const std::string text = report.str();
    const int fd = ::open((base + ".txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeAll(fd, text.data(), text.size());
        ::close(fd);
    }
    writeAll(STDERR_FILENO, text.data(), text.size());

    LogWorker::flushNow();
    if (!logFile.empty()) {
        copyFile(logFile, base + ".log");
    }
    std::raise(sig);
}

} // namespace

void installCrashHandler(const boost::filesystem::path& directory, const std::string& version)
{
    reportDirectory = directory.string();
    versionText = version;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        std::signal(sig, onFatalSignal);
    }
}

void attachLogToCrashReports(const std::string& file)
{
    logFile = file;
}

} // namespace Ple
