#pragma once

#include "particle_layout_model/graph/connector.h"

#include <boost/uuid/uuid.hpp>

namespace Plm {

// A connector of a block anywhere in an emitter. The all-zero reference names no connector.
struct ConnectorRef {
    boost::uuids::uuid blockId{};
    Connector connector;

    ConnectorRef() = default;
    ConnectorRef(const boost::uuids::uuid& id, const Connector& c)
        : blockId(id)
        , connector(c)
    {
    }

    friend bool operator==(const ConnectorRef& a, const ConnectorRef& b)
    {
        return a.blockId == b.blockId && a.connector == b.connector;
    }
    friend bool operator!=(const ConnectorRef& a, const ConnectorRef& b) { return !(a == b); }
    // Block id (its bytes unsigned), then the connector.
    friend bool operator<(const ConnectorRef& a, const ConnectorRef& b)
    {
        if (a.blockId != b.blockId) {
            return a.blockId < b.blockId;
        }
        return a.connector < b.connector;
    }
};

// A version-0 group: uuid "block_id", then the connector record under "desc".
void saveConnectorRef(const char* name, Sl::Saver& saver, const ConnectorRef& ref);
void loadConnectorRef(Sl::Loader& loader, ConnectorRef& ref);

} // namespace Plm
