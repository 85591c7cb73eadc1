#pragma once

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/reflection/resource_map.h"

#include "utils/io/file_claim.h"
#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Sl {
class Loader;
}

namespace Plm {

class ExportHandler;
class ProjectResource;
class ProjectResourceHandler;
class ProjectResourceSystem;
class ProjectSettings;
class System;

// What Project::restoreAutosaves did with the automatic-save copies it found, besides those it kept
// untouched.
struct AutosaveReport {
    struct Recovered {
        // The resource that took the copy's state; a new effect for a copy without its file.
        boost::filesystem::path resource;
        boost::filesystem::path copy;
        bool newEffect = false;
    };
    std::vector<Recovered> recovered;
    // Resource files whose copy another running editor holds: left to it.
    std::vector<std::pair<boost::filesystem::path, utils::ClaimOwner>> heldByOthers;
};

// One project on disk: the project file with its settings, one export handler per registered
// export target and the tree of resource folders with a registry of their resource files and of
// who needs which resource loaded.
class Project {
public:
    // Why a project cannot be opened or created: what() names the file or folder and what went
    // wrong. When a serializer failure is behind it, that failure is nested in it
    // (std::nested_exception).
    class Exception : public std::runtime_error {
    public:
        enum class Reason { Missing, Unreadable, NotAProjectFile, Damaged, NewerVersion, FolderNotCreated, NotWritten };

        // detail: the system's message, or what is damaged.
        Exception(Reason reason, const boost::filesystem::path& path, const std::string& detail = {});

        Reason reason() const { return reason_; }
        const boost::filesystem::path& path() const { return path_; }

    private:
        Reason reason_;
        boost::filesystem::path path_;
    };

    // Who needs a resource file loaded, and whether a held resource references it.
    struct Entry {
        uint32_t holdMask = 0;
        bool needed = false;
        std::shared_ptr<ProjectResourceHandler> handler;
    };
    using Handlers = std::map<boost::filesystem::path, Entry>;
    using ExportHandlers = std::map<std::string, std::unique_ptr<ExportHandler>>;
    // When an opened project lists its resources folder: at once, or by a caller that lists it
    // elsewhere (FolderScan) and hands the entries to addScanned, the tree empty until then.
    enum class Listing { Now, Later };

    // A new project: default settings for the file's folder unless given, the resources and
    // textures folders, the file written. The folders a new project names are its creator's
    // choice: the gate confirms them. Throws Exception when the file cannot be written.
    static std::unique_ptr<Project> create(const boost::filesystem::path& path,
                                           std::unique_ptr<ProjectSettings> settings = nullptr);
    // An existing project. Throws Exception when the file cannot be read or is no project file
    // this editor reads.
    static std::unique_ptr<Project> open(const boost::filesystem::path& path, Listing listing = Listing::Now);

    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // Writes the project file; false (old file kept) when it cannot be written, and then error
    // (when given) receives the system's message.
    bool save(std::string* error = nullptr);
    // Reads the file again and replaces the settings; false when it cannot be read. Serializer
    // exceptions pass on and keep the previous settings.
    bool load();
    // Whether the file differs from what was last read or written (gone counts as changed).
    bool isChangedOnDisk();
    // Whether what the path names on disk is as this project last read or wrote it, so that a
    // watch's notice of it asks for no refresh: the project file, or a resource file of the tree,
    // as last read or written (ProjectResourceHandler::isAsLastSeen); a folder of the tree that
    // holds just the folders and resource files the tree holds there, each resource file as last
    // read or written; the project's folder at its place (PathGate::folderGone) with the resources
    // folder and the project file, as last read or written, in it; either of the two folders above
    // it with the project's folder at its place. False for any other path.
    bool isAsLastSeen(const boost::filesystem::path& path);
    // Copies the settings in, confirming no folder: only the user's answer to a question that
    // names a folder confirms it. A new resources folder empties the tree until the next scan, and
    // is held (isResourcesFolderHeld) when it lies outside the project's folder.
    void applySettings(const ProjectSettings& settings);
    bool isModified() const { return modified_; }
    // Takes the file as it is on disk now as the state last read or written.
    void recordFileState();
    // Where the project file went when another editor renamed it in the project's folder: the
    // regular file there, links not followed, of the identity the file had when last read or
    // written. None while that file is at its path, or when none is found.
    boost::optional<boost::filesystem::path> findRenamedFile() const;
    // The project is the file at the path, in the project's folder (as findRenamedFile finds it),
    // from now on; the state last read or written stays, so that a change made with the rename is
    // still seen. False, nothing changed, for a path outside the project's folder.
    bool followRenamedFile(const boost::filesystem::path& path);
    ProjectSettings& settings() const { return *settings_; }
    const boost::filesystem::path& path() const { return path_; }
    const boost::filesystem::path& dir() const { return dir_; }
    // Every write, creation, rename, move, copy and removal at a path the project names goes
    // through the gate over the project's folder, which holds the folder the project was opened or
    // created in: once that folder is moved or removed, nothing of the project's is written.
    PathGate& gate() const { return *gate_; }
    ProjectFolder& rootFolder() const { return *root_; }
    const ExportHandlers& exportHandlers() const { return exportHandlers_; }

