#include "utils/testing/write_fence/write_fence.h"

#include "utils/testing/hang_guard.h"
#include "utils/testing/test_home.h"
#include "utils/testing/write_fence/fence_filter.h"
#include "utils/testing/write_fence/fence_shared.h"
#include "utils/testing/write_fence/fence_supervisor.h"

#include <boost/stacktrace.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace WriteFence {

namespace {

namespace fs = std::filesystem;

// Set by the fence for the program behind it (the supervisor's process id), and read by a program
// started again behind the same fence; "off" leaves a program unfenced.
constexpr const char* FenceVariable = "CORVANE_WRITE_FENCE";
// Folders a script allows besides the test's own, separated by ':'.
constexpr const char* AllowVariable = "CORVANE_WRITE_FENCE_ALLOW";

Shared::State* state = nullptr;
pid_t supervisor = 0;
std::mutex allowedMutex;

// The signal a thread of the program answers with its stack: one of the real-time signals, which
// neither the C library nor Qt takes.
int stackSignal()
{
    return SIGRTMAX - 2;
}

void futexWake(std::atomic<uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void futexWait(std::atomic<uint32_t>& word, uint32_t value, std::chrono::milliseconds timeout)
{
    const timespec wait{static_cast<time_t>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000) * 1000000L};
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, value, &wait, nullptr, 0);
}

// The C library's clone returns to its caller by instructions that no unwinding information
// covers (test rax; jl; je; ret, after its system call): a thread asked for its stack as its
// spawn returns answers right there, and the unwinder would stop in clone. For the parent, with
// the child's number in rax, those instructions only return: the return is made here, in the
// context the thread resumes from, and the stack then unwinds from the caller.
void stepOutOfClone(ucontext_t& context)
{
    greg_t* r = context.uc_mcontext.gregs;
    const auto* code = reinterpret_cast<const unsigned char*>(r[REG_RIP]);
    const bool afterCall = code[-2] == 0x0f && code[-1] == 0x05;
    const bool cloneTail = code[0] == 0x48 && code[1] == 0x85 && code[2] == 0xc0 && code[3] == 0x7c && code[5] == 0x74 && code[7] == 0xc3;
    if (afterCall && cloneTail && r[REG_RAX] > 0) {
        r[REG_RIP] = *reinterpret_cast<const greg_t*>(r[REG_RSP]);
        r[REG_RSP] += static_cast<greg_t>(sizeof(greg_t));
    }
}

// Runs on the thread the supervisor asks (async-signal-safe: the frames are only stored; they are
// named when the breaches are taken): the thread whose call it holds, for a breach or for the
// start of a program in a copy of this one that fork made, or the thread that started a child
// that shares its memory, as the spawn returns.
void onStackAsked(int, siginfo_t* info, void* context)
{
    if (!state || info->si_code != SI_QUEUE || info->si_pid != supervisor) {
        return;
    }
    const int saved = errno;
    const auto value = static_cast<uint32_t>(info->si_value.sival_int);
    const auto tid = static_cast<int32_t>(::syscall(SYS_gettid));
    // This handler and the kernel's return from it are no frames of the caller.
    if (value & Shared::SpawnBit) {
        Shared::Spawn& spawn = state->spawns[(value & ~Shared::SpawnBit) % Shared::MaxSpawns];
        if (spawn.tid == tid) {
            stepOutOfClone(*static_cast<ucontext_t*>(context));
            const size_t frames = boost::stacktrace::safe_dump_to(2, spawn.frames, sizeof spawn.frames);
            spawn.frameBytes = static_cast<uint32_t>(frames * sizeof(void*));
            spawn.stack.store(Shared::Given, std::memory_order_release);
            futexWake(spawn.stack);
        }
    } else {
        Shared::Record& record = state->records[value % Shared::MaxRecords];
        if (record.tid == tid) {
            const size_t frames = boost::stacktrace::safe_dump_to(2, record.frames, sizeof record.frames);
            record.frameBytes = static_cast<uint32_t>(frames * sizeof(void*));
            record.stack.store(Shared::Given, std::memory_order_release);
            futexWake(record.stack);
        }
    }
    errno = saved;
}

int threadCount()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(tasks);
    return count;
}

// Whether the fence can stand here: on x86-64, with a kernel that lets the supervisor answer a call
// by letting it through (5.5 and later).
bool kernelServesTheFence(std::string& why)
{
#if !defined(__x86_64__)
    why = "its filter knows the system calls of x86-64 only";
    return false;
#endif
    unsigned action = SECCOMP_RET_USER_NOTIF;
    if (::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) != 0) {
        why = "the kernel has no user notification of seccomp filters: " + std::string(std::strerror(errno));
        return false;
    }
    utsname name{};
    int major = 0;
    int minor = 0;
    if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2 || major < 5
        || (major == 5 && minor < 5)) {
        why = std::string("the kernel lets no call through from a supervisor before Linux 5.5: ") + name.release;
        return false;
    }
    return true;
}

