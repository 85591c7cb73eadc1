#include "utils/io/exec.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace utils {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Closes a descriptor once, whatever path leaves the scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }
    void close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// A pipe whose ends are closed on exec, so that children that other threads start meanwhile
// do not hold it.
void makePipe(Fd& readEnd, Fd& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw Exec::Exception("CreatePipe failed!");
    }
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
}

// The files that executing the program may try, in order: the name itself when it has a slash,
// else the name in each folder of PATH, as execvp looks it up.
std::vector<std::string> candidatesOf(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return {program};
    }
    const char* path = ::getenv("PATH");
    const std::string folders = path ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t from = 0;
    for (;;) {
        const size_t to = folders.find(':', from);
        const std::string folder = folders.substr(from, to == std::string::npos ? std::string::npos : to - from);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + '/' + program);
        if (to == std::string::npos) {
            break;
        }
        from = to + 1;
    }
    return candidates;
}

// Tells the starter why the child could not run the program, and ends the child.
[[noreturn]] void reportAndExit(int reportFd, int code)
{
    while (::write(reportFd, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The program's part between fork and exec: only calls that are safe after a fork of a program
// with threads. Never returns; the errno of the failure goes to the report pipe.
[[noreturn]] void startChild(const std::vector<const char*>& candidates, char* const* argv, int outFd, int errFd,
                             const char* workingDirectory, pid_t guard, int reportFd)
{
    const auto failWith = [reportFd](int code) { reportAndExit(reportFd, code); };
    // Killed with its guard, whatever ends that.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        failWith(errno);
    }
    if (::getppid() != guard) {
        failWith(ESRCH); // the guard is gone already
    }
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0
        || ::dup2(errFd, STDERR_FILENO) < 0) {
        failWith(errno);
    }
    if (input > STDERR_FILENO) {
        ::close(input);
    }
    if (workingDirectory && ::chdir(workingDirectory) != 0) {
        failWith(errno);
    }
    int code = ENOENT;
    for (const char* candidate : candidates) {
        ::execve(candidate, argv, environ);
        // A file found but not runnable is the answer, unless a later one runs.
        if (errno != ENOENT && errno != ENOTDIR) {
            code = errno;
        }
    }
    reportAndExit(reportFd, code);
}

// The signal the guard gets when the thread that started it ends (a killed caller among them).
constexpr int CallerGoneSignal = SIGTERM;

// Ends the guard's whole group, the guard with it.
extern "C" void endGuardedGroup(int)
{
    ::kill(0, SIGKILL);
}

// Closes every descriptor above standard error but the kept ones (at most three): the guard
// does not exec, so it would hold the caller's other pipes open.
void closeAllBut(int a, int b, int c)
{
    int kept[3] = {a, b, c};
    std::sort(kept, kept + 3);
    unsigned from = STDERR_FILENO + 1;
    const auto closeUpTo = [&from](unsigned last) {
        if (from > last) {
            return;
        }
        if (::close_range(from, last, 0) != 0) {
            // An old kernel: closed one by one, as far as it is reasonable.
            rlimit limit{};
            const unsigned top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                                     ? static_cast<unsigned>(limit.rlim_cur)
                                     : 65536u;
            for (unsigned fd = from; fd <= std::min(last, top); ++fd) {
                ::close(static_cast<int>(fd));
            }
        }
    };
    for (const int fd : kept) {
        if (fd >= static_cast<int>(from)) {
            closeUpTo(static_cast<unsigned>(fd) - 1);
            from = static_cast<unsigned>(fd) + 1;
        }
    }
    closeUpTo(~0u);
}

// The guard: a child of the caller that leads the program's process group, starts the program in
// it and passes on its exit status. When the thread that started it ends, a killed caller among
// them, it kills the whole group: nothing the program started outlives the caller. Only calls that
// are safe after a fork of a program with threads. Never returns.
[[noreturn]] void runGuard(const std::vector<const char*>& candidates, char* const* argv, int outFd, int errFd,
                           const char* workingDirectory, pid_t parent, int reportFd)
{
    const auto failWith = [reportFd](int code) { reportAndExit(reportFd, code); };
    struct sigaction action {};
    action.sa_handler = endGuardedGroup;
    sigemptyset(&action.sa_mask);
    sigset_t deathSignal;
    sigemptyset(&deathSignal);
    sigaddset(&deathSignal, CallerGoneSignal);
    // The program's status is the guard's to collect, whatever the caller does with SIGCHLD.
    struct sigaction collect {};
    collect.sa_handler = SIG_DFL;
    sigemptyset(&collect.sa_mask);
    if (::setpgid(0, 0) != 0 || ::sigaction(SIGCHLD, &collect, nullptr) != 0
        || ::sigaction(CallerGoneSignal, &action, nullptr) != 0
        || ::sigprocmask(SIG_UNBLOCK, &deathSignal, nullptr) != 0
        || ::prctl(PR_SET_PDEATHSIG, CallerGoneSignal) != 0) {
        failWith(errno);
    }
    if (::getppid() != parent) {
        failWith(ESRCH); // the starter is gone already
    }
    closeAllBut(outFd, errFd, reportFd);
    const pid_t guard = ::getpid();
    const pid_t program = ::_Fork();
    if (program < 0) {
        failWith(errno);
    }
    if (program == 0) {
        startChild(candidates, argv, outFd, errFd, workingDirectory, guard, reportFd);
    }
    // Only the program holds the pipes now: their ends tell the caller what it does.
    ::close(outFd);
    if (errFd != outFd) {
        ::close(errFd);
    }
    ::close(reportFd);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) {
            ::_exit(127);
        }
    }
    if (WIFEXITED(status)) {
        ::_exit(WEXITSTATUS(status));
    }
    // Ended by a signal: the guard ends by the same one, without a core of its own.
    const int ending = WTERMSIG(status);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(ending, &plain, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, ending);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(guard, ending);
    ::_exit(128 + ending);
}

