#include "utils/io/exec.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

using utils::Exec;

namespace {

std::string failureOf(const char* command, const char* workingDirectory = nullptr)
{
    try {
        Exec::exec(command, workingDirectory);
    } catch (const Exec::Exception& e) {
        return e.what();
    }
    return "<no throw>";
}

} // namespace

TEST(Exec, CapturesOutputAndExitCode)
{
    using namespace std::string_literals;
    const struct {
        const char* command;
        std::string output;
        int exitCode;
    } cases[] = {
        {R"(sh -c "exit 0")", "", 0},
        {R"(sh -c "printf x; exit 3")", "x", 3},
        {R"(sh -c "printf err >&2")", "err", 0},
        {R"(sh -c "printf a; printf b >&2; printf c")", "abc", 0},
        {R"(sh -c "printf 'a\r\nb\0c\377'")", "a\r\nb\0c\377"s, 0},
        {"readlink /proc/self/fd/0", "/dev/null\n", 0},
        {R"(sh -c "kill -9 $$")", "", 128 + 9},
        {R"(sh -c "kill -TERM $$")", "", 128 + 15},
        {R"(sh -c "kill -SEGV $$")", "", 128 + 11},
        {R"(/bin/sh -c "printf '%s|' \"$@\"" sh --effect="/tmp/a b.cved" --name="v")", "--effect=/tmp/a b.cved|--name=v|", 0},
    };
    for (const auto& c : cases) {
        const Exec::Result r = Exec::exec(c.command);
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command;
    }
}

TEST(Exec, ReadsBeyondThePipeBuffer)
{
    const Exec::Result r = Exec::exec("head -c 1048576 /dev/urandom");
    EXPECT_EQ(r.output.size(), 1048576u);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Exec, RunsInTheWorkingDirectory)
{
    const std::string dir = boost::filesystem::canonical(boost::filesystem::temp_directory_path()).string();
    EXPECT_EQ(Exec::exec("pwd", dir.c_str()).output, dir + "\n");
    EXPECT_EQ(Exec::exec("pwd").output, boost::filesystem::current_path().string() + "\n");
}

TEST(Exec, ReportsProcessesThatCannotStart)
{
    EXPECT_EQ(failureOf("/nonexistent/program --x"), "CreateProcess failed!");
    EXPECT_EQ(failureOf("no-such-program-on-the-path"), "CreateProcess failed!");
    EXPECT_EQ(failureOf("pwd", "/nonexistent/folder"), "CreateProcess failed!");
    EXPECT_EQ(failureOf(""), "CreateProcess failed!");
    EXPECT_EQ(failureOf("  \"\"  "), "CreateProcess failed!");
    static_assert(std::is_base_of_v<std::exception, Exec::Exception>);
}

