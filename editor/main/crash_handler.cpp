#include "main/crash_handler.h"

#include "common/logging/log_worker.h"

#include <boost/stacktrace.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace Ple {

namespace {

// Texts the handler reads, in buffers that are never destroyed: a fatal signal may come while the
// process exits, after the destructors of its statics have run.
template <size_t N>
struct FixedText {
    char data[N] = {};

    void assign(const std::string& text)
    {
        const size_t n = std::min(text.size(), N - 1);
        std::memcpy(data, text.data(), n);
        data[n] = 0;
    }
    const char* c_str() const { return data; }
    bool empty() const { return data[0] == 0; }
};

FixedText<4096> reportDirectory;
FixedText<256> versionText;
FixedText<4096> logFile;
// The log, open for reading from its attachment to the end of the process.
int logDescriptor = -1;
long utcOffsetSeconds = 0;
// How much of the log's end a report holds.
constexpr size_t LogTailBytes = 8192;

void writeAll(int fd, const char* data, size_t size)
{
    if (fd < 0) {
        return;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Writes the last lines of the log (its last LogTailBytes, from the first line that starts
// within them) into the report.
void writeLogTail(int from, int fd)
{
    struct stat info {};
    if (from < 0 || ::fstat(from, &info) != 0 || info.st_size <= 0) {
        return;
    }
    char tail[LogTailBytes];
    const off_t start = info.st_size > static_cast<off_t>(sizeof tail) ? info.st_size - static_cast<off_t>(sizeof tail) : 0;
    const ssize_t n = ::pread(from, tail, sizeof tail, start);
    if (n <= 0) {
        return;
    }
    size_t first = 0;
    if (start > 0) {
        while (first < static_cast<size_t>(n) && tail[first] != '\n') {
            ++first;
        }
        ++first;
    }
    static const char heading[] = "\nlast lines of the log:\n";
    writeAll(fd, heading, sizeof heading - 1);
    if (first < static_cast<size_t>(n)) {
        writeAll(fd, tail + first, static_cast<size_t>(n) - first);
    }
}

// Appends the decimal or hexadecimal text of value to a fixed buffer; async-signal-safe.
struct SafeText {
    char data[512];
    size_t size = 0;

    void append(const char* text)
    {
        while (*text && size < sizeof data) {
            data[size++] = *text++;
        }
    }
    void appendNumber(unsigned long long value, unsigned base, unsigned minDigits = 1)
    {
        char digits[32];
        unsigned n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 || n < minDigits);
        while (n > 0 && size < sizeof data) {
            data[size++] = digits[--n];
        }
    }
};

// Local time as "%Y%m%d-%H%M%S" from the UTC offset taken at installation; no library call that
// may lock or allocate.
void appendStamp(SafeText& text, std::time_t now)
{
    long long t = static_cast<long long>(now) + utcOffsetSeconds;
    long long days = t / 86400;
    long long seconds = t % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    text.appendNumber(static_cast<unsigned long long>(year), 10, 4);
    text.appendNumber(static_cast<unsigned long long>(month), 10, 2);
    text.appendNumber(static_cast<unsigned long long>(day), 10, 2);
    text.append("-");
    text.appendNumber(static_cast<unsigned long long>(seconds / 3600), 10, 2);
    text.appendNumber(static_cast<unsigned long long>(seconds / 60 % 60), 10, 2);
    text.appendNumber(static_cast<unsigned long long>(seconds % 60), 10, 2);
}

// The path of the report of the moment without its extension: "<report folder>/crash.<time>".
SafeText reportBase(std::time_t when)
{
    SafeText base;
    base.append(reportDirectory.c_str());
    base.append("/crash.");
    appendStamp(base, when);
    return base;
}

// Copies this run's log, read through the descriptor kept since it was attached (a log that a
// normal shutdown has deleted by now still reads whole), into a new file beside the report of the
// moment, "crash.<time>.log".
void copyLogBeside(std::time_t when)
{
    if (logDescriptor < 0) {
        return;
    }
    SafeText copy = reportBase(when);
    copy.append(".log");
    copy.data[std::min(copy.size, sizeof copy.data - 1)] = 0;
    const int out = ::open(copy.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        return;
    }
    char buffer[8192];
    off_t offset = 0;
    ssize_t n;
    while ((n = ::pread(logDescriptor, buffer, sizeof buffer, offset)) > 0) {
        writeAll(out, buffer, static_cast<size_t>(n));
        offset += n;
    }
    ::close(out);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGABRT: return "Aborted";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating point exception";
    case SIGILL: return "Illegal instruction";
    default: return "Fatal signal";
    }
}

// The handler runs on a thread that was stopped at any point, possibly inside the allocator, so
// everything up to the copy of the log is async-signal-safe: the header and the raw frame
// addresses are written first. Then the log is flushed (it waits for the logging thread) and the
// frames are named, which allocates; a watchdog alarm, set first, ends the process should any step
// block, so a crash never leaves a hanging editor.
void onFatalSignal(int sig)
{
    // Once only: a fault inside the handler goes straight to the default action.
    std::signal(sig, SIG_DFL);
    ::alarm(10);

    const std::time_t now = std::time(nullptr);
    SafeText reportPath = reportBase(now);
    reportPath.append(".txt");
    reportPath.data[std::min(reportPath.size, sizeof reportPath.data - 1)] = 0;

    SafeText header;
    header.append("Corvane Editor crash report\nversion: ");
    header.append(versionText.c_str());
    header.append("\nsignal: ");
    header.appendNumber(static_cast<unsigned>(sig), 10);
    header.append(" (");
    header.append(signalName(sig));
    header.append(")\nlog: ");
    header.append(logFile.c_str());
    header.append("\n\n");

    const int fd = ::open(reportPath.data, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    writeAll(fd, header.data, header.size);
    writeAll(STDERR_FILENO, header.data, header.size);

    void* frames[64];
    const std::size_t count = boost::stacktrace::safe_dump_to(frames, sizeof frames);
    for (std::size_t i = 0; i < count; ++i) {
        SafeText line;
        line.append(i < 10 ? " " : "");
        line.appendNumber(i, 10);
        line.append("# 0x");
        line.appendNumber(reinterpret_cast<uintptr_t>(frames[i]), 16);
        line.append("\n");
        writeAll(fd, line.data, line.size);
    }

    LogWorker::flushNow();
    if (!logFile.empty()) {
        copyLogBeside(now);
        writeLogTail(logDescriptor, fd);
    }

    const std::string named = "\nframes by name:\n" + boost::stacktrace::to_string(boost::stacktrace::stacktrace());
    writeAll(fd, named.data(), named.size());
    writeAll(STDERR_FILENO, named.data(), named.size());
    if (fd >= 0) {
        ::close(fd);
    }
    std::raise(sig);
}

} // namespace

void installCrashHandler(const boost::filesystem::path& directory, const std::string& version)
{
    reportDirectory.assign(directory.string());
    versionText.assign(version);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    utcOffsetSeconds = local.tm_gmtoff;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        std::signal(sig, onFatalSignal);
    }
}

void attachLogToCrashReports(const std::string& file)
{
    logFile.assign(file);
    if (logDescriptor >= 0) {
        ::close(logDescriptor);
    }
    logDescriptor = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace Ple
