/*
 * Builds the connectors, factory name and copies of a block that splits a vector into floats, for
 * glm::vec2 and glm::vec3. The value type alone fixes the connector list, which the default
 * constructor builds at once.
 */
#include "particle_layout_model/blocks/func/block_func_split_vec.h"

#include "particle_layout_model/blocks/func/func_value_type.h"
#include "particle_layout_model/props/connector_type_of.h"

#include "utils/hash/hashed_string.h"

namespace Plm {

template <typename T>
BlockFuncSplitVec<T>::BlockFuncSplitVec()
{
    updateConnectors();
}

// Passes the tag on and, unlike the default constructor, builds no connectors itself.
template <typename T>
BlockFuncSplitVec<T>::BlockFuncSplitVec(LoadTag tag)
    : Kind(tag)
{
}

template <typename T>
BlockFuncSplitVec<T>::BlockFuncSplitVec(const BlockFuncSplitVec& other)
    : Kind(other)
{
}

template <typename T>
std::unique_ptr<BlockFuncSplitVec<T>> BlockFuncSplitVec<T>::create()
{
    return std::make_unique<BlockFuncSplitVec>();
}

template <typename T>
const utils::HashedString& BlockFuncSplitVec<T>::staticFactoryName()
{
    // Each instantiation has its own static, so the two names never share storage.
    static const utils::HashedString name(std::is_same_v<T, glm::vec2> ? "func_split_vec2" : "func_split_vec3");
    return name;
}

template <typename T>
void BlockFuncSplitVec<T>::updateConnectors()
{
    std::vector<Connector> connectors{inputConnector(connectorTypeOf<T>(), InputKey)};
    // A vec3 gives output keys 1, 2 and 3, a vec2 just 1 and 2.
    for (unsigned int i = 0; i < dimensionOf<T>(); ++i) {
        connectors.push_back(outputConnector(EnumConnectorType::Float, FirstOutputKey + static_cast<int32_t>(i)));
    }
    // The base class depends on T, so its member is found only through this.
    this->setConnectors(std::move(connectors));
}

template <typename T>
std::unique_ptr<Block> BlockFuncSplitVec<T>::clone() const
{
    return std::make_unique<BlockFuncSplitVec>(*this);
}

template class BlockFuncSplitVec<glm::vec2>;
template class BlockFuncSplitVec<glm::vec3>;

} // namespace Plm
