/*
 * Defines the property table and the connector list of an interpolation block for float, vec2 and
 * vec3. The table pairs each member with its stored name, default value and external mode, and
 * updateConnectors reads the external flags of those same members. The templates are defined here
 * and instantiated at the end, so their bodies must come before those lines.
 */
#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

template <typename T>
const auto& BlockFuncLerp<T>::propList()
{
    using B = BlockFuncLerp;
    // Built once per T on the first call. It holds member pointers, not values, so every block of
    // that T can share it.
    static const PropList list(propField("from", &B::from_, T(0.0f), ExternalMode::External),
                               propField("to", &B::to_, T(0.0f), ExternalMode::External),
                               propField("interp", &B::interp_, 0.0f, ExternalMode::External));
    return list;
}

template <typename T>
void BlockFuncLerp<T>::updateConnectors()
{
    constexpr EnumConnectorType type = connectorTypeOf<T>();
    // The output goes in first although its key is 3: a connector is known by its key, not by its
    // place. With "from" internal, a vec2 block lists keys 3, 1, 2.
    std::vector<Connector> connectors{outputConnector(type, OutputKey)};
    if (from_.isExternal()) {
        connectors.push_back(inputConnector(type, FromKey));
    }
    if (to_.isExternal()) {
        connectors.push_back(inputConnector(type, ToKey));
    }
    if (interp_.isExternal()) {
        // The weight is a float for every T, so this input doesn't use the block's own type.
        connectors.push_back(inputConnector(EnumConnectorType::Float, InterpKey));
    }
    this->setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncLerp<float>, BlockFunc>;
template class BlockKind<BlockFuncLerp<glm::vec2>, BlockFunc>;
template class BlockKind<BlockFuncLerp<glm::vec3>, BlockFunc>;
template class BlockFuncLerp<float>;
template class BlockFuncLerp<glm::vec2>;
template class BlockFuncLerp<glm::vec3>;

} // namespace Plm
