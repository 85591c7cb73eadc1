#include "particle_layout_model/graph/uuid_io.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm {

void saveUuidVector(const char* name, Sl::Saver& saver, const std::vector<boost::uuids::uuid>& ids)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(ids.size()));
    for (const boost::uuids::uuid& id : ids) {
        Sl::saveUuid(nullptr, saver, id);
    }
}

void loadUuidVector(Sl::Loader& loader, std::vector<boost::uuids::uuid>& ids)
{
    Sl::LoaderGroup group(loader, 0);
    ids.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    // Grows with what is actually read: a damaged count must not size the vector up front.
    for (uint32_t i = 0; i < count; ++i) {
        boost::uuids::uuid id{};
        Sl::loadUuid(loader, id);
        ids.push_back(id);
    }
}

} // namespace Plm
