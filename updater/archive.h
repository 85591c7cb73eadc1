#pragma once

#include <string>

namespace Updater {

// Extracts every entry of the archive into the existing destination directory. Entries that would
// land outside it (absolute paths, "..", links pointing out of it) fail the extraction, as does any
// entry that cannot be written. Prints its own error and returns false on failure.
bool extractArchive(const std::string& archivePath, const std::string& destination);

} // namespace Updater
