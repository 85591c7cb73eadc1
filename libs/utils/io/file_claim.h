#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace utils {

// A running program as a claim names it: its host, its process id and when it started, which tells
// it from a later process with the same id.
struct ClaimOwner {
    std::string host;
    int64_t pid = 0;
    std::string started;

    // This process.
    static ClaimOwner self();
    // "process <pid> on <host>".
    std::string describe() const;
    bool operator==(const ClaimOwner&) const = default;
};

// A program's claim on a file: a lock file that holds the owner's record and is locked for as long
// as the claim lives. The system releases the lock when the program ends, however it ends, so a
// claim left by a crash is stale and may be taken over. Where the file system keeps no locks the
// record tells alone: a claim of a program of this host counts while that program runs, one of
// another host always. Releasing a claim leaves its lock file, stale; removing the file (while the
// claim lives) says that the file is nobody's.
class FileClaim {
public:
    enum class Outcome { Taken, HeldByOther, Failed };
    struct Taking;

    // Claims the lock file for the owner (this process unless given) unless a live claim holds it;
    // a lock file that is not a regular file is refused. The claim is written as a new file beside
    // and renamed into place, like every other write: what bore the name before (a second name of
    // another file, say) is replaced, never written into.
    static Taking take(const boost::filesystem::path& lockFile, const ClaimOwner& owner = ClaimOwner::self());
    // The owner of the live claim on the lock file, another process's or one of this process; none
    // when the lock file is missing or no live claim holds it.
    static boost::optional<ClaimOwner> holder(const boost::filesystem::path& lockFile);

    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;
    // Releases the claim.
    ~FileClaim();

    const boost::filesystem::path& lockFile() const { return lockFile_; }

private:
    FileClaim(int fd, boost::filesystem::path lockFile);

    int fd_ = -1;
    boost::filesystem::path lockFile_;
};

struct FileClaim::Taking {
    Outcome outcome = Outcome::Failed;
    // Taken: the claim.
    std::optional<FileClaim> claim;
    // HeldByOther: whose claim holds the file (empty when its record cannot be read).
    ClaimOwner holder;
    // Failed: why.
    std::string error;
};

} // namespace utils
