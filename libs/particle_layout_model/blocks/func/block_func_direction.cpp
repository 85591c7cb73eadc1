/*
 * Defines the properties and connectors of the direction block for vec2 and vec3, and instantiates
 * both versions. The two points start out external and the length internal, so the connector list
 * follows the mode of each property.
 */
#include "particle_layout_model/blocks/func/block_func_direction.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/reflection/reflection_sources.h"

namespace Plm {

template <typename T>
const auto& BlockFuncDirection<T>::propList()
{
    using B = BlockFuncDirection;
    // With these defaults the connectors are the output (key 3), "from" (0) and "to" (1); "length"
    // gets an input once it turns external.
    static const PropList list(propField("from", &B::from_, T(0.0f), ExternalMode::External),
                               propField("to", &B::to_, T(0.0f), ExternalMode::External),
                               propField("length", &B::length_, 1.0f));
    return list;
}

template <typename T>
void BlockFuncDirection<T>::updateConnectors()
{
    // The output and both points share the vector type T, while the length stays a float for
    // either version.
    constexpr EnumConnectorType type = connectorTypeOf<T>();
    std::vector<Connector> connectors{outputConnector(type, OutputKey)};
    if (from_.isExternal()) {
        connectors.push_back(inputConnector(type, FromKey));
    }
    if (to_.isExternal()) {
        connectors.push_back(inputConnector(type, ToKey));
    }
    if (length_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, LengthKey));
    }
    this->setConnectors(std::move(connectors));
}

template class BlockKind<BlockFuncDirection<glm::vec2>, BlockFunc>;
template class BlockKind<BlockFuncDirection<glm::vec3>, BlockFunc>;
// The header declares these two instantiations extern, so their member code has to be generated
// here. Another T would need matching lines in both places.
template class BlockFuncDirection<glm::vec2>;
template class BlockFuncDirection<glm::vec3>;

} // namespace Plm
