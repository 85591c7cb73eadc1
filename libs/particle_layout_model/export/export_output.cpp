/*
 * Writes an export file and does what follows it: the user's post-export command and the copy of
 * the textures an effect uses. Failures come back as log text, and an empty string means success.
 * runExportFollowUps ties the steps together: it first settles which steps are allowed, then runs
 * the command and copyExportTextures as one piece of work, through the supervisor if there is one.
 * Export files, and folders and textures on the way to their destination, are written through a
 * PathGate, and mayWriteInto can widen the project's gate by a folder the user approves.
 */
#include "particle_layout_model/export/export_output.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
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

// Replaces every "%EFFECT%" and "%EXPORT_ROOT%" from left to right; what was put in is not
// searched again.
std::string substitute(const std::string& text, const std::string& effect, const std::string& exportRoot)
{
    // Near the end of the text compare() looks only at the characters left, so a cut-off token
    // such as "%EFF" differs from both tokens and is copied as it stands. For effect "a.lua", "run
    // %EFFECT% %EFF" becomes "run a.lua %EFF".
    static const std::string EffectToken = "%EFFECT%";
    static const std::string RootToken = "%EXPORT_ROOT%";
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, EffectToken.size(), EffectToken) == 0) {
            result += effect;
            at += EffectToken.size();
        } else if (text.compare(at, RootToken.size(), RootToken) == 0) {
            result += exportRoot;
            at += RootToken.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

// Whether the two regular files hold the same bytes; false when either cannot be read.
bool sameBytes(const fs::path& a, const fs::path& b)
{
    // Sizes are compared first, so files of different length are never read. The || runs left to
    // right: the first test of error belongs to a, the last one to what asking for the size of b
    // left there.
    boost::system::error_code error;
    const uintmax_t sizeA = fs::file_size(a, error);
    if (error || sizeA != fs::file_size(b, error) || error) {
        return false;
    }
    const boost::optional<std::vector<uint8_t>> bytesA = utils::readWholeFile(a);
    const boost::optional<std::vector<uint8_t>> bytesB = bytesA ? utils::readWholeFile(b) : boost::none;
    return bytesA && bytesB && *bytesA == *bytesB;
}

// The output as the log shows it: at most the logged bound of it.
std::string loggedOutput(const std::string& output)
{
    // The dots are added only when something was cut: with a bound of 5, "abcdefgh" gives
    // "abcde..." while "abcde" stays as it is.
    std::string logged(output, 0, PostExportLimits::MaxLoggedOutputBytes);
    if (logged.size() < output.size()) {
        logged.append("...");
    }
    return logged;
}

} // namespace

// Asks the supervisor only when the gate does not allow the folder yet. Without a supervisor, or
// when the folder cannot be resolved, the answer is no. The question and the new permission both
// use the resolved path, so the user approves exactly the folder that is opened; what allow()
// returns is handed to the supervisor to keep.
bool mayWriteInto(const Project& project, const fs::path& folder, ExportSupervisor* supervisor)
{
    if (project.gate().allowsFolder(folder)) {
        return true;
    }
    const boost::optional<fs::path> resolved = PathGate::resolve(folder);
    if (!supervisor || !resolved || !supervisor->approvesFolder(*resolved)) {
        return false;
    }
    supervisor->keep(project.gate().allow(*resolved));
    return true;
}

// The resources and textures folders come first, then those of each export target, with relative
// ones taken from the project folder. Settings of any other type add nothing, and a folder named
// twice is listed twice.
std::vector<fs::path> namedFolders(const ProjectSettings& settings)
{
    std::vector<fs::path> folders{settings.resourcesDir(), settings.texturesDir()};
    const fs::path& dir = settings.projectDir();
    for (const auto& [id, exportSettings] : settings.exportSettings()) {
        if (const auto* file = dynamic_cast<const CommonFileExportSettings*>(exportSettings.get())) {
            folders.push_back(utils::makeAbsolutePath(file->exportPath(), dir));
            folders.push_back(utils::makeAbsolutePath(file->texturesDir(), dir));
        } else if (const auto* shader = dynamic_cast<const GPU33::V1_0::ExportSettings*>(exportSettings.get())) {
            folders.push_back(utils::makeAbsolutePath(shader->exportPath(), dir));
        }
    }
    return folders;
}

std::string folderRefusedText(const fs::path& folder)
{
    return fmt::format("Nothing was written: {0}.\n", PathGate::refusal(folder));
}

