/*
 * Stores a connector reference by nesting the connector's own group after the block id, so the
 * type check in loadConnector also guards every reference read here.
 */
#include "particle_layout_model/graph/connector_ref.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm {

void saveConnectorRef(const char* name, Sl::Saver& saver, const ConnectorRef& ref)
{
    Sl::SaverGroup group(name, saver, 0);
    Sl::saveUuid("block_id", saver, ref.blockId);
    saveConnector("desc", saver, ref.connector);
}

void loadConnectorRef(Sl::Loader& loader, ConnectorRef& ref)
{
    Sl::LoaderGroup group(loader, 0);
    Sl::loadUuid(loader, ref.blockId);
    loadConnector(loader, ref.connector);
}

} // namespace Plm
