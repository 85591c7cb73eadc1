/*
 * Holds a project's resource directories in memory as a tree and brings it in step with the disk.
 * A scan walks the directories itself: it lists one, settles the children already held against the
 * listing, then adds what is new and descends. A listing made elsewhere takes the other route:
 * addScanned puts in what is new, settleListed settles the rest, and sortChildren restores the
 * order. Both routes share settleChildren, which decides what stays, is read again or goes, and
 * leave their findings in a ScanReport. Parents own child nodes through unique pointers, while
 * handlers are shared and can outlive their place in the tree.
 */
#include "particle_layout_model/project/project_folder.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "utils/io/path_helpers.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fs = boost::filesystem;

namespace Plm {

// The identity is read from the member path_, not from the parameter, which has been moved from by
// then. This relies on path_ being declared before identity_ in the class, since members are
// initialised in declaration order.
ProjectFolder::ProjectFolder(Project* project, fs::path path, const PathGate* gate)
    : project_(project)
    , gate_(gate)
    , parent_(nullptr)
    , path_(std::move(path))
    , identity_(utils::fileIdentity(path_))
{
}

// The child takes project and gate from its parent and keeps the parent's address. That address
// stays valid because nodes are held by unique pointers and cannot be copied, so growing or
// sorting folders_ never relocates a node.
ProjectFolder::ProjectFolder(ProjectFolder& parent, fs::path path)
    : project_(parent.project_)
    , gate_(parent.gate_)
    , parent_(&parent)
    , path_(std::move(path))
    , identity_(utils::fileIdentity(path_))
{
}

ProjectFolder::~ProjectFolder() = default;

std::string ProjectFolder::name() const
{
    return path_.filename().string();
}

fs::path ProjectFolder::relativePath(const ProjectFolder& ancestor) const
{
    // The recursion climbs to the ancestor, which yields an empty path, and appends one name per
    // level on the way back: for root /p/res and node /p/res/a/b it builds "", "a", "a/b". With an
    // ancestor that is not on the chain, the climb ends at the root and the result is the path
    // below the root.
    if (&ancestor == this || !parent_) {
        return {};
    }
    return parent_->relativePath(ancestor) / path_.filename();
}

ProjectFolder* ProjectFolder::findFolder(const fs::path& path)
{
    // Paths are compared element by element as written, without asking the disk, so another
    // spelling of the same folder does not match.
    if (path_ == path) {
        return this;
    }
    for (const auto& child : folders_) {
        if (ProjectFolder* found = child->findFolder(path)) {
            return found;
        }
    }
    return nullptr;
}

std::shared_ptr<ProjectResourceHandler> ProjectFolder::findHandler(const fs::path& path) const
{
    if (auto own = findOwnHandler(path)) {
        return own;
    }
    for (const auto& child : folders_) {
        if (auto found = child->findHandler(path)) {
            return found;
        }
    }
    return nullptr;
}

std::shared_ptr<ProjectResourceHandler> ProjectFolder::findOwnHandler(const fs::path& path) const
{
    for (const auto& handler : handlers_) {
        if (handler->path() == path) {
            return handler;
        }
    }
    return nullptr;
}

bool ProjectFolder::isAncestorOf(const ProjectFolder& node) const
{
    for (const ProjectFolder* up = node.parent_; up; up = up->parent_) {
        if (up == this) {
            return true;
        }
    }
    return false;
}

bool ProjectFolder::hasChildFolder(const ProjectFolder& node) const
{
    // Compares addresses, not paths: the node must name this folder as its parent and also be in
    // its list.
    return node.parent_ == this
        && std::any_of(folders_.begin(), folders_.end(), [&node](const auto& child) { return child.get() == &node; });
}

void ProjectFolder::collectPaths(std::vector<fs::path>& paths) const
{
    for (const auto& handler : handlers_) {
        if (handler->isLoaded() && handler->isModified()) {
            paths.push_back(handler->path());
        }
    }
    for (const auto& child : folders_) {
        child->collectPaths(paths);
    }
}

std::string ProjectFolder::makeUniqueName(const std::string& base, const std::string& extension) const
{
    // The link itself is examined, not its target, so a dangling link also counts as taken.
    const auto taken = [this, &extension](const std::string& name) {
        boost::system::error_code error;
        return fs::symlink_status(path_ / (name + extension), error).type() != fs::file_not_found;
    };
    if (!taken(base)) {
        return base;
    }
    // With extension ".cved" and both "Part.cved" and "Part (1).cved" on disk, base "Part" gives
    // "Part (2)". The extension is used for the test only and is not part of the returned name.
    for (unsigned k = 1;; ++k) {
        std::string candidate = base + " (" + std::to_string(k) + ")";
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

std::shared_ptr<ProjectResourceHandler> ProjectFolder::addNewResource(const std::string& name,
                                                                      std::unique_ptr<ProjectResource>& resource,
                                                                      std::string* error)
{
    // The handler enters the list only after its creation succeeded, so a failure leaves the
    // folder's children unchanged.
    auto handler = ProjectResourceHandler::create(project_, this, name, resource, error);
    if (handler) {
        handlers_.push_back(handler);
        sortChildren();
    }
    return handler;
}

void ProjectFolder::removeFolder(const ProjectFolder& child)
{
    // The list owns the node, so erasing it destroys the child with its whole subtree. The
    // reference passed in is dangling afterwards.
    folders_.erase(std::remove_if(folders_.begin(), folders_.end(),
                                  [&child](const auto& folder) { return folder.get() == &child; }),
                   folders_.end());
}

void ProjectFolder::removeHandler(const ProjectResourceHandler& handler)
{
    // Only this folder's share is released; the handler lives on while someone else still holds
    // it.
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [&handler](const auto& own) { return own.get() == &handler; }),
                    handlers_.end());
}

void ProjectFolder::adoptHandler(std::shared_ptr<ProjectResourceHandler> handler)
{
    handlers_.push_back(std::move(handler));
    sortChildren();
}

bool ProjectFolder::isKept(const ProjectResourceHandler& handler, const boost::optional<fs::path>& keptPath) const
{
    // The kept path counts even when its resource is not loaded or has no changes; other resources
    // count only with unsaved changes.
    return (keptPath && handler.path() == *keptPath) || (handler.isLoaded() && handler.isModified());
}

bool ProjectFolder::isDisplaced(const ProjectResourceHandler& handler)
{
    const boost::optional<utils::FileIdentity> now = utils::fileIdentity(handler.path());
    // Both identities must be known. When either is missing, nothing can be concluded and the file
    // is not taken for another one.
    return handler.fileIdentity() && now && *now != *handler.fileIdentity();
}

void ProjectFolder::sortChildren()
{
    // Sorting reorders the pointers, so indexes passed to folder() or handler() may mean other
    // children afterwards, while pointers to the nodes stay valid.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const auto& a, const auto& b) { return a->path_ < b->path_; });
    std::stable_sort(handlers_.begin(), handlers_.end(),
                     [](const auto& a, const auto& b) { return a->path() < b->path(); });
}

// One instance is passed by reference through the whole recursion, so the entry count and the
// deadline cover all folders together and not each one anew.
struct ProjectFolder::Budget {
    ScanLimits limits;
    std::chrono::steady_clock::time_point deadline;
    size_t entries = 0;
    bool spent = false;

