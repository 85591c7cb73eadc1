#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <glm/vec2.hpp>

#include <memory>

namespace Plm {

// The angle of a vec2 in degrees ("func_vec2rot").
class BlockFuncVec2Rot final : public BlockKind<BlockFuncVec2Rot, BlockFunc> {
public:
    static constexpr int32_t InputKey = 0;
    static constexpr int32_t OutputKey = 1;

    // "input" (0, 0) and external; connectors built.
    BlockFuncVec2Rot() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockFuncVec2Rot(const BlockFuncVec2Rot& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    const glm::vec2& input() const { return input_.value(); }
    bool isInputExternal() const { return input_.isExternal(); }
    PropBaseTyped<glm::vec2>& inputProp() { return input_; }
    void setInput(const boost::optional<glm::vec2>& value) { input_.edit(value); }

    // Input "input" (0) while external, then the float output key 1.
    void updateConnectors() override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "func_vec2rot";

    static const auto& propList();

    Prop<glm::vec2> input_{*this};
};

} // namespace Plm
