/*
 * Converts a connector to and from its stored group; the loader is given no field names, so reads
 * must follow the order of the writes.
 */
#include "particle_layout_model/graph/connector.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm {

void saveConnector(const char* name, Sl::Saver& saver, const Connector& connector)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("dir", static_cast<uint32_t>(connector.dir));
    saver.writeUInt32("type", static_cast<uint32_t>(connector.type));
    saver.writeUInt32("index", static_cast<uint32_t>(connector.index));
}

void loadConnector(Sl::Loader& loader, Connector& connector)
{
    Sl::LoaderGroup group(loader, 0);
    uint32_t value = 0;
    loader.readUInt32(&value);
    connector.dir = static_cast<int32_t>(value);
    // dir is already overwritten when a bad type throws, so the connector is half loaded after the
    // exception.
    loader.readUInt32(&value);
    // Value types index tables of four entries further down (writers, expression types).
    if (value > static_cast<uint32_t>(MaxConnectorTypeCode)) {
        throw Sl::CorruptedDataException();
    }
    connector.type = static_cast<EnumConnectorType>(value);
    loader.readUInt32(&value);
    // The casts round-trip negative keys: -1 is stored as 4294967295 and becomes -1 again here.
    connector.index = static_cast<int32_t>(value);
}

} // namespace Plm