// The first line has the form readers of the header expect: "// ", the revision, the exporter's
// name and its version, parted by single spaces, then an empty line before the text. A file
// without a parent path skips the folder step. The error texts end without a line break.
std::string writeExportFile(const PathGate& gate, const fs::path& file, const boost::uuids::uuid& exportRevision,
                            const std::string& exporterName, const std::string& exporterVersion,
                            const std::vector<uint8_t>& text)
{
    const fs::path dir = file.parent_path();
    if (!dir.empty() && !gate.createFolders(dir)) {
        return fmt::format("Cannot create directory \"{0}\"", dir.string());
    }
    // The file is replaced whole or not at all: a header of the new revision over a part of the
    // text would count the export current.
    std::string bytes = "// " + boost::uuids::to_string(exportRevision) + ' ' + exporterName + ' ' + exporterVersion
                        + "\n\n";
    bytes.append(text.begin(), text.end());
    std::string reason;
    if (!gate.writeFile(file, bytes.data(), bytes.size(), &reason)) {
        return fmt::format("Cannot write file \"{0}\": {1}", file.string(), reason);
    }
    return {};
}

std::string runPostExportCommand(const std::string& command, const fs::path& effectFile, const fs::path& exportRoot,
                                 const fs::path& workingDirectory, const PostExportLimits& limits, const LongWork& work)
{
    if (command.empty()) {
        return {};
    }
    // The line as the user confirmed it is split first: what is put in stays inside its argument.
    std::vector<std::string> arguments = utils::Exec::splitCommandLine(command.c_str());
    for (std::string& argument : arguments) {
        argument = substitute(argument, effectFile.string(), exportRoot.string());
    }
    // This joined line serves the messages only. The process gets the separate arguments, so an
    // effect path with a space, such as "/out/my fx.lua", still arrives as one argument.
    const std::string line = substitute(command, effectFile.string(), exportRoot.string());
    try {
        // The string needs a name of its own, because the pointer from c_str() must stay valid
        // until run() returns. An empty folder is passed as null.
        const std::string dir = workingDirectory.string();
        const utils::Exec::Result result = utils::Exec::run(
            arguments, dir.empty() ? nullptr : dir.c_str(), {limits.timeoutMs, limits.maxOutputBytes, work.stop});
        // The ways a run can be cut short are checked before the exit code, which tells nothing
        // about the command's own success in those cases. A limit of 1500 ms is shown as 1.5 s.
        if (result.timedOut) {
            return fmt::format("The post-export command \"{0}\" did not end within {1} s and was stopped. Output:\n{2}",
                               line, limits.timeoutMs / 1000.0, loggedOutput(result.output));
        }
        if (result.outputCut) {
            return fmt::format("The post-export command \"{0}\" wrote more than {1} bytes and was stopped; its output "
                               "is cut. Output:\n{2}",
                               line, limits.maxOutputBytes, loggedOutput(result.output));
        }
        if (result.stopped) {
            return fmt::format("The post-export command \"{0}\" was stopped.\n", line);
        }
        // The output of a successful command is dropped, since callers read any text as a failure.
        if (result.exitCode == 0) {
            return {};
        }
        return fmt::format("Error while executing post-export script command \"{0}\". Exit status: {1}. Output:\n{2}",
                           line, result.exitCode, loggedOutput(result.output));
    } catch (const utils::Exec::Exception& exception) {
        return fmt::format("Exception while executing post-export script command \"{0}\":\n{1}", line,
                           exception.what());
    }
}

