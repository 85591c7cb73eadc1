#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Emits shots of burst particles at a fixed rate per second ("gen_periodic"), optionally for a
// fixed time or a fixed number of shots, after a start delay and from a start phase.
class BlockGenPeriodic final : public BlockKind<BlockGenPeriodic, BlockGenerator> {
public:
    static constexpr int32_t FixedRateKey = 0;
    static constexpr int32_t StartDelayKey = 1;
    static constexpr int32_t BurstPositionKey = 2;
    static constexpr int32_t BurstSizeKey = 3;

    BlockGenPeriodic() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockGenPeriodic(const BlockGenPeriodic& other)
        : BlockKind()
    {
        copyKind(other);
    }

    // A new block with the default settings and its outputs.

    bool fixedTimeEnabled() const { return fixedTimeEnabled_.value(); }
    float fixedTime() const { return fixedTime_.value(); }
    bool fixedShotsEnabled() const { return fixedShotsEnabled_.value(); }
    uint32_t fixedShots() const { return fixedShots_.value(); }
    float fixedRate() const { return fixedRate_.value(); }
    float startDelay() const { return startDelay_.value(); }
    float startPhase() const { return startPhase_.value(); }
    uint32_t burst() const { return burst_.value(); }
    bool isFixedRateExternal() const { return fixedRate_.isExternal(); }
    bool isStartDelayExternal() const { return startDelay_.isExternal(); }

    PropBaseTyped<bool>& fixedTimeEnabledProp() { return fixedTimeEnabled_; }
    PropBaseTyped<float>& fixedTimeProp() { return fixedTime_; }
    PropBaseTyped<bool>& fixedShotsEnabledProp() { return fixedShotsEnabled_; }
    PropBaseTyped<uint32_t>& fixedShotsProp() { return fixedShots_; }
    PropBaseTyped<float>& fixedRateProp() { return fixedRate_; }
    PropBaseTyped<float>& startDelayProp() { return startDelay_; }
    PropBaseTyped<float>& startPhaseProp() { return startPhase_; }
    PropBaseTyped<uint32_t>& burstProp() { return burst_; }

    // Each sets the override, or clears it for none; then touches (deep).
    void setFixedTimeEnabled(const boost::optional<bool>& value) { fixedTimeEnabled_.edit(value); }
    void setFixedTime(const boost::optional<float>& value) { fixedTime_.edit(value); }
    void setFixedShotsEnabled(const boost::optional<bool>& value) { fixedShotsEnabled_.edit(value); }
    void setFixedShots(const boost::optional<uint32_t>& value) { fixedShots_.edit(value); }
    void setFixedRate(const boost::optional<float>& value) { fixedRate_.edit(value); }
    void setStartDelay(const boost::optional<float>& value) { startDelay_.edit(value); }
    void setStartPhase(const boost::optional<float>& value) { startPhase_.edit(value); }
    void setBurst(const boost::optional<uint32_t>& value) { burst_.edit(value); }

    void updateConnectors() override;
    // An initialisation chain reads the burst position (operation 0) or the burst size (1).
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "gen_periodic";
    static constexpr uint32_t BodyRevision = 2;

    // The properties in stored order.
    // Reflection merges every property but the two switches.
    static const auto& propList();

    Prop<bool> fixedTimeEnabled_{*this};
    Prop<float> fixedTime_{*this};
    Prop<bool> fixedShotsEnabled_{*this};
    Prop<uint32_t> fixedShots_{*this};
    Prop<float> fixedRate_{*this};
    Prop<float> startDelay_{*this};
    Prop<float> startPhase_{*this};
    Prop<uint32_t> burst_{*this};
};

} // namespace Plm