TEST(Exec, ConcurrentCallsKeepTheirOutput)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &mismatches] {
            const std::string command = "sh -c \"printf " + std::to_string(t) + "; exit " + std::to_string(t) + "\"";
            for (int i = 0; i < 10; ++i) {
                const Exec::Result r = Exec::exec(command.c_str());
                mismatches[t] += r.output != std::to_string(t) || r.exitCode != t;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(Exec, SplitsCommandLines)
{
    using Args = std::vector<std::string>;
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {R"("/opt/my tools/js.v1_0.exporter" --effect="/tmp/a b.cved" --scale="1.5")",
         {"/opt/my tools/js.v1_0.exporter", "--effect=/tmp/a b.cved", "--scale=1.5"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {R"(prog "a ""b"" c")", {"prog", "a \"b\" c"}},
        {R"(prog a\\\"b a\\"b c" a\b "")", {"prog", "a\\\"b", "a\\b c", "a\\b", ""}},
        {R"(prog \"x\")", {"prog", "\"x\""}},
        {R"("C:\dir\"x y)", {"C:\\dir\\x", "y"}},
        {R"(prog "unterminated arg)", {"prog", "unterminated arg"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exec::splitCommandLine(c.line), c.args) << c.line;
    }
}

TEST(Exec, SeparateStreamsKeepOutputAndErrorsApartWithArgumentsAsGiven)
{
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string errors;
        int exitCode;
    } cases[] = {
        {{"sh", "-c", "printf a; printf b >&2; printf c; exit 2"}, "ac", "b", 2},
        {{"sh", "-c", "printf '%s|' \"$@\"", "sh", "--effect=/tmp/a b.cved", "--name=\"v\"", ""},
         "--effect=/tmp/a b.cved|--name=\"v\"||", "", 0},
        {{"sh", "-c", "printf 'a\\r\\nb'"}, "a\r\nb", "", 0},
        {{"readlink", "/proc/self/fd/0"}, "/dev/null\n", "", 0},
        {{"sh", "-c", "kill -9 $$"}, "", "", 128 + 9},
    };
    for (const auto& c : cases) {
        const Exec::SeparateResult r = Exec::execSeparate(c.arguments);
        EXPECT_EQ(r.output, c.output) << c.arguments.back();
        EXPECT_EQ(r.errors, c.errors) << c.arguments.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.back();
    }
}

TEST(Exec, SeparateStreamsDrainBothPipesBeyondTheirBuffers)
{
    // Each stream gets more than a pipe holds, the errors first: reading one alone would block.
    const Exec::SeparateResult r = Exec::execSeparate(
        {"sh", "-c", "head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; head -c 100000 /dev/zero >&2"});
    EXPECT_EQ(r.output.size(), 200000u);
    EXPECT_EQ(r.errors.size(), 400000u);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Exec, SeparateStreamsRunProgramsWhosePathHasBlanks)
{
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path()
        / boost::filesystem::unique_path("exec dir %%%%-%%%%");
    boost::filesystem::create_directories(dir);
    const boost::filesystem::path program = dir / "my tool";
    {
        std::ofstream(program.string()) << "#!/bin/sh\nprintf '%s' \"$1\"\n";
    }
    boost::filesystem::permissions(program, boost::filesystem::owner_all);
    const Exec::SeparateResult r = Exec::execSeparate({program.string(), "x y"}, dir.string().c_str());
    EXPECT_EQ(r.output, "x y");
    EXPECT_EQ(r.exitCode, 0);
    auto failure = [](const std::vector<std::string>& arguments) -> std::string {
        try {
            Exec::execSeparate(arguments);
        } catch (const Exec::Exception& e) {
            return e.what();
        }
        return "<no throw>";
    };
    EXPECT_EQ(failure({(dir / "missing").string()}), "CreateProcess failed!");
    EXPECT_EQ(failure({}), "CreateProcess failed!");
    boost::filesystem::remove_all(dir);
}

// What a program starts in the background goes once the program has exited, whether or not it
// holds the program's output: a post-export command must not leave a process behind, nor keep
// the caller waiting for one.
TEST(Exec, WhatTheProgramStartedEndsWithIt)
{
    const struct {
        const char* command;
        bool separate;
    } cases[] = {
        {R"(sh -c "sleep 1000 >/dev/null 2>&1 & echo $!")", false},
        {R"(sh -c "sleep 1000 & echo $!")", false},
        {R"(sh -c "sleep 1000 2>/dev/null & echo $!")", true},
    };
    for (const auto& c : cases) {
        const std::string output = c.separate ? Exec::execSeparate(Exec::splitCommandLine(c.command)).output
                                              : Exec::exec(c.command).output;
        const pid_t started = static_cast<pid_t>(std::stol(output));
        ASSERT_GT(started, 0) << c.command;
        // Waits for the end of the process without reaping it (it is not ours); a process
        // already gone has ended too.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, started, 0));
        if (fd < 0) {
            EXPECT_EQ(errno, ESRCH) << c.command;
            continue;
        }
        pollfd ended{fd, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, 60000) == 1;
        EXPECT_TRUE(gone) << c.command << ": the background process still runs";
        if (!gone) {
            ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0); // not left behind by a failing check
        }
        ::close(fd);
    }
}

// run stops what would hold its caller for good: a program past its deadline, one that writes
// without end, one its caller stops; the result says which, and the output keeps the bound.
TEST(Exec, RunStopsTheProgramAtItsLimits)
{
    std::atomic<bool> stopped{true};
    std::atomic<bool> running{false};
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Exec::Limits limits;
        bool timedOut;
        bool outputCut;
        bool stopped;
        std::string output;
    } cases[] = {
        {"within the limits", {"sh", "-c", "printf done"}, {60000, 100, &running}, false, false, false, "done"},
        {"past the deadline", {"sleep", "1000"}, {100, 0, nullptr}, true, false, false, ""},
        {"past the deadline, its child too", {"sh", "-c", "sleep 1000 & wait"}, {100, 0, nullptr}, true, false, false,
         ""},
        {"beyond the output bound", {"yes"}, {0, 100000, nullptr}, false, true, false, ""},
        {"stopped", {"sleep", "1000"}, {0, 0, &stopped}, false, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Exec::Result r = Exec::run(c.arguments, nullptr, c.limits);
        EXPECT_EQ(r.timedOut, c.timedOut);
        EXPECT_EQ(r.outputCut, c.outputCut);
        EXPECT_EQ(r.stopped, c.stopped);
        if (c.outputCut) {
            EXPECT_EQ(r.output.size(), 100000u);
            EXPECT_EQ(r.output.substr(0, 4), "y\ny\n");
        } else {
            EXPECT_EQ(r.output, c.output);
        }
        EXPECT_EQ(r.exitCode, c.timedOut || c.outputCut || c.stopped ? 128 + SIGKILL : 0);
    }
}

namespace {

// The first process named so among the descendants of the root, breadth first; 0 if none.
pid_t descendantNamed(pid_t root, const std::string& name)
{
    std::vector<pid_t> queue{root};
    for (size_t next = 0; next < queue.size(); ++next) {
        const std::string pid = std::to_string(queue[next]);
        std::ifstream list("/proc/" + pid + "/task/" + pid + "/children");
        for (long child = 0; list >> child;) {
            const pid_t found = static_cast<pid_t>(child);
            std::ifstream comm("/proc/" + std::to_string(found) + "/comm");
            std::string own;
            if (std::getline(comm, own) && own == name) {
                return found;
            }
            queue.push_back(found);
        }
    }
    return 0;
}

// Finds the "sleep" that the caller's program started, kills the caller and waits (60 s at most)
// for the sleeper to end; one gone before it was looked at has ended too.
::testing::AssertionResult sleeperEndsWithKilledCaller(pid_t caller)
{
    pid_t sleeper = 0;
    for (int tries = 0; tries < 3000 && sleeper == 0; ++tries) {
        sleeper = descendantNamed(caller, "sleep");
        if (sleeper == 0) {
            ::poll(nullptr, 0, 10);
        }
    }
    const int fd = sleeper > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, sleeper, 0)) : -1;
    const int openError = errno;
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    if (sleeper <= 0) {
        return ::testing::AssertionFailure() << "the program never ran";
    }
    if (fd < 0) {
        return openError == ESRCH ? ::testing::AssertionSuccess()
                                  : ::testing::AssertionFailure() << "pidfd_open failed: " << openError;
    }
    pollfd ended{fd, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, 60000) == 1;
    if (!gone) {
        ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    }
    ::close(fd);
    return gone ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << "what the program started outlives its caller";
}

} // namespace

