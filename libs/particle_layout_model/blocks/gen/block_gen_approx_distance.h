/*
 * Declares a generator block whose one setting is a float property bound to the block that holds
 * it. Construction and copying go through the BlockKind base, which takes this class as its
 * template argument.
 */
#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Emits about travelled distance / "distance" times the capacity particles per frame
// ("gen_approx_distance"). It has no outputs.
class BlockGenApproxDistance final : public BlockKind<BlockGenApproxDistance, BlockGenerator> {
public:
    static constexpr int32_t DistanceKey = 0;

    BlockGenApproxDistance() { initialiseKind(); }
    using BlockKind::BlockKind;
    // The base is default constructed instead of copied, so distance_ is first bound to this block
    // and only then receives the other block's state through copyKind.
    explicit BlockGenApproxDistance(const BlockGenApproxDistance& other)
        : BlockKind()
    {
        copyKind(other);
    }

    float distance() const { return distance_.value(); }
    bool isDistanceExternal() const { return distance_.isExternal(); }
    PropBaseTyped<float>& distanceProp() { return distance_; }
    const PropBaseTyped<float>& distanceProp() const { return distance_; }
    void setDistance(const boost::optional<float>& value) { distance_.edit(value); }

    void updateConnectors() override;
    // No outputs to read: nothing.
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "gen_approx_distance";

    // The return type is deduced, so code can call this only after the definition has been seen.
    static const auto& propList();

    Prop<float> distance_{*this};
};

} // namespace Plm
