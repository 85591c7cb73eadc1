/*
 * Writes a whole effect or a copy of its emitters, reads both back, and converts effects of older
 * revisions. The effect's own fields go into a body found by id and revision, while emitters,
 * blocks and guides follow in the outer stream. Reading fills resources_ first, then attaches the
 * blocks, and then the guides, since the later parts look up emitters by id. Conversions that need
 * the complete effect are noted as flags by load and carried out by afterLoad, which is a separate
 * call and has to come after load.
 */
#include "particle_layout_model/effect/system.h"

#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/random_uuid.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>
#include <functional>

namespace Plm {

namespace {

// Written with the effect and compared in load. A change to the stored layout needs a higher
// number here and a branch in load for the revisions below it.
constexpr uint32_t Revision = 11;
constexpr float DefaultPresimFps = 10.0f;
constexpr float DefaultMaxAgeSorting = 10.0f;

using Uuid = boost::uuids::uuid;

bool contains(const std::vector<Uuid>& ids, const Uuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void saveIdList(const char* name, Sl::Saver& saver, const std::vector<Uuid>& ids)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(ids.size()));
    for (const Uuid& id : ids) {
        Sl::saveUuid(nullptr, saver, id);
    }
}

// Replaces the content of ids; a stored count of 0 leaves it empty.
void loadIdList(Sl::Loader& loader, std::vector<Uuid>& ids)
{
    Sl::LoaderGroup group(loader, 0);
    ids.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Uuid id{};
        Sl::loadUuid(loader, id);
        ids.push_back(id);
    }
}

} // namespace

void System::save(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("particle_system", saver, Revision);
    Sl::saveUuid("id", saver, id_);
    Sl::saveUuid("revision", saver, revision_);
    Sl::saveUuid("deep_revision", saver, deepRevision_);
    // Without a saver for this id and revision the body is left out and the rest is still written.
    // As load finds the body by the same pair, changed body fields need a new revision_.
    if (std::shared_ptr<Sl::RevisionSaver> bodySaver = saver.objectSaver(id_, revision_)) {
        Sl::RevisionSaver& body = *bodySaver;
        Sl::saveOptionalUuid("synced_rev", body, syncedRevision_);
        {
            Sl::SaverGroup source("refl_source", body, 0);
            body.writeBool(nullptr, reflSource_.has_value());
            if (reflSource_) {
                Sl::saveWString(nullptr, body, *reflSource_);
            }
        }
        Sl::saveString("name", body, name_);
        saveIdList("emitters", body, emitterIds_);
        saveIdList("block_resources", body, blockResourceIds_);
        saveIdList("reflected_resources", body, reflectedResources_);
        fixedFpsProp_.save("fixedFps", body);
        fpsProp_.save("fps", body);
        seedTypeProp_.save("seed_type", body);
        fixedSeedProp_.save("fixed_seed", body);
        presimTimeProp_.save("presim_time", body);
        presimFpsProp_.save("presimFps", body);
        systemSortingProp_.save("system_sorting", body);
        systemBlendingProp_.save("system_blending", body);
        maxAgeSortingProp_.save("max_age_sorting", body);
    }

    writeEmittersAndBlocks(saver, "num_emitters");
    // The guides are stored without ids, so their order is their only link to the emitters: load
    // has to walk resources_ in the same order and take the emitter entries alone.
    for (const auto& [id, resource] : resources_) {
        if (const SystemResourceEmitter* emitterResource = resource->asEmitterResource()) {
            emitterResource->emitter().saveGuide(saver);
        }
    }
}