    // True once a bound is reached; it stays reached for the rest of the scan.
    bool isSpent()
    {
        if (!spent && (entries >= limits.maxEntries || std::chrono::steady_clock::now() >= deadline)) {
            spent = true;
        }
        return spent;
    }
};

void ProjectFolder::scan(ScanReport& report, const boost::optional<fs::path>& keptPath, const ScanLimits& limits)
{
    // A scan may start below the root. The folders above it are entered first, so that a link from
    // the subtree back to one of them is recognised as well.
    std::set<fs::path> ancestors;
    for (const ProjectFolder* up = parent_; up; up = up->parent_) {
        if (auto canonical = utils::canonicalPath(up->path_, {})) {
            ancestors.insert(*canonical);
        }
    }
    Budget budget{limits, std::chrono::steady_clock::now() + limits.maxTime};
    scanGuarded(report, keptPath, ancestors, budget, 0);
}

bool ProjectFolder::isNewRefusal(const fs::path& path)
{
    const boost::optional<utils::FileStamp> stamp = utils::fileStamp(path);
    // emplace leaves an existing entry alone, which separates three cases: an unknown name is
    // news, a known name with the same stamp is not, and a known name with another stamp is news
    // and has its stamp updated. Two absent stamps compare equal, so a file without a readable
    // stamp is not reported again at each scan.
    const auto [known, added] = refused_.emplace(path.filename().string(), stamp);
    if (added) {
        return true;
    }
    if (known->second == stamp) {
        return false;
    }
    known->second = stamp;
    return true;
}

bool ProjectFolder::isRefusedAsIs(const fs::path& file) const
{
    const auto found = refused_.find(file.filename().string());
    // Once the file's stamp changes this turns false, and the file can be tried again.
    return found != refused_.end() && found->second == utils::fileStamp(file);
}

bool ProjectFolder::openResource(const fs::path& entryPath, ScanReport& report)
{
    const std::string fileName = entryPath.filename().string();
    const std::string extension = ProjectResourceHandler::fileExtension();
    // Only the last dot counts, and the extension includes it: "a.b.cved" gives the name "a.b".
    // The comparison is case-sensitive, and a file with another extension is passed over without a
    // report.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.compare(dot, std::string::npos, extension) != 0) {
        return false;
    }
    std::shared_ptr<ProjectResourceHandler> handler;
    try {
        handler = ProjectResourceHandler::open(project_, this, fileName.substr(0, dot));
    } catch (const ProjectResourceHandler::Exception& e) {
        // Unreadable now; tried again at the next scan, reported once per version.
        if (isNewRefusal(entryPath)) {
            report.refusedResources.push_back({entryPath, e.reason.empty() ? "Cannot be read" : e.reason});
        }
    }
    if (!handler) {
        return false;
    }
    // Forgetting the refusal makes a later one news again, even for a version that was reported
    // before.
    refused_.erase(fileName);
    // The handler goes to the end of the list; callers have to sort once they have added
    // everything.
    handlers_.push_back(std::move(handler));
    return true;
}

