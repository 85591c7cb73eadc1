/*
 * Declares a generator block with three settings, distance, start phase and burst, of which the
 * distance also has an input key. Accessors read the effective values and setters go through edit,
 * while the BlockKind base handles construction and copying.
 */
#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Fires a shot of burst particles each time the emitter's instance has travelled "distance"
// ("gen_distance").
class BlockGenDistance final : public BlockKind<BlockGenDistance, BlockGenerator> {
public:
    // The input and the two outputs share one range of numbers, so a new connector needs a number
    // that is not yet taken.
    static constexpr int32_t DistanceKey = 0;
    static constexpr int32_t BurstPositionKey = 1;
    static constexpr int32_t BurstSizeKey = 2;

    BlockGenDistance() { initialiseKind(); }
    using BlockKind::BlockKind;
    // Starts from a default base so that the properties are bound to this block, then copyKind
    // brings in the other block's state. Being explicit, it rules out passing the block by value
    // from an lvalue.
    explicit BlockGenDistance(const BlockGenDistance& other)
        : BlockKind()
    {
        copyKind(other);
    }

    float distance() const { return distance_.value(); }
    float startPhase() const { return startPhase_.value(); }
    uint32_t burst() const { return burst_.value(); }
    bool isDistanceExternal() const { return distance_.isExternal(); }
    PropBaseTyped<float>& distanceProp() { return distance_; }
    PropBaseTyped<float>& startPhaseProp() { return startPhase_; }
    PropBaseTyped<uint32_t>& burstProp() { return burst_; }

    void setDistance(const boost::optional<float>& value) { distance_.edit(value); }
    void setStartPhase(const boost::optional<float>& value) { startPhase_.edit(value); }
    void setBurst(const boost::optional<uint32_t>& value) { burst_.edit(value); }

    void updateConnectors() override;
    // The outputs are read like those of the other shot generators: burst position (operation
    // 0), burst size (1).
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "gen_distance";

    // Defined in the source file with a deduced return type, so inline code in this header cannot
    // call it.
    static const auto& propList();

    Prop<float> distance_{*this};
    Prop<float> startPhase_{*this};
    Prop<uint32_t> burst_{*this};
};

} // namespace Plm