// Starts the program under a guard that leads a process group of its own (the group is the
// returned process's number), with standard input from /dev/null and the two descriptors as
// standard output and standard error. The guard's exit status is the program's.
pid_t spawn(const std::vector<std::string>& args, int outFd, int errFd, const char* workingDirectory)
{
    if (args.empty() || args.front().empty()) {
        throw Exec::Exception("CreateProcess failed!");
    }
    // Everything the child needs is made before the fork: it may not allocate.
    const std::vector<std::string> candidates = candidatesOf(args.front());
    std::vector<const char*> candidatePointers;
    for (const std::string& candidate : candidates) {
        candidatePointers.push_back(candidate.c_str());
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    Fd reportRead, reportWrite;
    makePipe(reportRead, reportWrite);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw Exec::Exception("CreateProcess failed!");
    }
    if (pid == 0) {
        runGuard(candidatePointers, argv.data(), outFd, errFd, workingDirectory, parent, reportWrite.get());
    }
    reportWrite.close();
    // The report pipe closes on exec: nothing read means the program runs.
    int code = 0;
    ssize_t n;
    do {
        n = ::read(reportRead.get(), &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw Exec::Exception("CreateProcess failed!");
    }
    return pid;
}

// Appends what one read gives; false at the end of the stream or on an error.
bool readSome(int fd, std::string& into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

// Waits until the child has exited, leaving it to be reaped.
void waitUntilExited(pid_t pid)
{
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

// Ends what the child started, then reaps the child: while it is not reaped its number names its
// group and no other process.
int endGroupAndReap(pid_t pid)
{
    waitUntilExited(pid);
    ::kill(-pid, SIGKILL);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        return -1; // the status was lost (SIGCHLD ignored): never report success
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

// Once the child has exited, a pipe may still be held by what left its group: this long without
// a byte ends the reading.
constexpr int LingerMs = 1000;

// How often a stop flag is looked at while the program runs.
constexpr int StopCheckMs = 50;

// Reads the pipes into their strings until each has ended, or until the child has exited and
// the pipes stay silent for a while; then ends the child's group and reaps the child. Within the
// limits: past the deadline or the output bound, or once stopped, the group is killed and the
// reading ends. The exit code as Exec::Result has it.
int drainAndReap(pid_t pid, const std::vector<int>& pipes, const std::vector<std::string*>& into,
                 const Exec::Limits& limits = {}, Exec::Result* reasons = nullptr)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    // Without a process descriptor (an old kernel) the pipes are read to their end.
    Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    std::vector<pollfd> fds;
    for (const int fd : pipes) {
        fds.push_back({fd, POLLIN, 0});
    }
    fds.push_back({exitFd.get(), POLLIN, 0});
    const size_t exitSlot = pipes.size();
    size_t open = pipes.size();
    bool exited = false;
    const auto killGroup = [pid] {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    };
    while (open > 0) {
        int waitMs = exited ? LingerMs : -1;
        if (limits.timeoutMs > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                reasons->timedOut = true;
                killGroup();
                break;
            }
            waitMs = waitMs < 0 ? static_cast<int>(left) : std::min(waitMs, static_cast<int>(left));
        }
        if (limits.stop) {
            if (limits.stop->load()) {
                reasons->stopped = true;
                killGroup();
                break;
            }
            waitMs = waitMs < 0 ? StopCheckMs : std::min(waitMs, StopCheckMs);
        }
        const int ready = ::poll(fds.data(), fds.size(), waitMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            if (exited) {
                break; // exited, and the pipes stayed silent
            }
            continue; // a limit is looked at again
        }
        if (fds[exitSlot].fd >= 0 && fds[exitSlot].revents != 0) {
            // The child has exited: what it started goes with it, and lets go of the pipes.
            waitUntilExited(pid);
            ::kill(-pid, SIGKILL);
            fds[exitSlot].fd = -1;
            exited = true;
        }
        for (size_t i = 0; i < pipes.size(); ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !readSome(fds[i].fd, *into[i])) {
                fds[i].fd = -1; // poll skips negative descriptors
                --open;
            }
        }
        if (limits.maxOutputBytes > 0) {
            uint64_t total = 0;
            for (const std::string* text : into) {
                total += text->size();
            }
            if (total > limits.maxOutputBytes) {
                into.front()->resize(into.front()->size() - std::min<uint64_t>(total - limits.maxOutputBytes,
                                                                                into.front()->size()));
                reasons->outputCut = true;
                killGroup();
                break;
            }
        }
    }
    return endGroupAndReap(pid);
}

} // namespace

