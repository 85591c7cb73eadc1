/*
 * Defines a random vector block whose type sets its output and whose radius can be an input. The
 * type must be known before the connectors are built.
 */
#include "particle_layout_model/blocks/func/block_func_random_vec.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

const auto& BlockFuncRandomVec::propList()
{
    using B = BlockFuncRandomVec;
    static const PropList list(propField("type", &B::type_, EnumVectorTypes::Vec2),
                               propField("radius", &B::radius_, 1.0f));
    return list;
}

BlockFuncRandomVec::BlockFuncRandomVec(EnumVectorTypes type)
{
    // Sets the table's defaults, with type Vec2; the next step replaces that type with the
    // requested one. Building the connectors any earlier would give a 3D block a vec2 output.
    propList().initialise(*this);
    type_.setDefault(type);
    updateConnectors();
}

std::unique_ptr<BlockFuncRandomVec> BlockFuncRandomVec::create(EnumVectorTypes type)
{
    return std::make_unique<BlockFuncRandomVec>(type);
}

void BlockFuncRandomVec::setRadiusExternal(bool external)
{
    radius_.setExternal(external);
    // Runs on every call, even if the flag already had this value.
    touch(true);
}

void BlockFuncRandomVec::updateConnectors()
{
    std::vector<Connector> connectors;
    if (radius_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, RadiusKey));
    }
    connectors.push_back(outputConnector(is3d() ? EnumConnectorType::Vec3 : EnumConnectorType::Vec2, OutputKey));
    setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncRandomVec, BlockFunc>;

} // namespace Plm
