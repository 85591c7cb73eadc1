#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace Plm {

// A value of type T made of one float component per dimension, each fixed or fed by an input
// ("func_distrib_float", "_vec2", "_vec3").
template <typename T>
class BlockFuncDistrib final : public BlockKindExport<BlockFuncDistrib<T>, BlockFunc> {
    using Kind = BlockKindExport<BlockFuncDistrib<T>, BlockFunc>;

public:
    using LoadTag = Block::LoadTag;

    static constexpr int32_t OutputKey = 0;

    // Every component 0, internal; connectors built.
    BlockFuncDistrib();
    explicit BlockFuncDistrib(LoadTag tag);
    explicit BlockFuncDistrib(const BlockFuncDistrib& other);

    static std::unique_ptr<BlockFuncDistrib> create();
    static const utils::HashedString& staticFactoryName();

    // One per dimension of T, x first.
    unsigned int numComponents() const { return static_cast<unsigned int>(components_.size()); }
    PropBaseTyped<float>& component(unsigned int index) { return *components_[index]; }
    const PropBaseTyped<float>& component(unsigned int index) const { return *components_[index]; }
    // The effective components as a value of T.
    T value() const;
    // Ignored for an index outside the components.
    void setValue(unsigned int index, const boost::optional<float>& value);

    // Output key 0, then input key i + 1 for each external component i.
    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    std::vector<std::unique_ptr<Prop<float>>> components_;
};

extern template class BlockFuncDistrib<float>;
extern template class BlockFuncDistrib<glm::vec2>;
extern template class BlockFuncDistrib<glm::vec3>;

} // namespace Plm
