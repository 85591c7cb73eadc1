/*
 * Numbers the user parameter blocks of an emitter and stores those numbers. An update drops stale
 * entries before handing out free numbers, so the numbers of removed blocks can be used again at
 * once. The map is written as a count and id-index pairs, which the loader reads back in the same
 * order.
 */
#include "particle_layout_model/emitter/user_param_indices.h"

#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/graph/id_list.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <set>

namespace Plm {

void updateUserParamIndices(UserParamIndices& indices, const IdList<BlockParam>& params)
{
    for (auto it = indices.begin(); it != indices.end();) {
        it = params.contains(it->first) ? std::next(it) : indices.erase(it);
    }
    std::set<uint16_t> used;
    for (const auto& entry : indices) {
        used.insert(entry.second);
    }
    for (const BlockParam& param : params) {
        if (!param.asParamUser() || indices.count(param.id())) {
            continue;
        }
        // With 0 and 2 taken, the next new parameter gets 1 and the one after it 3. The counter is
        // wider than the stored index so that it can pass UINT16_MAX and end the search.
        uint32_t index = 0;
        while (index <= UINT16_MAX && used.count(static_cast<uint16_t>(index))) {
            ++index;
        }
        if (index > UINT16_MAX) {
            // The parameters left over get no entry, and userParamIndex answers none for them.
            return; // every index is taken
        }
        indices.emplace(param.id(), static_cast<uint16_t>(index));
        used.insert(static_cast<uint16_t>(index));
    }
}

boost::optional<uint16_t> userParamIndex(const UserParamIndices& indices, const boost::uuids::uuid& id)
{
    const auto it = indices.find(id);
    if (it == indices.end()) {
        return boost::none;
    }
    return it->second;
}

void saveUuidMap(Sl::Saver& saver, const UserParamIndices& indices)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(indices.size()));
    for (const auto& [id, index] : indices) {
        Sl::SaverGroup item(saver, 0);
        Sl::saveUuid("_1", saver, id);
        saver.writeUInt16("_2", index);
    }
}

void loadUuidMap(Sl::Loader& loader, UserParamIndices& indices)
{
    Sl::LoaderGroup group(loader, 0);
    indices.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Sl::LoaderGroup item(loader, 0);
        boost::uuids::uuid id{};
        uint16_t index = 0;
        Sl::loadUuid(loader, id);
        loader.readUInt16(&index);
        indices.emplace(id, index);
    }
}

} // namespace Plm