// Goes through the textures in the order of the set and carries on after a refusal or failure,
// adding a line to the log; only a stop ends the loop early. Without a gate it makes one for
// destRoot alone. An empty mayReplace means that no differing file is replaced.
std::string copyExportTextures(const std::set<fs::path>& textures, const fs::path& sourceRoot,
                               const fs::path& destRoot, const ReplaceApproval& mayReplace, const LongWork& work,
                               const PathGate* gate)
{
    const PathGate ownGate(destRoot);
    const PathGate& through = gate ? *gate : ownGate;
    std::string log;
    size_t done = 0;
    for (const fs::path& key : textures) {
        if (work.stopped()) {
            log += fmt::format("The texture copy was stopped before \"{0}\".\n", key.string());
            break;
        }
        // The count includes textures that are later refused or skipped, so the progress text
        // reaches the full number unless the copy is stopped.
        work.tell(fmt::format("Copying texture {0} of {1}: {2}", ++done, textures.size(), key.generic_string()));
        const TextureCopy copy = textureCopy(key, sourceRoot, destRoot);
        if (!copy.refusal.empty()) {
            log += fmt::format("Refused to copy texture \"{0}\": {1}\n", key.string(), copy.refusal);
            continue;
        }
        const fs::path& destination = copy.destination;
        const fs::path& source = copy.source;
        boost::system::error_code error;
        // symlink_status does not follow links, so a link at the destination counts as something
        // already there, even when its target is missing. It is not a regular file, so its bytes
        // are not compared and replacing it needs approval.
        const fs::file_status existing = fs::symlink_status(destination, error);
        if (existing.type() != fs::file_not_found && existing.type() != fs::status_error) {
            // What is there already stays unless it is this texture, or the user lets it go.
            if (existing.type() == fs::regular_file && sameBytes(source, destination)) {
                continue;
            }
            if (!mayReplace || !mayReplace(destination)) {
                log += fmt::format("Kept \"{0}\": the file there is no earlier export of this texture, and replacing "
                                   "it was not confirmed\n",
                                   destination.lexically_normal().string());
                continue;
            }
        }
        std::string reason;
        if (!through.createFolders(destination.parent_path(), &reason)) {
            log += fmt::format("Cannot create directory \"{0}\": {1}\n", destination.parent_path().string(), reason);
            continue;
        }
        // Only a regular file within the read bound is copied: a FIFO or a device would hold the
        // export for good, a sparse file of gigabytes would fill the disk.
        const auto progress = [&work](uint64_t, uint64_t) { return !work.stopped(); };
        // The progress callback lets a stop be noticed within a large file too, not just between
        // two textures.
        if (through.copyFile(source, destination, true, &reason, utils::MaxReadFileBytes, progress)) {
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

// An empty command or an empty destTextures marks a step that is not to run, whether switched off
// or refused. One refused step does not hold back the other; its reason goes into the log.
std::string runExportFollowUps(const Project& project, const CommonFileExportSettings& settings,
                               const fs::path& exportFile, bool exportWritten, const std::set<fs::path>& textures,
                               ExportSupervisor* supervisor, const PostExportLimits& limits)
{
    // What the user decides is asked first, here; the work runs after, where the supervisor puts it.
    std::string log;
    std::string command;
    if (settings.isPostExportCmdEnabled() && !settings.postExportCmd().empty()) {
        // The command works on the file just written: one that was not written is not worked on.
        if (!exportWritten) {
            log += fmt::format("The post-export command \"{0}\" was not run: the export file was not written.\n",
                               settings.postExportCmd());
        } else if (project.approvesCommand(settings.postExportCmd())) {
            command = settings.postExportCmd();
        } else {
            log += fmt::format("The post-export command \"{0}\" was not run: it is not confirmed for this project.\n",
                               settings.postExportCmd());
        }
    }
    const fs::path sourceTextures = project.settings().texturesDir();
    fs::path destTextures;
    // With no textures to copy, the user is not asked about the folder.
    if (settings.isTexturesEnabled() && !textures.empty()) {
        const fs::path folder = utils::makeAbsolutePath(settings.texturesDir(), project.dir());
        if (mayWriteInto(project, folder, supervisor)) {
            destTextures = folder;
        } else {
            log += folderRefusedText(folder);
        }
    }
    // With neither step left, the supervisor is not given any work.
    if (command.empty() && destTextures.empty()) {
        return log;
    }
    const fs::path exportRoot = utils::makeAbsolutePath(settings.exportPath(), project.dir());
    const fs::path workingDirectory = project.dir();
    // The lambda holds references to the locals here, the log among them, so runLongWork must not
    // return before the work has ended.
    const auto work = [&](const LongWork& longWork) {
        if (!command.empty()) {
            longWork.tell("Running the post-export command");
            const std::string commandLog =
                runPostExportCommand(command, exportFile, exportRoot, workingDirectory, limits, longWork);
            longWork.tell(commandLog.empty() ? "The post-export command finished" : "The post-export command failed");
            log += commandLog;
        }
        // The copy does not depend on the command's result: textures are copied even when the
        // command failed.
        if (!destTextures.empty()) {
            // Stays empty without a supervisor, so files that differ are kept and logged, as there
            // is nobody to ask.
            ReplaceApproval mayReplace;
            if (supervisor) {
                mayReplace = [supervisor](const fs::path& file) { return supervisor->approvesReplacing(file); };
            }
            log += copyExportTextures(textures, sourceTextures, destTextures, mayReplace, longWork, &project.gate());
        }
    };
    if (supervisor) {
        supervisor->runLongWork(work);
    } else {
        work(LongWork{});
    }
    return log;
}

} // namespace Plm
