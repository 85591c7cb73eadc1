/*
 * Writes an emitter to a revisioned stream and reads it back, older revisions included. The four
 * ids and the user parameter indices go into the emitter's own group, while the remaining fields
 * go into a body record found by id and revision. The load calls take no field names, so their
 * order has to match the save calls, and the group's version tells which fields are there. The
 * guide has its own pair of methods and its own revision. Loading goes in steps: load fills ids
 * and lists, insertLoadedBlock adds blocks, then afterLoad and addPositionerLink carry over values
 * that older blocks still hold.
 */
#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/graph/uuid_io.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/graph/block.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>

namespace Plm {

namespace {

// A field added to save needs a higher number here and a version test in load, as the tests from 1
// to 12 show.
constexpr uint32_t Revision = 12;
// Counted apart from Revision, so the guide's layout can change without touching the emitter's.
constexpr uint32_t GuideRevision = 13;
// From this revision on the guide's body is a shared object of its own revision.
constexpr uint32_t FirstSharedGuide = 13;
// Stands in for the value that streams below revision 12 do not hold.
constexpr float DefaultMaxAgeSorting = 10.0f;

// The count goes first because loadLinkList has no other end mark and reads exactly that many
// links.
void saveLinkList(const char* name, Sl::Saver& saver, const std::vector<Link>& links)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(links.size()));
    for (const Link& link : links) {
        saveLink(nullptr, saver, link);
    }
}

// Replaces the list: the old links are dropped before the count is read, so a stored count of 0
// leaves it empty.
void loadLinkList(Sl::Loader& loader, std::vector<Link>& links)
{
    Sl::LoaderGroup group(loader, 0);
    links.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Link link;
        loadLink(loader, link);
        links.push_back(link);
    }
}

// The group and its flag are written even for an empty source, so the reader finds a flag in
// either case; the value follows only after true.
void saveOptionalReflSource(const char* name, Sl::Saver& saver, const boost::optional<ReflSource>& source)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool(nullptr, source.has_value());
    if (source) {
        saveReflSource(nullptr, saver, *source);
    }
}

boost::optional<ReflSource> loadOptionalReflSource(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    bool present = false;
    loader.readBool(&present);
    if (!present) {
        return boost::none;
    }
    ReflSource source;
    loadReflSource(loader, source);
    return source;
}

// The effective value of a stored enumeration property of the old sorting, converted: 1 to
// "Younger first", 2 to "Depth correct", anything else to "Older first".
ParticlesSorting loadOldSorting(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint8_t value = 0;
    loader.readUInt8(&value);
    bool overridden = false;
    loader.readBool(&overridden);
    // A second byte follows only when the flag is set, and it replaces the first: 1, true, 2 gives
    // DepthCorrect, while 1, false gives YoungerFirst.
    if (overridden) {
        loader.readUInt8(&value);
    }
    // Read in its turn, but its value has no part in the result.
    bool external = false;
    loader.readBool(&external);
    switch (value) {
    case 1:
        return ParticlesSorting::YoungerFirst;
    case 2:
        return ParticlesSorting::DepthCorrect;
    default:
        return ParticlesSorting::OlderFirst;
    }
}

} // namespace

