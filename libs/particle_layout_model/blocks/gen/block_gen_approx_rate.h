#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_kind.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Emits unevenly at an approximate rate in percent of the emitter's capacity per second,
// optionally for a fixed time ("gen_approx_rate").
class BlockGenApproxRate final : public BlockKind<BlockGenApproxRate, BlockGenerator> {
public:
    static constexpr int32_t FixedRateKey = 0;
    static constexpr int32_t BurstPositionKey = 1;
    static constexpr int32_t BurstSizeKey = 2;

    BlockGenApproxRate() { initialiseKind(); }
    using BlockKind::BlockKind;
    explicit BlockGenApproxRate(const BlockGenApproxRate& other)
        : BlockKind()
    {
        copyKind(other);
    }

    bool fixedTimeEnabled() const { return fixedTimeEnabled_.value(); }
    float fixedTime() const { return fixedTime_.value(); }
    float fixedRate() const { return fixedRate_.value(); }
    bool isFixedRateExternal() const { return fixedRate_.isExternal(); }
    PropBaseTyped<bool>& fixedTimeEnabledProp() { return fixedTimeEnabled_; }
    PropBaseTyped<float>& fixedTimeProp() { return fixedTime_; }
    PropBaseTyped<float>& fixedRateProp() { return fixedRate_; }
    const PropBaseTyped<float>& fixedRateProp() const { return fixedRate_; }

    void setFixedTimeEnabled(const boost::optional<bool>& value) { fixedTimeEnabled_.edit(value); }
    void setFixedTime(const boost::optional<float>& value) { fixedTime_.edit(value); }
    void setFixedRate(const boost::optional<float>& value) { fixedRate_.edit(value); }

    void updateConnectors() override;
    // An initialisation chain reads the burst position (operation 0) or the burst size (1).
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;

private:
    friend BlockKind;
    static constexpr const char* KindName = "gen_approx_rate";
    // Revisions 0 to 2 are read alike.
    static constexpr uint32_t BodyRevision = 2;

    // Reflection merges every property but the switch.
    static const auto& propList();

    Prop<bool> fixedTimeEnabled_{*this};
    Prop<float> fixedTime_{*this};
    Prop<float> fixedRate_{*this};
};

} // namespace Plm
