#pragma once

#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/values/values_base.h"

#include <utility>
#include <vector>

namespace Plm::Eg {

// Random: a random range per component; one "func_random" block per range and, for 2 or 3
// components, a distribution block composing them.
class Value::Random final : public Value::ValuesBase {
public:
    struct Range {
        Refl<float> min;
        Refl<float> max;
    };

    // Range i from ranges[i] as sources; builds the blocks (links come with writeToEmitter).
    Random(EmitterGuide& guide, int level, uint8_t n, const std::vector<std::pair<float, float>>& ranges);
    Random(EmitterGuide& guide, int level, Sl::Loader& loader);
    // Empty, without count or blocks.
    Random(EmitterGuide& guide, int level, SyncTag);
    ~Random() override;

    const std::vector<Uuid>& randomBlockIds() const { return randomBlockIds_; }
    const boost::optional<Uuid>& composeBlockId() const { return composeBlockId_; }
    size_t numRanges() const { return ranges_.size(); }

    // Range bounds; an index outside the ranges reads 0 (and an empty setting) and changes
    // nothing.
    float minValue(size_t i) const;
    float maxValue(size_t i) const;
    const Refl<float>& minRefl(size_t i) const;
    const Refl<float>& maxRefl(size_t i) const;
    bool setMin(size_t i, float x);
    bool setMax(size_t i, float x);
    void resetMin(size_t i);
    void resetMax(size_t i);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<ValuesBase> createEmpty(EmitterGuide& guide,
                                            const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override;

private:
    void createBlocksFor(uint8_t n);
    bool setBound(size_t i, float x, bool isMax);
    void resetBound(size_t i, bool isMax);

    bool valid_ = true;
    std::vector<Uuid> randomBlockIds_;
    boost::optional<Uuid> composeBlockId_;
    std::vector<Range> ranges_;
};

} // namespace Plm::Eg
