#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace Plm {

// Offers the components of a vector input as float outputs ("func_split_vec2", "_vec3").
template <typename T>
class BlockFuncSplitVec final : public BlockKindExport<BlockFuncSplitVec<T>, BlockFunc> {
    using Kind = BlockKindExport<BlockFuncSplitVec<T>, BlockFunc>;

public:
    using LoadTag = Block::LoadTag;

    static constexpr int32_t InputKey = 0;
    // Output of component i has key FirstOutputKey + i.
    static constexpr int32_t FirstOutputKey = 1;

    BlockFuncSplitVec();
    explicit BlockFuncSplitVec(LoadTag tag);
    explicit BlockFuncSplitVec(const BlockFuncSplitVec& other);

    static std::unique_ptr<BlockFuncSplitVec> create();
    static const utils::HashedString& staticFactoryName();

    // Input key 0, then one float output per component.
    void updateConnectors() override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    std::unique_ptr<Block> clone() const override;
};

extern template class BlockFuncSplitVec<glm::vec2>;
extern template class BlockFuncSplitVec<glm::vec3>;

} // namespace Plm
