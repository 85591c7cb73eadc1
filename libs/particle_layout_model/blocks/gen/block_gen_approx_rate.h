#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Emits unevenly at an approximate rate in percent of the emitter's capacity per second,
// optionally for a fixed time ("gen_approx_rate").
class BlockGenApproxRate final : public BlockGenerator {
public:
    static constexpr int32_t FixedRateKey = 0;
    static constexpr int32_t BurstPositionKey = 1;
    static constexpr int32_t BurstSizeKey = 2;

    BlockGenApproxRate();
    explicit BlockGenApproxRate(LoadTag tag);
    explicit BlockGenApproxRate(const BlockGenApproxRate& other);

    static std::unique_ptr<BlockGenApproxRate> create();
    static const utils::HashedString& staticFactoryName();

    bool fixedTimeEnabled() const { return fixedTimeEnabled_.value(); }
    float fixedTime() const { return fixedTime_.value(); }
    float fixedRate() const { return fixedRate_.value(); }
    bool isFixedRateExternal() const { return fixedRate_.isExternal(); }
    PropBaseTyped<float>& fixedRateProp() { return fixedRate_; }

    void setFixedTimeEnabled(const boost::optional<bool>& value) { fixedTimeEnabled_.edit(value); }
    void setFixedTime(const boost::optional<float>& value) { fixedTime_.edit(value); }
    void setFixedRate(const boost::optional<float>& value) { fixedRate_.edit(value); }

    void updateConnectors() override;
    // An initialisation chain reads the burst position (operation 0) or the burst size (1).
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    bool checkExport(EmitterExportValidityChecker& checker) const override;
    void writeExport(EmitterExportWriterBase& writer, unsigned int key) const override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    // Merges every property but the switch.
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    // Revisions 0 to 2 are read alike.
    void loadBody(Sl::Loader& loader) override;

private:
    static const auto& propList();

    Prop<bool> fixedTimeEnabled_{*this};
    Prop<float> fixedTime_{*this};
    Prop<float> fixedRate_{*this};
};

} // namespace Plm