    // Holder bits 1, 2, 4 ... 2^30; none when all 31 are taken.
    boost::optional<uint32_t> allocChangeBit();
    void clearChangeFlags(uint32_t bits);
    void setPathFlags(const boost::filesystem::path& path, uint32_t bits);
    void clearPathFlags(const boost::filesystem::path& path, uint32_t bits);
    void clearPathFlagsEverywhere(uint32_t bits);
    // Loads every held resource and what it references; unloads every other unmodified one.
    void syncHandlerStates();
    std::shared_ptr<ProjectResourceHandler> findHandler(const boost::filesystem::path& path) const;
    std::shared_ptr<ProjectResourceHandler> findHandlerByPath(boost::filesystem::path path) const;
    const Entry* findEntry(const boost::filesystem::path& path) const;
    const Handlers& handlers() const { return handlers_; }

    // A project may come from anyone and name any folder as its resources folder: one outside the
    // project's own folder (links resolved) is held when the project is opened, neither scanned
    // nor walked, its tree empty, until it is allowed.
    bool isResourcesFolderOutside() const;
    bool isResourcesFolderHeld() const { return resourcesHeld_; }
    // Lets the held resources folder be scanned (the gate confirms it), and scans it now or, for a
    // caller that lists it elsewhere (FolderScan) and hands the entries to addScanned, leaves the
    // tree empty.
    void allowResourcesFolder(bool scanNow = true);
    // Whether the tree waits for a listing elsewhere (opened with Listing::Later).
    bool isListingPending() const { return listingPending_; }
    // Adds what a listing of the resources folder found and the tree lacks (folders, resource
    // files); entries whose folder is not in the tree are skipped. True when something was added.
    // Of the extras, the held folders are kept for takeHeldFolders, the auto-save copies for
    // restoreAutosaves and the temporary files for finishScanned.
    bool addScanned(const std::vector<ScannedEntry>& entries, const ScannedExtras& extras = {});
    // Starts a listing handed to addScanned: what it finds besides the tree is kept from here
    // until a scan of the tree's own (rescan, refresh) makes it partial.
    void beginScanned();
    // Ends a listing handed to addScanned: brings the tree in step with it (ProjectFolder::
    // settleListed: what it did not find in a folder it listed whole goes, what changed on disk is
    // read again; the kept path and unsaved changes stay, told in the report when given, or follow
    // their files where they were moved outside (followMovedResources)), notes
    // whether a bound cut it and removes the temporary files it found (all of the tree's when it
    // was made partial).
    void finishScanned(bool bounded, ProjectFolder::ScanReport* report = nullptr,
                       const boost::optional<boost::filesystem::path>& keptPath = boost::none);
    // The resource files the scans since the last call found and could not open (larger than the
    // read limit, unreadable): they are not in the tree.
    std::vector<ProjectFolder::ScanReport::Refused> takeRefusedResources();
    // The folders of the resources folder that the scans since the last call did not enter:
    // they lead outside the project's folder to a folder not confirmed for it.
    std::vector<HeldFolder> takeHeldFolders();
    // Whether a bound (entries, depth, time) ended the last scan before it reached everything.
    bool wasLastScanBounded() const { return lastScanBounded_; }

