/*
 * Saves and loads an effect that has no emitters or block resources, using the same field order
 * and revision branches as system_storage.cpp. The members of System defined here have the same
 * signatures as there, so one program can link just one of the two. Save checks for content before
 * it writes, whereas load can refuse only after reading the body and the counts. The body is found
 * by id and revision and may be left out on save if no saver is given for that pair.
 */
#include "particle_layout_model/effect/system.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/value_helpers.h"

#include <stdexcept>

// The effect's own stored data. Storing its emitters and block resources comes with their stored
// forms; until then an effect holding any is refused on save, and a stored effect holding any is
// refused on load as data this program cannot read.
namespace Plm {

namespace {

// Load branches on this number; it has to describe the same layout as the writes in save.
constexpr uint32_t Revision = 11;

void saveIdList(const char* name, Sl::Saver& saver, const std::vector<boost::uuids::uuid>& ids)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(ids.size()));
    for (const boost::uuids::uuid& id : ids) {
        Sl::saveUuid(nullptr, saver, id);
    }
}

// Clears ids first, so reading twice into one vector keeps the second list alone.
void loadIdList(Sl::Loader& loader, std::vector<boost::uuids::uuid>& ids)
{
    Sl::LoaderGroup group(loader, 0);
    ids.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        boost::uuids::uuid id{};
        Sl::loadUuid(loader, id);
        ids.push_back(id);
    }
}

} // namespace

void System::save(Sl::RevisionSaver& saver) const
{
    // Thrown before the first write, so a refused effect leaves nothing behind in the saver.
    if (!resources_.empty()) {
        throw std::logic_error("Storing the emitters and blocks of an effect is not available");
    }
    Sl::SaverGroup group("particle_system", saver, Revision);
    Sl::saveUuid("id", saver, id_);
    Sl::saveUuid("revision", saver, revision_);
    Sl::saveUuid("deep_revision", saver, deepRevision_);
    if (std::shared_ptr<Sl::RevisionSaver> bodySaver = saver.objectSaver(id_, revision_)) {
        Sl::RevisionSaver& body = *bodySaver;
        // Always stored as absent; load reads the value to get past it and does not keep it.
        Sl::saveOptionalUuid("synced_rev", body, boost::none);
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
    // The two zero counts stand where load expects the numbers of emitters and blocks.
    saver.writeUInt32("num_emitters", 0);
    saver.writeUInt32("num_blocks", 0);
}

// If load throws, the partly filled effect is destroyed with the unique_ptr and the caller gets
// none. afterLoad is not called here.
std::unique_ptr<System> System::createFromLoader(Sl::RevisionLoader& loader)
{
    auto system = std::make_unique<System>();
    system->load(loader);
    return system;
}

void System::load(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    const uint32_t revision = group.version;
    Sl::loadUuid(loader, id_);
    Sl::loadUuid(loader, revision_);
    Sl::loadUuid(loader, deepRevision_);
    {
        std::shared_ptr<Sl::RevisionLoader> bodyLoader = loader.objectLoader(id_, revision_);
        Sl::RevisionLoader& body = *bodyLoader;
        Sl::loadOptionalUuid(body);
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
        std::vector<Uuid> legacy;
        // Revisions below 3 have two extra lists at this point and revision 3 has one. They are
        // read just to reach the emitter list behind them, and their ids are dropped.
        if (revision < 3) {
            loadIdList(body, legacy);
        }
        if (revision < 4) {
            loadIdList(body, legacy);
        }
        loadIdList(body, emitterIds_);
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
            presimFpsProp_.setDefault(10.0f);
        }
        // The default is set first and replaced for revisions 8 and 9, which alone have the field.
        legacySortingProp_.setDefault(ParticlesSorting::None);
        if (revision >= 8 && revision < 10) {
            legacySortingProp_.load(body);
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
            maxAgeSortingProp_.setDefault(10.0f);
        }
    }
    uint32_t numEmitters = 0;
    loader.readUInt32(&numEmitters);
    uint32_t numBlocks = 0;
    // With emitters present, the next bytes are emitter data and not the block count, so the count
    // is read only when there are none.
    if (numEmitters == 0) {
        loader.readUInt32(&numBlocks);
    }
    // Ids named in the body's lists are refused as well, even with both counts at 0, since no
    // resource would stand behind them.
    if (numEmitters != 0 || numBlocks != 0 || !emitterIds_.empty() || !blockResourceIds_.empty()) {
        throw Sl::OldLoaderVersionException();
    }
}

// Load accepts only effects without emitters and block resources, so there is nothing left to
// finish.
void System::afterLoad() {}

} // namespace Plm