void Emitter::save(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("emitter", saver, Revision);
    Sl::saveUuid("id", saver, id_);
    Sl::saveUuid("system_id", saver, systemId_);
    Sl::saveUuid("revision", saver, revision_);
    Sl::saveUuid("deep_revision", saver, deepRevision_);
    // Without a saver the body is left out and only the ids above are written. load asks for the
    // record by this same id and revision, so changed body fields need a new revision_ to be told
    // apart from the earlier ones.
    if (std::shared_ptr<Sl::RevisionSaver> bodySaver = saver.objectSaver(id_, revision_)) {
        Sl::Saver& body = *bodySaver;
        saveOptionalReflSource("refl_source", body, reflSource_);
        Sl::saveOptionalUuid("dir_refl_rev", body, dirReflRev_);
        Sl::saveOptionalUuid("sys_refl_rev", body, sysReflRev_);
        Sl::saveString("name", body, name_);
        // These lists hold block ids only; the blocks themselves enter through insertLoadedBlock.
        saveUuidVector("all_blocks", body, categoryIds(Category::All));
        saveUuidVector("glob_blocks", body, categoryIds(Category::Glob));
        saveUuidVector("generator_blocks", body, categoryIds(Category::Generator));
        saveUuidVector("param_blocks", body, categoryIds(Category::Param));
        saveUuidVector("func_blocks", body, categoryIds(Category::Func));
        saveUuidVector("terminator_blocks", body, categoryIds(Category::Terminator));
        saveUuidVector("positioner_blocks", body, categoryIds(Category::Positioner));
        saveUuidVector("construct_blocks", body, categoryIds(Category::Construct));
        saveUuidVector("param_emitter_blocks", body, categoryIds(Category::ParamEmitter));
        saveUuidVector("glob_param_blocks", body, categoryIds(Category::GlobParam));
        saveLinkList("links", body, links_);
        saveUuidVector("refl_blocks", body, reflBlocks_);
        saveLinkList("refl_links", body, reflLinks_);
        globalsLayoutDispProp_.save("globals_layout_disp", body);
        paramsLayoutDispProp_.save("params_layout_disp", body);
        constructsLayoutDispProp_.save("constructs_layout_disp", body);
        standaloneProp_.save("standalone", body);
        maxNumParticlesProp_.save("max_num_particles", body);
        // sortingOverrideProp_ is not written next to it: only revision 10 holds that property,
        // and load sets it to false for later ones.
        sortingProp_.save("sorting", body);
        materialProp_.save("material", body);
        propagateBlendingProp_.save("propagate_blending_to_attached", body);
        maxAgeSortingProp_.save("max_age_sorting", body);
        // The place in the stream is not the order of age: enabled_ comes first although load
        // expects it from revision 7 on, the next two from 5 on and the last from 6 on.
        body.writeBool(nullptr, enabled_);
        body.writeBool(nullptr, geometryVisible_);
        body.writeBool(nullptr, reservedFlag_);
        body.writeBool(nullptr, wireframeVisible_);
    }
    // Kept outside the body, so the indices are written even when the body is not. saveUuidMap
    // opens a group of its own inside this one, and load has to open both. userParamIndices_ must
    // be set here.
    Sl::SaverGroup indices(saver, 0);
    saveUuidMap(saver, *userParamIndices_);
}