    // Rebuilds the tree from disk without report.
    void rescan();
    // Updates the tree from disk and reports what was kept, or followed where it was moved.
    void refresh(ProjectFolder::ScanReport& report,
                 const boost::optional<boost::filesystem::path>& keptPath = boost::none);
    // Where the resource file of the handler lies now that another editor moved or renamed it: the
    // file of its identity (ProjectResourceHandler::fileIdentity) below the resources folder, links
    // not followed, within the scans' bounds of entries and depth, whatever took its name. None
    // while its own file is at the handler's path, when the handler never read or wrote its file,
    // or when none is found.
    boost::optional<boost::filesystem::path> findMovedFile(const ProjectResourceHandler& handler) const;
    // Follows the handler to the resource file at the path, below the resources folder (as
    // findMovedFile finds it): the folders on the way join the tree, and the handler, with its
    // state, holds and automatic-save copy, takes the place of the file's (ProjectResourceHandler::
    // follow). False, nothing changed, for a path outside the resources folder or a handler outside
    // the tree.
    bool followMovedFile(const std::shared_ptr<ProjectResourceHandler>& handler, const boost::filesystem::path& path);
    // After folders or files joined or left the tree: registers and drops their handlers, loads
    // and unloads resources by their holds and refreshes the export states.
    void afterTreeChange();
    void pruneAndRegisterHandlers();
    void refreshExportStates();
    // Ids of the enabled exporters whose export of the resource is stale; none when there is none.
    boost::optional<std::vector<std::string>> outdatedExporters(const ProjectResourceHandler& handler) const;
    std::vector<std::pair<std::string, boost::filesystem::path>> collectOutdatedExports() const;
    // The export files of the enabled targets that no effect claims any longer (ExportHandler::
    // obsoleteExportFiles), by the export folder they lie in, as it resolves.
    using ObsoleteExports = std::map<boost::filesystem::path, std::vector<boost::filesystem::path>>;
    ObsoleteExports obsoleteExportFiles() const;
    // Deletes the obsolete export files through the gate: those of an export folder outside the
    // project's folder stay, unless the approval (asked once per such folder, with the files it
    // would lose) lets them go. The number deleted.
    using CleanApproval =
        std::function<bool(const boost::filesystem::path& folder, const std::vector<boost::filesystem::path>& files)>;
    int cleanExportDirectories(const CleanApproval& approval = {});
    // As above, over the files listed before (by obsoleteExportFiles, for a question): only those,
    // and of them only those that are still obsolete exports.
    int cleanExportDirectories(const ObsoleteExports& listed, const CleanApproval& approval);

    // Decides whether a command the project's export settings name (as stored) may run; a
    // project may come from anyone. Without one set, none runs.
    using CommandApproval = std::function<bool(const std::string& command)>;
    void setCommandApproval(CommandApproval approval) { commandApproval_ = std::move(approval); }
    bool approvesCommand(const std::string& command) const { return commandApproval_ && commandApproval_(command); }