std::vector<std::string> Exec::splitCommandLine(const char* commandLine)
{
    std::vector<std::string> args;
    const char* p = commandLine;
    while (isBlank(*p)) {
        ++p;
    }
    if (!*p) {
        return args;
    }

    // Program name: quotes group and are removed, backslashes are plain characters.
    std::string program;
    bool quotedName = false;
    while (*p && (quotedName || !isBlank(*p))) {
        if (*p == '"') {
            quotedName = !quotedName;
        } else {
            program += *p;
        }
        ++p;
    }
    args.push_back(program);

    for (;;) {
        while (isBlank(*p)) {
            ++p;
        }
        if (!*p) {
            break;
        }
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || !isBlank(*p))) {
            if (*p == '\\') {
                size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

Exec::Result Exec::exec(const char* commandLine, const char* workingDirectory)
{
    Fd readEnd, writeEnd;
    makePipe(readEnd, writeEnd);
    const std::vector<std::string> args = splitCommandLine(commandLine ? commandLine : "");
    const pid_t pid = spawn(args, writeEnd.get(), writeEnd.get(), workingDirectory);
    writeEnd.close();

    Result result;
    result.exitCode = drainAndReap(pid, {readEnd.get()}, {&result.output});
    return result;
}

Exec::Result Exec::run(const std::vector<std::string>& arguments, const char* workingDirectory, const Limits& limits)
{
    Fd readEnd, writeEnd;
    makePipe(readEnd, writeEnd);
    const pid_t pid = spawn(arguments, writeEnd.get(), writeEnd.get(), workingDirectory);
    writeEnd.close();

    Result result;
    result.exitCode = drainAndReap(pid, {readEnd.get()}, {&result.output}, limits, &result);
    return result;
}

void Exec::guardChildProcess(int callerPid) noexcept
{
    const pid_t caller = static_cast<pid_t>(callerPid);
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != caller) {
        ::_exit(127);
    }
    // The watcher is no child of the program's, which may wait for all of its own: a helper
    // starts it and ends at once. Both are processes of their own, the caller goes on only once
    // the program has been executed.
    const pid_t program = ::getpid();
    // A handler of the caller's (gone at the exec anyway) is not to run here when the helper ends.
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) == 0
        && ((current.sa_flags & SA_SIGINFO) != 0 || (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL))) {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        ::sigaction(SIGCHLD, &plain, nullptr);
    }
    const pid_t helper = ::_Fork();
    if (helper < 0) {
        return; // no watcher: the program is still killed with the caller
    }
    if (helper > 0) {
        int status = 0;
        while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    // Both are there while the program's process waits for the helper.
    const int callerFd = static_cast<int>(::syscall(SYS_pidfd_open, caller, 0));
    const int programFd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    if (callerFd < 0 || programFd < 0 || ::_Fork() != 0) {
        ::_exit(0); // without process descriptors (an old kernel) there is no watcher
    }
    // The watcher: it holds none of the program's pipes.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fd != callerFd && fd != programFd) {
            ::close(fd);
        }
    }
    closeAllBut(callerFd, programFd, -1);
    pollfd ends[2] = {{callerFd, POLLIN, 0}, {programFd, POLLIN, 0}};
    while (::poll(ends, 2, -1) < 0 && errno == EINTR) {
    }
    if (ends[0].revents != 0) {
        ::kill(0, SIGKILL); // the caller is gone (the program may have gone with it): the whole group goes
    }
    ::_exit(0);
}

Exec::SeparateResult Exec::execSeparate(const std::vector<std::string>& arguments, const char* workingDirectory)
{
    Fd outRead, outWrite, errRead, errWrite;
    makePipe(outRead, outWrite);
    makePipe(errRead, errWrite);
    const pid_t pid = spawn(arguments, outWrite.get(), errWrite.get(), workingDirectory);
    outWrite.close();
    errWrite.close();

    // Both pipes are drained together: a child that fills one while the other is read would wait forever.
    SeparateResult result;
    result.exitCode = drainAndReap(pid, {outRead.get(), errRead.get()}, {&result.output, &result.errors});
    return result;
}

} // namespace utils
