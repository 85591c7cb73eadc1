#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace utils {

// Runs a command line as a child process and captures what it writes.
class Exec {
public:
    struct Result {
        std::string output; // standard output and standard error interleaved, bytes unchanged
        int exitCode = 0;   // 128 + the signal for a child killed by one; -1 when the status was lost
        // Why run stopped the program's group, if it did (the exit code is then the kill's).
        bool timedOut = false;  // the deadline passed
        bool outputCut = false; // it wrote more than the bound; the output holds the bound's bytes
        bool stopped = false;   // the caller's stop flag was set
    };
    // How far run lets a program go; a zero leaves that side unbounded.
    struct Limits {
        int timeoutMs = 0;
        uint64_t maxOutputBytes = 0;
        // Set by another thread to stop the program; read while it runs.
        const std::atomic<bool>* stop = nullptr;
    };
    struct SeparateResult {
        std::string output; // standard output, bytes unchanged
        std::string errors; // standard error, bytes unchanged
        int exitCode = 0;   // as in Result
    };

    class Exception : public std::exception {
    public:
        explicit Exception(const char* message)
            : message_(message)
        {
        }
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::string message_;
    };

    // Runs the command without a shell: the program (first argument, looked up in PATH when it
    // has no slash) gets the arguments as splitCommandLine gives them, standard input from
    // /dev/null and one pipe for standard output and standard error. The program runs in a process
    // group of its own, led by a small guard process, which is ended once the program has exited:
    // nothing it started outlives it. When the thread that started it ends, a killed caller among
    // them, the guard ends the whole group. Blocks until the program has exited and the pipe has ended (or, held by a process
    // that left the group, stayed silent for a second). A null working directory inherits the
    // caller's. Throws Exception when the pipe or the process cannot be created.
    static Result exec(const char* commandLine, const char* workingDirectory = nullptr);

    // Runs the program with the arguments exactly as given, as exec does, within the limits: the
    // program's process group is killed at the deadline, once the output passes its bound, or
    // when the stop flag is set, and the result says which.
    static Result run(const std::vector<std::string>& arguments, const char* workingDirectory, const Limits& limits);

    // Runs the program (first argument, looked up in PATH when it has no slash) with the
    // arguments exactly as given, standard input from /dev/null, standard output and standard
    // error on pipes of their own. Otherwise as exec.
    static SeparateResult execSeparate(const std::vector<std::string>& arguments,
                                       const char* workingDirectory = nullptr);

    // Splits a command line the way Windows programs read theirs: blanks separate arguments
    // outside double quotes, quotes group and are removed, "" inside quotes is one quote,
    // 2n backslashes before a quote are n backslashes, 2n+1 are n and a literal quote, and other
    // backslashes are kept. In the program name (first argument) backslashes are plain characters.
    static std::vector<std::string> splitCommandLine(const char* commandLine);

    // For a program that another process starter (a QProcess's child modifier) runs, called in
    // its child between the fork and the exec, which may share the caller's memory until the exec
    // (vfork): the child leads a process group of its own and leaves a watcher in it (no child of
    // the program's) that holds none of its descriptors, ends with the program and, when the caller
    // dies first (killed included), kills the whole group: nothing the program started outlives
    // the caller. The child is killed with the thread that started it. Only calls that are safe
    // there. The child exits with 127 when its group cannot be made.
    static void guardChildProcess(int callerPid) noexcept;
};

} // namespace utils