    // A new effect file in the folder; null when there is no such folder or it cannot be written,
    // and then error (when given) receives why.
    std::shared_ptr<ProjectResourceHandler> createSystemResource(const std::string& name,
                                                                 const boost::filesystem::path& folderPath,
                                                                 std::string* error = nullptr);
    // Deletes a folder of the tree or a registered file from disk and from the tree; the
    // automatic-save copies another running editor holds stay, with the folders that hold them
    // (takeCopiesLeftToOthers). The resources folder itself is refused. When the gate or the file system refuses, error (when
    // given) receives why; the resources folder and a path the tree does not hold leave it as it is.
    bool remove(const boost::filesystem::path& path, std::string* error = nullptr);
    void removeFolder(ProjectFolder& parent, ProjectFolder& child);
    // Drops the resource from the tree, its automatic-save copy with it.
    void removeHandler(ProjectFolder& folder, ProjectResourceHandler& handler);
    // Renames the resource file, its automatic-save copy with it unless another running editor
    // holds the copy: that one stays under the old name (takeCopiesLeftToOthers). On failure error
    // (when given) receives why.
    bool moveFile(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath,
                  std::string* error = nullptr);
    // Renames the folder; the resources it takes along, each with its new path. The copies in it
    // that another running editor holds go back under their old names (takeCopiesLeftToOthers).
    // None on failure, and then error (when given) receives why.
    boost::optional<std::map<boost::filesystem::path, boost::filesystem::path>> moveFolder(
        const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath, std::string* error = nullptr);
    // The resources whose automatic-save copies a move or removal since the last call left where
    // they were, because another running editor holds them, with that editor.
    std::vector<std::pair<boost::filesystem::path, utils::ClaimOwner>> takeCopiesLeftToOthers();
    void revertResource(const boost::filesystem::path& path);
    void saveModifiedResources();
    // Takes the automatic-save copies found below the resources folder (by the listing handed to
    // addScanned, else by a walk of the tree's folders) into their resources, where the gate
    // allows; a copy without its resource file becomes a new effect. A copy that another running
    // editor holds stays with it, applied nowhere. Returns the copies kept untouched because their
    // resource file cannot be read; the report (when given) receives the rest.
    std::vector<boost::filesystem::path> restoreAutosaves(AutosaveReport* report = nullptr);
    // A new effect beside the copy, named after it, that holds the copy's state, with the copy as
    // its own automatic-save copy until it is saved; null when it cannot be written, and then error
    // (when given) receives why.
    std::shared_ptr<ProjectResourceHandler> restoreAutosaveAsNewEffect(const boost::filesystem::path& copy,
                                                                       std::string* error = nullptr);
    // The handlers leave the automatic-save copies on disk, also when they go with the model: for
    // a model that only reads a project which another editor may have open.
    void leaveAutosaves();

    // References between resource files (project_references.cpp). A reference resolves against
    // the folder of the file that holds it; one that names no registered file is ignored. Walks
    // over dependents visit each dependent's own dependents once, so cycles of references end.
    using DependentCallback = std::function<void(ProjectResource&)>;
    // Adds each reference of the handler that resolves to a registered file, keyed as stored.
    void collectReferencedHandlers(const ProjectResourceHandler& handler, ResourceMap& resources) const;
    // Calls back for each loaded dependent of the file (twice for two references); loads and
    // saves nothing.
    void forEachDependent(const boost::filesystem::path& path, const DependentCallback& callback, bool recursive);
    // Holds each dependent with the bit while it is called back, then saves it unless it had
    // unsaved changes before; dependents that cannot be loaded are passed over.
    void propagateToDependents(const boost::filesystem::path& path, const DependentCallback& callback, bool recursive,
                               uint32_t bit);
    // Syncs the resource's reflections when a referenced file changed since its last sync.
    void updateIfOutdated(ProjectResource& resource);
    void updateDependents(const boost::filesystem::path& path);
    void updateAndSaveDependents(const boost::filesystem::path& path);
    // Syncs the reflections of the registered file, loading it and what it references for the
    // time of the call; nothing when no holder bit is free.
    void syncReflectionsAt(const boost::filesystem::path& path);
    // Syncs every file with an outdated reference and brings its dependents in step; true when
    // nothing was out of date.
    bool resolveOutdatedReferences();
    // The loaded resource at the path stops reflecting.
    void separateFromReflectionsAt(const boost::filesystem::path& path);
    // Rewrites the references to moved files, and those of moved files to files that stayed;
    // each rewritten file is saved unless it had unsaved changes.
    void renameReferences(const std::map<boost::filesystem::path, boost::filesystem::path>& moves);
    // A new effect file in the folder that reflects the source effect, brought in step with it;
    // null when no relative path leads from the folder to the source's file or the file cannot
    // be written.
    ProjectResourceSystem* createReflectedSystem(const boost::filesystem::path& targetFolder, const System& source);

