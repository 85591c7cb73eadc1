/*
 * Keeps an effect's resources in a map by id, with two id vectors beside it that give the emitters
 * and the blocks their order. IdList views resolve those vectors through the map, so an add or
 * removal must run syncIdLists before the views are walked. Walks over both kinds take block
 * resources before emitters. The touch methods renew random revisions and notify the holding
 * project resource once one is set.
 */
#include "particle_layout_model/effect/system.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/project/project_resource.h"

#include <algorithm>
#include <stdexcept>

namespace Plm {

namespace {

constexpr float DefaultFps = 30.0f;
constexpr float DefaultPresimFps = 10.0f;
constexpr float DefaultMaxAgeSorting = 10.0f;

} // namespace

System::System(const std::string& name)
    : id_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , name_(name)
    , fixedFpsProp_(*this, false)
    , fpsProp_(*this, DefaultFps)
    , seedTypeProp_(*this, Ps::EnumSystemSeedType::Random)
    , fixedSeedProp_(*this, 0u)
    , presimTimeProp_(*this, 0.0f)
    , presimFpsProp_(*this, DefaultPresimFps)
    , legacySortingProp_(*this, ParticlesSorting::None)
    , systemSortingProp_(*this, SystemSorting::None)
    , systemBlendingProp_(*this, SystemBlending::Normal)
    , maxAgeSortingProp_(*this, DefaultMaxAgeSorting)
{
    createIdLists();
}

// The holding resource, reflection source and synced revision are not carried over, so the copy
// reflects nothing and notifies nobody until setResource is called.
System::System(const System& other)
    : id_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , name_(other.name_)
    , fixedFpsProp_(*this, other.fixedFpsProp_)
    , fpsProp_(*this, other.fpsProp_)
    , seedTypeProp_(*this, other.seedTypeProp_)
    , fixedSeedProp_(*this, other.fixedSeedProp_)
    , presimTimeProp_(*this, other.presimTimeProp_)
    , presimFpsProp_(*this, other.presimFpsProp_)
    , legacySortingProp_(*this, other.legacySortingProp_)
    , systemSortingProp_(*this, other.systemSortingProp_)
    , systemBlendingProp_(*this, other.systemBlendingProp_)
    , maxAgeSortingProp_(*this, other.maxAgeSortingProp_)
{
    createIdLists();
}

// Unlike the other constructors, this one leaves the id and both revisions nil instead of drawing
// random ones.
System::System()
    : fixedFpsProp_(*this, ExternalMode::Internal)
    , fpsProp_(*this, ExternalMode::Internal)
    , seedTypeProp_(*this, ExternalMode::Internal)
    , fixedSeedProp_(*this, ExternalMode::Internal)
    , presimTimeProp_(*this, ExternalMode::Internal)
    , presimFpsProp_(*this, ExternalMode::Internal)
    , legacySortingProp_(*this, ExternalMode::Internal)
    , systemSortingProp_(*this, ExternalMode::Internal)
    , systemBlendingProp_(*this, ExternalMode::Internal)
    , maxAgeSortingProp_(*this, ExternalMode::Internal)
{
    createIdLists();
}

System::~System()
{
    // Resources go first, in id order.
    for (auto& entry : resources_) {
        // Members are destroyed in reverse order of declaration, so without this loop the id lists
        // and settings would be gone before the resources. Entries stay in the map with a null
        // pointer, and a lookup of one already reset returns null.
        entry.second.reset();
    }
}

std::unique_ptr<System> System::create(const std::string& name)
{
    return std::make_unique<System>(name);
}

void System::createIdLists()
{
    // The view reads emitterIds_ through a pointer and resolves each id through this object, so
    // both must stay at the same address while the view lives. An id without a matching emitter
    // resource throws, which is why the vectors have to be kept in step with resources_.
    emitters_ = std::make_unique<IdList<Emitter>>(&emitterIds_, [this](const Uuid& id) -> Emitter& {
        Emitter* emitter = findEmitter(id);
        if (!emitter) {
            throw std::logic_error("id names no emitter of the effect");
        }
        return *emitter;
    });
    blockResources_ = std::make_unique<IdList<Block>>(&blockResourceIds_, [this](const Uuid& id) -> Block& {
        SystemResource* resource = findSystemResource(id);
        SystemResourceBlock* blockResource = resource ? resource->asBlockResource() : nullptr;
        if (!blockResource) {
            throw std::logic_error("id names no block resource of the effect");
        }
        return blockResource->block();
    });
}

void System::setFixedFpsOverride(const boost::optional<bool>& value)
{
    fixedFpsProp_.edit(value);
}

void System::setFpsOverride(const boost::optional<float>& value)
{
    fpsProp_.edit(value);
}

void System::setSeedTypeOverride(const boost::optional<Ps::EnumSystemSeedType>& value)
{
    seedTypeProp_.edit(value);
}

void System::setFixedSeedOverride(const boost::optional<uint32_t>& value)
{
    fixedSeedProp_.edit(value);
}

void System::setPresimTimeOverride(const boost::optional<float>& value)
{
    presimTimeProp_.edit(value);
}

void System::setPresimFpsOverride(const boost::optional<float>& value)
{
    presimFpsProp_.edit(value);
}

void System::setSortingOverride(const boost::optional<SystemSorting>& value)
{
    systemSortingProp_.edit(value);
}

void System::setBlendingOverride(const boost::optional<SystemBlending>& value)
{
    systemBlendingProp_.edit(value);
}

SystemResource* System::findSystemResource(const Uuid& id) const
{
    const auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : it->second.get();
}

Emitter* System::findEmitter(const Uuid& id) const
{
    SystemResource* resource = findSystemResource(id);
    SystemResourceEmitter* emitterResource = resource ? resource->asEmitterResource() : nullptr;
    return emitterResource ? &emitterResource->emitter() : nullptr;
}

Block* System::findBlock(const Uuid& id) const
{
    SystemResource* resource = findSystemResource(id);
    // An id that belongs to an emitter resource gives null here, and the search goes on among the
    // emitters' blocks.
    if (SystemResourceBlock* blockResource = resource ? resource->asBlockResource() : nullptr) {
        return &blockResource->block();
    }
    for (Emitter& emitter : *emitters_) {
        if (Block* block = emitter.findBlock(id)) {
            return block;
        }
    }
    return nullptr;
}

Emitter* System::findEmitterBySystemId(const Uuid& systemId) const
{
    for (Emitter& emitter : *emitters_) {
        if (emitter.systemId() == systemId) {
            return &emitter;
        }
    }
    return nullptr;
}

Block* System::findBlockResourceBySystemId(const Uuid& systemId) const
{
    for (Block& resource : *blockResources_) {
        if (resource.systemId() == systemId) {
            return &resource;
        }
    }
    return nullptr;
}

Block* System::findBlockBySystemId(const Uuid& systemId) const
{
    // Block resources win over an emitter's block with the same system id; among emitters, the
    // first in list order wins.
    if (Block* block = findBlockResourceBySystemId(systemId)) {
        return block;
    }
    for (Emitter& emitter : *emitters_) {
        if (Block* block = emitter.findBlockBySystemId(systemId)) {
            return block;
        }
    }
    return nullptr;
}

bool System::isReflectedResource(const Uuid& id) const
{
    return std::find(reflectedResources_.begin(), reflectedResources_.end(), id) != reflectedResources_.end();
}

bool System::addEmitterResource(std::unique_ptr<SystemResourceEmitter> resource)
{
    return addResource(std::move(resource));
}

bool System::addBlockResource(std::unique_ptr<SystemResourceBlock> resource)
{
    return addResource(std::move(resource));
}

bool System::addResource(std::unique_ptr<SystemResource> resource)
{
    // On refusal the by-value pointer still owns the resource and destroys it on return.
    if (!resource || resources_.count(resource->id())) {
        return false;
    }
    const bool isEmitter = resource->type() == SystemResource::EmitterType;
    resource->setSystem(this);
    // The id is copied, and the type read above, before the move leaves the pointer null.
    const Uuid id = resource->id();
    resources_.emplace(id, std::move(resource));
    // The new id is missing from its vector, so the sync appends it at the end.
    syncIdLists();
    touch(isEmitter);
    return true;
}

void System::removeResource(const Uuid& resourceId)
{
    // A copy: the caller's id may be the one held by the resource removed here.
    const Uuid id = resourceId;
    const auto it = resources_.find(id);
    if (it == resources_.end()) {
        return;
    }
    const bool isEmitter = it->second->type() == SystemResource::EmitterType;
    // Runs while the resource is still alive and in the map, since the reflections to clear are
    // found from it.
    unlinkReflectionsTo(*it->second);
    // Ownership leaves the map before the resource is destroyed, so a lookup of the id during its
    // destruction finds nothing. Until syncIdLists runs, the id vector still names it, and walking
    // that view would throw.
    std::unique_ptr<SystemResource> removed = std::move(it->second);
    resources_.erase(it);
    removed.reset();
    syncIdLists();
    if (isEmitter) {
        // Must follow the sync, so that the walk meets only emitters that still exist.
        for (Emitter& emitter : *emitters_) {
            const IdList<BlockParamEmitter>& attaching = emitter.paramEmitterBlocks();
            for (BlockParamEmitter& block : attaching) {
                const boost::optional<Uuid> attached = attachedEmitterId(block);
                if (attached && *attached == id) {
                    detachEmitter(block);
                }
            }
        }
    }
    touch(isEmitter);
}

void System::moveEmitter(uint32_t from, const boost::optional<uint32_t>& target)
{
    // An index past the end or a target equal to the source returns before any revision is
    // renewed.
    if (from >= emitterIds_.size() || (target && *target == from)) {
        return;
    }
    const Uuid id = emitterIds_[from];
    emitterIds_.erase(emitterIds_.begin() + from);
    uint32_t to = static_cast<uint32_t>(emitterIds_.size());
    if (target) {
        // Erasing shifts later entries down by one, so a target behind the source drops by one. In
        // A B C D, moving 0 before 2 inserts at 1 and gives B A C D; moving 3 before 1 keeps 1 and
        // gives A D B C. A target past the end is clamped to the end. A target of from + 1
        // restores the same order but still touches.
        to = std::min(*target > from ? *target - 1 : *target, static_cast<uint32_t>(emitterIds_.size()));
    }
    emitterIds_.insert(emitterIds_.begin() + to, id);
    touch(true);
}

void System::refreshAttachedEmitterBlocks()
{
    for (Emitter& changed : *emitters_) {
        if (!changed.globalParamsChangedFlag()) {
            continue;
        }
        // Cleared before the rebuilds, so a mark set again while they run is kept for the next
        // call.
        changed.clearGlobalParamsChanged();
        for (const Emitter& other : *emitters_) {
            if (other.id() == changed.id()) {
                continue;
            }
            const IdList<BlockParamEmitter>& attaching = other.paramEmitterBlocks();
            for (BlockParamEmitter& block : attaching) {
                const boost::optional<Uuid> attached = attachedEmitterId(block);
                if (attached && *attached == changed.id()) {
                    rebuildAttachedInputs(block);
                }
            }
        }
    }
}

void System::touch(bool deep)
{
    // The revisions change even without a resource; only the notification is skipped then.
    renewRevisions();
    if (resource_) {
        resource_->notifyChanged(deep);
    }
}

void System::touchDeep(bool deep)
{
    // The flag goes only to the notification; revision_ stays as it was whatever its value.
    deepRevision_ = randomUuid();
    if (resource_) {
        resource_->notifyChanged(deep);
    }
}

Project* System::project() const
{
    return resource_->project();
}

void System::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    for (Block& resource : *blockResources_) {
        visit(resource);
    }
    for (Emitter& emitter : *emitters_) {
        emitter.forEachDependencyHolder(visit);
    }
}

