#include "utils/testing/write_fence/fence_supervisor.h"

#include "utils/testing/write_fence/fence_filter.h"
#include "utils/testing/write_fence/fence_paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/kcmp.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace WriteFence::Supervisor {

namespace {

using Paths::Caller;

// Calls newer than the C library's headers of Debian 12, by their x86-64 numbers.
constexpr long SysFchmodat2 = 452;
constexpr long SysSetxattrat = 463;
constexpr long SysRemovexattrat = 466;
constexpr long SysFileSetattr = 469;

pid_t childPid = 0;

void forwardSignal(int sig)
{
    if (childPid > 0) {
        ::kill(childPid, sig);
    }
}

void say(const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) {
            return;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
}

// A small file of /proc, whole.
std::string procText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// A field of /proc/<tid>/status ("Tgid", "SigBlk").
std::string statusField(pid_t tid, const std::string& field)
{
    const std::string status = procText("/proc/" + std::to_string(tid) + "/status");
    const size_t at = status.find("\n" + field + ":");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = status.find_first_not_of(" \t", at + field.size() + 2);
    const size_t end = status.find('\n', start);
    return start == std::string::npos ? std::string() : status.substr(start, end - start);
}

bool blocks(pid_t tid, int signal)
{
    const std::string mask = statusField(tid, "SigBlk");
    if (mask.empty()) {
        return true;
    }
    const unsigned long long bits = std::strtoull(mask.c_str(), nullptr, 16);
    return (bits >> (signal - 1)) & 1u;
}

// Whether the thread's process runs a handler of the signal (the mask of /proc's SigCgt).
bool catches(pid_t tid, int signal)
{
    const std::string mask = statusField(tid, "SigCgt");
    return !mask.empty() && ((std::strtoull(mask.c_str(), nullptr, 16) >> (signal - 1)) & 1u);
}

// The process's parent; 0 when it is gone.
pid_t parentOf(pid_t pid)
{
    const std::string parent = statusField(pid, "PPid");
    return parent.empty() ? 0 : static_cast<pid_t>(std::atoi(parent.c_str()));
}

// Whether the two processes share their memory: a child that vfork or a clone with CLONE_VM made,
// before it starts its program.
bool sharesMemory(pid_t a, pid_t b)
{
    return ::syscall(SYS_kcmp, a, b, KCMP_VM, 0, 0) == 0;
}

// The thread of the process that started the child (each thread lists its own children); 0 when
// none does.
pid_t startingThread(pid_t process, pid_t child)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task/";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) {
        return 0;
    }
    pid_t found = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string children = " " + procText(tasks + entry->d_name + "/children");
        if (children.find(" " + std::to_string(child) + " ") != std::string::npos) {
            found = static_cast<pid_t>(std::atoi(entry->d_name));
            break;
        }
    }
    ::closedir(folder);
    return found;
}

