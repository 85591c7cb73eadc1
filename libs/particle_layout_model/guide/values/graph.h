#pragma once

#include "particle_layout_model/guide/values/curve_list.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/guide/values/vector_refl_group.h"

#include <memory>
#include <vector>

namespace Plm::Eg {

// The curve kinds (Curve to OverCustomValue): one curve per component, all evaluated at one input, kept in
// the emitter as one "func_curves" block with a track per component. An optional shift value is
// added to the input first through an "a + b" expression block. The guide's curves mirror the
// block's tracks: read back from them, written into a curves block only when it is made.
class Value::GraphBase : public Value::ValuesBase {
public:
    ~GraphBase() override;

    // The kind (Curve to OverCustomValue).
    virtual ValueKind kind() const = 0;

    const Uuid& curvesBlockId() const { return curvesBlockId_; }
    bool curvesValid() const { return curvesValid_; }
    const CurveList& curves() const { return curves_; }
    // All curves as one reflected setting.
    ReflBase& curvesGroup() { return curvesGroup_; }
    const ValueData& data() const { return data_; }
    // The shift value, or null.
    Value* shiftValue() const { return shift_ ? shift_->slot.get() : nullptr; }
    // The id of the shift's expression block (nil without a shift).
    Uuid shiftBlockId() const { return shift_ ? shift_->id : Uuid{}; }
    // Level 3 or above and not itself a shift value: shifts never nest.
    bool canShift() const;
    // Adds a random shift value (0 to 1) and its "a + b" block, or removes them; the links follow
    // at the next write. Nothing when unchanged, and no shift where canShift is false.
    void setShiftEnabled(bool on);
    // Drops every curve's override and the curves block's track overrides.
    void resetCurveOverrides();
    // Curve i as the value has it now: the curves block's track when the block has it, else the
    // guide's curve.
    Plot currentCurve(size_t i) const;

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    // The shift value, when there is one.
    void forEachPart(const PartVisitor& visit) const override;
    void reshape(uint8_t n) override;
    void saveBody(Sl::Saver& saver) const override;
    // The curves block and the kind's input for the current count, then the shift's block and
    // the shift value's blocks.
    void createBlocks() override;
    boost::optional<int> shiftEffectiveLevel() const override;

    // What a kind keeps in its input id.
    enum class InputIdUse { None, Block, CustomValue };

protected:
    // A new kind for a holder: the first n curves of data as sources, and no blocks yet
    // (createBlocks).
    GraphBase(EmitterGuide& guide, int level, const ValueData& data, InputIdUse use, uint8_t n);
    GraphBase(EmitterGuide& guide, int level, const ValueData& data, InputIdUse use, Sl::Loader& loader);
    // No count, no curves, no blocks.
    GraphBase(EmitterGuide& guide, int level, const ValueData& data, InputIdUse use, SyncTag);

    // The kind's input block before the curves block (Graph), the curves block, then the kind's
    // input after it (the others).
    void createBlocksFor(uint8_t n);
    virtual void createInputBefore() {}
    virtual void createInputAfter() {}
    // Removes or releases what createInput* made.
    virtual void removeInput() {}
    // The input reference as reading checks it; none when it is missing.
    virtual boost::optional<ConnectorRef> readInput() const = 0;
    // The input reference for writing, after the kind's own writes; none skips the links.
    virtual boost::optional<ConnectorRef> writeInput() = 0;

    Uuid inputId_{};

private:
    struct Shift {
        ValueSlot slot;
        Uuid id{};
    };

    void initShiftFactory();
    void createCurvesBlock(uint8_t n);
    void createShiftBlock();
    void removeShift();
    void readCurves(const ConnectorRef& input);
    void linkCurves(const ConnectorRef& input);

    ValueData data_;
    InputIdUse inputIdUse_;
    bool valid_ = false;
    bool curvesValid_ = false;
    Uuid curvesBlockId_{};
    CurveList curves_;
    VectorReflGroup<Plot> curvesGroup_{curves_};
    std::unique_ptr<Shift> shift_;
    std::unique_ptr<ValueFactory> shiftFactory_;
};

// What every curve kind (Kind) makes alike, but for what its input id holds (Use): a new kind
// object of the first n curves of data (its blocks made then by createBlocks), one loaded from its
// body, an empty one for a sync (no count, no curves, no blocks), and createEmpty.
template <typename Kind, Value::GraphBase::InputIdUse Use>
class GraphKind : public Value::GraphBase {
public:
    GraphKind(EmitterGuide& guide, int level, const ValueData& data, uint8_t n)
        : GraphBase(guide, level, data, Use, n)
    {
    }
    GraphKind(EmitterGuide& guide, int level, const ValueData& data, Sl::Loader& loader)
        : GraphBase(guide, level, data, Use, loader)
    {
    }
    GraphKind(EmitterGuide& guide, int level, const ValueData& data, SyncTag)
        : GraphBase(guide, level, data, Use, SyncTag{})
    {
    }

