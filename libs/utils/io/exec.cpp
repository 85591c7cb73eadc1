#include "utils/io/exec.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Starts the program with standard input from /dev/null and the two descriptors as standard
// output and standard error.
pid_t spawn(const std::vector<std::string>& args, int outFd, int errFd, const char* workingDirectory)
{
    FileActions actions;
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
        : posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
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

int waitForExit(pid_t pid)
{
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
    while (readSome(readEnd.get(), result.output)) {
    }
    result.exitCode = waitForExit(pid);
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
    pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
    std::string* into[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !readSome(fds[i].fd, *into[i])) {
                fds[i].fd = -1; // poll skips negative descriptors
                --open;
            }
        }
    }
    result.exitCode = waitForExit(pid);
    return result;
}

} // namespace utils