void Emitter::load(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    // This version also decides the layout of the body below, though the body is read through
    // another loader.
    const uint32_t v = group.version;
    Sl::loadUuid(loader, id_);
    Sl::loadUuid(loader, systemId_);
    Sl::loadUuid(loader, revision_);
    Sl::loadUuid(loader, deepRevision_);
    {
        // The id and revision just read are the key of the body record, so they have to be loaded
        // before it.
        std::shared_ptr<Sl::RevisionLoader> bodyLoader = loader.objectLoader(id_, revision_);
        Sl::Loader& body = *bodyLoader;
        reflSource_ = loadOptionalReflSource(body);
        dirReflRev_ = Sl::loadOptionalUuid(body);
        sysReflRev_ = Sl::loadOptionalUuid(body);
        Sl::loadString(body, name_);
        loadUuidVector(body, categoryIds(Category::All));
        loadUuidVector(body, categoryIds(Category::Glob));
        loadUuidVector(body, categoryIds(Category::Generator));
        loadUuidVector(body, categoryIds(Category::Param));
        loadUuidVector(body, categoryIds(Category::Func));
        loadUuidVector(body, categoryIds(Category::Terminator));
        // Revision 0 has no such list. Clearing it keeps ids of an earlier load from staying
        // behind, and addPositionerLink does nothing while it is empty.
        if (v >= 1) {
            loadUuidVector(body, categoryIds(Category::Positioner));
        } else {
            categoryIds(Category::Positioner).clear();
        }
        loadUuidVector(body, categoryIds(Category::Construct));
        loadUuidVector(body, categoryIds(Category::ParamEmitter));
        loadUuidVector(body, categoryIds(Category::GlobParam));
        loadLinkList(body, links_);
        loadUuidVector(body, reflBlocks_);
        loadLinkList(body, reflLinks_);
        globalsLayoutDispProp_.load(body);
        paramsLayoutDispProp_.load(body);
        constructsLayoutDispProp_.load(body);
        standaloneProp_.load(body);
        maxNumParticlesProp_.load(body);
        if (v >= 10) {
            // Revision 10 alone has the override property in front of the sorting; reading it at
            // 11 or later would take the sorting's data instead.
            if (v == 10) {
                sortingOverrideProp_.load(body);
            } else {
                sortingOverrideProp_.setDefault(false);
            }
            sortingProp_.load(body);
            materialProp_.load(body);
        } else {
            // Below revision 10 the sorting has the old form, so the converted value becomes the
            // property's default and the override is switched on.
            sortingProp_.setDefault(loadOldSorting(body));
            sortingOverrideProp_.setDefault(true);
            // Revision 9 is the only one that pairs the old sorting with a material stored here.
            if (v == 9) {
                materialProp_.load(body);
            } else {
                // Older data kept the material on the constructor; afterLoad takes it from there.
                materialProp_.setDefault(Ps::EnumMaterial::Normal);
                // Stays set until afterLoad, because the constructor blocks can be looked up only
                // once they are inserted. Normal remains if none of them gives a usable value.
                materialFromConstructPending_ = true;
            }
        }
        if (v >= 11) {
            propagateBlendingProp_.load(body);
        } else {
            propagateBlendingProp_.setDefault(false);
        }
        if (v >= 12) {
            maxAgeSortingProp_.load(body);
        } else {
            maxAgeSortingProp_.setDefault(DefaultMaxAgeSorting);
        }
        // Only revision 2 can have a guide inside the body. Its group is stepped over, so nothing
        // of it reaches guide_.
        if (v == 2) {
            bool hasOldGuide = false;
            body.readBool(&hasOldGuide);
            if (hasOldGuide) {
                body.skipGroup();
            }
        }
        // Set before the tests, since an older stream lacks some of the flags: revision 6 reads
        // the last three and leaves enabled_ true, and revision 4 reads none.
        enabled_ = true;
        geometryVisible_ = true;
        reservedFlag_ = false;
        wireframeVisible_ = false;
        if (v >= 7) {
            body.readBool(&enabled_);
        }
        if (v >= 5) {
            body.readBool(&geometryVisible_);
            body.readBool(&reservedFlag_);
        }
        if (v >= 6) {
            body.readBool(&wireframeVisible_);
        }
    }
    // Filled apart and moved in last, so a failing read does not touch the present map. Below
    // revision 8 the new map is empty but still set, as save needs it to be.
    auto indices = std::make_unique<UserParamIndices>();
    if (v >= 8) {
        Sl::LoaderGroup indicesGroup(loader, 0);
        loadUuidMap(loader, *indices);
    }
    userParamIndices_ = std::move(indices);
}

void Emitter::saveGuide(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group(saver, GuideRevision);
    // Written with or without a guide, so loadGuide can read it before it looks at the flag.
    Sl::saveOptionalUuid(nullptr, saver, guideSyncedRevision_);
    // A bare guide still waiting for its reflection sync has nothing to store yet.
    const bool hasGuide = guide_ && guide_->isComplete();
    saver.writeBool("has_guide", hasGuide);
    if (hasGuide) {
        // The body is a record of the emitter's id under the guide's own revision, so that the
        // generations in which the guide stays the same share it.
        const Uuid& revision = guide_->bodyRevision();
        Sl::saveUuid("guide_revision", saver, revision);
        // The revision above is written even when there is no saver for the body, so loadGuide can
        // still find the record.
        if (const std::shared_ptr<Sl::RevisionSaver> body = saver.objectSaver(id_, revision)) {
            guide_->save(*body);
        }
    }
}

void Emitter::loadGuide(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, GuideRevision);
    // Streams below revision 4 do not hold this value, and one from an earlier load must not
    // remain.
    guideSyncedRevision_ = boost::none;
    if (group.version >= 4) {
        guideSyncedRevision_ = Sl::loadOptionalUuid(loader);
    }
    bool hasGuide = false;
    loader.readBool(&hasGuide);
    // The present guide_ stays in place here; only guideSyncedRevision_ has changed.
    if (!hasGuide) {
        return;
    }
    // Made whole before it replaces the guide: a stream that fails leaves the guide as it was.
    if (group.version < FirstSharedGuide) {
        // In these revisions the guide's body follows directly in the same stream.
        guide_ = std::make_shared<EmitterGuide>(*this, loader);
        return;
    }
    Uuid revision{};
    Sl::loadUuid(loader, revision);
    const std::shared_ptr<Sl::RevisionLoader> body = loader.objectLoader(id_, revision);
    auto guide = std::make_shared<EmitterGuide>(*this, *body);
    // Gives the guide the revision it was stored under, which saveGuide asks for when it names the
    // body record.
    guide->setBodyRevision(revision);
    guide_ = std::move(guide);
}