ProjectFolder* ProjectFolder::addScanned(const ScannedEntry& entry, ScanReport& report, bool& added)
{
    // Null is also the normal result for a file, so it does not signal a failure. The flag added
    // is only ever set to true, which lets a caller collect it over many calls after setting it to
    // false once.
    if (entry.path.parent_path() != path_) {
        return nullptr;
    }
    const auto sameName = [&entry](const fs::path& path) { return path.filename() == entry.path.filename(); };
    if (entry.folder) {
        for (const auto& child : folders_) {
            if (sameName(child->path_)) {
                return child.get();
            }
        }
        folders_.push_back(std::unique_ptr<ProjectFolder>(new ProjectFolder(*this, entry.path)));
        added = true;
        return folders_.back().get();
    }
    // The name test comes first, so a file that already has a handler is not opened a second time.
    if (std::none_of(handlers_.begin(), handlers_.end(), [&](const auto& own) { return sameName(own->path()); })
        && openResource(entry.path, report)) {
        added = true;
    }
    return nullptr;
}

void ProjectFolder::scanGuarded(ScanReport& report, const boost::optional<fs::path>& keptPath,
                                std::set<fs::path>& ancestors, Budget& budget, unsigned depth)
{
    // Returning before settleChildren matters: with no listing, every child would look gone and be
    // dropped.
    if (budget.isSpent()) {
        // Not reached: the folder keeps what it holds.
        report.bounded = true;
        return;
    }
    // The directory's entries, listed once, with the kind each has now (links followed).
    std::vector<std::pair<fs::path, fs::file_type>> listed;
    // Absence from the listing proves that an entry is gone only while this stays true.
    bool listedAll = true;
    try {
        for (fs::directory_iterator entry(path_), end; entry != end; ++entry) {
            // Counted before the check, so the entry that reaches the bound is not listed itself:
            // with maxEntries 3, two entries are listed.
            ++budget.entries;
            if (budget.isSpent()) {
                // The listing ends at the bound; what it did not list is looked up on its own.
                report.bounded = true;
                listedAll = false;
                break;
            }
            // A dangling link is listed with the kind "not found" and matches neither folder nor
            // file below. Other status errors throw and end the listing in the handler below.
            listed.emplace_back(entry->path(), fs::status(entry->path()).type());
        }
    } catch (const fs::filesystem_error&) {
        // The listing of this directory ends here; what was found stays.
        listedAll = false;
    }
    std::unordered_map<std::string, fs::file_type> kinds;
    for (const auto& [entryPath, type] : listed) {
        kinds.emplace(entryPath.filename().native(), type);
    }
    // Folders that lead outside the project's folder, unconfirmed: the tree does not enter them,
    // and what it held of them goes as if they were gone.
    std::unordered_set<std::string> held;
    if (const PathGate* gate = gate_) {
        for (const auto& [entryPath, type] : listed) {
            if (type == fs::directory_file && !gate->allowsFolder(entryPath)) {
                held.insert(entryPath.filename().native());
                report.heldFolders.push_back({entryPath, PathGate::resolve(entryPath).value_or(entryPath)});
            }
        }
    }
    // Whether the path is there with exactly its name, as the kind. What the listing missed
    // after an error is looked up on its own.
    const auto exactlyThere = [&](const fs::path& path, fs::file_type type) {
        const auto found = kinds.find(path.filename().native());
        // A complete listing answers alone, without another disk access. Only a name missing from
        // an incomplete listing goes on to the lookup.
        if (found != kinds.end() || listedAll) {
            return found != kinds.end() && found->second == type;
        }
        try {
            boost::system::error_code error;
            return utils::existsWithExactCase(path) && fs::status(path, error).type() == type;
        } catch (const fs::filesystem_error&) {
            return false;
        }
    };

    // This must run before the name indexes below are built, because it erases children and would
    // leave dangling pointers in them. The empty callback means no descent here: the loop over the
    // listing enters the subfolders.
    settleChildren(
        [&](const ProjectFolder& child) {
            return exactlyThere(child.path_, fs::directory_file) && !held.count(child.path_.filename().native());
        },
        [&](const fs::path& file) { return exactlyThere(file, fs::regular_file); }, {}, report, keptPath);

    const boost::optional<fs::path> self = utils::canonicalPath(path_, {});
    if (self) {
        ancestors.insert(*self);
    }
    std::unordered_map<std::string, ProjectFolder*> foldersByName;
    for (const auto& child : folders_) {
        foldersByName.emplace(child->path_.filename().native(), child.get());
    }
    std::unordered_set<std::string> handlerNames;
    for (const auto& handler : handlers_) {
        handlerNames.insert(handler->path().filename().native());
    }
    bool added = false;
    for (const auto& [entryPath, type] : listed) {
        if (type == fs::directory_file) {
            if (held.count(entryPath.filename().native())) {
                continue;
            }
            // The scanned folder has depth 0. With maxDepth 16, folders down to depth 16 are
            // entered; those below them are neither added nor entered, and nodes already there
            // keep their contents.
            if (depth >= budget.limits.maxDepth) {
                report.bounded = true;
                continue;
            }
            const boost::optional<fs::path> canonical = utils::canonicalPath(entryPath, {});
            // For a link /r/a/up that leads to /r, the canonical path is /r, which is among the
            // ancestors, so the walk does not circle. A folder that cannot be resolved is skipped
            // too.
            if (!canonical || ancestors.count(*canonical)) {
                continue;
            }
            const auto named = foldersByName.find(entryPath.filename().native());
            ProjectFolder* match = named != foldersByName.end() ? named->second : nullptr;
            // Without a node of that name, the entry may still be a directory the tree holds under
            // another name. If b is a link to its sibling a and a has a node, that node is used
            // and no second one is made.
            for (auto child = folders_.begin(); !match && child != folders_.end(); ++child) {
                boost::system::error_code error;
                if (fs::equivalent((*child)->path_, entryPath, error) && !error) {
                    match = child->get();
                }
            }
            if (!match) {
                folders_.push_back(std::unique_ptr<ProjectFolder>(new ProjectFolder(*this, entryPath)));
                match = folders_.back().get();
                added = true;
            }
            match->scanGuarded(report, keptPath, ancestors, budget, depth + 1);
        } else if (type == fs::regular_file) {
            if (handlerNames.count(entryPath.filename().native())) {
                continue;
            }
            // openResource has to stand on the left: the other way round, the first success would
            // short-circuit the calls for the remaining files.
            added = openResource(entryPath, report) || added;
        }
    }
    // The set holds only the current way down. A link from a sibling branch to this folder is no
    // loop and must not be refused.
    if (self) {
        ancestors.erase(*self);
    }
    if (added) {
        sortChildren();
    }
}

