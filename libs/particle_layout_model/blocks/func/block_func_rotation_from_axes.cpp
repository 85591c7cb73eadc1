/*
 * Publishes the rotation type and the two axis vectors as named properties, and derives the
 * connectors from the axes' external flags. An axis has an input just while its value comes from
 * outside, so flipping a flag changes the connector list, while the rotation output is present in
 * either case.
 */
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncRotationFromAxes::propList()
{
    using B = BlockFuncRotationFromAxes;
    static const PropList list(propField("type", &B::type_, static_cast<EnumType>(0)),
                               propField("firstAxis", &B::firstAxis_, glm::vec3(1.0f, 0.0f, 0.0f)),
                               propField("secondAxis", &B::secondAxis_, glm::vec3(0.0f, 1.0f, 0.0f)));
    return list;
}

void BlockFuncRotationFromAxes::setFirstAxisExternal(bool external)
{
    if (firstAxis_.isExternal() != external) {
        firstAxis_.setExternal(external);
    }
}

void BlockFuncRotationFromAxes::setSecondAxisExternal(bool external)
{
    if (secondAxis_.isExternal() != external) {
        secondAxis_.setExternal(external);
    }
}

void BlockFuncRotationFromAxes::updateConnectors()
{
    std::vector<Connector> connectors;
    if (firstAxis_.isExternal()) {
        // Keys don't shift when an input is absent: with just the second axis external, the list
        // is input 1, then output 2.
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, FirstAxisKey));
    }
    if (secondAxis_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, SecondAxisKey));
    }
    connectors.push_back(outputConnector(EnumConnectorType::Quat, OutputKey));
    setConnectors(std::move(connectors));
}

// Kept below propList, whose auto return type is unknown until its body has been seen.
template class BlockKind<BlockFuncRotationFromAxes, BlockFunc>;

} // namespace Plm