// Nothing of a program outlives a caller that is killed while it waits for it: neither the
// program nor what the program started itself.
TEST(Exec, TheProgramAndWhatItStartedEndWhenItsCallerIsKilled)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"the program", {"sleep", "1000"}},
        {"what it started", {"sh", "-c", "sleep 1000 & wait"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller is the test's stand-in for the editor: a process of its own.
        const pid_t caller = ::fork();
        ASSERT_GE(caller, 0);
        if (caller == 0) {
            Exec::run(c.arguments, nullptr, {});
            // The program's end is not the caller's: it waits to be killed.
            for (;;) {
                ::pause();
            }
        }
        EXPECT_TRUE(sleeperEndsWithKilledCaller(caller));
    }
}

// A program started by another starter with the guard set up between its fork and its exec: its
// output pipe ends with the program (the watcher holds none of it), and nothing it started
// outlives a caller that is killed.
TEST(Exec, AGuardedChildOfAnotherStarterEndsWithItsCaller)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        const int callerPid = static_cast<int>(::getpid());
        const pid_t program = ::fork();
        if (program == 0) {
            Exec::guardChildProcess(callerPid);
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
            ::execlp("sh", "sh", "-c", "sleep 1000 >/dev/null & echo started; exec 1>&-; wait",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[0]);
        ::close(ends[1]);
        for (;;) {
            ::pause(); // killed by the test
        }
    }
    ::close(ends[1]);
    std::string output;
    char buffer[64];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    // The shell has closed its output and the sleeper never had it: the watcher holds none.
    EXPECT_EQ(output, "started\n");
    EXPECT_TRUE(sleeperEndsWithKilledCaller(caller));
}

// The watcher is no child of the program's: a program that waits for all its children is told
// at once that it has none.
TEST(Exec, AGuardedChildHasNoChildOfTheGuards)
{
    const int testPid = static_cast<int>(::getpid());
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        Exec::guardChildProcess(testPid);
        ::execlp("python3", "python3", "-c", "import os\ntry:\n    os.wait()\nexcept ChildProcessError:\n    exit(3)\n",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    ASSERT_GE(fd, 0);
    pollfd ended{fd, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, 60000) == 1;
    ::close(fd);
    if (!gone) {
        ::kill(-program, SIGKILL);
    }
    int status = 0;
    ::waitpid(program, &status, 0);
    ::kill(-program, SIGKILL);
    EXPECT_TRUE(gone) << "the program waits for a child it did not start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}
