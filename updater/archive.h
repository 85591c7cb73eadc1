#pragma once

#include <cstdint>
#include <string>

namespace Updater {

// The most an update may unpack to, in total and as a multiple of the archive's own size.
constexpr uint64_t MaxUnpackedBytes = uint64_t(4) << 30;
constexpr uint64_t MaxExpansion = 100;

// Reads the ZIP archive's directory and checks, before anything changes on disk, that its entries
// fit in the free space of the file system that holds `installation` and stay within the bounds
// above. Prints its own error and returns false when they do not or the archive cannot be read.
bool checkArchive(const std::string& archivePath, const std::string& installation);

// Extracts every entry of the ZIP archive into the existing destination directory. Entries that
// would land outside it (absolute paths, "..", links that lead out of it, also through links
// extracted before them), entries larger than they declare, and any entry that cannot be read or
// written in full fail the extraction. Prints its own error and returns false on failure.
bool extractArchive(const std::string& archivePath, const std::string& destination);

} // namespace Updater
