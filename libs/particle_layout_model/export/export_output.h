#pragma once

#include "particle_layout_model/project/path_gate.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Plm {

class CommonFileExportSettings;
class Project;
class ProjectSettings;

// What long export work (a user's command, copies) is given where it runs: a flag that asks it to
// stop, and where it tells how far it has come.
struct LongWork {
    const std::atomic<bool>* stop = nullptr;
    std::function<void(const std::string& text)> progress;

    bool stopped() const { return stop && stop->load(); }
    void tell(const std::string& text) const
    {
        if (progress) {
            progress(text);
        }
    }
};

// What an export asks the user and where its long work runs, handed to the export that has a user
// to ask (ExportHandler::exportSystem). Without one, nothing is written outside the project's
// folder, no file other than an earlier export is replaced, and long work runs at once where it is
// asked for.
class ExportSupervisor {
public:
    virtual ~ExportSupervisor() = default;
    // Whether files may be written into the folder, which lies outside the project's folder and is
    // named as it resolves (links followed); a yes lets the project's gate through for it while
    // the supervisor is set.
    virtual bool approvesFolder(const boost::filesystem::path& folder) = 0;
    // Whether the file, which is no earlier export, may be replaced. Called from the thread of
    // the long work.
    virtual bool approvesReplacing(const boost::filesystem::path& file) = 0;
    // Runs the work where it does not hold the user and returns once it has ended.
    virtual void runLongWork(const std::function<void(const LongWork&)>& work) = 0;

    // Keeps a folder it approved let through the project's gate (mayWriteInto), until released.
    void keep(PathGate::Allowance allowance) { approved_.push_back(std::move(allowance)); }
    // Lets the approved folders go: the gate no longer lets them through. Before the project goes.
    void releaseApproved() { approved_.clear(); }

private:
    std::vector<PathGate::Allowance> approved_;
};

// How far a post-export command may go before it is stopped.
struct PostExportLimits {
    // A command that takes longer than this hangs: it is stopped.
    static constexpr int DefaultTimeoutMs = 120000;
    // A command's output beyond this is cut and the command stopped: a log, not a stream.
    static constexpr uint64_t DefaultMaxOutputBytes = uint64_t(1) << 20;
    // Of the output, at most this much goes into the log.
    static constexpr size_t MaxLoggedOutputBytes = 16 * 1024;

    int timeoutMs = DefaultTimeoutMs;
    uint64_t maxOutputBytes = DefaultMaxOutputBytes;
};

// Writes an export file through the gate: the header line "// <revision> <name> <version>", an
// empty line, then the text. Creates missing folders; a failed write keeps the old file. The log:
// empty on success, else one message.
std::string writeExportFile(const PathGate& gate, const boost::filesystem::path& file,
                            const boost::uuids::uuid& exportRevision,
                            const std::string& exporterName, const std::string& exporterVersion,
                            const std::vector<uint8_t>& text);

// Runs the user's post-export command, without a shell, in the working directory, within the
// limits: the command line is split into its arguments first, and then "%EFFECT%" and
// "%EXPORT_ROOT%" are replaced in each, so that a path with blanks or quotes stays one argument.
// The log: empty when it exits with 0, else one message (its exit code, or that it was stopped at
// the deadline, past the output bound or by the work's stop flag).
std::string runPostExportCommand(const std::string& command, const boost::filesystem::path& effectFile,
                                 const boost::filesystem::path& exportRoot,
                                 const boost::filesystem::path& workingDirectory, const PostExportLimits& limits = {},
                                 const LongWork& work = {});

// Decides whether an existing file that is no earlier export may be replaced.
using ReplaceApproval = std::function<bool(const boost::filesystem::path& file)>;

// Copies each texture (a path relative to both roots) from the source root to the destination
// root, each within the read bound (utils::MaxReadFileBytes), through the gate (none: a gate over
// the destination root). A key that textureCopy refuses is not copied. A file at the destination
// with the same bytes stays; one with other bytes is replaced only when the approval allows it
// (none: it is kept). The work may stop the copies and hears of each. The log holds one line per
// texture that failed.
std::string copyExportTextures(const std::set<boost::filesystem::path>& textures,
                               const boost::filesystem::path& sourceRoot, const boost::filesystem::path& destRoot,
                               const ReplaceApproval& mayReplace = {}, const LongWork& work = {},
                               const PathGate* gate = nullptr);

// Whether the export may write into the folder: the project's gate allows it, or the export's
// supervisor (when there is one) approves the folder as it resolves, and keeps it let through.
bool mayWriteInto(const Project& project, const boost::filesystem::path& folder, ExportSupervisor* supervisor);
// The folders the settings name for the editor to write into, made absolute against the project
// folder: the resources and textures folders, and each export target's export and textures folders.
std::vector<boost::filesystem::path> namedFolders(const ProjectSettings& settings);
// The log line of a folder the export did not write into (named as it resolves).
std::string folderRefusedText(const boost::filesystem::path& folder);

// The steps after the file of a target with common file settings: the post-export command (only
// after an export that wrote its file, and when the project approves the command; otherwise the
// log says it did not run) and the texture copy (when the project's gate allows the textures
// folder or the supervisor approves it), each when the settings enable it, as long work of the
// project's supervisor. The log of both.
std::string runExportFollowUps(const Project& project, const CommonFileExportSettings& settings,
                               const boost::filesystem::path& exportFile, bool exportWritten,
                               const std::set<boost::filesystem::path>& textures, ExportSupervisor* supervisor,
                               const PostExportLimits& limits = {});

} // namespace Plm