// Writes the emitters, then the total of blocks, then the block resources, and last the blocks
// inside emitters, each with its emitter's id. With all emitters ahead of the blocks, the reader
// can find the emitter for a block as soon as it meets one. The leading count relies on each
// emitter being written once.
void System::writeEmittersAndBlocks(Sl::RevisionSaver& saver, const char* countName) const
{
    saver.writeUInt32(countName, emitters_->size());
    std::vector<Uuid> written;
    std::vector<Uuid> visiting;
    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        writeEmitterWithAttached(saver, emitters_->get(i), written, visiting);
    }
    // The total covers both kinds: 2 block resources and two emitters with 3 and 4 blocks give 2 +
    // 3 + 4 = 9.
    uint32_t numBlocks = blockResources_->size();
    for (const Uuid& id : written) {
        numBlocks += findEmitter(id)->allBlocks().size();
    }
    saver.writeUInt32("num_blocks", numBlocks);
    for (uint32_t i = 0; i < blockResources_->size(); ++i) {
        saver.writeBool("inside_emitter", false);
        resources_.at(blockResources_->at(i))->save(saver);
    }
    for (const Uuid& id : written) {
        const Emitter& emitter = *findEmitter(id);
        for (uint32_t i = 0; i < emitter.allBlocks().size(); ++i) {
            saver.writeBool("inside_emitter", true);
            Sl::saveUuid("block_emitter_id", saver, id);
            emitter.allBlocks().get(i).save(saver);
        }
    }
}

// Writes the emitters an emitter attaches before the emitter itself. If A attaches B and B
// attaches C, the order is C, B, A; when the caller's loop reaches B later, written already holds
// it and nothing happens. In a cycle of A and B starting at A, the second visit to A returns at
// once, so B is written and then A.
void System::writeEmitterWithAttached(Sl::RevisionSaver& saver, const Emitter& emitter, std::vector<Uuid>& written,
                                      std::vector<Uuid>& visiting) const
{
    if (contains(written, emitter.id()) || contains(visiting, emitter.id())) {
        return;
    }
    // A cycle of attachments stops here; its emitters are still each written once.
    visiting.push_back(emitter.id());
    const IdList<BlockParamEmitter>& attaching = emitter.paramEmitterBlocks();
    for (uint32_t i = 0; i < attaching.size(); ++i) {
        const boost::optional<Uuid> attached = attachedEmitterId(attaching.get(i));
        if (const Emitter* target = attached ? findEmitter(*attached) : nullptr) {
            writeEmitterWithAttached(saver, *target, written, visiting);
        }
    }
    resources_.at(emitter.id())->save(saver);
    written.push_back(emitter.id());
}

