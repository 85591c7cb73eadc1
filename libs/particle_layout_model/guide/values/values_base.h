#pragma once

#include "particle_layout_model/guide/values/value.h"

namespace Plm::Eg {

class ReflBase;

// The base of the kind objects a value holder owns. Kinds that build blocks build them when they
// are made for a holder (not when loaded or made empty), place function blocks with
// EmitterGuide::applyLayoutDisp and add them to the emitter.
class Value::ValuesBase : public BaseDimensions {
public:
    int level() const { return level_; }

    // 1 to 3 components.
    bool supportsDimensions(uint8_t n) const override;
    // A new object of the same class and level without blocks, waiting for syncReflection.
    virtual std::unique_ptr<ValuesBase> createEmpty(EmitterGuide& guide,
                                                    const boost::optional<ValueBinding>& binding) const = 0;
    // Builds the kind's blocks for the current count and remembers their ids. Nothing by default.
    virtual void createBlocks();
    // The custom value the kind takes its value or its argument from (CustomValue and
    // OverCustomValue), or none.
    virtual boost::optional<boost::uuids::uuid> boundCustomValueId() const;
    // The effective level of a shift value the kind holds (curve kinds), or none.
    virtual boost::optional<int> shiftEffectiveLevel() const;

protected:
    ValuesBase(EmitterGuide& guide, int level);
    ValuesBase(EmitterGuide& guide, int level, uint8_t n);
    ValuesBase(EmitterGuide& guide, int level, Sl::Loader& loader);

private:
    int level_;
};

// What the editor uses of both fixed kinds.
class Value::FixedBase {
public:
    virtual ~FixedBase();
    // Component i's effective value.
    virtual float value(unsigned int i) const = 0;
    // False when x equals the component (NaN always differs); else x becomes its override and the
    // emitter follows at once.
    virtual bool setValue(unsigned int i, float x) = 0;
    // The reflected setting covering all components.
    virtual ReflBase& valuesRefl() = 0;
    // Drops every component's override; the emitter follows.
    virtual void resetOverrides() = 0;

protected:
    FixedBase() = default;
    FixedBase(const FixedBase&) = default;
    FixedBase& operator=(const FixedBase&) = default;
};

} // namespace Plm::Eg