void ProjectFolder::settleListed(const Listed& listed, ScanReport& report, const boost::optional<fs::path>& keptPath)
{
    // A folder not listed whole keeps what the listing did not find in it.
    const bool whole = listed.wholeFolders.count(path_.native()) != 0;
    // Paths are looked up by their native text, so the listing has to spell them as the nodes do.
    // In a folder not listed whole, everything counts as there.
    const auto there = [&](const fs::path& path) { return !whole || listed.entries.count(path.native()) != 0; };
    // The callback descends only into children that stay; those that go are pruned by
    // settleChildren.
    settleChildren([&](const ProjectFolder& child) { return there(child.path_); }, there,
                   [&](ProjectFolder& child) { child.settleListed(listed, report, keptPath); }, report, keptPath);
}

void ProjectFolder::settleChildren(const std::function<bool(const ProjectFolder&)>& folderThere,
                                   const std::function<bool(const fs::path&)>& fileThere,
                                   const std::function<void(ProjectFolder&)>& stays, ScanReport& report,
                                   const boost::optional<fs::path>& keptPath)
{
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (folderThere(**it)) {
            // Another folder under the node's name (another editor's rename and a new folder made
            // under the old name): the node stands for it now.
            ProjectFolder& child = **it;
            if (const boost::optional<utils::FileIdentity> now = utils::fileIdentity(child.path_);
                now && child.identity_ && *now != *child.identity_) {
                // The old identity is reported before it is overwritten, since it is what a search
                // for the moved folder needs.
                report.replacedFolders.emplace_back(child.path_, *child.identity_);
                child.identity_ = now;
            }
            if (stays) {
                stays(**it);
            }
            ++it;
        } else if ((*it)->prune(report, keptPath)) {
            // Only the topmost missing folder is reported. If a is gone and a/b/x.cved has unsaved
            // changes, the report gets a as folder and a/b/x.cved as resource, but not a/b.
            report.missingFolders.push_back((*it)->path_);
            ++it;
        } else {
            it = folders_.erase(it);
        }
    }
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        ProjectResourceHandler& handler = **it;
        if (fileThere(handler.path())) {
            // Tested before the change check, so a kept resource with another file at its path is
            // reported as displaced and not also as changed. One that is not kept goes on to the
            // change check.
            if (isKept(handler, keptPath) && isDisplaced(handler)) {
                report.displacedResources.push_back(handler.path());
            } else if (handler.isChangedOnDisk()) {
                // Reading a kept resource again could replace unsaved changes with the file's
                // content, so it is only reported.
                if (isKept(handler, keptPath)) {
                    report.changedResources.push_back(handler.path());
                } else {
                    try {
                        if (!handler.reload() && handler.isLoaded()) {
                            report.unreadableResources.push_back(handler.path());
                        }
                    } catch (...) {
                        // A header the serializer refuses: the handler keeps its last state.
                    }
                }
            }
            ++it;
        } else if (isKept(handler, keptPath)) {
            report.missingResources.push_back(handler.path());
            ++it;
        } else {
            it = handlers_.erase(it);
        }
    }
}

bool ProjectFolder::prune(ScanReport& report, const boost::optional<fs::path>& keptPath)
{
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (isKept(**it, keptPath)) {
            report.missingResources.push_back((*it)->path());
            ++it;
        } else {
            it = handlers_.erase(it);
        }
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
        // Children are pruned before their parent is judged, so emptied folders vanish from the
        // bottom up, while each folder on the way to a kept resource remains.
        if ((*it)->prune(report, keptPath)) {
            ++it;
        } else {
            it = folders_.erase(it);
        }
    }
    return !handlers_.empty() || !folders_.empty();
}

} // namespace Plm