void System::forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    for (Block& resource : *blockResources_) {
        visit(resource);
    }
    for (Emitter& emitter : *emitters_) {
        // Iterating through the pointer yields non-const emitters even in this const method; the
        // cast selects the overload that takes a const visitor.
        static_cast<const Emitter&>(emitter).forEachDependencyHolder(visit);
    }
}

void System::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    // Paths already in the caller's vector are kept and count as duplicates, so one vector can
    // gather from several effects.
    if (reflSource_ && std::find(paths.begin(), paths.end(), *reflSource_) == paths.end()) {
        paths.push_back(*reflSource_);
    }
    for (Block& resource : *blockResources_) {
        resource.addReflSourcePath(paths);
    }
    for (Emitter& emitter : *emitters_) {
        emitter.collectExternalPaths(paths);
    }
}

void System::renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath)
{
    // A match ends the rename here: blocks and emitters with the same old path are not visited.
    if (reflSource_ && *reflSource_ == oldPath) {
        reflSource_ = newPath;
        // The resource's records of what it reflects follow.
        touch(false);
        return;
    }
    for (Block& resource : *blockResources_) {
        resource.replaceReflSourcePath(oldPath, newPath);
    }
    for (Emitter& emitter : *emitters_) {
        emitter.renameExternalPath(oldPath, newPath);
    }
}

void System::syncIdLists()
{
    // Both vectors are brought in step with resources_; entries that remain valid keep their
    // relative order.
    syncIdList(emitterIds_, SystemResource::EmitterType);
    syncIdList(blockResourceIds_, SystemResource::BlockType);
}

void System::syncIdList(std::vector<Uuid>& ids, int32_t type)
{
    // The map iterates in id order, so several missing ids are appended in that order, not in
    // order of insertion. With ids [c, a] and resources a and b of this type, this pass gives [c,
    // a, b] and the next one drops c, leaving [a, b].
    for (const auto& [id, resource] : resources_) {
        if (resource->type() == type && std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [this, type](const Uuid& id) {
                                 // Drops ids whose resource is gone or has another type, which the
                                 // view's resolver would otherwise throw on.
                                 const SystemResource* resource = findSystemResource(id);
                                 return !resource || resource->type() != type;
                             }),
              ids.end());
}

void System::renewRevisions()
{
    // Two separate random values, so the revisions differ from each other and carry no order: they
    // can be compared for equality, not for age.
    revision_ = randomUuid();
    deepRevision_ = randomUuid();
}

} // namespace Plm
