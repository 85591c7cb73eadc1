/*
 * Describes a generator block with a single float property, a distance that is 1000 by default and
 * can come from an input instead.
 */
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockGenApproxDistance::propList()
{
    static const PropList list(propField("distance", &BlockGenApproxDistance::distance_, 1000.0f));
    return list;
}

void BlockGenApproxDistance::updateConnectors()
{
    std::vector<Connector> connectors;
    // Without the external flag the list stays empty, as this block has no output.
    if (distance_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, DistanceKey));
    }
    setConnectors(std::move(connectors));
}

// Adds no operation to the builder, whatever the link.
void BlockGenApproxDistance::compileForInit(ExportChainBuilder& /*builder*/, const Link& /*link*/) const {}

template class BlockKind<BlockGenApproxDistance, BlockGenerator>;

} // namespace Plm
