/*
 * Supplies the single "z" property and the connectors of a block that extends a vec2 to a vec3,
 * with a "z" input that comes and goes with the property's mode.
 */
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncConv2to3::propList()
{
    static const PropList list(propField("z", &BlockFuncConv2to3::z_, 0.0f));
    return list;
}

void BlockFuncConv2to3::updateConnectors()
{
    std::vector<Connector> connectors{inputConnector(EnumConnectorType::Vec2, InputKey)};
    // With "z" internal the keys are 0 and 2; the output keeps key 2 either way.
    if (z_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, ZKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Vec3, OutputKey));
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncConv2to3, BlockFunc>;

} // namespace Plm