std::string folderOf(const fs::path& folder)
{
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    if (error) {
        absolute = folder;
    }
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    std::string text = (error ? absolute.lexically_normal() : canonical).string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// Under the lock: the allowed folders written for the supervisor.
void publish(const std::vector<std::string>& folders)
{
    state->allowedSequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    const size_t count = std::min(folders.size(), Shared::MaxAllowed);
    for (size_t k = 0; k < count; ++k) {
        const size_t size = std::min(folders[k].size(), Shared::MaxPath - 1);
        std::memcpy(state->allowed[k], folders[k].data(), size);
        state->allowed[k][size] = 0;
    }
    state->allowedCount = static_cast<uint32_t>(count);
    state->allowedSequence.fetch_add(1, std::memory_order_release);
}

std::vector<std::string> readAllowed()
{
    std::vector<std::string> folders;
    for (uint32_t k = 0; k < state->allowedCount; ++k) {
        folders.emplace_back(state->allowed[k]);
    }
    return folders;
}

void addFolder(std::vector<std::string>& folders, const std::string& folder)
{
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        if (folders.size() == Shared::MaxAllowed) {
            throw std::runtime_error("the write fence allows at most " + std::to_string(Shared::MaxAllowed) + " folders");
        }
        folders.push_back(folder);
    }
}

// The temporary folder as Qt and Boost find it (the first of the variables, or /tmp); the
// session's runtime folder; the test's own caches, settings and data (its XDG folders, where Qt and
// Mesa keep their caches of compiled shaders); the folders the environment names.
std::vector<std::string> standardFolders()
{
    std::vector<std::string> folders;
    std::string temporary = "/tmp";
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value && value[0] == '/') {
            temporary = value;
            break;
        }
    }
    addFolder(folders, folderOf(temporary));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        addFolder(folders, folderOf(runtime));
    }
    for (const fs::path& folder : utils::testing::TestHome::folders()) {
        addFolder(folders, folderOf(folder));
    }
    if (const char* named = std::getenv(AllowVariable)) {
        const std::string list = named;
        size_t start = 0;
        while (start <= list.size()) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) {
                addFolder(folders, folderOf(list.substr(start, end - start)));
            }
            start = end + 1;
        }
    }
    return folders;
}

