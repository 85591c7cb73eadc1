/*
 * Supplies what a kind object falls back on, namely one to three components, no blocks, no custom
 * value and no shift level, so a kind overrides only what it has.
 */
#include "particle_layout_model/guide/values/values_base.h"

namespace Plm::Eg {

Value::ValuesBase::ValuesBase(EmitterGuide& guide, int level)
    : BaseDimensions(guide)
    , level_(level)
{
}

Value::ValuesBase::ValuesBase(EmitterGuide& guide, int level, uint8_t n)
    : BaseDimensions(guide, n)
    , level_(level)
{
}

Value::ValuesBase::ValuesBase(EmitterGuide& guide, int level, Sl::Loader& loader)
    : BaseDimensions(guide, loader)
    , level_(level)
{
}

bool Value::ValuesBase::supportsDimensions(uint8_t n) const
{
    return n >= 1 && n <= 3;
}

void Value::ValuesBase::createBlocks() {}

// With none, customValueBindingHolds returns false for the holder.
boost::optional<boost::uuids::uuid> Value::ValuesBase::boundCustomValueId() const
{
    return boost::none;
}

boost::optional<int> Value::ValuesBase::shiftEffectiveLevel() const
{
    return boost::none;
}

Value::FixedBase::~FixedBase() = default;

} // namespace Plm::Eg
