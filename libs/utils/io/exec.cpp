#include "utils/io/exec.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes()
    {
        if (ok_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

class FileActions {
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions()
    {
        if (ok_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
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

// Starts the program, leading a process group of its own, with standard input from /dev/null and
// the two descriptors as standard output and standard error.
pid_t spawn(const std::vector<std::string>& args, int outFd, int errFd, const char* workingDirectory)
{
    FileActions actions;
    SpawnAttributes attributes;
    if (!attributes.ok() || posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP) != 0
        || posix_spawnattr_setpgroup(attributes.get(), 0) != 0) {
        throw Exec::Exception("SetHandleInformation failed!");
    }
    if (!actions.ok() || posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0
        || posix_spawn_file_actions_adddup2(actions.get(), outFd, STDOUT_FILENO) != 0
        || posix_spawn_file_actions_adddup2(actions.get(), errFd, STDERR_FILENO) != 0
        || (workingDirectory && posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory) != 0)) {
        throw Exec::Exception("SetHandleInformation failed!");
    }

    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = args.empty() || args.front().empty()
        ? ENOENT
        : posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
    if (spawned != 0) {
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

// Reads the pipes into their strings until each has ended, or until the child has exited and
// the pipes stay silent for a while; then ends the child's group and reaps the child. The exit
// code as Exec::Result has it.
int drainAndReap(pid_t pid, const std::vector<int>& pipes, const std::vector<std::string*>& into)
{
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
    while (open > 0) {
        const int ready = ::poll(fds.data(), fds.size(), exited ? LingerMs : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            break; // exited, and the pipes stayed silent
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
