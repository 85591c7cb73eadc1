#pragma once

#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Plm {

class PathGate;
class Project;
class ProjectResource;
class ProjectResourceHandler;

// The bounds of one scan of a resources tree: a folder any path may name (the root of the file
// system) is walked only this far. What a bound leaves unvisited keeps its state.
struct ScanLimits {
    // Directory entries listed in one scan, over all folders.
    size_t maxEntries = 20000;
    // Folders below the scanned one.
    unsigned maxDepth = 16;
    std::chrono::milliseconds maxTime{1500};
};

// What a listing of the resources folder found: a folder, or a resource file.
struct ScannedEntry {
    boost::filesystem::path path;
    bool folder = false;
};

// A folder of the resources folder that the tree does not enter: it leads (through a link) outside
// the project's folder to a folder the user has not confirmed for the project.
struct HeldFolder {
    boost::filesystem::path path;
    boost::filesystem::path target; // where it leads
    bool operator==(const HeldFolder&) const = default;
};

// What a listing of the resources folder found besides the tree: the folders it did not enter,
// the folders it listed whole (neither a bound nor an error cut them short), and in the folders it
// entered the auto-save copies and the temporary files of saves.
struct ScannedExtras {
    std::vector<HeldFolder> held;
    std::vector<boost::filesystem::path> listed;
    std::vector<boost::filesystem::path> autosaves;
    std::vector<boost::filesystem::path> temporaries;
};

// One directory of a project's resources tree: its sub-folders and the handlers of the resource
// files directly in it. The root is the project's resources folder; every other node is owned by
// its parent.
class ProjectFolder {
public:
    // What a scan or prune had to keep instead of settling it: items with unsaved changes or the
    // kept path.
    struct ScanReport {
        std::vector<boost::filesystem::path> missingFolders;
        std::vector<boost::filesystem::path> missingResources;
        std::vector<boost::filesystem::path> changedResources;
        // Kept resources whose files were moved or renamed outside, found under their new paths
        // (Project::followMovedResources): the handlers followed them there. Old and new path.
        using Moves = std::vector<std::pair<boost::filesystem::path, boost::filesystem::path>>;
        Moves movedResources;
        // Folders moved or renamed outside, as a whole, with the kept resources in them (old and new
        // path): found by their identity where those resources went. They are no missing folders.
        Moves movedFolders;
        // Kept resources whose path holds another file than the one their handler last read or
        // wrote (another identity): Project::followMovedResources looks for theirs by its identity,
        // and reports the others that changed as changed. Empty once the project has settled them.
        std::vector<boost::filesystem::path> displacedResources;
        // Folders of the tree whose path holds another folder than the one the node stood for,
        // with that folder's identity: the node stands for the new one from now on, and a move of
        // the old one is looked for (Project::followMovedResources).
        std::vector<std::pair<boost::filesystem::path, utils::FileIdentity>> replacedFolders;
        // Loaded resources whose changed file cannot be read: they keep their content, unsaved.
        std::vector<boost::filesystem::path> unreadableResources;
        // Resource files found that cannot be opened (larger than the read limit, unreadable): not
        // in the tree. Each is reported once per version of its file.
        struct Refused {
            boost::filesystem::path path;
            std::string reason;
        };
        std::vector<Refused> refusedResources;
        // Folders not entered: they lead outside the project's folder (Project::gate).
        std::vector<HeldFolder> heldFolders;
        // A bound of the scan (entries, depth, time) was reached: what it did not reach is as it was.
        bool bounded = false;
    };

    // What a listing of the tree found: the paths of its folders and resource files, and the
    // folders it listed whole (neither a bound nor an error cut their listing short).
    struct Listed {
        std::unordered_set<std::string> entries;
        std::unordered_set<std::string> wholeFolders;
    };

    // A new root; the gate (none for a tree of no project) decides which folders the scans enter.
    ProjectFolder(Project* project, boost::filesystem::path path, const PathGate* gate = nullptr);
    ~ProjectFolder();

    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    Project* project() const { return project_; }
    // The gate of the tree's project; null for a tree of no project.
    const PathGate* gate() const { return gate_; }
    ProjectFolder* parent() const { return parent_; }
    const boost::filesystem::path& path() const { return path_; }
    // The identity of the folder at the path when this node was made, or when a scan found
    // another folder there; none when none was there.
    const boost::optional<utils::FileIdentity>& identity() const { return identity_; }
    // The last element of the path.
    std::string name() const;
    // The path below the ancestor ("a/b"); empty for the ancestor itself.
    boost::filesystem::path relativePath(const ProjectFolder& ancestor) const;

    size_t numFolders() const { return folders_.size(); }
    ProjectFolder& folder(size_t index) const { return *folders_[index]; }
    size_t numHandlers() const { return handlers_.size(); }
    const std::shared_ptr<ProjectResourceHandler>& handler(size_t index) const { return handlers_[index]; }