// Reads what writeEmittersAndBlocks wrote, except for the emitter count, which the caller has
// already read. Items are added to those the effect holds, so this serves both loading and
// pasting.
void System::readResources(Sl::RevisionLoader& loader, uint32_t numEmitters)
{
    // The items the lists do not name yet join them in the order they were read, not in the
    // order of their (random) ids.
    std::vector<Uuid> read;
    const auto insert = [this, &read](std::unique_ptr<SystemResource> resource) {
        const Uuid id = resource->id();
        // An id may occur once among emitters and block resources together, because both live in
        // resources_.
        if (resources_.count(id) != 0) {
            throw Sl::CorruptedDataException();
        }
        resource->setSystem(this);
        resources_.emplace(id, std::move(resource));
        read.push_back(id);
    };
    for (uint32_t i = 0; i < numEmitters; ++i) {
        insert(SystemResource::load(loader));
    }
    uint32_t numBlocks = 0;
    loader.readUInt32(&numBlocks);
    for (uint32_t i = 0; i < numBlocks; ++i) {
        bool insideEmitter = false;
        loader.readBool(&insideEmitter);
        if (!insideEmitter) {
            insert(SystemResource::load(loader));
            continue;
        }
        Uuid emitterId{};
        Sl::loadUuid(loader, emitterId);
        Emitter* emitter = findEmitter(emitterId);
        // A block's emitter has to be among the emitters read before it or already in the effect;
        // otherwise the data counts as corrupted.
        if (!emitter) {
            throw Sl::CorruptedDataException();
        }
        emitter->insertLoadedBlock(loader);
    }
    // Category lists of damaged data may name blocks that were not stored.
    for (const auto& [id, resource] : resources_) {
        if (SystemResourceEmitter* emitterResource = resource->asEmitterResource()) {
            emitterResource->emitter().rebuildCategories();
        }
    }
    for (const Uuid& id : read) {
        std::vector<Uuid>& ids =
            resources_.at(id)->type() == SystemResource::EmitterType ? emitterIds_ : blockResourceIds_;
        // Ids named by a stored list keep their place there. With a list of A, B and items read in
        // the order B, A, C, only C is appended, giving A, B, C.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    syncIdLists();
}

// Unlike save, this stores an id before each guide and follows the order of emitters_. That
// sequence of ids also carries the list order, which the emitter records lose because attached
// emitters are written first.
void System::writeEmitterCopy(Sl::RevisionSaver& saver) const
{
    writeEmittersAndBlocks(saver, nullptr);
    for (const Emitter& emitter : *emitters_) {
        Sl::saveUuid(nullptr, saver, emitter.id());
        emitter.saveGuide(saver);
    }
}

// Reads the output of writeEmitterCopy into this effect, next to the emitters it already has.
void System::loadEmitters(Sl::RevisionLoader& loader)
{
    uint32_t numEmitters = 0;
    loader.readUInt32(&numEmitters);
    readResources(loader, numEmitters);
    // The parameter-emitter blocks read take the inputs of the emitters they attach.
    refreshAttachedEmitterBlocks();
    // The guides follow in the order of the copied effect's list; the emitters themselves come
    // each after the emitters it attaches.
    std::vector<Uuid> listed;
    for (uint32_t i = 0; i < numEmitters; ++i) {
        Uuid id{};
        Sl::loadUuid(loader, id);
        Emitter* emitter = findEmitter(id);
        if (emitter && std::find(listed.begin(), listed.end(), id) == listed.end()) {
            emitter->loadGuide(loader);
            listed.push_back(id);
        } else {
            // An unknown or repeated id still has a guide behind it; skipping that group keeps the
            // loader in step for the next id.
            loader.skipGroup();
        }
    }
    // The emitters read take, among the places they hold, the order of that list.
    size_t next = 0;
    // Emitters that were not pasted stay where they are. Suppose X was present and A, which
    // attaches B, stood first in the copied list: the records arrive as B, A, so the list is X, B,
    // A, while listed is A, B. Filling the pasted places from listed gives X, A, B.
    for (Uuid& id : emitterIds_) {
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) {
            id = listed[next++];
        }
    }
}

std::unique_ptr<System> System::createFromLoader(Sl::RevisionLoader& loader)
{
    auto system = std::make_unique<System>();
    system->load(loader);
    return system;
}