    // The project file's stream; the settings read from it for the project folder.
    static std::vector<uint8_t> projectFileBytes(const ProjectSettings& settings);
    static std::unique_ptr<ProjectSettings> readProjectFile(Sl::Loader& loader, const boost::filesystem::path& dir);

private:
    Project(boost::filesystem::path path, std::unique_ptr<ProjectSettings> settings);
    Project(boost::filesystem::path path, Listing listing);

    void makeExportHandlers();
    // A tree of the resources folder the settings name: a new, empty one when they name another
    // folder than the tree's, held when it lies outside the project's folder.
    void followResourcesFolder();
    // Makes the folders and writes the new file; throws Exception saying why it cannot.
    void writeNewFile();
    // Reads the existing file; throws Exception saying why it cannot.
    void readExistingFile();
    // Takes the settings from the file's bytes; serializer exceptions pass on.
    void takeFileBytes(const std::vector<uint8_t>& bytes);
    void recordFileState(const std::vector<uint8_t>& bytes);
    void markDependencies(const ProjectResourceHandler& handler, std::vector<const ProjectResourceHandler*>& visited);
    void deleteExportedFiles(const boost::filesystem::path& resourcePath);
    // An automatic-save copy that another running editor holds.
    struct HeldCopy {
        boost::filesystem::path resource;
        boost::filesystem::path copy;
        utils::ClaimOwner holder;
    };
    // The copies of the resource file, or below the folder, that another running editor holds
    // (not a handler of this project's).
    std::vector<HeldCopy> copiesHeldByOthers(const boost::filesystem::path& path) const;
    // Removes the entry and everything in it but the kept copies, their lock files and the folders
    // that hold them.
    bool removeTreeKeeping(const boost::filesystem::path& path, const std::vector<HeldCopy>& kept, std::string* error);
    void noteLeftToOthers(const std::vector<HeldCopy>& held);
    void restoreAutosavesIn(const boost::filesystem::path& dir, std::vector<boost::filesystem::path>& visited,
                            std::vector<boost::filesystem::path>& unreadable, AutosaveReport& report);
    void restoreAutosave(const boost::filesystem::path& copy, std::vector<boost::filesystem::path>& unreadable,
                         AutosaveReport& report);
    // Removes an automatic-save copy and its claim, unless another running editor holds it.
    void removeCopy(const boost::filesystem::path& copy);
    void forgetListed();
    // Removes what saves killed half-way left: their temporary files beside the project file and
    // in the folders of the resources tree (those listed, else found by a walk), where the gate
    // allows.
    void removeTemporaryFiles(const boost::optional<std::vector<boost::filesystem::path>>& listed = boost::none);
    // Keeps what the scan reported for takeRefusedResources and wasLastScanBounded.
    void noteScan(const ProjectFolder::ScanReport& report);
    // The paths of the tree's resource files and folders now.
    std::unordered_set<std::string> treePaths() const;
    // Each kept resource whose file the scan did not find follows its file where it was moved or
    // renamed outside (another editor's move): among the files of the same resource that were not
    // in the tree before the scan, the same file (device and inode), or, when it was written again
    // since, the only one. Its handler keeps its state and holds and takes the found one's place;
    // the report moves it from missingResources to movedResources (and to changedResources when
    // the file changed since it was read). A displaced one (another file took its name) follows
    // the same file only, and the file at its old path joins the tree; one not followed goes to
    // changedResources when the file at its path differs from what it read.
    void followMovedResources(ProjectFolder::ScanReport& report);
    // A missing folder of the report moved as a whole (folderMovedTo): the report moves it from
    // missingFolders to movedFolders (unless it went along inside a folder reported moved), and
    // the old folder leaves the tree. A replaced folder of the report moved as a whole is reported
    // as moved; its node stays for the folder now at its path.
    void followMovedFolders(ProjectFolder::ScanReport& report);
    // Where the folder that was at the path, of that identity, went when its kept resources were
    // all followed into one folder new to the tree, at the same places below it, that has its
    // identity (when both are known); null otherwise.
    const ProjectFolder* folderMovedTo(const boost::filesystem::path& from,
                                       const boost::optional<utils::FileIdentity>& identity,
                                       const ProjectFolder::ScanReport& report) const;
    // The file a kept resource went to (followMovedResources); sameFileOnly: only its own file.
    std::shared_ptr<ProjectResourceHandler> movedFileOf(const ProjectResourceHandler& handler,
                                                        bool sameFileOnly = false) const;
    // The handler takes the place of the file at the path in the folder (the handler the tree
    // holds for that file, when found, goes): its entry, holds and export registrations follow it.
    void moveHandler(const std::shared_ptr<ProjectResourceHandler>& handler, ProjectFolder& folder,
                     const boost::filesystem::path& to, const std::shared_ptr<ProjectResourceHandler>& found);
    // Whether the folder of the tree holds, on disk, just the folders and resource files the tree
    // holds there, each resource file as last read or written.
    bool isFolderAsLastSeen(const ProjectFolder& folder);
    // The registered path a reference of the handler names (resolved and normalised).
    static boost::filesystem::path resolveReference(const ProjectResourceHandler& handler,
                                                    const boost::filesystem::path& reference);
    void forEachDependent(const boost::filesystem::path& path, const DependentCallback& callback, bool recursive,
                          std::vector<boost::filesystem::path>& walked);
    void propagateToDependents(const boost::filesystem::path& path, const DependentCallback& callback, bool recursive,
                               uint32_t bit, std::vector<boost::filesystem::path>& walked);
    // Holds the entry with the bit, replaces the reference and saves unless it had unsaved
    // changes; then releases it.
    void renameReferenceAt(const boost::filesystem::path& entryPath, const boost::filesystem::path& oldReference,
                           const boost::filesystem::path& newReference, uint32_t bit);

