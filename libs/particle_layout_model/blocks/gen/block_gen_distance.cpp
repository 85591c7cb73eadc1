/*
 * Supplies the defaults, connectors and output compilation of the distance generator. The property
 * list drives the shared BlockKind code, which is instantiated at the end of the file.
 */
#include "particle_layout_model/blocks/gen/block_gen_distance.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockGenDistance::propList()
{
    using B = BlockGenDistance;
    static const PropList list(propField("distance", &B::distance_, 10.0f),
                               propField("start_phase", &B::startPhase_, 1.0f), propField("burst", &B::burst_, 1u));
    return list;
}

void BlockGenDistance::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Float, BurstPositionKey),
                                      outputConnector(EnumConnectorType::Float, BurstSizeKey)};
    // Of the three settings only the distance can gain an input; start phase and burst have none.
    // The list is built anew on each call, so an input that is no longer external disappears.
    if (distance_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, DistanceKey));
    }
    setConnectors(std::move(connectors));
}

void BlockGenDistance::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileRootOutput(builder, link, BurstPositionKey, BurstSizeKey);
}

template class BlockKind<BlockGenDistance, BlockGenerator>;

} // namespace Plm
