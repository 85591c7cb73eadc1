#pragma once

// The write fence of a test program: every change that the program, and every program it starts,
// makes to the file system is judged against the folders the test allows before the kernel makes
// it, whatever spelled the call (the C library, Qt, Boost, spdlog, a raw system call): a file
// opened for writing or made, a rename, a link, a removal, a truncation, a folder or a node made, a
// mode, an owner, a time or an extended attribute set, a socket bound to a path. A change elsewhere
// is refused with EACCES and kept as a breach: the call, the path as the kernel would reach it
// (links followed), the process and thread that made it, that thread's stack where it can be
// taken, and for another program's process the place in the program that started it (or the
// ancestor it descends from). A file's attributes and flags are changes too, however they are
// set (chmod, an extended attribute, file_setattr, the ioctls of chattr and xfs_io on a
// descriptor opened only to read). io_uring, whose requests no filter sees, is not there
// (ENOSYS), nor is a system call newer than the fence knows. Writes through a descriptor are
// judged where it was opened for writing; one opened before the fence stood, or handed in from
// outside, is not seen again, nor are calls that need privileges (mounts).
//
// How: a seccomp filter hands those calls to a supervisor, which reads their paths in the caller's
// memory and lets each through or refuses it. The process that puts up the fence becomes that
// supervisor and the program goes on in its child, so that the supervisor sees every thread and
// every process the program starts (a filter holds across fork and exec) whatever signals they
// block; it ends as the child ends, with its exit status. For a thread of the fenced process itself
// the supervisor asks for the stack by a signal, which the thread answers while its call waits;
// as a child of the program starts its program, the stack of the spawn is asked the same way (of
// the child, a copy of the program that fork made, or of the thread that started it, for a child
// that shares its memory).
#include <filesystem>
#include <string>
#include <vector>

namespace WriteFence {

// Puts the process behind the fence, allowing the folders given (made absolute, links resolved;
// one whose last part holds '*' allows what its pattern matches in its folder, and what lies in
// that), the temporary folder (TMPDIR or /tmp), the session's runtime folder (XDG_RUNTIME_DIR),
// the test's own XDG folders (utils/testing/test_home.h: caches, Qt's and Mesa's of compiled
// shaders among them, settings, data), the folders that
// CORVANE_WRITE_FENCE_ALLOW names (separated by ':'), the devices (/dev, shared memory included)
// and each process's own /proc entries. To be called first in main, while the process runs one
// thread. Throws std::runtime_error with the reason when the fence cannot stand (another thread
// runs, the kernel has no user notification of seccomp filters, a machine other than x86-64).
// Does nothing when the environment's CORVANE_WRITE_FENCE says "off", or when the process already
// stands behind a fence (a test program started again by a death test: its ancestor's supervisor
// judges it).
void install(const std::vector<std::filesystem::path>& allowed);
// Whether this process put up the fence it stands behind.
bool isInstalled();
// The folders the fence allows now, as it compares them.
std::vector<std::string> allowedFolders();

// A folder the fence also allows while the object lives: one a test names for what it writes.
class Allowance {
public:
    explicit Allowance(const std::filesystem::path& folder);
    ~Allowance();
    Allowance(const Allowance&) = delete;
    Allowance& operator=(const Allowance&) = delete;

private:
    std::string folder_;
};

// A change refused.
struct Breach {
    std::string call;               // the system call, with the flags that make an open a write
    std::vector<std::string> paths; // what it would have changed (a rename's and a link's both)
    int pid = 0;
    int tid = 0;
    std::string thread;  // the thread's name
    std::string program; // the program the process runs
    std::string stack;   // the thread's frames by name, or why there are none
    // Made by another program's process: the frames of the place in the test program that started
    // it or the ancestor it descends from, or why there are none; empty for the program's own.
    std::string startedAt;
};

// The breaches since the last call, oldest first, each with its stack where the fence could take
// it (a thread of this process that does not block the signal it asks with). Waits for a stack
// asked for and not yet given, at most the hang guard's time.
std::vector<Breach> takeBreaches();
// "write outside the fence: <call> of <path>" and the lines that say who made it, its stack and
// the place that started its process.
std::string describe(const Breach& breach);

} // namespace WriteFence
