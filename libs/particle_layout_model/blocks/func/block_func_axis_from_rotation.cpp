/*
 * Gives the block an empty property list and a fixed set of connectors: a quaternion input and one
 * vec3 output for each axis.
 */
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncAxisFromRotation::propList()
{
    // With no propField argument to deduce from, the block type has to be written out.
    static const PropList<BlockFuncAxisFromRotation> list;
    return list;
}

void BlockFuncAxisFromRotation::updateConnectors()
{
    // The outputs take keys 1, 2 and 3, and no property can add or remove a connector.
    setConnectors({inputConnector(EnumConnectorType::Quat, InputKey),
                   outputConnector(EnumConnectorType::Vec3, FirstOutputKey),
                   outputConnector(EnumConnectorType::Vec3, FirstOutputKey + 1),
                   outputConnector(EnumConnectorType::Vec3, FirstOutputKey + 2)});
}

template class BlockKind<BlockFuncAxisFromRotation, BlockFunc>;

} // namespace Plm