// Reads the fields in the order save writes them, with branches for fields that a revision lacks
// or stored differently. Fields that are missing get a default, so that no property is left unset.
void System::load(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    const uint32_t revision = group.version;
    Sl::loadUuid(loader, id_);
    Sl::loadUuid(loader, revision_);
    Sl::loadUuid(loader, deepRevision_);
    std::vector<Uuid> legacyGuideOrder;
    {
        std::shared_ptr<Sl::RevisionLoader> bodyLoader = loader.objectLoader(id_, revision_);
        Sl::RevisionLoader& body = *bodyLoader;
        syncedRevision_ = Sl::loadOptionalUuid(body);
        {
            Sl::LoaderGroup source(body, 0);
            bool present = false;
            body.readBool(&present);
            reflSource_ = boost::none;
            if (present) {
                boost::filesystem::path path;
                Sl::loadWString(body, path);
                reflSource_ = path;
            }
        }
        Sl::loadString(body, name_);
        // Revisions 0 to 2 kept disabled emitters in a list of their own. The list is held until
        // afterLoad, which switches these emitters off once they exist.
        if (revision < 3) {
            legacyDisabledEmitters_.emplace();
            loadIdList(body, *legacyDisabledEmitters_);
        }
        if (revision < 4) {
            loadIdList(body, legacyGuideOrder);
        }
        loadIdList(body, emitterIds_);
        if (legacyDisabledEmitters_) {
            // Disabled emitters go to the end of the common list: emitters A, C and disabled B
            // become A, C, B.
            emitterIds_.insert(emitterIds_.end(), legacyDisabledEmitters_->begin(), legacyDisabledEmitters_->end());
        }
        loadIdList(body, blockResourceIds_);
        loadIdList(body, reflectedResources_);
        if (revision >= 6) {
            fixedFpsProp_.load(body);
        } else {
            fixedFpsProp_.setDefault(true);
        }
        fpsProp_.load(body);
        seedTypeProp_.load(body);
        fixedSeedProp_.load(body);
        presimTimeProp_.load(body);
        if (revision >= 7) {
            presimFpsProp_.load(body);
        } else {
            presimFpsProp_.setDefault(DefaultPresimFps);
        }
        // Revisions 8 and 9 alone stored this effect-wide sorting. For the others it starts as
        // None and serves oldSorting during the conversion.
        if (revision == 8 || revision == 9) {
            legacySortingProp_.load(body);
        } else {
            legacySortingProp_.setDefault(ParticlesSorting::None);
        }
        if (revision >= 10) {
            systemSortingProp_.load(body);
            systemBlendingProp_.load(body);
        } else {
            systemSortingProp_.setDefault(SystemSorting::None);
            systemBlendingProp_.setDefault(SystemBlending::Normal);
        }
        if (revision >= 11) {
            maxAgeSortingProp_.load(body);
        } else {
            maxAgeSortingProp_.setDefault(DefaultMaxAgeSorting);
        }
    }

    uint32_t numEmitters = 0;
    loader.readUInt32(&numEmitters);
    readResources(loader, numEmitters);
    refreshAttachedEmitterBlocks();

    if (revision == 0) {
        // Revision 0 had no positioner: the constructor placed the particles.
        for (uint32_t i = 0; i < emitters_->size(); ++i) {
            Emitter& emitter = emitters_->get(i);
            if (!emitter.reflectionSource()) {
                emitter.addBlock(BlockPositioner::create());
                emitter.addPositionerLink();
            }
        }
    }

    // From revision 4 on the guides follow the order of resources_, as save writes them. Revisions
    // 2 and 3 give the order in a list of the body, and revisions 0 and 1 have no guides to read.
    if (revision >= 4) {
        for (const auto& [id, resource] : resources_) {
            if (SystemResourceEmitter* emitterResource = resource->asEmitterResource()) {
                emitterResource->emitter().loadGuide(loader);
            }
        }
    } else if (revision >= 2) {
        for (const Uuid& id : legacyGuideOrder) {
            if (Emitter* emitter = findEmitter(id)) {
                emitter->loadGuide(loader);
            } else {
                // The guide of an emitter that was not found is still in the stream and has to be
                // passed over before the next one.
                loader.skipGroup();
            }
        }
    }
    // The thresholds differ on purpose of each step: revision 4 needs all three conversions,
    // revision 8 the last two, and revision 9 just the derivation of sorting and blending.
    needsSystemIdRepair_ = revision < 5;
    needsSortingLift_ = revision < 9;
    needsSortingBlendingDerivation_ = revision < 10;
}

// Finishes the emitters first and then runs the conversions load asked for. Each flag is cleared
// before its step, so a second call does not convert again. The lift of a common sorting comes
// before the derivation, which reads the sorting through the same oldSorting.
void System::afterLoad()
{
    std::vector<Uuid> visited;
    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        Emitter& emitter = emitters_->get(i);
        if (!emitter.reflectionSource()) {
            afterLoadEmitter(emitter, visited);
        }
    }
    // This has to precede the sorting steps: they consider enabled emitters, and an emitter not
    // yet switched off would take part in the result.
    if (legacyDisabledEmitters_) {
        for (const Uuid& id : *legacyDisabledEmitters_) {
            if (Emitter* emitter = findEmitter(id)) {
                emitter->setEnabled(false);
            }
        }
        legacyDisabledEmitters_ = boost::none;
    }
    if (needsSystemIdRepair_) {
        needsSystemIdRepair_ = false;
        if (makeSystemIdsUnique()) {
            touch(false);
        }
    }
    if (needsSortingLift_) {
        needsSortingLift_ = false;
        liftCommonSorting();
    }
    if (needsSortingBlendingDerivation_) {
        needsSortingBlendingDerivation_ = false;
        deriveSortingAndBlending();
    }
}

