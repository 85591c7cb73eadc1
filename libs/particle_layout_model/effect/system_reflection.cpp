#include "particle_layout_model/effect/system.h"

#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project_resource.h"

#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"

#include <algorithm>

namespace Plm {

namespace {

using Uuid = boost::uuids::uuid;

bool contains(const std::vector<Uuid>& ids, const Uuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool namesById(const boost::optional<ReflSource>& source, const Uuid& id)
{
    return source && source->id && *source->id == id;
}

// A scratch copy of the effect whose content mirrors the source with fresh identities.
std::unique_ptr<System> mirrorOf(const System& source)
{
    std::unique_ptr<System> mirror = System::createReflection(source, boost::filesystem::path());
    mirror->syncReflections(&source, ResourceMap());
    return mirror;
}

} // namespace

std::unique_ptr<System> System::createReflection(const System& source, const boost::filesystem::path& path)
{
    auto reflection = std::make_unique<System>(source);
    reflection->reflSource_ = path;
    reflection->applyOverrides();
    return reflection;
}

void System::syncReflections(const System* source, const ResourceMap& resources)
{
    if (source == this) {
        source = nullptr;
    }
    if (source) {
        syncFromSource(*source);
    }
    std::vector<Uuid> visited;
    for (const Uuid& id : std::vector<Uuid>(blockResourceIds_)) {
        Block* block = blockResources_->findObject(id);
        if (!block) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = block->reflSource();
        if (reflSource && reflSource->id) {
            continue; // synced from the block it names
        }
        const Block* sourceBlock = reflSource ? findBlockAt(resources, *reflSource->path) : nullptr;
        syncBlockChain(source, sourceBlock, *block, visited);
    }
    syncEmitterChains(source, resources);
    refreshAttachedEmitterBlocks();
    syncEmitterChains(source, resources);
}

void System::syncEmitterChains(const System* source, const ResourceMap& resources)
{
    std::vector<Uuid> visited;
    for (const Uuid& id : std::vector<Uuid>(emitterIds_)) {
        Emitter* emitter = findEmitter(id);
        if (!emitter) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = emitter->reflectionSource();
        if (reflSource && reflSource->id) {
            continue; // synced from the emitter it names
        }
        const Emitter* sourceEmitter = reflSource ? findEmitterAt(resources, *reflSource->path) : nullptr;
        syncEmitterChain(source, sourceEmitter, *emitter, resources, visited);
    }
}

void System::syncBlockChain(const System* source, const Block* sourceBlock, Block& block, std::vector<Uuid>& visited)
{
    if (contains(visited, block.id())) {
        return;
    }
    visited.push_back(block.id());
    block.updateReflection(source, nullptr, sourceBlock);
    for (const Uuid& id : std::vector<Uuid>(blockResourceIds_)) {
        Block* next = blockResources_->findObject(id);
        if (next && namesById(next->reflSource(), block.id())) {
            syncBlockChain(source, &block, *next, visited);
        }
    }
}

void System::syncEmitterChain(const System* source, const Emitter* sourceEmitter, Emitter& emitter,
                              const ResourceMap& resources, std::vector<Uuid>& visited)
{
    if (contains(visited, emitter.id())) {
        return;
    }
    visited.push_back(emitter.id());
    emitter.syncReflection(source, sourceEmitter, resources);
    for (const Uuid& id : std::vector<Uuid>(emitterIds_)) {
        Emitter* next = findEmitter(id);
        if (next && namesById(next->reflectionSource(), emitter.id())) {
            syncEmitterChain(source, &emitter, *next, resources, visited);
        }
    }
}

void System::syncFromSource(const System& source)
{
    if (!syncedRevision_ || *syncedRevision_ != source.revision()) {
        syncedRevision_ = source.revision();
        fixedFpsProp_.assign(source.fixedFpsProp_);
        fpsProp_.assign(source.fpsProp_);
        seedTypeProp_.assign(source.seedTypeProp_);
        fixedSeedProp_.assign(source.fixedSeedProp_);
        presimTimeProp_.assign(source.presimTimeProp_);
        presimFpsProp_.assign(source.presimFpsProp_);
        legacySortingProp_.assign(source.legacySortingProp_);
        systemSortingProp_.assign(source.systemSortingProp_);
        systemBlendingProp_.assign(source.systemBlendingProp_);
        maxAgeSortingProp_.assign(source.maxAgeSortingProp_);

        // Reflected resources whose counterpart left the source go.
        for (size_t i = 0; i < reflectedResources_.size();) {
            const Uuid id = reflectedResources_[i];
            SystemResource* resource = findSystemResource(id);
            bool stays = false;
            if (SystemResourceBlock* blockResource = resource ? resource->asBlockResource() : nullptr) {
                stays = source.findBlockResourceBySystemId(blockResource->block().systemId()) != nullptr;
            } else if (SystemResourceEmitter* emitterResource = resource ? resource->asEmitterResource() : nullptr) {
                stays = source.findEmitterBySystemId(emitterResource->emitter().systemId()) != nullptr;
            }
            if (stays) {
                ++i;
                continue;
            }
            if (resource) {
                unlinkReflectionsTo(*resource);
            }
            reflectedResources_.erase(reflectedResources_.begin() + static_cast<std::ptrdiff_t>(i));
            const auto it = resources_.find(id);
            if (it != resources_.end()) {
                std::unique_ptr<SystemResource> removed = std::move(it->second);
                resources_.erase(it);
                removed.reset();
            }
            syncIdLists();
        }

        for (const Uuid& id : source.blockResourceIds_) {
            const SystemResource* sourceResource = source.findSystemResource(id);
            const SystemResourceBlock* sourceBlock =
                sourceResource ? const_cast<SystemResource*>(sourceResource)->asBlockResource() : nullptr;
            if (!sourceBlock || findBlockResourceBySystemId(sourceBlock->block().systemId())) {
                continue;
            }
            const Block& original = sourceBlock->block();
            auto counterpart = std::make_unique<SystemResourceBlock>(
                original.cloneForReflection(boost::none, original.systemId()));
            counterpart->rename(sourceBlock->name());
            counterpart->setSystem(this);
            const Uuid newId = counterpart->id();
            resources_.emplace(newId, std::move(counterpart));
            reflectedResources_.push_back(newId);
        }
        syncIdLists();

        for (const Uuid& id : source.emitterIds_) {
            const Emitter* original = source.findEmitter(id);
            if (!original || findEmitterBySystemId(original->systemId())) {
                continue;
            }
            auto counterpart = std::make_unique<SystemResourceEmitter>(Emitter::cloneKeepingSystemId(*original));
            counterpart->setSystem(this);
            const Uuid newId = counterpart->id();
            resources_.emplace(newId, std::move(counterpart));
            reflectedResources_.push_back(newId);
        }
        syncIdLists();

        emitters_->sortByKey([this, &source](const Uuid& id) -> boost::optional<uint32_t> {
            const Emitter* emitter = findEmitter(id);
            const Emitter* original = emitter ? source.findEmitterBySystemId(emitter->systemId()) : nullptr;
            return original ? source.emitters_->find(original->id()) : boost::none;
        });
        touch(true);
    }
    syncInternalReflections(source);
}

void System::syncInternalReflections(const System& source)
{
    // Each item of the source that reflects another item of the source by id: its counterpart
    // here reflects the counterpart of that item. A source that names a file is left as it is.
    // Sources that hold the right value already are not set again, so a sync with nothing new
    // changes nothing.
    for (const Uuid& id : source.blockResourceIds_) {
        const Block* original = source.blockResources_->findObject(id);
        Block* mine = original ? findBlockResourceBySystemId(original->systemId()) : nullptr;
        if (!mine) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = original->reflSource();
        if (!reflSource) {
            if (mine->reflSource()) {
                mine->setReflSource(boost::none);
            }
            continue;
        }
        if (!reflSource->id) {
            continue;
        }
        const ProjectResource* sourceHolder = source.resource();
        const Block* named =
            sourceHolder ? sourceHolder->findBlock(*reflSource->id) : source.findBlock(*reflSource->id);
        // The counterpart of the named block shares its system id.
        const Block* target = named ? findBlockBySystemId(named->systemId()) : nullptr;
        const boost::optional<ReflSource> wanted = target ? ReflSource{boost::none, target->id()} : ReflSource{};
        if (target && mine->reflSource() != wanted) {
            mine->setReflSource(wanted);
        }
    }
    for (const Uuid& id : source.emitterIds_) {
        const Emitter* original = source.findEmitter(id);
        Emitter* mine = original ? findEmitterBySystemId(original->systemId()) : nullptr;
        if (!mine) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = original->reflectionSource();
        if (!reflSource) {
            if (mine->reflectionSource()) {
                mine->setReflectionSource(boost::none);
            }
            continue;
        }
        if (!reflSource->id) {
            continue;
        }
        const Emitter* named = source.findEmitter(*reflSource->id);
        const Emitter* target = named ? findEmitterBySystemId(named->systemId()) : nullptr;
        if (target && target != mine) {
            const boost::optional<ReflSource> wanted = ReflSource{boost::none, target->id()};
            if (mine->reflectionSource() != wanted) {
                mine->setReflectionSource(wanted);
            }
        }
    }
}

void System::separate(const ResourceMap& resources)
{
    for (Block& block : *blockResources_) {
        block.renewSystemId();
    }
    for (const Uuid& id : std::vector<Uuid>(reflectedResources_)) {
        if (Emitter* emitter = findEmitter(id)) {
            emitter->resolveReflection(*this, resources);
        }
    }
    reflSource_ = boost::none;
    reflectedResources_.clear();
    touch(false);
}

void System::unlinkReflectionsTo(const SystemResource& resource)
{
    SystemResource& held = const_cast<SystemResource&>(resource);
    if (SystemResourceEmitter* emitterResource = held.asEmitterResource()) {
        const Uuid emitterId = emitterResource->emitter().id();
        for (const Uuid& id : std::vector<Uuid>(emitterIds_)) {
            Emitter* emitter = findEmitter(id);
            if (emitter && id != emitterId && !isReflectedResource(id)
                && namesById(emitter->reflectionSource(), emitterId)) {
                emitter->separate();
            }
        }
        return;
    }
    const SystemResourceBlock* blockResource = held.asBlockResource();
    if (!blockResource) {
        return;
    }
    const Uuid blockId = blockResource->block().id();
    for (const auto& [id, other] : resources_) {
        SystemResourceBlock* otherBlock = other->asBlockResource();
        if (!otherBlock || isReflectedResource(id)) {
            continue;
        }
        if (namesById(otherBlock->block().reflSource(), blockId)) {
            otherBlock->block().setReflSource(boost::none);
        }
    }
    for (Emitter& emitter : *emitters_) {
        emitter.clearReflectionsOf(blockId);
    }
}

Emitter* System::addEmitterReflection(const Emitter& source)
{
    ReflSource reflSource;
    const ProjectResource* sourceHolder = source.resource();
    if (source.system() == this || (resource_ && sourceHolder == resource_)) {
        reflSource.id = source.id();
    } else {
        if (!resource_ || !sourceHolder || !resource_->handler() || !sourceHolder->handler()) {
            return nullptr;
        }
        reflSource = resource_->makeReflSource(source);
        if (!reflSource.path || reflSource.path->empty()) {
            return nullptr; // no relative path leads to the source's file
        }
    }
    auto holder = std::make_unique<SystemResourceEmitter>(Emitter::createReflection(source, reflSource));
    Emitter* added = &holder->emitter();
    return addEmitterResource(std::move(holder)) ? added : nullptr;
}

void System::saveEmitters(Sl::RevisionSaver& saver, const std::vector<Uuid>& ids) const
{
    std::unique_ptr<System> scratch = mirrorOf(*this);
    std::vector<Uuid> copied;
    for (const Uuid& id : ids) {
        const Emitter* emitter = findEmitter(id);
        const Emitter* counterpart = emitter ? scratch->findEmitterBySystemId(emitter->systemId()) : nullptr;
        if (counterpart && !contains(copied, counterpart->id())) {
            copied.push_back(counterpart->id());
        }
    }
    scratch->separate(ResourceMap());
    for (const Uuid& id : std::vector<Uuid>(scratch->emitterIds_)) {
        if (!contains(copied, id)) {
            scratch->removeResource(id);
        }
    }
    scratch->writeEmitterCopy(saver);
}

void System::pasteEmitters(Sl::RevisionLoader& loader)
{
    System pasted(name_);
    pasted.loadEmitters(loader);
    std::unique_ptr<System> scratch = mirrorOf(pasted);
    scratch->separate(ResourceMap());

    std::vector<uint8_t> bytes;
    {
        // Objects hand out shared savers and loaders of themselves: both live in shared pointers.
        const auto saver = Sl::makeRevisionSaver(&bytes);
        scratch->writeEmitterCopy(*saver);
    }
    const auto copy = Sl::makeRevisionLoader(bytes.data(), bytes.size());
    loadEmitters(*copy);
    touch(true);
}

} // namespace Plm
