/*
 * Keeps the links between a project's resource files in step when a source changes, moves or gets
 * a new reflection. A reference is stored relative to the folder of the file that holds it;
 * resolving it gives the path to look up in handlers_. Two walks go from a source to its
 * dependents by scanning those entries: one just calls back on loaded resources, the other also
 * holds each dependent under a shared bit and may save it. Callers of the holding walk obtain a
 * HoldBit first and skip the work when it has no bit. Both walks run over copies, because
 * callbacks may change handlers_.
 */
#include "particle_layout_model/project/project.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/held_path.h"
#include "particle_layout_model/project/hold_bit.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

#include "utils/io/path_helpers.h"

#include <algorithm>
#include <set>

namespace fs = boost::filesystem;

namespace Plm {

namespace {

bool contains(const std::vector<fs::path>& paths, const fs::path& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The stored reference paths of the handler, taken before a walk that may change them.
std::vector<fs::path> referencePaths(const ProjectResourceHandler& handler)
{
    std::vector<fs::path> paths;
    for (const ProjectResourceHandler::Reference& reference : handler.references()) {
        paths.push_back(reference.path);
    }
    return paths;
}

} // namespace

// Joins the folder of the handler's file with the stored reference and normalizes the result, so
// that it can be compared with the keys of handlers_. With a handler at fx/a/x and the reference
// ../y, the joined path is fx/a/../y, which stands for fx/y.
fs::path Project::resolveReference(const ProjectResourceHandler& handler, const fs::path& reference)
{
    return utils::normalizePath(handler.path().parent_path() / reference);
}

void Project::collectReferencedHandlers(const ProjectResourceHandler& handler, ResourceMap& resources) const
{
    for (const ProjectResourceHandler::Reference& reference : handler.references()) {
        const auto found = handlers_.find(resolveReference(handler, reference.path));
        if (found != handlers_.end()) {
            // The key is the reference as stored, not the resolved path, so content can be matched
            // by the string it keeps. A reference without an entry in handlers_ gets no key.
            resources[reference.path] = found->second.handler;
        }
    }
}

void Project::forEachDependent(const fs::path& path, const DependentCallback& callback, bool recursive)
{
    std::vector<fs::path> walked;
    forEachDependent(path, callback, recursive, walked);
}

// The walked list stops a second descent from the same path, which also ends cycles, but it does
// not stop a second callback. If B and C refer to A, and D refers to both, a recursive walk from A
// calls a loaded D back through B and again through C, yet goes on to D's own dependents just
// once.
void Project::forEachDependent(const fs::path& path, const DependentCallback& callback, bool recursive,
                               std::vector<fs::path>& walked)
{
    walked.push_back(path);
    // The shared pointers keep the handlers alive and the loop valid even if a callback adds or
    // removes entries of handlers_.
    std::vector<std::shared_ptr<ProjectResourceHandler>> entries;
    for (const auto& [entryPath, entry] : handlers_) {
        entries.push_back(entry.handler);
    }
    for (const std::shared_ptr<ProjectResourceHandler>& handler : entries) {
        for (const fs::path& reference : referencePaths(*handler)) {
            // Asked anew for each reference, since an earlier callback may have changed the
            // handler and resource() is dereferenced below.
            if (!handler->isLoaded() || resolveReference(*handler, reference) != path) {
                continue;
            }
            callback(*handler->resource());
            if (recursive && !contains(walked, handler->path())) {
                forEachDependent(handler->path(), callback, recursive, walked);
            }
        }
    }
}

void Project::propagateToDependents(const fs::path& path, const DependentCallback& callback, bool recursive,
                                    uint32_t bit)
{
    std::vector<fs::path> walked;
    propagateToDependents(path, callback, recursive, bit, walked);
}

// Each matching dependent stays held while its callback, the walk through its own dependents and
// its save run. The callers keep the HoldBit that supplied the bit alive until the walk returns.
void Project::propagateToDependents(const fs::path& path, const DependentCallback& callback, bool recursive,
                                    uint32_t bit, std::vector<fs::path>& walked)
{
    walked.push_back(path);
    std::vector<fs::path> entryPaths;
    for (const auto& [entryPath, entry] : handlers_) {
        entryPaths.push_back(entryPath);
    }
    for (const fs::path& entryPath : entryPaths) {
        // The entry may have gone since the paths were copied, so it is looked up again and
        // skipped when missing.
        const auto found = handlers_.find(entryPath);
        if (found == handlers_.end()) {
            continue;
        }
        const std::shared_ptr<ProjectResourceHandler> handler = found->second.handler;
        for (const fs::path& reference : referencePaths(*handler)) {
            if (resolveReference(*handler, reference) != path) {
                continue;
            }
            // A walk that comes back to an entry it holds already leaves the hold to the outer step.
            HeldPath hold(*this, entryPath, bit);
            if (handler->isLoaded()) {
                // Read before the callback, which may itself mark the handler as modified. A
                // dependent that already had unsaved changes is updated in memory but not saved
                // here, so those changes do not reach the file unasked; one without them is saved
                // at once.
                const bool hadChanges = handler->isModified();
                callback(*handler->resource());
                if (recursive && !contains(walked, entryPath)) {
                    propagateToDependents(entryPath, callback, recursive, bit, walked);
                }
                if (!hadChanges) {
                    handler->saveAndRemoveAutosave();
                }
            }
            hold.release();
        }
    }
}

// Syncs just when the handler reports outdated references, so a walk that reaches the same
// resource twice does not repeat the work needlessly. A resource without a handler has no path to
// resolve references from and is left alone.
void Project::updateIfOutdated(ProjectResource& resource)
{
    ProjectResourceHandler* handler = resource.handler();
    if (!handler) {
        return;
    }
    ResourceMap resources;
    collectReferencedHandlers(*handler, resources);
    if (handler->hasOutdatedReferences(resources)) {
        handler->syncReflections(resources);
    }
}

void Project::updateDependents(const fs::path& path)
{
    // Takes no hold and requests no save, unlike updateAndSaveDependents.
    forEachDependent(
        path, [this](ProjectResource& resource) { updateIfOutdated(resource); }, true);
}

void Project::updateAndSaveDependents(const fs::path& path)
{
    // Must stay a local of this function: the bit is used by every hold taken during the walk
    // below.
    const HoldBit hold(*this);
    if (!hold.bit()) {
        return;
    }
    propagateToDependents(
        path, [this](ProjectResource& resource) { updateIfOutdated(resource); }, true, *hold.bit());
}

// Syncs without asking whether the references are outdated, and requests no save. An unknown path
// returns before any hold is taken.
void Project::syncReflectionsAt(const fs::path& path)
{
    if (handlers_.find(path) == handlers_.end()) {
        return;
    }
    const HoldBit hold(*this);
    if (!hold.bit()) {
        return;
    }
    HeldPath held(*this, path, *hold.bit());
    // Fetched once the path is held, so that the loaded check sees the state under the hold.
    const std::shared_ptr<ProjectResourceHandler> handler = findHandler(path);
    if (handler && handler->isLoaded()) {
        ResourceMap resources;
        collectReferencedHandlers(*handler, resources);
        handler->syncReflections(resources);
    }
    held.release();
}

// The result tells whether everything was in step at the start, not whether the repair worked:
// with two outdated entries, both are processed and the result is still false.
bool Project::resolveOutdatedReferences()
{
    std::vector<fs::path> outdated;
    for (const auto& [path, entry] : handlers_) {
        ResourceMap resources;
        collectReferencedHandlers(*entry.handler, resources);
        if (entry.handler->hasOutdatedReferences(resources)) {
            outdated.push_back(path);
        }
    }
    // A separate pass, because syncing may change the entries that the loop above iterates over.
    for (const fs::path& path : outdated) {
        syncReflectionsAt(path);
        // The bit lives just for this if statement, so it is given up before the next path asks
        // for one.
        if (const HoldBit hold(*this); hold.bit()) {
            propagateToDependents(
                path, [this](ProjectResource& resource) { updateIfOutdated(resource); }, true, *hold.bit());
        }
    }
    return outdated.empty();
}

void Project::separateFromReflectionsAt(const fs::path& path)
{
    const std::shared_ptr<ProjectResourceHandler> handler = findHandler(path);
    if (!handler || handler->referenceCount() == 0 || !handler->resource()) {
        return;
    }
    // Collected while the references still exist, since separating makes the resource forget its
    // sources.
    ResourceMap resources;
    collectReferencedHandlers(*handler, resources);
    handler->resource()->separateFromReflection(resources);
}

void Project::renameReferenceAt(const fs::path& entryPath, const fs::path& oldReference, const fs::path& newReference,
                                uint32_t bit)
{
    const std::shared_ptr<ProjectResourceHandler> handler = findHandler(entryPath);
    if (!handler) {
        return;
    }
    // Taken before the rename for the same reason as in propagateToDependents: a file with earlier
    // unsaved changes gets the new reference in memory but is not saved here.
    const bool hadChanges = handler->isLoaded() && handler->isModified();
    HeldPath hold(*this, entryPath, bit);
    if (handler->isLoaded()) {
        handler->renameReference(oldReference, newReference);
        if (!hadChanges) {
            handler->saveAndRemoveAutosave();
        }
    }
    hold.release();
}

// Expects handlers_ to be keyed by the new paths already, while the stored references still
// describe the old layout. If fx/a refers to b and fx/b has moved to fx/sub/b, the reference
// resolves to the old path fx/b, is found in moves and becomes sub/b.
void Project::renameReferences(const std::map<fs::path, fs::path>& moves)
{
    const HoldBit hold(*this);
    if (!hold.bit()) {
        return;
    }
    const uint32_t bit = *hold.bit();
    std::set<fs::path> newPaths;
    for (const auto& [oldPath, newPath] : moves) {
        newPaths.insert(newPath);
    }

    // Files that stayed, with references to moved files.
    std::vector<fs::path> entryPaths;
    for (const auto& [entryPath, entry] : handlers_) {
        if (!newPaths.count(entryPath)) {
            entryPaths.push_back(entryPath);
        }
    }
    for (const fs::path& entryPath : entryPaths) {
        const std::shared_ptr<ProjectResourceHandler> handler = findHandler(entryPath);
        if (!handler) {
            continue;
        }
        for (const fs::path& reference : referencePaths(*handler)) {
            const auto moved = moves.find(resolveReference(*handler, reference));
            if (moved == moves.end()) {
                continue;
            }
            const boost::optional<fs::path> relative =
                utils::makeRelativePath(entryPath.parent_path(), moved->second);
            // Without a usable relative path the old reference stays as it is.
            if (relative && !relative->empty()) {
                renameReferenceAt(entryPath, reference, *relative, bit);
            }
        }
    }

    // Moved files, with references to files that stayed.
    for (const auto& [oldPath, newPath] : moves) {
        const std::shared_ptr<ProjectResourceHandler> handler = findHandler(newPath);
        if (!handler) {
            continue;
        }
        for (const fs::path& reference : referencePaths(*handler)) {
            // Two files that move together keep their relative position: if x/a and x/b go to y,
            // the reference b in y/a resolves to y/b, a new path, and needs no rewrite.
            if (newPaths.count(utils::normalizePath(newPath.parent_path() / reference))) {
                continue; // moved along
            }
            // The reference was written for the old folder, so it is resolved from there. When x/a
            // moves to x/sub/a, its reference c still means x/c and is rewritten as ../c.
            const fs::path target = utils::normalizePath(oldPath.parent_path() / reference);
            if (handlers_.find(target) == handlers_.end()) {
                continue;
            }
            const boost::optional<fs::path> relative = utils::makeRelativePath(newPath.parent_path(), target);
            if (relative && !relative->empty()) {
                renameReferenceAt(newPath, reference, *relative, bit);
            }
        }
    }
}

// Returns null if the source has no handler, the folder is not found, no relative path leads to
// the source, or the folder does not accept the resource. The caller does not own the returned
// pointer.
ProjectResourceSystem* Project::createReflectedSystem(const fs::path& targetFolder, const System& source)
{
    const ProjectResource* sourceResource = source.resource();
    const ProjectResourceHandler* sourceHandler = sourceResource ? sourceResource->handler() : nullptr;
    ProjectFolder* folder = root_ ? root_->findFolder(targetFolder) : nullptr;
    if (!sourceHandler || !folder) {
        return nullptr;
    }
    const fs::path sourceFile = sourceHandler->path();
    const boost::optional<fs::path> relative = utils::makeRelativePath(targetFolder, sourceFile);
    if (!relative || relative->empty()) {
        return nullptr;
    }
    const std::string name =
        folder->makeUniqueName(sourceFile.stem().string(), ProjectResourceHandler::fileExtension());
    std::unique_ptr<ProjectResource> resource =
        std::make_unique<ProjectResourceSystem>(System::createReflection(source, *relative));
    // Taken before addNewResource, which receives the owning pointer itself and may empty it.
    ProjectResourceSystem* reflection = static_cast<ProjectResourceSystem*>(resource.get());
    const std::shared_ptr<ProjectResourceHandler> handler = folder->addNewResource(name, resource);
    if (!handler) {
        return nullptr;
    }
    // The references can be resolved only now, because that needs the handler's path.
    ResourceMap resources;
    collectReferencedHandlers(*handler, resources);
    handler->syncReflections(resources);
    return reflection;
}

} // namespace Plm
