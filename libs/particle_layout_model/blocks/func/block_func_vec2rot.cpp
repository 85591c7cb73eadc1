/*
 * Declares the block's one vec2 property, external from the start, and builds the connectors from
 * its flag.
 */
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncVec2Rot::propList()
{
    static const PropList list(
        propField("input", &BlockFuncVec2Rot::input_, glm::vec2(0.0f), ExternalMode::External));
    return list;
}

void BlockFuncVec2Rot::updateConnectors()
{
    std::vector<Connector> connectors;
    // With the flag cleared the vector is the property's own value, and the output, key 1, is the
    // only connector left.
    if (input_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec2, InputKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Float, OutputKey));
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncVec2Rot, BlockFunc>;

} // namespace Plm
