/*
 * Follows another process to its end and starts a new one. The descriptor from openProcess goes to
 * waitForProcessExit, which closes it whatever the outcome. launchDetached returns once its child
 * has either become the program or sent back an errno.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace Updater {

int openProcess(unsigned pid)
{
    // glibc 2.36 declares pidfd_open without C linkage; the system call is the same.
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

WaitResult waitForProcessExit(int fd, int timeoutMs, int& error)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // Saved before close, which may overwrite errno.
    error = r < 0 ? errno : 0;
    close(fd);
    if (r < 0) {
        return WaitResult::Failed;
    }
    return r == 0 ? WaitResult::TimedOut : WaitResult::Exited;
}

int launchDetached(const std::string& program, const std::string& workingDirectory)
{
    // The child reports a failed chdir or exec through this pipe; a successful exec closes it.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(status[0]);
        close(status[1]);
        return e;
    }
    if (child == 0) {
        close(status[0]);
        setsid();
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // If a standard stream was closed, open may return 0 to 2, and closing that would undo
            // the redirection.
            if (null > STDERR_FILENO) {
                close(null);
            }
        }
        if (chdir(workingDirectory.c_str()) == 0) {
            char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execv(program.c_str(), argv);
        }
        const int e = errno;
        [[maybe_unused]] const ssize_t n = write(status[1], &e, sizeof e);
        _exit(127);
    }
    // If the parent kept its write end, the read below would never see the pipe end after a
    // successful exec.
    close(status[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = read(status[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    close(status[0]);
    // A successful exec leaves n at 0, the end of the pipe.
    if (n != static_cast<ssize_t>(sizeof childError)) {
        return 0;
    }
    // Reaps the failed child, so that no zombie stays.
    waitpid(child, nullptr, 0);
    return childError;
}

} // namespace Updater