// A message of one byte whose control part carries one descriptor.
struct DescriptorMessage {
    DescriptorMessage()
    {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char data = 0;
    iovec part{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

void sendDescriptor(int socket, int fd)
{
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    while (::sendmsg(socket, &sent.message, 0) < 0 && errno == EINTR) {
    }
}

int receiveDescriptor(int socket)
{
    DescriptorMessage received;
    ssize_t n;
    while ((n = ::recvmsg(socket, &received.message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    const cmsghdr* header = n > 0 ? CMSG_FIRSTHDR(&received.message) : nullptr;
    if (!header || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// In the child that goes on as the program: the filter, whose listener goes to the supervisor.
void fenceTheChild(int socket, pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        ::_exit(EXIT_FAILURE); // the supervisor is gone: nothing may run unfenced
    }
    struct sigaction asked {};
    asked.sa_sigaction = onStackAsked;
    sigemptyset(&asked.sa_mask);
    // The call the signal cuts short starts again.
    asked.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction(stackSignal(), &asked, nullptr);
    std::vector<sock_filter> program = Filter::program();
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    int listener = -1;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
        listener = static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
    }
    if (listener < 0) {
        const std::string reason = std::string("write fence: the filter could not be installed: ") + std::strerror(errno) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, reason.data(), reason.size());
        ::_exit(EXIT_FAILURE);
    }
    sendDescriptor(socket, listener);
    ::close(listener);
    ::close(socket);
    ::setenv(FenceVariable, std::to_string(parent).c_str(), 1);
}

} // namespace

void install(const std::vector<fs::path>& allowed)
{
    if (const char* fence = std::getenv(FenceVariable); fence && fence[0] != 0) {
        if (std::strcmp(fence, "off") == 0) {
            std::fprintf(stderr, "write fence: off (%s=off)\n", FenceVariable);
        }
        return;
    }
    if (state) {
        throw std::logic_error("the write fence is up already");
    }
    const int threads = threadCount();
    if (threads != 1) {
        throw std::runtime_error("the write fence goes up while the process runs one thread; it runs " + std::to_string(threads)
                                 + ": put it up first in main");
    }
    std::string why;
    if (!kernelServesTheFence(why)) {
        throw std::runtime_error("the write fence cannot stand: " + why + " (" + FenceVariable + "=off runs without it)");
    }
    std::vector<std::string> folders = standardFolders();
    for (const fs::path& folder : allowed) {
        addFolder(folders, folderOf(folder));
    }
    void* mapping = ::mmap(nullptr, sizeof(Shared::State), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::system_error(errno, std::generic_category(), "the write fence's shared memory");
    }
    state = new (mapping) Shared::State();
    publish(folders);
    // The unwinder loads on its first use, which a signal handler must not be.
    void* warm[4];
    boost::stacktrace::safe_dump_to(warm, sizeof warm);
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        throw std::system_error(errno, std::generic_category(), "the write fence's socket");
    }
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "the write fence's fork");
    }
    if (child == 0) {
        supervisor = parent;
        ::close(sockets[0]);
        fenceTheChild(sockets[1], parent);
        return;
    }
    ::close(sockets[1]);
    // No listener when the child could not install the filter: then it ends at once, with a failure.
    const int listener = receiveDescriptor(sockets[0]);
    ::close(sockets[0]);
    Supervisor::run(child, listener, *state, stackSignal());
}

bool isInstalled()
{
    return supervisor != 0;
}

std::vector<std::string> allowedFolders()
{
    if (!state) {
        return {};
    }
    const std::lock_guard<std::mutex> lock(allowedMutex);
    return readAllowed();
}

Allowance::Allowance(const fs::path& folder)
    : folder_(folderOf(folder))
{
    if (!state) {
        return;
    }
    const std::lock_guard<std::mutex> lock(allowedMutex);
    std::vector<std::string> folders = readAllowed();
    if (std::find(folders.begin(), folders.end(), folder_) != folders.end()) {
        folder_.clear(); // allowed already, and stays so
        return;
    }
    addFolder(folders, folder_);
    publish(folders);
}

Allowance::~Allowance()
{
    if (!state || folder_.empty()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(allowedMutex);
    std::vector<std::string> folders = readAllowed();
    std::erase(folders, folder_);
    publish(folders);
}

namespace {

// Waits while a stack is asked for and not yet given, until the deadline.
void waitWhileAsked(std::atomic<uint32_t>& stack, std::chrono::steady_clock::time_point deadline)
{
    while (stack.load(std::memory_order_acquire) == Shared::Asked) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        futexWait(stack, Shared::Asked, left);
    }
}

// The frames given by name, or why there are none.
std::string stackText(const std::atomic<uint32_t>& stack, void* const* frames, uint32_t frameBytes, const char* noStack)
{
    switch (stack.load(std::memory_order_acquire)) {
    case Shared::Given:
        return boost::stacktrace::to_string(boost::stacktrace::stacktrace::from_dump(frames, frameBytes));
    case Shared::Asked:
        return "none: the thread did not give it within the hang guard's time";
    default:
        return std::string("none: ") + noStack;
    }
}

} // namespace

std::vector<Breach> takeBreaches()
{
    if (!state) {
        return {};
    }
    std::vector<Breach> breaches;
    const uint64_t written = state->written.load(std::memory_order_acquire);
    uint64_t from = state->taken.load(std::memory_order_relaxed);
    if (written - from > Shared::MaxRecords) {
        Breach lost;
        lost.call = std::to_string(written - from - Shared::MaxRecords) + " more write(s) outside the fence";
        lost.paths = {"(their records were overwritten)"};
        lost.stack = "none: the record is gone";
        breaches.push_back(lost);
        from = written - Shared::MaxRecords;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(utils::testing::HangGuardMs);
    for (uint64_t n = from; n < written; ++n) {
        Shared::Record& record = state->records[n % Shared::MaxRecords];
        waitWhileAsked(record.stack, deadline);
        Breach breach;
        breach.call = record.call;
        for (uint32_t k = 0; k < std::min<uint32_t>(record.pathCount, 2); ++k) {
            breach.paths.emplace_back(record.paths[k]);
        }
        breach.pid = record.pid;
        breach.tid = record.tid;
        breach.thread = record.thread;
        breach.program = record.program;
        breach.stack = stackText(record.stack, record.frames, record.frameBytes, record.noStack);
        if (record.spawn != 0) {
            Shared::Spawn& spawn = state->spawns[(record.spawn - 1) % Shared::MaxSpawns];
            if (spawn.number != record.spawn - 1) {
                breach.startedAt = "none: the record of its spawn is gone";
            } else {
                waitWhileAsked(spawn.stack, deadline);
                breach.startedAt = stackText(spawn.stack, spawn.frames, spawn.frameBytes, spawn.noStack);
            }
        } else if (record.noSpawn[0] != 0) {
            breach.startedAt = std::string("none: ") + record.noSpawn;
        }
        breaches.push_back(std::move(breach));
    }
    state->taken.store(written, std::memory_order_release);
    return breaches;
}

std::string describe(const Breach& breach)
{
    std::string text = "write outside the fence: " + breach.call + " of ";
    for (size_t k = 0; k < breach.paths.size(); ++k) {
        text += (k > 0 ? " and " : "") + breach.paths[k];
    }
    text += "\n  by thread " + std::to_string(breach.tid) + " \"" + breach.thread + "\" of process " + std::to_string(breach.pid)
            + " (" + breach.program + ")";
    const std::vector<std::string> folders = allowedFolders();
    text += "\n  allowed:";
    for (const std::string& folder : folders) {
        text += " " + folder;
    }
    text += " /dev, the process's own /proc entries";
    text += "\n  stack:";
    text += breach.stack.starts_with("none") ? " " + breach.stack + "\n" : "\n" + breach.stack;
    if (!breach.startedAt.empty()) {
        text += "  its process started by the test program at:";
        text += breach.startedAt.starts_with("none") ? " " + breach.startedAt + "\n" : "\n" + breach.startedAt;
    }
    return text;
}

} // namespace WriteFence