    // Declared in reverse order of destruction: the tree goes first, then the export handlers,
    // the registry, the settings and the paths.
    boost::filesystem::path path_;
    boost::filesystem::path dir_;
    std::unique_ptr<PathGate> gate_;
    boost::optional<utils::FileStamp> fileStamp_;
    boost::optional<uint32_t> fileHash_;
    boost::optional<utils::FileIdentity> fileIdentity_;
    bool modified_ = false;
    uint32_t holdBits_ = 0;
    std::unique_ptr<ProjectSettings> settings_;
    Handlers handlers_;
    ExportHandlers exportHandlers_;
    std::unique_ptr<ProjectFolder> root_;
    CommandApproval commandApproval_;
    bool resourcesHeld_ = false;
    bool listingPending_ = false;
    bool lastScanBounded_ = false;
    std::vector<ProjectFolder::ScanReport::Refused> refused_;
    std::vector<HeldFolder> held_;
    // What the listing handed to addScanned found besides the tree, until it is used.
    boost::optional<std::vector<boost::filesystem::path>> listedAutosaves_;
    boost::optional<std::vector<boost::filesystem::path>> listedTemporaries_;
    std::vector<std::pair<boost::filesystem::path, utils::ClaimOwner>> leftToOthers_;
    // What the listing handed to addScanned found, until it ends.
    boost::optional<ProjectFolder::Listed> listed_;
    // The tree's resource files and folders when the running scan or listing began.
    std::unordered_set<std::string> knownBeforeScan_;
};

} // namespace Plm
