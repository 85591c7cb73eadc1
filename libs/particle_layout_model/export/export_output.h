#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Plm {

class CommonFileExportSettings;
class Project;

// Writes an export file: the header line "// <revision> <name> <version>", an empty line, then
// the text. Creates missing folders; a failed write keeps the old file. The log: empty on success,
// else one message.
std::string writeExportFile(const boost::filesystem::path& file, const boost::uuids::uuid& exportRevision,
                            const std::string& exporterName, const std::string& exporterVersion,
                            const std::vector<uint8_t>& text);

// Runs the user's post-export command with "%EFFECT%" and "%EXPORT_ROOT%" replaced, without a
// shell, in the working directory. The log: empty when it exits with 0, else one message.
std::string runPostExportCommand(const std::string& command, const boost::filesystem::path& effectFile,
                                 const boost::filesystem::path& exportRoot,
                                 const boost::filesystem::path& workingDirectory);

// Copies each texture (a path relative to both roots) from the source root to the destination
// root, replacing existing files. Absolute paths, paths with "..", and paths that links below
// either root lead out of it are refused. The log holds one line per texture that failed.
std::string copyExportTextures(const std::set<boost::filesystem::path>& textures,
                               const boost::filesystem::path& sourceRoot, const boost::filesystem::path& destRoot);

// The steps after the file of a target with common file settings: the post-export command (when
// the project approves it; otherwise the log says it did not run) and the texture copy, each when
// the settings enable it. The log of both.
std::string runExportFollowUps(const Project& project, const CommonFileExportSettings& settings,
                               const boost::filesystem::path& exportFile,
                               const std::set<boost::filesystem::path>& textures);

} // namespace Plm
