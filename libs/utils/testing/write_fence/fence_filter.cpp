#include "utils/testing/write_fence/fence_filter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

namespace WriteFence::Filter {

namespace {

// Calls newer than the C library's headers of Debian 12, by their x86-64 numbers.
constexpr long SysFchmodat2 = 452;
constexpr long SysSetxattrat = 463;
constexpr long SysRemovexattrat = 466;
constexpr long SysFileSetattr = 469;
// The newest call of the kernels the filter was written for (file_setattr, Linux 6.17).
constexpr long NewestKnownCall = 469;

struct Call {
    long nr;
    const char* name;
    int flagsArgument; // the open flags' argument; -1: every call goes to the supervisor
};

constexpr Call Calls[] = {
    {SYS_open, "open", 1},
    {SYS_openat, "openat", 2},
    {SYS_openat2, "openat2", -1},
    {SYS_open_by_handle_at, "open_by_handle_at", 2},
    {SYS_creat, "creat", -1},
    {SYS_rename, "rename", -1},
    {SYS_renameat, "renameat", -1},
    {SYS_renameat2, "renameat2", -1},
    {SYS_link, "link", -1},
    {SYS_linkat, "linkat", -1},
    {SYS_symlink, "symlink", -1},
    {SYS_symlinkat, "symlinkat", -1},
    {SYS_unlink, "unlink", -1},
    {SYS_unlinkat, "unlinkat", -1},
    {SYS_rmdir, "rmdir", -1},
    {SYS_mkdir, "mkdir", -1},
    {SYS_mkdirat, "mkdirat", -1},
    {SYS_mknod, "mknod", -1},
    {SYS_mknodat, "mknodat", -1},
    {SYS_truncate, "truncate", -1},
    {SYS_chmod, "chmod", -1},
    {SYS_fchmod, "fchmod", -1},
    {SYS_fchmodat, "fchmodat", -1},
    {SysFchmodat2, "fchmodat2", -1},
    {SYS_chown, "chown", -1},
    {SYS_fchown, "fchown", -1},
    {SYS_lchown, "lchown", -1},
    {SYS_fchownat, "fchownat", -1},
    {SYS_setxattr, "setxattr", -1},
    {SYS_lsetxattr, "lsetxattr", -1},
    {SYS_fsetxattr, "fsetxattr", -1},
    {SysSetxattrat, "setxattrat", -1},
    {SYS_removexattr, "removexattr", -1},
    {SYS_lremovexattr, "lremovexattr", -1},
    {SYS_fremovexattr, "fremovexattr", -1},
    {SysRemovexattrat, "removexattrat", -1},
    {SysFileSetattr, "file_setattr", -1},
    {SYS_utime, "utime", -1},
    {SYS_utimes, "utimes", -1},
    {SYS_futimesat, "futimesat", -1},
    {SYS_utimensat, "utimensat", -1},
    {SYS_bind, "bind", -1},
    {SYS_execve, "execve", -1},
    {SYS_execveat, "execveat", -1},
};

// The ioctl requests that change a file's attributes or flags (chattr's, xfs_io's), its version,
// its encryption or verity, a file system's label, a btrfs subvolume or snapshot; a descriptor
// opened only to read is enough for most of them. The 32-bit spellings reach the same code.
struct Request {
    uint32_t request;
    const char* name;
};

constexpr Request Requests[] = {
    {0x40086602, "FS_IOC_SETFLAGS"},
    {0x40046602, "FS_IOC32_SETFLAGS"},
    {0x401c5820, "FS_IOC_FSSETXATTR"},
    {0x40087602, "FS_IOC_SETVERSION"},
    {0x40047602, "FS_IOC32_SETVERSION"},
    {0x800c6613, "FS_IOC_SET_ENCRYPTION_POLICY"},
    {0x40806685, "FS_IOC_ENABLE_VERITY"},
    {0x41009432, "FS_IOC_SETFSLABEL"},
    {0x00006609, "EXT4_IOC_MIGRATE"},
    {0x0000660c, "EXT4_IOC_ALLOC_DA_BLKS"},
    {0x4008941a, "BTRFS_IOC_SUBVOL_SETFLAGS"},
    {0x5000940e, "BTRFS_IOC_SUBVOL_CREATE"},
    {0x50009418, "BTRFS_IOC_SUBVOL_CREATE_V2"},
    {0x50009401, "BTRFS_IOC_SNAP_CREATE"},
    {0x50009417, "BTRFS_IOC_SNAP_CREATE_V2"},
    {0x5000940f, "BTRFS_IOC_SNAP_DESTROY"},
    {0x5000943f, "BTRFS_IOC_SNAP_DESTROY_V2"},
    {0x50009402, "BTRFS_IOC_DEFRAG"},
    {0x40309410, "BTRFS_IOC_DEFRAG_RANGE"},
};

// Calls that bypass any filter: their requests run in the kernel's own threads.
constexpr long Refused[] = {SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register};

// The start of the x32 system call table in the numbers of x86-64.
constexpr uint32_t X32Bit = 0x40000000;

constexpr uint32_t argumentLow(int index)
{
    // The low half of a 64-bit argument, on a little-endian machine.
    return static_cast<uint32_t>(offsetof(seccomp_data, args) + sizeof(uint64_t) * static_cast<size_t>(index));
}

sock_filter statement(uint16_t code, uint32_t k)
{
    return BPF_STMT(code, k);
}

sock_filter jump(uint16_t code, uint32_t k, uint8_t whenTrue, uint8_t whenFalse)
{
    return BPF_JUMP(code, k, whenTrue, whenFalse);
}

} // namespace

unsigned unnamedFileFlag()
{
    // The C library's O_TMPFILE holds O_DIRECTORY too, which a folder opened to read has.
    return O_TMPFILE & ~O_DIRECTORY;
}

unsigned writeFlags()
{
    return O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | unnamedFileFlag();
}

std::vector<sock_filter> program()
{
    const uint32_t notify = SECCOMP_RET_USER_NOTIF;
    const uint32_t allow = SECCOMP_RET_ALLOW;
    const uint32_t noSuchCall = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
    std::vector<sock_filter> p;
    p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    p.push_back(statement(BPF_RET | BPF_K, noSuchCall));
    p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    p.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, X32Bit, 0, 1));
    p.push_back(statement(BPF_RET | BPF_K, noSuchCall));
    // A call newer than the filter may change files in a way it cannot read.
    p.push_back(jump(BPF_JMP | BPF_JGT | BPF_K, static_cast<uint32_t>(NewestKnownCall), 0, 1));
    p.push_back(statement(BPF_RET | BPF_K, noSuchCall));
    for (long nr : Refused) {
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
        p.push_back(statement(BPF_RET | BPF_K, noSuchCall));
    }
    for (const Call& call : Calls) {
        if (call.flagsArgument < 0) {
            p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call.nr), 0, 1));
            p.push_back(statement(BPF_RET | BPF_K, notify));
            continue;
        }
        // The flags are loaded over the call's number, so this call's answer is given here.
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call.nr), 0, 4));
        p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(call.flagsArgument)));
        p.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, writeFlags(), 0, 1));
        p.push_back(statement(BPF_RET | BPF_K, notify));
        p.push_back(statement(BPF_RET | BPF_K, allow));
    }
    // An ioctl by its request (the kernel reads its low 32 bits), loaded over the call's number.
    constexpr auto requests = static_cast<uint8_t>(std::size(Requests));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(SYS_ioctl), 0, static_cast<uint8_t>(requests + 3)));
    p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(1)));
    for (uint8_t k = 0; k < requests; ++k) {
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, Requests[k].request, static_cast<uint8_t>(requests - k), 0));
    }
    p.push_back(statement(BPF_RET | BPF_K, allow));
    p.push_back(statement(BPF_RET | BPF_K, notify));
    p.push_back(statement(BPF_RET | BPF_K, allow));
    return p;
}

const char* callName(long nr)
{
    for (const Call& call : Calls) {
        if (call.nr == nr) {
            return call.name;
        }
    }
    return nullptr;
}

const char* ioctlName(unsigned long request)
{
    for (const Request& r : Requests) {
        if (r.request == static_cast<uint32_t>(request)) {
            return r.name;
        }
    }
    return nullptr;
}

bool startsAProgram(long nr)
{
    return nr == SYS_execve || nr == SYS_execveat;
}

long newestKnownCall()
{
    return NewestKnownCall;
}

std::vector<long> handedOn()
{
    std::vector<long> numbers;
    for (const Call& call : Calls) {
        numbers.push_back(call.nr);
    }
    numbers.push_back(SYS_ioctl);
    return numbers;
}

std::vector<unsigned long> ioctlsHandedOn()
{
    std::vector<unsigned long> requests;
    for (const Request& r : Requests) {
        requests.push_back(r.request);
    }
    return requests;
}

} // namespace WriteFence::Filter
