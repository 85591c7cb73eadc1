#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// The periodic generator whose rate is a percentage of the emitter's capacity per second
// ("gen_even_periodic"); shot count and burst are floats, and every numeric setting can be
// driven by a link (the fixed time and shot count only while their switch is on).
class BlockGenEvenPeriodic final : public BlockKind<BlockGenEvenPeriodic, BlockGenerator> {
public:
    static constexpr int32_t FixedRateKey = 0;
    static constexpr int32_t StartDelayKey = 1;
    static constexpr int32_t FixedTimeKey = 2;
    static constexpr int32_t FixedShotsKey = 3;
    static constexpr int32_t StartPhaseKey = 4;
    static constexpr int32_t BurstKey = 5;
    static constexpr int32_t BurstPositionKey = 6;
    static constexpr int32_t BurstSizeKey = 7;

    BlockGenEvenPeriodic() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockGenEvenPeriodic(const BlockGenEvenPeriodic& other)
        : BlockKind()
    {
        copyKind(other);
    }

    // A new block with the default settings and its outputs.

    float startDelay() const { return startDelay_.value(); }
    bool fixedTimeEnabled() const { return fixedTimeEnabled_.value(); }
    float fixedTime() const { return fixedTime_.value(); }
    bool fixedShotsEnabled() const { return fixedShotsEnabled_.value(); }
    float fixedShots() const { return fixedShots_.value(); }
    float fixedRate() const { return fixedRate_.value(); }
    float startPhase() const { return startPhase_.value(); }
    float burst() const { return burst_.value(); }
    bool isFixedRateExternal() const { return fixedRate_.isExternal(); }

    PropBaseTyped<float>& startDelayProp() { return startDelay_; }
    const PropBaseTyped<float>& startDelayProp() const { return startDelay_; }
    PropBaseTyped<bool>& fixedTimeEnabledProp() { return fixedTimeEnabled_; }
    PropBaseTyped<bool>& fixedShotsEnabledProp() { return fixedShotsEnabled_; }
    PropBaseTyped<float>& fixedTimeProp() { return fixedTime_; }
    const PropBaseTyped<float>& fixedTimeProp() const { return fixedTime_; }
    PropBaseTyped<float>& fixedShotsProp() { return fixedShots_; }
    const PropBaseTyped<float>& fixedShotsProp() const { return fixedShots_; }
    PropBaseTyped<float>& fixedRateProp() { return fixedRate_; }
    const PropBaseTyped<float>& fixedRateProp() const { return fixedRate_; }
    PropBaseTyped<float>& startPhaseProp() { return startPhase_; }
    const PropBaseTyped<float>& startPhaseProp() const { return startPhase_; }
    PropBaseTyped<float>& burstProp() { return burst_; }
    const PropBaseTyped<float>& burstProp() const { return burst_; }

    // Each sets the override, or clears it for none; then touches (deep). The two switches
    // rebuild the connectors first, since they decide whether their inputs exist.
    void setStartDelay(const boost::optional<float>& value) { startDelay_.edit(value); }
    void setFixedTimeEnabled(const boost::optional<bool>& value);
    void setFixedTime(const boost::optional<float>& value) { fixedTime_.edit(value); }
    void setFixedShotsEnabled(const boost::optional<bool>& value);
    void setFixedShots(const boost::optional<float>& value) { fixedShots_.edit(value); }
    void setFixedRate(const boost::optional<float>& value) { fixedRate_.edit(value); }
    void setStartPhase(const boost::optional<float>& value) { startPhase_.edit(value); }
    void setBurst(const boost::optional<float>& value) { burst_.edit(value); }

    void updateConnectors() override;
    // An initialisation chain reads the burst position (operation 0) or the burst size (1).
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "gen_even_periodic";
    static constexpr uint32_t BodyRevision = 1;

    // The properties in stored order.
    // Reflection merges every property but the two switches.
    static const auto& propList();

    Prop<float> startDelay_{*this};
    Prop<bool> fixedTimeEnabled_{*this};
    Prop<float> fixedTime_{*this};
    Prop<bool> fixedShotsEnabled_{*this};
    Prop<float> fixedShots_{*this};
    Prop<float> fixedRate_{*this};
    Prop<float> startPhase_{*this};
    Prop<float> burst_{*this};
};

} // namespace Plm