// Needs load to have run first, because the search below goes through links_.
void Emitter::insertLoadedBlock(Sl::RevisionLoader& loader)
{
    std::unique_ptr<Block> block = loadBlock(loader);
    const Uuid id = block->id();
    // A repeated id is refused before the emitter is changed; the new block is freed as the
    // exception leaves.
    if (blocks_.count(id) != 0) {
        throw Sl::CorruptedDataException();
    }
    // block is empty after the move into the map, so the steps below go through this reference;
    // the object itself does not move.
    Block& inserted = *block;
    blocks_.emplace(id, std::move(block));
    // Looks for the link that ends at this constructor's Vec3 input 0 and keeps its source end for
    // addPositionerLink. If several constructors have such a link, the last one inserted counts.
    if (inserted.asConstruct()) {
        const auto feedsPosition = [&id](const Link& link) {
            const ConnectorRef& end = link.input;
            return end.blockId == id && end.connector.dir == Connector::Input &&
                   end.connector.type == EnumConnectorType::Vec3 && end.connector.index == 0;
        };
        const auto own = std::find_if(links_.begin(), links_.end(), feedsPosition);
        if (own != links_.end()) {
            pendingConstructInput_ = own->output;
        }
    }
    inserted.setOwner(this);
    if (inserted.asGlobParam()) {
        globalParamsChanged_ = true;
    }
}

// Expects the blocks to be inserted and the guide loaded, since it looks up constructors by id and
// tests guide_.
void Emitter::afterLoad()
{
    if (materialFromConstructPending_) {
        // Cleared first, so a second call does not set the material again.
        materialFromConstructPending_ = false;
        for (const Uuid& blockId : categoryIds(Category::Construct)) {
            const Block* block = findBlock(blockId);
            const BlockConstruct* construct = block ? block->asConstruct() : nullptr;
            const boost::optional<int32_t> material = construct ? construct->legacyMaterial() : boost::none;
            if (material) {
                // Tested before the cast, so only numbers from 0 to Multiply become a material.
                // The first constructor that has a legacy value ends the search even if its number
                // is out of range; Normal then stays.
                if (*material >= 0 && *material <= static_cast<int32_t>(Ps::EnumMaterial::Multiply)) {
                    materialProp_.setDefault(static_cast<Ps::EnumMaterial>(*material));
                }
                break;
            }
        }
    }
    if (!reflSource_ && guide_ && guide_->isComplete()) {
        // Completes what the guide's load left pending for an emitter without reflection source.
        guide_->onReflectionDetached();
    }
}

// Moves the position of an older constructor to the first positioner block. The early returns keep
// pendingConstructInput_, so a later call can still use it.
void Emitter::addPositionerLink()
{
    if (!pendingConstructInput_ || categoryIds(Category::Positioner).empty()) {
        return;
    }
    Block* positioner = findBlock(categoryIds(Category::Positioner).front());
    if (!positioner) {
        return;
    }
    connectToBlock(*pendingConstructInput_, *positioner, 0);
    // Cleared once used, so another call stops at the first test and does not connect again.
    pendingConstructInput_ = boost::none;
    const Block* first = categoryIds(Category::Construct).empty() ? nullptr : findBlock(categoryIds(Category::Construct).front());
    const BlockConstruct* construct = first ? first->asConstruct() : nullptr;
    // Only the first constructor is asked, unlike the search in afterLoad. Its old position
    // becomes the positioner's default, and without one the default is left alone.
    if (const boost::optional<glm::vec3> position = construct ? construct->legacyPosition() : boost::none) {
        if (BlockPositioner* target = positioner->asPositioner()) {
            target->positionProp().setDefault(*position);
        }
    }
}

} // namespace Plm
