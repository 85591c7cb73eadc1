/*
 * Defines the two bounds of a random float block and the connectors that follow from their
 * external flags.
 */
#include "particle_layout_model/blocks/func/block_func_random.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncRandom::propList()
{
    using B = BlockFuncRandom;
    static const PropList list(propField("start", &B::start_, 0.0f), propField("end", &B::end_, 1.0f));
    return list;
}

void BlockFuncRandom::updateConnectors()
{
    // With both bounds internal, as in a new block, only the output key 2 is listed; making "end"
    // external gives keys 1, 2.
    std::vector<Connector> connectors;
    if (start_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, StartKey));
    }
    if (end_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, EndKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Float, OutputKey));
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncRandom, BlockFunc>;

} // namespace Plm
