#include "utils/io/file_claim.h"

#include "utils/io/file_io.h"
#include "utils/scope/scope_guard.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {

namespace {

// Enough for the record of any owner; a longer file is no record of ours.
constexpr size_t MaxRecordBytes = 4096;
// Lock files replaced under a taker's hands (removed and made again) before it gives up.
constexpr int TakeAttempts = 8;

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// When the process of this host started: the boot's id and the start time in clock ticks since
// the boot; empty when it does not run.
std::string processStarted(int64_t pid)
{
    const boost::optional<std::string> boot = readFileStart("/proc/sys/kernel/random/boot_id", 64);
    const boost::optional<std::string> stat = readFileStart("/proc/" + std::to_string(pid) + "/stat", 1024);
    if (!boot || !stat) {
        return {};
    }
    // The command's name in parentheses may hold anything; the start time is the 20th field after it.
    const size_t nameEnd = stat->rfind(')');
    if (nameEnd == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat->substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 20 && (fields >> field); ++i) {
    }
    return fields ? trimmed(*boot) + ":" + field : std::string();
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0) {
        return {};
    }
    name[HOST_NAME_MAX] = '\0';
    return name;
}

std::string recordOf(const ClaimOwner& owner)
{
    return "host " + owner.host + "\npid " + std::to_string(owner.pid) + "\nstarted " + owner.started + "\n";
}

// The owner a lock file names; none when it names none.
boost::optional<ClaimOwner> readRecord(int fd)
{
    std::string text(MaxRecordBytes, '\0');
    const ssize_t count = ::pread(fd, text.data(), text.size(), 0);
    if (count <= 0) {
        return boost::none;
    }
    text.resize(static_cast<size_t>(count));
    ClaimOwner owner;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "host") {
            owner.host = value;
        } else if (key == "pid") {
            owner.pid = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "started") {
            owner.started = value;
        }
    }
    if (owner.pid <= 0) {
        return boost::none;
    }
    return owner;
}

// Without locks: whether the owner may still run. One of another host cannot be looked at.
bool mayRun(const ClaimOwner& owner)
{
    return owner.host != hostName() || (!owner.started.empty() && processStarted(owner.pid) == owner.started);
}

bool noLocksHere(int code)
{
    return code == ENOLCK || code == EOPNOTSUPP || code == EINVAL || code == ENOSYS;
}

} // namespace

ClaimOwner ClaimOwner::self()
{
    ClaimOwner owner;
    owner.host = hostName();
    owner.pid = ::getpid();
    owner.started = processStarted(owner.pid);
    return owner;
}

std::string ClaimOwner::describe() const
{
    return "process " + std::to_string(pid) + " on " + (host.empty() ? std::string("an unknown host") : host);
}

FileClaim::FileClaim(int fd, boost::filesystem::path lockFile)
    : fd_(fd)
    , lockFile_(std::move(lockFile))
{
}

FileClaim::FileClaim(FileClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , lockFile_(std::move(other.lockFile_))
{
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        lockFile_ = std::move(other.lockFile_);
    }
    return *this;
}

FileClaim::~FileClaim()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileClaim::Taking FileClaim::take(const boost::filesystem::path& lockFile, const ClaimOwner& owner)
{
    Taking taking;
    const std::string record = recordOf(owner);
    for (int attempt = 0; attempt < TakeAttempts; ++attempt) {
        // What bears the name now: never opened through a link, never waited on when it is not a
        // regular file.
        const int fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) {
            taking.error = std::strerror(errno);
            return taking;
        }
        const auto closeFile = onScopeExit([fd] {
            if (fd >= 0) {
                ::close(fd);
            }
        });
        if (fd >= 0) {
            struct stat opened {};
            if (::fstat(fd, &opened) != 0) {
                taking.error = std::strerror(errno);
                return taking;
            }
            if (!S_ISREG(opened.st_mode)) {
                taking.error = NotRegularFileText;
                return taking;
            }
            if (flockAgain(fd, LOCK_EX | LOCK_NB) != 0) {
                const int code = errno;
                const boost::optional<ClaimOwner> recorded = readRecord(fd);
                if (code == EWOULDBLOCK
                    || (noLocksHere(code) && recorded && !(*recorded == owner) && mayRun(*recorded))) {
                    taking.outcome = Outcome::HeldByOther;
                    taking.holder = recorded.value_or(ClaimOwner());
                    return taking;
                }
                if (!noLocksHere(code)) {
                    taking.error = std::strerror(code);
                    return taking;
                }
            }
            // The name may have gone, or been made again, while the lock was taken: the lock counts
            // only on the file that bears the name.
            struct stat named {};
            if (::lstat(lockFile.c_str(), &named) != 0 || named.st_dev != opened.st_dev
                || named.st_ino != opened.st_ino) {
                continue;
            }
        }
        // The claim is a new file with the owner's record, put in place beside what bore the name
        // while that one's lock is held (another taker waits for it), or only while the name is
        // free: a lock file that is a second name of another file is replaced, never written.
        std::string why;
        const int held = placeLockedFile(lockFile, record.data(), record.size(), fd >= 0, &why);
        if (held < 0) {
            if (errno == EEXIST && fd < 0) {
                continue; // another taker made it meanwhile
            }
            taking.error = why;
            return taking;
        }
        taking.outcome = Outcome::Taken;
        taking.claim.emplace(FileClaim(held, lockFile));
        return taking;
    }
    taking.error = "The lock file keeps being replaced";
    return taking;
}

boost::optional<ClaimOwner> FileClaim::holder(const boost::filesystem::path& lockFile)
{
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return boost::none;
    }
    const auto closeFile = onScopeExit([fd] { ::close(fd); });
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return boost::none;
    }
    const boost::optional<ClaimOwner> recorded = readRecord(fd);
    if (flockAgain(fd, LOCK_SH | LOCK_NB) == 0) {
        return boost::none;
    }
    const int code = errno;
    if (code == EWOULDBLOCK) {
        return recorded.value_or(ClaimOwner());
    }
    if (noLocksHere(code) && recorded && mayRun(*recorded)) {
        return recorded;
    }
    return boost::none;
}

} // namespace utils
