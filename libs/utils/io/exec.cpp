#include "utils/io/exec.h"

#include <cerrno>
#include <fcntl.h>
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
    int ends[2];
    // Close-on-exec keeps the pipe out of children that other threads start meanwhile.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw Exception("CreatePipe failed!");
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    FileActions actions;
    if (!actions.ok() || posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0
        || posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) != 0
        || posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO) != 0
        || (workingDirectory && posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory) != 0)) {
        throw Exception("SetHandleInformation failed!");
    }

    const std::vector<std::string> args = splitCommandLine(commandLine ? commandLine : "");
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = args.empty() || args.front().empty()
        ? ENOENT
        : posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    writeEnd.close();
    if (spawned != 0) {
        throw Exception("CreateProcess failed!");
    }

    Result result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        result.exitCode = -1; // the status was lost (SIGCHLD ignored): never report success
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

} // namespace utils
