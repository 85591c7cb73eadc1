/*
 * Declares a block that yields a random float between two bounds, each either a stored value or an
 * input. The bounds are independent properties: the setters don't compare them or swap them.
 */
#pragma once

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// A random float at least "start" and below "end" ("func_random").
class BlockFuncRandom final : public BlockKind<BlockFuncRandom, BlockFunc> {
public:
    // Each key stays the same whichever inputs are present, so "end" is 1 even when "start" has no
    // connector.
    static constexpr int32_t StartKey = 0;
    static constexpr int32_t EndKey = 1;
    static constexpr int32_t OutputKey = 2;

    // "start" 0, "end" 1, both internal; connectors built.
    BlockFuncRandom() { initialiseKind(); }
    using BlockKind::BlockKind;
    // The bounds are bound to this block by their member initialisers before copyKind runs.
    explicit BlockFuncRandom(const BlockFuncRandom& other)
        : BlockKind(other)
    {
        copyKind(other);
    }

    float start() const { return start_.value(); }
    float end() const { return end_.value(); }
    PropBaseTyped<float>& startProp() { return start_; }
    PropBaseTyped<float>& endProp() { return end_; }
    const PropBaseTyped<float>& startProp() const { return start_; }
    const PropBaseTyped<float>& endProp() const { return end_; }
    void setStart(const boost::optional<float>& value) { start_.edit(value); }
    void setEnd(const boost::optional<float>& value) { end_.edit(value); }

    // Inputs "start" (0) and "end" (1) while external, then output key 2.
    void updateConnectors() override;

private:
    // Lets the base use the private name and property table.
    friend BlockKind;
    static constexpr const char* KindName = "func_random";

    static const auto& propList();

    Prop<float> start_{*this};
    Prop<float> end_{*this};
};

} // namespace Plm
