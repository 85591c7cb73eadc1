#pragma once

#include "utils/scope/scope_guard.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace boost::filesystem {
class path;
}

namespace utils {

// What tells one version of a file from another without reading it: the last-write time to the
// nanosecond and the size.
struct FileStamp {
    int64_t mtimeNs = 0;
    uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp (links followed); none when it cannot be read.
boost::optional<FileStamp> fileStamp(const boost::filesystem::path& path);

// What tells one file (or folder) from every other on the machine, whatever its name: its device
// and inode, and its birth time where the file system keeps one, since the system hands a removed
// file's inode to the next file it makes. Birth times follow the kernel's coarse clock, so a file
// made in the same tick as a removed one of its inode is not told apart. A rename keeps the
// identity; a write that replaces the file (writeFileAtomically) does not.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool directory = false;
    // Nanoseconds since the epoch; 0 where the file system keeps no birth time.
    int64_t birthNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what the path names (links followed); none when it cannot be examined.
boost::optional<FileIdentity> fileIdentity(const boost::filesystem::path& path);

// The file a write expects at its path, as its caller last saw it; by default whatever the write
// finds there when it begins.
struct ExpectedFile {
    // Whether the caller saw the path: then file is the identity of the file it saw there (links
    // followed), or none for no file at all.
    bool seen = false;
    boost::optional<FileIdentity> file;

    static ExpectedFile seenAs(const boost::optional<FileIdentity>& file) { return {true, file}; }
};

// Why a write was refused: the file at its path is no longer the one expected.
constexpr const char* MovedWhileWritingText = "It was moved or removed while it was being saved";
constexpr const char* ReplacedWhileWritingText = "It was replaced by another file while it was being saved";
constexpr const char* TakenWhileWritingText = "Another file took its name while it was being saved";

// Replaces the file with the bytes without ever leaving a partial file under its name: the bytes
// go into a temporary file in the same folder, flushed to the disk, which then takes the path by
// an exchange with the file expected there (a link is replaced, not followed), removed once it is
// seen to be that file, or, where none is expected, only while the name is free. Another file at
// the path, or the expected one gone, whether found as the write begins or as the file is put in
// place, refuses the write (MovedWhileWritingText, ReplacedWhileWritingText, TakenWhileWritingText)
// and is left as it stands. A file system without exchanges (some network ones) has the file
// renamed over the expected one once that is seen in place: a moment stays open there. On failure
// the old file is untouched, the temporary file is removed and error (when given) receives the
// system's message or the refusal. An existing file's permissions are kept.
bool writeFileAtomically(const boost::filesystem::path& path, const void* data, size_t size,
                         std::string* error = nullptr, const ExpectedFile& expected = {});
// For tests: runs within each writeFileAtomically once the temporary file is written, before it is
// put in place, given the path it goes to, so that a test acts there as another process would (a
// write the hook makes itself runs without it). One hook at a time, for as long as the returned
// guard lives.
using PlacingHook = std::function<void(const boost::filesystem::path& path)>;
[[nodiscard]] ScopeExit<std::function<void()>> hookPlacing(PlacingHook hook);

// Puts a new file with the bytes in place from a temporary file beside the path, as
// writeFileAtomically does: renamed over the path (replace), or linked to it only while that name
// is free (otherwise "File exists"). The file is
// locked (flock, exclusive) from its making on and stays locked through the returned descriptor,
// which only reads: nobody meets the file in place unlocked. -1 on failure, no file left, and then
// errno and error (when given) tell why.
int placeLockedFile(const boost::filesystem::path& path, const void* data, size_t size, bool replace,
                    std::string* error = nullptr);
// Writes the bytes into a new file of the system's temporary folder that nobody else can have
// opened (readable by its owner only); its path, or none (and no file left) when it cannot be
// written whole, and then error (when given) receives the system's message.
boost::optional<boost::filesystem::path> writeTemporaryFile(const void* data, size_t size, std::string* error = nullptr);
// Removes a file that writeTemporaryFile made; nothing for a path outside the temporary folder.
void removeTemporaryFile(const boost::filesystem::path& path);

// The file that a temporary file of writeFileAtomically was to replace (a write killed half-way
// leaves it behind); none for any other file.
boost::optional<boost::filesystem::path> atomicWriteTarget(const boost::filesystem::path& temporary);

// Where a temporary file of writeFileAtomically or copyRegularFile stands. Its writer locks it from
// its creation until it is in place, and the system releases that lock when the writer ends,
// however it ends.
enum class TemporaryWrite {
    // Its writer holds it, or a writer is making a temporary file in its folder right now.
    InProgress,
    // No writer holds it: the one that made it ended before it was put in place.
    Abandoned,
    // Not known: it is gone or cannot be opened, or the file system keeps no locks.
    Unknown,
};
TemporaryWrite temporaryWriteState(const boost::filesystem::path& temporary);

// flock(2), again after an interruption: 0, or -1 with errno set.
int flockAgain(int fd, int operation);

// What the files a user or a project names may hold when they are read whole.
constexpr uint64_t MaxReadFileBytes = uint64_t(256) << 20;
// The message of a file that is not a regular one.
constexpr const char* NotRegularFileText = "Not a regular file";

// Opens the file for reading (links followed) only when it is a regular file, never opening what
// is known not to be one and never waiting on one that appears meanwhile (a FIFO, a device): its
// descriptor (close-on-exec, blocking reads), or -1 and error (when given) receives why.
int openRegularFile(const boost::filesystem::path& path, std::string* error = nullptr);

// Every byte of the file, which must be a regular file (opened as openRegularFile does) of at most
// maxBytes; none otherwise, and then error (when given) receives the system's message, or why the
// file was refused.
boost::optional<std::vector<uint8_t>> readWholeFile(const boost::filesystem::path& path, std::string* error = nullptr,
                                                    uint64_t maxBytes = MaxReadFileBytes);

// The file's first bytes, at most maxBytes of them, when it is a regular file (opened as
// openRegularFile does); none otherwise, and then error (when given) receives why.
boost::optional<std::string> readFileStart(const boost::filesystem::path& path, size_t maxBytes,
                                           std::string* error = nullptr);

// Told how far a copy has come (bytes copied of all); returns false to stop the copy.
using CopyProgress = std::function<bool(uint64_t copied, uint64_t total)>;
// The message of a copy that its progress stopped.
constexpr const char* CopyStoppedText = "Stopped";

// Copies a regular file (opened as openRegularFile does; the bytes it has when opened) of at most
// maxBytes to the destination, which receives the whole copy or nothing: it is written beside the
// destination and renamed over it (overwrite) or linked to its name only when that name is free
// (otherwise the copy fails with "File exists"). A larger file is refused before anything is
// written. The progress (when given) hears of each chunk and may stop the copy. False and error
// (when given) receives why otherwise; no partial copy is left.
bool copyRegularFile(const boost::filesystem::path& source, const boost::filesystem::path& destination, bool overwrite,
                     std::string* error = nullptr, uint64_t maxBytes = MaxReadFileBytes,
                     const CopyProgress& progress = {});

} // namespace utils
