#pragma once

#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/guide/values/vector_refl_group.h"

#include <functional>
#include <memory>
#include <vector>

namespace Plm {
class Block;
} // namespace Plm

namespace Plm::Eg {

// Fixed inside a combining expression: a constant of 1 to 3 components kept in the emitter as
// one distribution block ("func_distrib_float", "_vec2", "_vec3") whose components carry it.
class Value::Fixed final : public Value::ValuesBase, public Value::FixedBase {
public:
    // Component i has values[i] as source; builds the block.
    Fixed(EmitterGuide& guide, int level, uint8_t n, const std::vector<float>& values);
    Fixed(EmitterGuide& guide, int level, Sl::Loader& loader);
    // Empty, without count or block.
    Fixed(EmitterGuide& guide, int level, SyncTag);
    ~Fixed() override;

    const Uuid& blockId() const { return blockId_; }
    const std::vector<Refl<float>>& values() const { return values_; }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<ValuesBase> createEmpty(EmitterGuide& guide,
                                            const boost::optional<ValueBinding>& binding) const override;
    void createBlocks() override;

    float value(unsigned int i) const override;
    bool setValue(unsigned int i, float x) override;
    ReflBase& valuesRefl() override { return valuesGroup_; }
    void resetOverrides() override;

private:
    void createBlocksFor(uint8_t n);
    // The block when it exists and is the distribution kind for the count, else null.
    Plm::Block* distribBlock() const;

    bool valid_ = true;
    Uuid blockId_{};
    std::vector<Refl<float>> values_;
    VectorReflGroup<float> valuesGroup_{values_};
};

// Fixed feeding its consumer: the constant written straight into the consumer's property (a
// float, vec2 or vec3 property by the count); builds no block and keeps its count.
class Value::FixedProp final : public Value::ValuesBase, public Value::FixedBase {
public:
    using Accessor = std::function<std::unique_ptr<PropChangerBase>()>;

    // values as source; written into the property at once.
    FixedProp(EmitterGuide& guide, int level, uint8_t n, Accessor accessor, const std::vector<float>& values);
    FixedProp(EmitterGuide& guide, int level, Accessor accessor, Sl::Loader& loader);
    // Empty, without count.
    FixedProp(EmitterGuide& guide, int level, Accessor accessor, SyncTag);
    ~FixedProp() override;

    const Refl<std::vector<float>>& values() const { return values_; }

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override {}
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void syncReflection(const Base& source) override;
    // Only the current count.
    bool supportsDimensions(uint8_t n) const override { return n == dimensions(); }
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;
    std::unique_ptr<ValuesBase> createEmpty(EmitterGuide& guide,
                                            const boost::optional<ValueBinding>& binding) const override;
    // Writes the value and makes the property internal.
    void createBlocks() override;

    float value(unsigned int i) const override;
    bool setValue(unsigned int i, float x) override;
    ReflBase& valuesRefl() override { return values_; }
    void resetOverrides() override;

private:
    void applyToProperty() const;

    Accessor accessor_;
    bool valid_ = true;
    Refl<std::vector<float>> values_;
};

} // namespace Plm::Eg
