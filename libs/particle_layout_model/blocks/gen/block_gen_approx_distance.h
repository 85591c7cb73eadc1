#pragma once

#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/props/prop.h"

#include <memory>

namespace Plm {

// Emits about travelled distance / "distance" times the capacity particles per frame
// ("gen_approx_distance"). It has no outputs.
class BlockGenApproxDistance final : public BlockGenerator {
public:
    static constexpr int32_t DistanceKey = 0;

    BlockGenApproxDistance();
    explicit BlockGenApproxDistance(LoadTag tag);
    explicit BlockGenApproxDistance(const BlockGenApproxDistance& other);

    static std::unique_ptr<BlockGenApproxDistance> create();
    static const utils::HashedString& staticFactoryName();

    float distance() const { return distance_.value(); }
    bool isDistanceExternal() const { return distance_.isExternal(); }
    PropBaseTyped<float>& distanceProp() { return distance_; }
    void setDistance(const boost::optional<float>& value) { distance_.edit(value); }

    void updateConnectors() override;
    // No outputs to read: nothing.
    void compileForInit(ExportChainBuilder& builder, const Link& link) const override;
    bool checkExport(EmitterExportValidityChecker& checker) const override;
    void writeExport(EmitterExportWriterBase& writer, unsigned int key) const override;
    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    void syncReflection(const ReflectionSources& sources) override;
    std::unique_ptr<Block> clone() const override;
    void saveBody(Sl::Saver& saver) const override;
    void loadBody(Sl::Loader& loader) override;

private:
    static const auto& propList();

    Prop<float> distance_{*this};
};

} // namespace Plm