// The sorting an emitter had under the older scheme: its own when it overrides, else the
// effect-wide one.
ParticlesSorting System::oldSorting(const Emitter& emitter) const
{
    return emitter.sortingOverride() ? emitter.sorting() : legacySortingProp_.value();
}

// Moves a sorting shared by all enabled emitters that are not reflections up to the effect. If
// they disagree, or there are none, nothing changes.
void System::liftCommonSorting()
{
    std::vector<Emitter*> considered;
    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        Emitter& emitter = emitters_->get(i);
        if (emitter.enabled() && !emitter.reflectionSource()) {
            considered.push_back(&emitter);
        }
    }
    if (considered.empty()) {
        return;
    }
    const ParticlesSorting common = oldSorting(*considered.front());
    for (const Emitter* emitter : considered) {
        if (oldSorting(*emitter) != common) {
            return;
        }
    }
    // Effective values stay the same for the emitters considered. Two emitters that both override
    // with DepthCorrect under an effect-wide None end with DepthCorrect on the effect and no
    // override, and oldSorting still yields DepthCorrect.
    legacySortingProp_.setDefault(common);
    for (Emitter* emitter : considered) {
        emitter->setSortingOverride(false);
    }
    touch(false);
}

// Derives the effect's sorting and blending from its enabled emitters, reflections included. One
// common value moves to the effect if it has a counterpart there, differing values give
// PerEmitter, and no enabled emitter gives None and Normal.
void System::deriveSortingAndBlending()
{
    std::vector<ParticlesSorting> sortings;
    std::vector<Ps::EnumMaterial> materials;
    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        const Emitter& emitter = emitters_->get(i);
        if (emitter.enabled()) {
            sortings.push_back(oldSorting(emitter));
            materials.push_back(emitter.materialValue());
        }
    }
    const auto allEqual = [](const auto& values) {
        return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
    };

    SystemSorting sorting = systemSortingProp_.value();
    if (sortings.empty()) {
        sorting = SystemSorting::None;
    } else if (!allEqual(sortings)) {
        sorting = SystemSorting::PerEmitter;
    } else {
        switch (sortings.front()) {
        case ParticlesSorting::None:
            sorting = SystemSorting::None;
            break;
        case ParticlesSorting::DepthCorrect:
            sorting = SystemSorting::DepthCorrect;
            break;
        // The two age orders have no counterpart at effect level, so even emitters that agree on
        // one keep it themselves through PerEmitter.
        case ParticlesSorting::OlderFirst:
        case ParticlesSorting::YoungerFirst:
            sorting = SystemSorting::PerEmitter;
            break;
        }
    }
    systemSortingProp_.setDefault(sorting);
    if (systemSortingProp_.value() == SystemSorting::PerEmitter) {
        // With PerEmitter, an emitter's own value decides, so the inherited effect-wide value is
        // written into those that did not override. All old values are collected before the first
        // is set, so that no setSorting call can influence a value still to be read.
        std::vector<ParticlesSorting> own;
        for (uint32_t i = 0; i < emitters_->size(); ++i) {
            own.push_back(oldSorting(emitters_->get(i)));
        }
        for (uint32_t i = 0; i < emitters_->size(); ++i) {
            emitters_->get(i).setSorting(own[i]);
        }
    }

    SystemBlending blending = systemBlendingProp_.value();
    if (materials.empty()) {
        blending = SystemBlending::Normal;
    } else if (!allEqual(materials)) {
        blending = SystemBlending::PerEmitter;
    } else {
        switch (materials.front()) {
        case Ps::EnumMaterial::Normal:
            blending = SystemBlending::Normal;
            break;
        case Ps::EnumMaterial::Add:
            blending = SystemBlending::Add;
            break;
        case Ps::EnumMaterial::Multiply:
            blending = SystemBlending::Multiply;
            break;
        }
    }
    systemBlendingProp_.setDefault(blending);

    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        Emitter& emitter = emitters_->get(i);
        // Emitters that are not standalone keep the flag they have.
        if (emitter.isStandalone()) {
            emitter.setPropagateBlending(propagatesBlending(emitter));
        }
    }
    touch(false);
}