std::string programOf(pid_t tgid)
{
    char target[4096];
    const ssize_t size = ::readlink(("/proc/" + std::to_string(tgid) + "/exe").c_str(), target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string("?");
}

// Bytes of the caller's memory; false when they cannot all be read.
bool readMemory(pid_t tid, uint64_t address, void* into, size_t size)
{
    iovec local{into, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(tid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// A string of the caller's memory, read a page at a time, so that one ending just before an
// unmapped page reads; empty when none can be read.
std::optional<std::string> readString(pid_t tid, uint64_t address)
{
    if (address == 0) {
        return std::nullopt;
    }
    constexpr uint64_t Page = 4096;
    std::string text;
    while (text.size() <= Shared::MaxPath) {
        char chunk[Page];
        const size_t size = static_cast<size_t>(Page - address % Page);
        if (!readMemory(tid, address, chunk, size)) {
            return std::nullopt;
        }
        const void* end = std::memchr(chunk, 0, size);
        if (end) {
            text.append(chunk, static_cast<size_t>(static_cast<const char*>(end) - chunk));
            return text;
        }
        text.append(chunk, size);
        address += size;
    }
    return std::nullopt;
}

void copyText(char* into, size_t capacity, const std::string& text)
{
    const size_t size = std::min(text.size(), capacity - 1);
    std::memcpy(into, text.data(), size);
    into[size] = 0;
}

// The names of the flags that make an open a change.
std::string openFlags(uint64_t flags)
{
    std::string names = (flags & O_ACCMODE) == O_WRONLY ? "O_WRONLY" : (flags & O_ACCMODE) == O_RDWR ? "O_RDWR" : "O_RDONLY";
    const std::pair<uint64_t, const char*> more[] = {
        {O_CREAT, "O_CREAT"}, {O_EXCL, "O_EXCL"}, {O_TRUNC, "O_TRUNC"}, {O_APPEND, "O_APPEND"}, {Filter::unnamedFileFlag(), "O_TMPFILE"}};
    for (const auto& [bit, name] : more) {
        if (flags & bit) {
            names += std::string("|") + name;
        }
    }
    return names;
}

// A path a call names: by its address in the caller's memory (0: none), relative to dirfd.
struct Target {
    int dirfd = AT_FDCWD;
    uint64_t address = 0;
    bool followLast = true;
    bool descriptorOnly = false; // the open file of dirfd itself
    std::optional<std::string> given; // a path read already (a socket's)
};

struct Call {
    std::string name;
    std::vector<Target> targets;
    bool judged = true; // false: lets it through unread (an open that only reads, a socket not of a path)
    std::string unnamed; // a change whose path cannot be named
};

int fd(uint64_t argument)
{
    return static_cast<int>(static_cast<int32_t>(argument & 0xffffffffu));
}

Target at(uint64_t dirfd, uint64_t address, bool followLast)
{
    return Target{fd(dirfd), address, followLast, false, std::nullopt};
}

Target cwd(uint64_t address, bool followLast)
{
    return Target{AT_FDCWD, address, followLast, false, std::nullopt};
}

Target descriptor(uint64_t argument)
{
    return Target{fd(argument), 0, true, true, std::nullopt};
}

// A path at dirfd with the flags of an *at call: AT_EMPTY_PATH names dirfd's file, a link at the
// end is followed unless AT_SYMLINK_NOFOLLOW says otherwise (or followed only with AT_SYMLINK_FOLLOW).
Target atWithFlags(uint64_t dirfd, uint64_t address, uint64_t flags, bool followByDefault, pid_t tid)
{
    if (flags & AT_EMPTY_PATH) {
        const std::optional<std::string> path = readString(tid, address);
        if (!path || path->empty()) {
            return descriptor(dirfd);
        }
    }
    const bool follow = followByDefault ? !(flags & AT_SYMLINK_NOFOLLOW) : (flags & AT_SYMLINK_FOLLOW) != 0;
    return at(dirfd, address, follow);
}

bool followsOnOpen(uint64_t flags)
{
    return !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
}

// What the call changes, read from its arguments.
Call callOf(const seccomp_data& data, pid_t tid)
{
    const auto* a = data.args;
    const char* known = Filter::callName(data.nr);
    Call call{known ? known : "system call " + std::to_string(data.nr), {}, true, {}};
    switch (data.nr) {
    case SYS_open:
        call.name += " (" + openFlags(a[1]) + ")";
        call.targets = {cwd(a[0], followsOnOpen(a[1]))};
        break;
    case SYS_openat:
        call.name += " (" + openFlags(a[2]) + ")";
        call.targets = {at(a[0], a[1], followsOnOpen(a[2]))};
        break;
    case SYS_openat2: {
        open_how how{};
        if (a[3] < sizeof how || !readMemory(tid, a[2], &how, sizeof how)) {
            call.judged = false; // the kernel refuses it
            break;
        }
        if (!(how.flags & Filter::writeFlags())) {
            call.judged = false;
            break;
        }
        call.name += " (" + openFlags(how.flags) + ")";
        call.targets = {at(a[0], a[1], followsOnOpen(how.flags) && !(how.resolve & RESOLVE_NO_SYMLINKS))};
        break;
    }
    case SYS_open_by_handle_at:
        call.name += " (" + openFlags(a[2]) + ")";
        call.unnamed = "a file named by its handle";
        break;
    case SYS_creat:
    case SYS_truncate:
    case SYS_chmod:
    case SYS_chown:
    case SYS_setxattr:
    case SYS_removexattr:
    case SYS_utime:
    case SYS_utimes:
        call.targets = {cwd(a[0], true)};
        break;
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_mkdir:
    case SYS_mknod:
    case SYS_lchown:
    case SYS_lsetxattr:
    case SYS_lremovexattr:
        call.targets = {cwd(a[0], false)};
        break;
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_mknodat:
        call.targets = {at(a[0], a[1], false)};
        break;
    case SYS_fchmod:
    case SYS_fchown:
    case SYS_fsetxattr:
    case SYS_fremovexattr:
        call.targets = {descriptor(a[0])};
        break;
    case SYS_fchmodat:
        call.targets = {at(a[0], a[1], true)};
        break;
    case SysFchmodat2:
        call.targets = {atWithFlags(a[0], a[1], a[3], true, tid)};
        break;
    case SYS_fchownat:
        call.targets = {atWithFlags(a[0], a[1], a[4], true, tid)};
        break;
    case SysSetxattrat:
    case SysRemovexattrat:
        call.targets = {atWithFlags(a[0], a[1], a[2], true, tid)};
        break;
    case SysFileSetattr:
        call.targets = {atWithFlags(a[0], a[1], a[4], true, tid)};
        break;
    case SYS_ioctl: {
        const char* request = Filter::ioctlName(a[1]);
        call.name = std::string("ioctl (") + (request ? std::string(request) : "request " + std::to_string(a[1] & 0xffffffffu)) + ")";
        call.targets = {descriptor(a[0])};
        break;
    }
    case SYS_futimesat:
        call.targets = {a[1] == 0 ? descriptor(a[0]) : at(a[0], a[1], true)};
        break;
    case SYS_utimensat:
        call.targets = {a[1] == 0 ? descriptor(a[0]) : atWithFlags(a[0], a[1], a[3], true, tid)};
        break;
    case SYS_rename:
        call.targets = {cwd(a[0], false), cwd(a[1], false)};
        break;
    case SYS_renameat:
    case SYS_renameat2:
        call.targets = {at(a[0], a[1], false), at(a[2], a[3], false)};
        break;
    case SYS_link:
        // A hard link to a file outside would let it be written through the allowed folder.
        call.targets = {cwd(a[0], false), cwd(a[1], false)};
        break;
    case SYS_linkat:
        call.targets = {atWithFlags(a[0], a[1], a[4], false, tid), at(a[2], a[3], false)};
        break;
    case SYS_symlink:
        call.targets = {cwd(a[1], false)};
        break;
    case SYS_symlinkat:
        call.targets = {at(a[1], a[2], false)};
        break;
    case SYS_bind: {
        sockaddr_un address{};
        const size_t size = std::min<size_t>(a[2], sizeof address);
        if (size <= offsetof(sockaddr_un, sun_path) || !readMemory(tid, a[1], &address, size)
            || address.sun_family != AF_UNIX || address.sun_path[0] == 0) {
            call.judged = false; // a network address, or an abstract socket
            break;
        }
        const size_t length = size - offsetof(sockaddr_un, sun_path);
        Target target = cwd(0, false);
        target.given = std::string(address.sun_path, strnlen(address.sun_path, length));
        call.targets = {target};
        break;
    }
    default:
        call.unnamed = "a change the fence does not know how to read";
        break;
    }
    return call;
}

// Whether the path, or a folder it lies in, matches the pattern.
bool matches(const std::string& pattern, std::string path)
{
    while (!path.empty()) {
        if (::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) {
            return true;
        }
        path.erase(path.rfind('/'));
    }
    return false;
}

class Judge {
public:
    Judge(pid_t child, Shared::State& state, int stackSignal)
        : child_(child)
        , state_(state)
        , stackSignal_(stackSignal)
    {
    }

    void serve(int listener)
    {
        seccomp_notif_sizes sizes{};
        if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
            sizes.seccomp_notif = sizeof(seccomp_notif);
            sizes.seccomp_notif_resp = sizeof(seccomp_notif_resp);
        }
        request_.resize(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
        response_.resize(std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
        listener_ = listener;
        std::fill(request_.begin(), request_.end(), 0);
        auto* request = reinterpret_cast<seccomp_notif*>(request_.data());
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
            return; // the caller is gone, or a signal came
        }
        answer(*request);
    }

private:
    // The allowed folders as the program last set them.
    const std::vector<std::string>& allowed()
    {
        for (;;) {
            const uint32_t before = state_.allowedSequence.load(std::memory_order_acquire);
            if (before == sequence_) {
                return allowed_;
            }
            if (before & 1u) {
                continue; // being changed
            }
            std::vector<std::string> folders;
            const uint32_t count = std::min<uint32_t>(state_.allowedCount, Shared::MaxAllowed);
            for (uint32_t k = 0; k < count; ++k) {
                folders.emplace_back(state_.allowed[k], strnlen(state_.allowed[k], Shared::MaxPath));
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (state_.allowedSequence.load(std::memory_order_relaxed) == before) {
                allowed_ = std::move(folders);
                sequence_ = before;
                return allowed_;
            }
        }
    }

    bool allows(const std::string& path, const Caller& caller)
    {
        const std::string own = "/proc/" + std::to_string(caller.tgid);
        if (Paths::inside(path, own) || Paths::inside(path, "/dev")) {
            return true;
        }
        const std::vector<std::string>& folders = allowed();
        return std::any_of(folders.begin(), folders.end(), [&path](const std::string& folder) {
            return folder.find('*') != std::string::npos ? matches(folder, path) : Paths::inside(path, folder);
        });
    }

    void respond(uint64_t id, int error, bool letThrough)
    {
        std::fill(response_.begin(), response_.end(), 0);
        auto* response = reinterpret_cast<seccomp_notif_resp*>(response_.data());
        response->id = id;
        response->error = error;
        response->flags = letThrough ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
        lastResponseLost_ = ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, response) != 0 && errno == ENOENT;
    }

    using Signature = std::array<uint64_t, 7>;

    static Signature signatureOf(const seccomp_data& data)
    {
        return {static_cast<uint64_t>(data.nr), data.args[0], data.args[1], data.args[2], data.args[3], data.args[4],
                data.args[5]};
    }

    void answer(const seccomp_notif& request)
    {
        const pid_t tid = static_cast<pid_t>(request.pid);
        // A call that the signal asking for its stack cut short comes again when the thread has
        // given it: refused as before, recorded once.
        const auto again = interrupted_.find(tid);
        if (again != interrupted_.end()) {
            const bool same = again->second == signatureOf(request.data);
            interrupted_.erase(again);
            if (same) {
                respond(request.id, -EACCES, false);
                return;
            }
        }
        const std::string tgidText = statusField(tid, "Tgid");
        const Caller caller{tgidText.empty() ? static_cast<int>(tid) : std::atoi(tgidText.c_str()), static_cast<int>(tid)};
        if (Filter::startsAProgram(request.data.nr)) {
            startsAProgram(request.id, caller);
            return;
        }
        const Call call = callOf(request.data, tid);
        std::vector<std::string> outside;
        if (call.judged) {
            for (const Target& target : call.targets) {
                std::optional<std::string> path;
                if (target.descriptorOnly) {
                    path = Paths::resolve(caller, target.dirfd, std::string(), true);
                } else {
                    const std::optional<std::string> named = target.given ? target.given : readString(tid, target.address);
                    if (!named) {
                        continue; // a bad address: the kernel refuses the call
                    }
                    path = Paths::resolve(caller, target.dirfd, *named, target.followLast);
                }
                if (path && !allows(*path, caller)) {
                    outside.push_back(*path);
                }
            }
            if (!call.unnamed.empty()) {
                outside.push_back("(" + call.unnamed + ")");
            }
        }
        // The caller may have gone, or its number been given to another, while its memory was read.
        if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_ID_VALID, &request.id) != 0) {
            return;
        }
        if (outside.empty()) {
            respond(request.id, 0, true);
            return;
        }
        const uint64_t index = record(call, outside, caller);
        const bool asked = state_.records[index].stack.load(std::memory_order_relaxed) == Shared::Asked
                           && askStack(caller.tgid, caller.tid, static_cast<uint32_t>(index));
        if (!asked && state_.records[index].stack.load(std::memory_order_relaxed) == Shared::Asked) {
            state_.records[index].stack.store(Shared::NoStack, std::memory_order_release);
        }
        respond(request.id, -EACCES, false);
        if (asked && lastResponseLost_) {
            interrupted_[tid] = signatureOf(request.data);
        }
    }

    // Sends the signal that asks the thread for its stack, for the breach or (with SpawnBit) the
    // spawn of the value; false when the thread is gone.
    bool askStack(pid_t tgid, pid_t tid, uint32_t value)
    {
        siginfo_t info{};
        info.si_signo = stackSignal_;
        info.si_code = SI_QUEUE;
        info.si_pid = ::getpid();
        info.si_uid = ::getuid();
        info.si_value.sival_int = static_cast<int>(value);
        return ::syscall(SYS_rt_tgsigqueueinfo, tgid, tid, stackSignal_, &info) == 0;
    }

    // A process about to start a program: a child of the program's (or of a copy of it) has the
    // place that started it taken before its image is replaced; the call goes through.
    void startsAProgram(uint64_t id, const Caller& caller)
    {
        const pid_t process = caller.tgid;
        pid_t parent = 0;
        const pid_t under = childOfTheProgram(process, parent);
        bool answerOnRestart = false;
        if (under != 0) {
            startedUnder_[process] = {under, parent};
            placeSpawn(under, parent, under == process ? caller.tid : 0, answerOnRestart);
        }
        if (process != child_) {
            started_.insert(process);
        }
        if (!answerOnRestart) {
            respond(id, 0, true);
        }
        // Otherwise the signal cuts the call short, and the call comes again once the process has
        // given its stack: let through then, its spawn placed.
    }

    // Whether the process runs the program's own image: the program, or a copy of it that fork
    // made (or a copy of such a copy) that has started no program since.
    bool runsTheProgram(pid_t process)
    {
        pid_t p = process;
        for (int depth = 0; depth < 64 && p > 1; ++depth) {
            if (p == child_) {
                return true;
            }
            if (started_.count(p)) {
                return false;
            }
            p = parentOf(p);
        }
        return false;
    }

    // The process, or its ancestor, that the program (or a copy of it) started, with the process
    // that started it; 0 for the program itself and a process that descends from none (an orphan
    // taken in by another).
    pid_t childOfTheProgram(pid_t process, pid_t& parent)
    {
        if (const auto known = startedUnder_.find(process); known != startedUnder_.end()) {
            parent = known->second.second;
            return known->second.first;
        }
        pid_t p = process;
        for (int depth = 0; depth < 64 && p > 1 && p != child_; ++depth) {
            const pid_t up = parentOf(p);
            if (up <= 1 || up == ::getpid()) {
                return 0;
            }
            if (runsTheProgram(up)) {
                parent = up;
                return p;
            }
            p = up;
        }
        return 0;
    }

    // The spawn of a process the program (or a copy of it) started, its number + 1, placed once:
    // by the stack of the thread that started it while the child shares its memory (vfork: that
    // thread waits in the spawn and gives its stack as the spawn returns), else by the child's own
    // stack as it starts its program (a copy fork made holds the frames of the spawn), which it
    // gives as the signal cuts that call short: answerOnRestart, the call is answered when it
    // comes again.
    uint64_t placeSpawn(pid_t started, pid_t parent, pid_t waiting, bool& answerOnRestart)
    {
        if (const auto known = spawnOf_.find(started); known != spawnOf_.end()) {
            return known->second;
        }
        const uint64_t number = state_.spawnCount.load(std::memory_order_relaxed);
        Shared::Spawn& spawn = state_.spawns[number % Shared::MaxSpawns];
        spawn.number = number;
        spawn.pid = started;
        spawn.tid = 0;
        spawn.frameBytes = 0;
        std::string noStack;
        pid_t asked = 0;
        pid_t askedProcess = 0;
        if (sharesMemory(started, parent)) {
            // The thread waits in the spawn until the child starts its program, and answers as
            // the spawn returns (or, where the spawn blocks signals, as it unblocks them).
            const pid_t thread = startingThread(parent, started);
            if (thread == 0) {
                noStack = "the thread that started it is not known";
            } else if (!catches(thread, stackSignal_)) {
                noStack = "the thread that started it does not answer the signal that asks for its stack";
            } else {
                asked = thread;
                askedProcess = parent;
            }
        } else if (waiting == 0) {
            noStack = "it was seen only after it started its program";
        } else if (!catches(waiting, stackSignal_) || blocks(waiting, stackSignal_)) {
            noStack = "it blocks or resets the signal that asks for its stack";
        } else {
            asked = waiting;
            askedProcess = started;
        }
        spawn.tid = asked;
        copyText(spawn.noStack, sizeof spawn.noStack, noStack);
        spawn.stack.store(asked != 0 ? Shared::Asked : Shared::NoStack, std::memory_order_relaxed);
        state_.spawnCount.store(number + 1, std::memory_order_release);
        spawnOf_[started] = number + 1;
        if (asked != 0) {
            const uint32_t value = Shared::SpawnBit | static_cast<uint32_t>(number % Shared::MaxSpawns);
            if (askStack(askedProcess, asked, value)) {
                answerOnRestart = asked == waiting;
            } else {
                copyText(spawn.noStack, sizeof spawn.noStack, "the thread asked for it is gone");
                spawn.stack.store(Shared::NoStack, std::memory_order_release);
            }
        }
        return number + 1;
    }

    // Records the breach; its index among the records.
    uint64_t record(const Call& call, const std::vector<std::string>& outside, const Caller& caller)
    {
        const uint64_t number = state_.written.load(std::memory_order_relaxed);
        const uint64_t index = number % Shared::MaxRecords;
        Shared::Record& r = state_.records[index];
        r.pid = caller.tgid;
        r.tid = caller.tid;
        r.pathCount = static_cast<uint32_t>(std::min<size_t>(outside.size(), 2));
        copyText(r.call, sizeof r.call, call.name);
        for (uint32_t k = 0; k < r.pathCount; ++k) {
            copyText(r.paths[k], sizeof r.paths[k], outside[k]);
        }
        std::string thread = procText("/proc/" + std::to_string(caller.tid) + "/comm");
        if (!thread.empty() && thread.back() == '\n') {
            thread.pop_back();
        }
        copyText(r.thread, sizeof r.thread, thread);
        const std::string program = programOf(caller.tgid);
        copyText(r.program, sizeof r.program, program);
        r.frameBytes = 0;
        r.spawn = 0;
        copyText(r.noSpawn, sizeof r.noSpawn, "");
        // The program's own threads, and a copy of the program that fork made (whose stack holds
        // the place that made it), are asked for their stack; another program's process is named
        // by the place that started it.
        Shared::StackState stack = Shared::Asked;
        if (!runsTheProgram(caller.tgid)) {
            stack = Shared::NoStack;
            copyText(r.noStack, sizeof r.noStack, "made by another process than the test program's");
        } else if (!catches(caller.tid, stackSignal_)) {
            stack = Shared::NoStack;
            copyText(r.noStack, sizeof r.noStack, "the process does not answer the signal that asks for its stack");
        } else if (blocks(caller.tid, stackSignal_)) {
            stack = Shared::NoStack;
            copyText(r.noStack, sizeof r.noStack, "the thread blocks the signal that asks for its stack");
        }
        if (caller.tgid != child_ && stack != Shared::Asked) {
            pid_t parent = 0;
            if (const pid_t under = childOfTheProgram(caller.tgid, parent); under != 0) {
                bool answerOnRestart = false;
                r.spawn = placeSpawn(under, parent, 0, answerOnRestart);
            } else {
                copyText(r.noSpawn, sizeof r.noSpawn, "its process descends from no child of the test program's");
            }
        }
        r.stack.store(stack, std::memory_order_relaxed);
        state_.written.store(number + 1, std::memory_order_release);
        std::string line = "write fence: refused " + call.name + " of " + outside.front();
        if (outside.size() > 1) {
            line += " and " + outside[1];
        }
        say(line + " (thread " + std::to_string(caller.tid) + " \"" + thread + "\" of " + program + ")\n");
        return index;
    }

    pid_t child_;
    Shared::State& state_;
    int stackSignal_;
    int listener_ = -1;
    std::vector<unsigned char> request_;
    std::vector<unsigned char> response_;
    bool lastResponseLost_ = false;
    uint32_t sequence_ = ~0u;
    std::vector<std::string> allowed_;
    std::map<pid_t, Signature> interrupted_;
    // The processes that started a program since the fence stood; for each, the child of the
    // program (or of a copy of it) it descends from and the process that started that child; the
    // spawn of each such child.
    std::set<pid_t> started_;
    std::map<pid_t, std::pair<pid_t, pid_t>> startedUnder_;
    std::map<pid_t, uint64_t> spawnOf_;
};

// The breaches the program did not take, before the supervisor exits.
void tellUntaken(const Shared::State& state)
{
    const uint64_t written = state.written.load(std::memory_order_acquire);
    const uint64_t taken = state.taken.load(std::memory_order_acquire);
    if (written <= taken) {
        return;
    }
    say("write fence: " + std::to_string(written - taken) + " write(s) outside the fence that no test reported:\n");
    for (uint64_t n = std::max(taken, written > Shared::MaxRecords ? written - Shared::MaxRecords : 0); n < written; ++n) {
        const Shared::Record& r = state.records[n % Shared::MaxRecords];
        std::string line = "  " + std::string(r.call) + " of " + r.paths[0];
        if (r.pathCount > 1) {
            line += " and " + std::string(r.paths[1]);
        }
        say(line + " (thread " + std::to_string(r.tid) + " \"" + r.thread + "\" of " + r.program + ")\n");
    }
}

} // namespace

void run(pid_t child, int listener, Shared::State& state, int stackSignal)
{
    childPid = child;
    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ::sigaction(sig, &forward, nullptr);
    }
    const int childEnd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    Judge judge(child, state, stackSignal);
    int status = 0;
    for (;;) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {childEnd, POLLIN, 0}};
        if (::poll(watched, childEnd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[0].revents & POLLIN) {
            judge.serve(listener);
        }
        if ((watched[1].revents & POLLIN) || (watched[0].revents & (POLLHUP | POLLERR))) {
            break;
        }
    }
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // What the child's own children still ask, until none is waiting.
    for (;;) {
        pollfd watched{listener, POLLIN, 0};
        if (::poll(&watched, 1, 0) <= 0 || !(watched.revents & POLLIN)) {
            break;
        }
        judge.serve(listener);
    }
    tellUntaken(state);
    const bool untaken = state.written.load() > state.taken.load();
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    ::_exit(code == 0 && untaken ? 1 : code);
}

} // namespace WriteFence::Supervisor
