#include "particle_layout_model/export/export_output.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/exec.h"
#include "utils/io/file_io.h"
#include "utils/io/path_helpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

namespace fs = boost::filesystem;

namespace Plm {

namespace {

void replaceAll(std::string& text, const std::string& token, const std::string& value)
{
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// A texture key names a file below the textures folders only when it is relative and never
// steps up.
bool staysInside(const fs::path& key)
{
    if (key.empty() || key.has_root_path()) {
        return false;
    }
    for (const fs::path& element : key) {
        if (element == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

std::string writeExportFile(const fs::path& file, const boost::uuids::uuid& exportRevision,
                            const std::string& exporterName, const std::string& exporterVersion,
                            const std::vector<uint8_t>& text)
{
    const fs::path dir = file.parent_path();
    boost::system::error_code error;
    if (!dir.empty()) {
        fs::create_directories(dir, error);
        if (error) {
            return fmt::format("Cannot create directory \"{0}\"", dir.string());
        }
    }
    // The file is replaced whole or not at all: a header of the new revision over a part of the
    // text would count the export current.
    std::string bytes = "// " + boost::uuids::to_string(exportRevision) + ' ' + exporterName + ' ' + exporterVersion
                        + "\n\n";
    bytes.append(text.begin(), text.end());
    std::string reason;
    if (!utils::writeFileAtomically(file, bytes.data(), bytes.size(), &reason)) {
        return fmt::format("Cannot write file \"{0}\": {1}", file.string(), reason);
    }
    return {};
}

std::string runPostExportCommand(const std::string& command, const fs::path& effectFile, const fs::path& exportRoot,
                                 const fs::path& workingDirectory)
{
    if (command.empty()) {
        return {};
    }
    std::string line = command;
    replaceAll(line, "%EFFECT%", effectFile.string());
    replaceAll(line, "%EXPORT_ROOT%", exportRoot.string());
    try {
        const std::string dir = workingDirectory.string();
        const utils::Exec::Result result = utils::Exec::exec(line.c_str(), dir.empty() ? nullptr : dir.c_str());
        if (result.exitCode == 0) {
            return {};
        }
        return fmt::format("Error while executing post-export script command \"{0}\". Exit status: {1}. Output:\n{2}",
                           line, result.exitCode, result.output);
    } catch (const utils::Exec::Exception& exception) {
        return fmt::format("Exception while executing post-export script command \"{0}\":\n{1}", line,
                           exception.what());
    }
}

std::string copyExportTextures(const std::set<fs::path>& textures, const fs::path& sourceRoot,
                               const fs::path& destRoot)
{
    std::string log;
    for (const fs::path& key : textures) {
        const fs::path destination = destRoot / key;
        const fs::path source = sourceRoot / key;
        // A project may come from anyone: a link below either folder must not carry the copy
        // out of it.
        if (!staysInside(key) || !utils::isInsideFolder(source, sourceRoot)
            || !utils::isInsideFolder(destination, destRoot)) {
            log += fmt::format("Refused to copy texture \"{0}\": the path leaves the textures folder\n", key.string());
            continue;
        }
        boost::system::error_code error;
        fs::create_directories(destination.parent_path(), error);
        if (error) {
            log += fmt::format("Cannot create directory \"{0}\": {1}\n", destination.parent_path().string(),
                               error.message());
            continue;
        }
        // Only a regular file is copied: a FIFO or a device would hold the export for good.
        std::string reason;
        if (utils::copyRegularFile(source, destination, true, &reason)) {
            continue;
        }
        if (reason == utils::NotRegularFileText) {
            log += fmt::format("Refused to copy texture \"{0}\": it is not a regular file\n", key.string());
        } else {
            log += fmt::format("Cannot copy texture \"{0}\" to \"{1}\": {2}\n", key.string(), destination.string(),
                               reason);
        }
    }
    return log;
}

std::string runExportFollowUps(const Project& project, const CommonFileExportSettings& settings,
                               const fs::path& exportFile, const std::set<fs::path>& textures)
{
    std::string log;
    if (settings.isPostExportCmdEnabled() && !settings.postExportCmd().empty()) {
        if (project.approvesCommand(settings.postExportCmd())) {
            const fs::path exportRoot = utils::makeAbsolutePath(settings.exportPath(), project.dir());
            log += runPostExportCommand(settings.postExportCmd(), exportFile, exportRoot, project.dir());
        } else {
            log += fmt::format("The post-export command \"{0}\" was not run: it is not confirmed for this project.\n",
                               settings.postExportCmd());
        }
    }
    if (settings.isTexturesEnabled()) {
        log += copyExportTextures(textures, project.settings().texturesDir(),
                                  utils::makeAbsolutePath(settings.texturesDir(), project.dir()));
    }
    return log;
}

} // namespace Plm
