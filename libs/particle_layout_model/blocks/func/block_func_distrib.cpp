/*
 * Implements a block that holds one float property per component of T, for float, vec2 and vec3.
 * The components live in a list created by the constructors, with a length fixed by T. Because of
 * that list, no property table is used: copying, reflection, saving and loading loop over the
 * components directly. A component that is external gets a float input, and value() assembles the
 * components into a T.
 */
#include "particle_layout_model/blocks/func/block_func_distrib.h"

#include "particle_layout_model/blocks/func/func_value_type.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

template <typename T>
BlockFuncDistrib<T>::BlockFuncDistrib()
{
    for (unsigned int i = 0; i < dimensionOf<T>(); ++i) {
        // A new block starts with 0 in each component, and the list has to be filled before
        // updateConnectors() walks it.
        components_.push_back(std::make_unique<Prop<float>>(*this, 0.0f));
    }
    updateConnectors();
}

template <typename T>
BlockFuncDistrib<T>::BlockFuncDistrib(LoadTag tag)
    : Kind(tag)
{
    for (unsigned int i = 0; i < dimensionOf<T>(); ++i) {
        // When loading, the components are created without a value and loadBody() fills them in.
        // They must exist by then, since loadBody() adds none.
        components_.push_back(std::make_unique<Prop<float>>(*this));
    }
}

template <typename T>
BlockFuncDistrib<T>::BlockFuncDistrib(const BlockFuncDistrib& other)
    : Kind(other)
{
    for (const auto& component : other.components_) {
        // Copied components are new properties bound to this block, taking their state from the
        // source's.
        components_.push_back(std::make_unique<Prop<float>>(*this, *component));
    }
}

template <typename T>
std::unique_ptr<BlockFuncDistrib<T>> BlockFuncDistrib<T>::create()
{
    return std::make_unique<BlockFuncDistrib>();
}

template <typename T>
const utils::HashedString& BlockFuncDistrib<T>::staticFactoryName()
{
    // The lambda runs once per T, on the first call. The default case stands for dimension 3, the
    // only other one instantiated below.
    static const utils::HashedString name([] {
        switch (dimensionOf<T>()) {
        case 1:
            return "func_distrib_float";
        case 2:
            return "func_distrib_vec2";
        default:
            return "func_distrib_vec3";
        }
    }());
    return name;
}

template <typename T>
T BlockFuncDistrib<T>::value() const
{
    // A float has neither an index operator nor a length_type, so the vector branch must be
    // discarded at compile time and not merely skipped.
    if constexpr (std::is_same_v<T, float>) {
        return components_[0]->value();
    } else {
        T v(0.0f);
        for (unsigned int i = 0; i < dimensionOf<T>(); ++i) {
            v[static_cast<typename T::length_type>(i)] = components_[i]->value();
        }
        return v;
    }
}

template <typename T>
void BlockFuncDistrib<T>::setValue(unsigned int index, const boost::optional<float>& value)
{
    // An index past the last component is ignored: setting index 2 on a vec2 block changes
    // nothing.
    if (index < components_.size()) {
        components_[index]->edit(value);
    }
}

template <typename T>
void BlockFuncDistrib<T>::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(connectorTypeOf<T>(), OutputKey)};
    for (size_t i = 0; i < components_.size(); ++i) {
        if (components_[i]->isExternal()) {
            // Input keys start at 1 and follow the component, not the position in the list. A vec3
            // block with only its last component external has the single input key 3.
            connectors.push_back(inputConnector(EnumConnectorType::Float, static_cast<int32_t>(i) + 1));
        }
    }
    this->setConnectors(std::move(connectors));
}

template <typename T>
void BlockFuncDistrib<T>::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    const auto component = [](const Block* source, size_t i) -> const PropBaseTyped<float>* {
        const auto* block = dynamic_cast<const BlockFuncDistrib*>(source);
        // The cast succeeds only for a block of the same T, which has the same number of
        // components, so the index needs no bounds test. A null source or a vec2 source for a vec3
        // block yields null.
        return block ? block->components_[i].get() : nullptr;
    };
    for (size_t i = 0; i < components_.size(); ++i) {
        mergeReflectedProp<float>(*components_[i],
                                  {component(sources.systemSource, i), component(sources.emitterSource, i),
                                   component(sources.directSource, i)});
    }
}

template <typename T>
std::unique_ptr<Block> BlockFuncDistrib<T>::clone() const
{
    return std::make_unique<BlockFuncDistrib>(*this);
}

template <typename T>
void BlockFuncDistrib<T>::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group(staticFactoryName().text().c_str(), saver, 0);
    // The values share one name and no count is written, so their order alone tells the components
    // apart.
    for (const auto& component : components_) {
        component->save("value", saver);
    }
}

template <typename T>
void BlockFuncDistrib<T>::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    // The number of reads comes from T through the existing list: a vec2 block reads exactly two
    // values, in component order.
    for (const auto& component : components_) {
        component->load(loader);
    }
}

// The member templates are defined in this source file, so the supported types have to be
// instantiated here.
template class BlockFuncDistrib<float>;
template class BlockFuncDistrib<glm::vec2>;
template class BlockFuncDistrib<glm::vec3>;

} // namespace Plm