    std::unique_ptr<Value::ValuesBase> createEmpty(EmitterGuide& guide,
                                                   const boost::optional<ValueBinding>& /*binding*/) const override
    {
        return std::make_unique<Kind>(guide, level(), data(), SyncTag{});
    }
};

// Curve: the curves over a uniform random number of a "func_random" block (0 to 1).
class Value::Graph final : public GraphKind<Value::Graph, Value::GraphBase::InputIdUse::Block> {
public:
    using GraphKind::GraphKind;

    ValueKind kind() const override { return ValueKind::Curve; }
    const Uuid& randomBlockId() const { return inputId_; }

private:
    void createInputBefore() override;
    void removeInput() override;
    boost::optional<ConnectorRef> readInput() const override;
    boost::optional<ConnectorRef> writeInput() override;
};

// OverParticleLife: the curves over the particle's life ratio, from the guide's single max-life terminator.
class Value::OverParticleLife final : public GraphKind<Value::OverParticleLife, Value::GraphBase::InputIdUse::None> {
public:
    using GraphKind::GraphKind;

    ValueKind kind() const override { return ValueKind::OverParticleLife; }

private:
    boost::optional<ConnectorRef> readInput() const override;
    boost::optional<ConnectorRef> writeInput() override;
};

// OverParticleTime: the curves over the particle's time, from the guide's "param_lifetime" block.
class Value::OverParticleTime final : public GraphKind<Value::OverParticleTime, Value::GraphBase::InputIdUse::None> {
public:
    using GraphKind::GraphKind;

    ValueKind kind() const override { return ValueKind::OverParticleTime; }

private:
    boost::optional<ConnectorRef> readInput() const override;
    boost::optional<ConnectorRef> writeInput() override;
};

// OverParticleSpeed: the curves over the particle's speed, the "length(a)" of the position change's
// velocity in an expression block of one vec3 input.
class Value::OverParticleSpeed final : public GraphKind<Value::OverParticleSpeed, Value::GraphBase::InputIdUse::Block> {
public:
    using GraphKind::GraphKind;

    ValueKind kind() const override { return ValueKind::OverParticleSpeed; }
    const Uuid& speedBlockId() const { return inputId_; }

private:
    void createInputAfter() override;
    void removeInput() override;
    boost::optional<ConnectorRef> readInput() const override;
    boost::optional<ConnectorRef> writeInput() override;
};

// OverEmitterTime, OverSystemTime: the curves over the emitter time or the system time, from the
// guide's shared "glob_time" or "glob_system_time" block.
template <ValueKind Kind>
class Value::OverSharedTime final : public GraphKind<Value::OverSharedTime<Kind>, Value::GraphBase::InputIdUse::Block> {
    using Base = GraphKind<Value::OverSharedTime<Kind>, Value::GraphBase::InputIdUse::Block>;

public:
    using Base::Base;

    ValueKind kind() const override { return Kind; }
    const Uuid& timeBlockId() const { return this->inputId_; }

private:
    void createInputAfter() override;
    void removeInput() override;
    boost::optional<ConnectorRef> readInput() const override;
    boost::optional<ConnectorRef> writeInput() override;
};

extern template class Value::OverSharedTime<ValueKind::OverEmitterTime>;
extern template class Value::OverSharedTime<ValueKind::OverSystemTime>;

// OverCustomValue: the curves over the output of a guide custom value.
class Value::OverCustomValue final
    : public GraphKind<Value::OverCustomValue, Value::GraphBase::InputIdUse::CustomValue> {
public:
    using GraphKind::GraphKind;
    OverCustomValue(EmitterGuide& guide, int level, const ValueData& data, uint8_t n, const Uuid& customValueId);

    ValueKind kind() const override { return ValueKind::OverCustomValue; }
    const Uuid& customValueId() const { return inputId_; }
    boost::optional<Uuid> boundCustomValueId() const override { return inputId_; }

private:
    boost::optional<ConnectorRef> readInput() const override;
    boost::optional<ConnectorRef> writeInput() override;
};

// A new curve kind object of the kind (Curve to OverCustomValue) for the holder's level, data and
// count, with its blocks; null for another kind. A curve over a custom value reads customValueId.
std::unique_ptr<Value::ValuesBase> createCurveKind(const Value& holder, ValueKind kind, uint8_t n,
                                                   const boost::uuids::uuid& customValueId = {});
// A curve kind object of the kind read from the loader; null for another kind.
std::unique_ptr<Value::ValuesBase> loadCurveKind(const Value& holder, ValueKind kind, Sl::Loader& loader);

} // namespace Plm::Eg