    // This node or the first descendant, depth first, whose path equals the argument.
    ProjectFolder* findFolder(const boost::filesystem::path& path);
    // The handler of that path here or in the subtree, depth first.
    std::shared_ptr<ProjectResourceHandler> findHandler(const boost::filesystem::path& path) const;
    std::shared_ptr<ProjectResourceHandler> findOwnHandler(const boost::filesystem::path& path) const;
    // A child or deeper descendant; false for this node.
    bool isAncestorOf(const ProjectFolder& node) const;
    bool hasChildFolder(const ProjectFolder& node) const;
    // Appends the paths of the loaded, modified resources of the subtree, depth first.
    void collectPaths(std::vector<boost::filesystem::path>& paths) const;

    // A name free on disk in this directory: the base, else "base (k)" for the first free k.
    std::string makeUniqueName(const std::string& base, const std::string& extension) const;
    // Writes a new resource file here and adds its handler; null when that fails (the resource
    // stays with the caller only when the name was taken), and then error (when given) receives why.
    std::shared_ptr<ProjectResourceHandler> addNewResource(const std::string& name,
                                                           std::unique_ptr<ProjectResource>& resource,
                                                           std::string* error = nullptr);
    void removeFolder(const ProjectFolder& child);
    void removeHandler(const ProjectResourceHandler& handler);
    // Takes a handler whose file now lies in this folder (ProjectResourceHandler::follow), in order.
    void adoptHandler(std::shared_ptr<ProjectResourceHandler> handler);

    // Brings the subtree in step with the disk: keeps and reports what has unsaved changes or is
    // the kept path, reloads changed files, drops vanished ones, adds new folders and ".cved"
    // files. File-system errors end the listing of the directory where they happen.
    void scan(ScanReport& report, const boost::optional<boost::filesystem::path>& keptPath,
              const ScanLimits& limits = ScanLimits());
    // Adds what a listing found directly in this folder, when the tree does not hold it yet: a
    // new child folder (returned), or the handler of a resource file (null; a file that cannot
    // be opened goes to the report once per version). Children are sorted by sortChildren.
    ProjectFolder* addScanned(const ScannedEntry& entry, ScanReport& report, bool& added);
    void sortChildren();
    // Brings the subtree in step with a listing handed to addScanned, as scan does with its own:
    // in a folder listed whole, what the listing did not find goes, or is kept and reported; what
    // it found that changed on disk is read again, or reported when it is kept. A folder not listed
    // whole keeps what the listing did not reach.
    void settleListed(const Listed& listed, ScanReport& report, const boost::optional<boost::filesystem::path>& keptPath);
    // Drops everything in the subtree that is not kept; true when something stayed.
    bool prune(ScanReport& report, const boost::optional<boost::filesystem::path>& keptPath);
    // Whether the resource file here was refused (it cannot be opened) as it is now: a listing
    // leaves it out of the tree.
    bool isRefusedAsIs(const boost::filesystem::path& file) const;

private:
    ProjectFolder(ProjectFolder& parent, boost::filesystem::path path);

    bool isKept(const ProjectResourceHandler& handler, const boost::optional<boost::filesystem::path>& keptPath) const;
    // Whether the handler's path holds another file than the one it last read or wrote.
    static bool isDisplaced(const ProjectResourceHandler& handler);
    // Settles this folder's own children with what is on disk: a child folder there stays (handed to
    // stays, when given), one gone goes unless it holds something kept, which is reported, and one
    // that is another folder now is reported as replaced; a resource file there that changed on
    // disk is read again, or reported when it is kept, and a kept one whose path holds another
    // file is reported as displaced; one gone goes unless it is kept, which is reported.
    void settleChildren(const std::function<bool(const ProjectFolder&)>& folderThere,
                        const std::function<bool(const boost::filesystem::path&)>& fileThere,
                        const std::function<void(ProjectFolder&)>& stays, ScanReport& report,
                        const boost::optional<boost::filesystem::path>& keptPath);
    struct Budget;
    // Directories on the way down, by canonical path: a link back up is not followed.
    void scanGuarded(ScanReport& report, const boost::optional<boost::filesystem::path>& keptPath,
                     std::set<boost::filesystem::path>& ancestors, Budget& budget, unsigned depth);
    // Whether a refusal of the file is news: not reported yet for this version of it.
    bool isNewRefusal(const boost::filesystem::path& path);
    // Opens the handler of a resource file found here and adds it; false when the name is not a
    // resource file's or the file cannot be opened (reported once per version).
    bool openResource(const boost::filesystem::path& entryPath, ScanReport& report);

    Project* project_;
    const PathGate* gate_;
    ProjectFolder* parent_;
    std::vector<std::unique_ptr<ProjectFolder>> folders_;
    boost::filesystem::path path_;
    boost::optional<utils::FileIdentity> identity_;
    std::vector<std::shared_ptr<ProjectResourceHandler>> handlers_;
    // Resource files here that were refused, by name, with the version of the file reported.
    std::map<std::string, boost::optional<utils::FileStamp>> refused_;
};

} // namespace Plm