// Tells whether an emitter's blending can be passed on to what it attaches without changing a
// material there. It is false for a disabled emitter and for one that attaches nothing. Attached
// emitters that are missing or disabled are left out, and so is whatever can be reached through
// them alone.
bool System::propagatesBlending(const Emitter& emitter) const
{
    if (!emitter.enabled() || emitter.paramEmitterBlocks().empty()) {
        return false;
    }
    // The emitters it attaches, transitively, each with the block that reached it first.
    std::vector<std::pair<const Emitter*, const BlockParamEmitter*>> collected;
    std::vector<const Emitter*> pending{&emitter};
    while (!pending.empty()) {
        const Emitter* current = pending.back();
        pending.pop_back();
        const IdList<BlockParamEmitter>& blocks = current->paramEmitterBlocks();
        for (uint32_t i = 0; i < blocks.size(); ++i) {
            const BlockParamEmitter& block = blocks.get(i);
            const boost::optional<Uuid> attached = attachedEmitterId(block);
            const Emitter* target = attached ? findEmitter(*attached) : nullptr;
            if (!target || !target->enabled()) {
                continue;
            }
            // Keeping one entry per emitter also ends the walk in a cycle. If A attaches B and B
            // attaches A, A is collected once through B, and its material then equals itself and
            // does not affect the answer.
            const bool known = std::any_of(collected.begin(), collected.end(),
                                           [target](const auto& entry) { return entry.first == target; });
            if (!known) {
                collected.emplace_back(target, &block);
                pending.push_back(target);
            }
        }
    }
    // One attached emitter is enough for false, if the block that reached it has material mode 1
    // and its material differs. With Add on the emitter, an attached Normal in mode 1 gives false;
    // in another mode it does not count.
    return std::none_of(collected.begin(), collected.end(), [&emitter](const auto& entry) {
        return attachedMaterialMode(*entry.second) == 1 && entry.first->materialValue() != emitter.materialValue();
    });
}

// Finishes an emitter and then, recursively, the emitters that reflect it, so a source is done
// before its reflections. For a chain in which C reflects B and B reflects A, the order is A, B,
// C. The visited list keeps an emitter from being finished twice.
void System::afterLoadEmitter(Emitter& emitter, std::vector<Uuid>& visited)
{
    if (contains(visited, emitter.id())) {
        return;
    }
    visited.push_back(emitter.id());
    emitter.afterLoad();
    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        Emitter& other = emitters_->get(i);
        const boost::optional<ReflSource>& source = other.reflectionSource();
        if (source && source->id && *source->id == emitter.id()) {
            afterLoadEmitter(other, visited);
        }
    }
}

// Gives a new system id to items that share one, and returns whether any was renewed, so that
// afterLoad touches the effect once rather than per item. Blocks are compared across block
// resources and emitters, emitters among themselves.
bool System::makeSystemIdsUnique()
{
    bool renewed = false;
    for (uint32_t i = 0; i < blockResources_->size(); ++i) {
        Block& block = blockResources_->get(i);
        // The lookup returns one holder of the id, and that one keeps it. If P and Q share an id
        // and the lookup yields P, P passes this test and Q is renewed.
        if (findBlockBySystemId(block.systemId()) != &block) {
            block.renewSystemId();
            renewed = true;
        }
    }
    for (uint32_t i = 0; i < emitters_->size(); ++i) {
        Emitter& emitter = emitters_->get(i);
        if (findEmitterBySystemId(emitter.systemId()) != &emitter) {
            emitter.renewSystemId();
            renewed = true;
        }
        for (uint32_t j = 0; j < emitter.allBlocks().size(); ++j) {
            Block& block = emitter.allBlocks().get(j);
            if (findBlockBySystemId(block.systemId()) != &block) {
                block.renewSystemId();
                renewed = true;
            }
        }
    }
    return renewed;
}

} // namespace Plm
