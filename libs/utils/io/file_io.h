#pragma once

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boost::filesystem {
class path;
}

namespace utils {

// Replaces the file with the bytes without ever leaving a partial file under its name: the bytes
// go into a temporary file in the same folder, which is flushed to the disk and then renamed over
// the target. On failure the old file is untouched, the temporary file is removed and error (when
// given) receives the system's message. An existing file's permissions are kept.
bool writeFileAtomically(const boost::filesystem::path& path, const void* data, size_t size,
                         std::string* error = nullptr);
// The file that a temporary file of writeFileAtomically was to replace (a write killed half-way
// leaves it behind); none for any other file.
boost::optional<boost::filesystem::path> atomicWriteTarget(const boost::filesystem::path& temporary);

// What tells one version of a file from another without reading it: the last-write time to the
// nanosecond and the size.
struct FileStamp {
    int64_t mtimeNs = 0;
    uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp (links followed); none when it cannot be read.
boost::optional<FileStamp> fileStamp(const boost::filesystem::path& path);
// Every byte of the file; none when it cannot be opened or read (a folder included), and then error
// (when given) receives the system's message.
boost::optional<std::vector<uint8_t>> readWholeFile(const boost::filesystem::path& path, std::string* error = nullptr);

} // namespace utils
