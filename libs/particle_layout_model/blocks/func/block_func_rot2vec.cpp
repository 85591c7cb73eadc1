/*
 * Defines the properties and connectors of a block that turns an angle and a length into a vec2.
 * The table makes the angle an input from the start, while the length begins as a stored value.
 */
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncRot2Vec::propList()
{
    using B = BlockFuncRot2Vec;
    static const PropList list(propField("angle", &B::angle_, 0.0f, ExternalMode::External),
                               propField("length", &B::length_, 1.0f));
    return list;
}

void BlockFuncRot2Vec::updateConnectors()
{
    // A new block lists keys 0 and 2; an external length adds key 1 between them.
    std::vector<Connector> connectors;
    if (angle_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, AngleKey));
    }
    if (length_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, LengthKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Vec2, OutputKey));
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncRot2Vec, BlockFunc>;

} // namespace Plm
