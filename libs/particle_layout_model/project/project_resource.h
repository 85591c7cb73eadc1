#pragma once

#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/reflection/resource_map.h"

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Sl {
class RevisionLoader;
class RevisionSaver;
class RevisionStore;
class Saver;
} // namespace Sl

namespace Plm {

class Block;
class Emitter;
class ExternalDependencyHolder;
class Project;
class ProjectResourceBlock;
class ProjectResourceEmitter;
class ProjectResourceHandler;
class ProjectResourceSystem;

// What one resource file holds: an effect, a shared emitter or a shared block. Frames the saved
// form of every kind, keeps the view data of the windows that show it and its undo history as
// generations of a revision store.
class ProjectResource : private boost::noncopyable {
public:
    using Uuid = boost::uuids::uuid;

    virtual ~ProjectResource();

    // Once after a full load from a file.
    virtual void afterLoad() {}
    // Appends, each once, the resource files that the content reflects.
    virtual void collectExternalPaths(std::vector<boost::filesystem::path>& paths) const = 0;
    virtual void renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath) = 0;
    // Every holder of texture or media files of the content.
    virtual void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit) = 0;
    virtual void forEachDependencyHolderConst(const std::function<void(const ExternalDependencyHolder&)>& visit) const = 0;
    virtual ProjectResourceBlock* asBlockResource() { return nullptr; }
    virtual ProjectResourceEmitter* asEmitterResource() { return nullptr; }
    virtual ProjectResourceSystem* asSystemResource() { return nullptr; }
    virtual Emitter* findEmitter(const Uuid& id) const = 0;
    virtual Block* findBlock(const Uuid& id) const = 0;
    virtual bool isReflection() const = 0;
    // Brings the reflected content in step with its sources found in the map.
    virtual void syncReflection(const ResourceMap& resources) = 0;
    // Makes the reflected content the resource's own and forgets the sources.
    virtual void separateFromReflection(const ResourceMap& resources) = 0;
    // Replaces the content from a loader positioned at the kind's body.
    virtual void load(Sl::RevisionLoader& loader) = 0;
    // The kind's body group.
    virtual void saveBody(Sl::RevisionSaver& saver) const = 0;

    const ProjectResourceBlock* asBlockResourceConst() const;
    const ProjectResourceEmitter* asEmitterResourceConst() const;
    const ProjectResourceSystem* asSystemResourceConst() const;

    // Reads a "resource" group and makes the kind it names; any type other than block and
    // emitter makes an effect resource.
    static std::unique_ptr<ProjectResource> create(Sl::RevisionLoader& loader);
    // The "resource" group: type, "proj_resource" (id, view data), the body.
    void save(Sl::RevisionSaver& saver) const;

    // Stores the current state as the next undo generation, dropping those redo could reach.
    void commit();
    // A change reported since the last commit, undo or redo counts as a generation of its own:
    // undo commits it first and then returns to the state before it; redo commits it and so has
    // nothing left to redo.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool hasRevisions() const;
    // The undo generations and the object bodies they share.
    const Sl::RevisionStore& revisionStore() const { return *store_; }
    // Whether a change was reported after the last commit, undo or redo.
    bool hasUncommittedChange() const { return uncommittedChange_; }

    // The current state with every object in full, untagged; empty before the first commit.
    std::vector<uint8_t> snapshotBytes() const;
    // Replaces the state by a snapshot; the undo history is dropped and the resource counts as
    // changed.
    void restoreFromBytes(const std::vector<uint8_t>& bytes);

    // The opaque view state of the windows, null when empty.
    const uint8_t* viewData() const { return viewData_.empty() ? nullptr : viewData_.data(); }
    size_t viewDataSize() const { return viewData_.size(); }
    void setViewData(const uint8_t* data, size_t size);
    // The view state an undo set aside until the next undo, redo or commit.
    const std::vector<uint8_t>& pendingViewData() const { return pendingViewData_; }

    ProjectResourceHandler* handler() const { return handler_; }
    void setHandler(ProjectResourceHandler* handler) { handler_ = handler; }
    // The handler's project; needs a handler.
    Project* project() const;
    uint32_t type() const { return type_; }
    const Uuid& id() const { return id_; }

    // Every change of the content: the handler takes a new revision (and a new export revision
    // when the change affects the export).
    void notifyChanged(bool affectsExport);

    // The source through which a reflection in this resource names the block or emitter: its id
    // when it lives here, else the path of its resource file relative to this file's folder
    // (empty when no relative path exists). Both resources need handlers.
    ReflSource makeReflSource(const Block& block) const;
    ReflSource makeReflSource(const Emitter& emitter) const;

protected:
    ProjectResource(uint32_t type, const Uuid& id);
    // Reads "proj_resource": the id and the view data.
    ProjectResource(uint32_t type, Sl::RevisionLoader& loader);

private:
    void writeState(Sl::RevisionSaver& saver) const;
    void readState(Sl::RevisionLoader& loader, std::vector<uint8_t>& viewTarget);
    void loadGeneration(Sl::RevisionLoader& loader, bool isUndo);
    ReflSource makeReflSource(const ProjectResource* owner, const Uuid& id) const;

    ProjectResourceHandler* handler_ = nullptr;
    uint32_t type_;
    Uuid id_{};
    std::unique_ptr<Sl::RevisionStore> store_;
    std::vector<uint8_t> viewData_;
    std::vector<uint8_t> pendingViewData_;
    bool uncommittedChange_ = false;
    // Set while a generation or snapshot is read: the content's notifications are not changes.
    bool restoring_ = false;
};

} // namespace Plm
