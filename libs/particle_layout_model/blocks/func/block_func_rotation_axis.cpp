/*
 * Defines a block that outputs a rotation as a quaternion, from an axis and an angle that can each
 * be stored or an input. Its external setters change the flag first and then touch the block.
 */
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncRotationAxis::propList()
{
    using B = BlockFuncRotationAxis;
    static const PropList list(propField("axis", &B::axis_, glm::vec3(0.0f, 0.0f, 1.0f)),
                               propField("angle", &B::angle_, 1.0f));
    return list;
}

void BlockFuncRotationAxis::setAxisExternal(bool external)
{
    axis_.setExternal(external);
    // Not guarded by a comparison, so repeating the same flag still touches the block.
    touch(true);
}

void BlockFuncRotationAxis::setAngleExternal(bool external)
{
    angle_.setExternal(external);
    touch(true);
}

void BlockFuncRotationAxis::updateConnectors()
{
    // A new block has only the output key 2. With the axis external the list is keys 0, 2, and
    // with both external 0, 1, 2.
    std::vector<Connector> connectors;
    if (axis_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, AxisKey));
    }
    if (angle_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, AngleKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Quat, OutputKey));
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncRotationAxis, BlockFunc>;

} // namespace Plm
