/*
 * Lets a value take its result from one of the guide's custom values. It holds the id of that
 * custom value and looks it up in the guide's list whenever it is needed, so validity, output and
 * component count come from the custom value itself. No blocks are created here.
 */
#include "particle_layout_model/guide/values/custom_value_kind.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t BodyRevision = 8;

} // namespace

Value::CustomValue::CustomValue(EmitterGuide& guide, int level, uint8_t n, const Uuid& customValueId)
    : ValuesBase(guide, level, n)
    , valid_(true)
    , customValueId_(customValueId)
{
}

Value::CustomValue::CustomValue(EmitterGuide& guide, int level, uint8_t n, SyncTag)
    : ValuesBase(guide, level, n)
{
}

Value::CustomValue::CustomValue(EmitterGuide& guide, int level, Sl::Loader& loader)
    : ValuesBase(guide, level, loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    Sl::loadUuid(loader, customValueId_);
}

Value::CustomValue::~CustomValue() = default;

// Returns null when the guide has no list or the id is not in it, and the callers below check for
// that.
Eg::CustomValue* Value::CustomValue::customValue() const
{
    const CustomValueList* list = guide().customValues();
    return list ? list->findById(customValueId_) : nullptr;
}

void Value::CustomValue::readFromEmitter()
{
    const Eg::CustomValue* bound = customValue();
    valid_ = bound && bound->isValid();
}

boost::optional<ConnectorRef> Value::CustomValue::outputConnector() const
{
    const Eg::CustomValue* bound = customValue();
    return bound ? bound->outputConnector() : boost::none;
}

void Value::CustomValue::syncReflection(const Base& source)
{
    const auto& other = static_cast<const CustomValue&>(source);
    valid_ = other.valid_;
    // The id is copied as it is, without translation between guides, because a synced custom value
    // takes over its source's id too.
    customValueId_ = other.customValueId_;
}

bool Value::CustomValue::supportsDimensions(uint8_t n) const
{
    const Eg::CustomValue* bound = customValue();
    // The count is set by the bound custom value: one with 3 components supports 3 and nothing
    // else, and a missing one supports no count.
    return bound && bound->dimensions() == n;
}

void Value::CustomValue::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    // Validity is not stored; readFromEmitter works it out from the bound custom value.
    Sl::saveUuid(nullptr, saver, customValueId_);
}

std::unique_ptr<Value::ValuesBase> Value::CustomValue::createEmpty(
    EmitterGuide& guide, const boost::optional<ValueBinding>& /*binding*/) const
{
    // The copy keeps the count of the object it copies, which syncReflection leaves alone.
    return std::make_unique<CustomValue>(guide, level(), dimensions(), SyncTag{});
}

} // namespace Plm::Eg
