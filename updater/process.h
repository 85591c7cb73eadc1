#pragma once

#include <string>

namespace Updater {

enum class WaitResult { Exited, TimedOut, Failed };

// A handle on a running process, or -1 with errno set (ESRCH: no such process).
int openProcess(unsigned pid);
// Waits at most timeoutMs for the process to end and closes the handle; `error` receives errno
// when the wait failed.
WaitResult waitForProcessExit(int handle, int timeoutMs, int& error);

// Starts the program without arguments, in the directory, in a session of its own, with its
// standard streams on /dev/null and this process's environment. Returns 0, or the errno of the
// failure to start it.
int launchDetached(const std::string& program, const std::string& workingDirectory);

} // namespace Updater
