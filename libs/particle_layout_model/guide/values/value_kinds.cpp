#include "particle_layout_model/guide/values/value_kinds.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/emitter_property.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/kind_conversion.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/random.h"

#include "serializer/exceptions.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace Plm::Eg {

namespace {

// Codes that build one of the fixed kinds: 0 and every code outside the kind table.
bool isFixedCode(int kind)
{
    return kind == 0 || kind < 0 || kind > 17;
}

std::vector<float> fixedDefaults(const Value& holder)
{
    const size_t n = std::min<size_t>(holder.dimensions(), 3);
    return {holder.data().fixed.begin(), holder.data().fixed.begin() + static_cast<std::ptrdiff_t>(n)};
}

bool isCurveCode(int kind)
{
    return kind >= 2 && kind <= 8;
}

} // namespace

// The point shapes, codes 11 to 17.
bool isShapeCode(int kind)
{
    return kind >= 11 && kind <= 17;
}

std::unique_ptr<Value::ValuesBase> createShapeKind(Value& holder, int kind)
{
    EmitterGuide& guide = holder.guide();
    const ValueData& data = holder.data();
    const int level = holder.level();
    switch (kind) {
    case 11:
        return PointFromPath::create(guide, level, data.path);
    case 12:
        return Sphere::create(guide, level, data.fixed[0], data.random[0].first, data.random[0].second,
                              data.curves[0]);
    case 13:
        return ValueCircle::create(guide, level, data.fixed[0], data.random[0].first, data.random[0].second,
                                   data.curves[0]);
    case 14:
        return Area::create(guide, level);
    case 15:
        return PointBetweenPaths::create(guide, level);
    case 16:
        return ValueParticlePosition::create(guide);
    default:
        return ValueEmitterPosition::create(guide);
    }
}

std::unique_ptr<Value::ValuesBase> loadShapeKind(Value& holder, int kind, Sl::Loader& loader)
{
    EmitterGuide& guide = holder.guide();
    const int level = holder.level();
    switch (kind) {
    case 11:
        return std::make_unique<PointFromPath>(guide, level, loader);
    case 12:
        return std::make_unique<Sphere>(guide, level, loader);
    case 13:
        return std::make_unique<ValueCircle>(guide, level, loader);
    case 14:
        return std::make_unique<Area>(guide, level, loader);
    case 15:
        return std::make_unique<PointBetweenPaths>(guide, level, loader);
    case 16:
        return std::make_unique<ValueParticlePosition>(guide, loader);
    default:
        return std::make_unique<ValueEmitterPosition>(guide, loader);
    }
}

bool isValueKindBuilt(int kind)
{
    return isFixedCode(kind) || kind == 1 || isCurveCode(kind) || kind == 9 || kind == 10 || isShapeCode(kind);
}

std::unique_ptr<Value::ValuesBase> createValueKind(Value& holder, int kind)
{
    EmitterGuide& guide = holder.guide();
    const uint8_t n = holder.dimensions();
    if (kind == 1) {
        const size_t count = std::min<size_t>(n, 3);
        const std::vector<std::pair<float, float>> ranges(holder.data().random.begin(),
                                                          holder.data().random.begin() +
                                                              static_cast<std::ptrdiff_t>(count));
        return std::make_unique<Value::Random>(guide, holder.level(), n, ranges);
    }
    if (isCurveCode(kind) && kind != 8) {
        return createCurveKind(holder, kind, n);
    }
    if (kind == 10) {
        return std::make_unique<Value::EmitterProperty>(guide, holder.level(), n, fixedDefaults(holder));
    }
    if (isShapeCode(kind)) {
        return createShapeKind(holder, kind);
    }
    if (!isFixedCode(kind)) {
        throw std::logic_error("guide value kind " + std::to_string(kind) + " has no class");
    }
    if (holder.feedsConsumer()) {
        return std::make_unique<Value::FixedProp>(guide, holder.level(), n, holder.binding()->consumerProp,
                                                  fixedDefaults(holder));
    }
    return std::make_unique<Value::Fixed>(guide, holder.level(), n, fixedDefaults(holder));
}

std::unique_ptr<Value::ValuesBase> loadValueKind(Value& holder, int kind, Sl::Loader& loader)
{
    EmitterGuide& guide = holder.guide();
    if (kind == 1) {
        return std::make_unique<Value::Random>(guide, holder.level(), loader);
    }
    if (isCurveCode(kind)) {
        return loadCurveKind(holder, kind, loader);
    }
    if (kind == 9) {
        return std::make_unique<Value::CustomValue>(guide, holder.level(), loader);
    }
    if (kind == 10) {
        return std::make_unique<Value::EmitterProperty>(guide, holder.level(), loader);
    }
    if (isShapeCode(kind)) {
        return loadShapeKind(holder, kind, loader);
    }
    if (!isFixedCode(kind)) {
        throw Sl::CorruptedDataException();
    }
    if (holder.feedsConsumer()) {
        return std::make_unique<Value::FixedProp>(guide, holder.level(), holder.binding()->consumerProp, loader);
    }
    return std::make_unique<Value::Fixed>(guide, holder.level(), loader);
}

std::unique_ptr<Value::ValuesBase> createCustomValueKind(Value& holder, int kind, const boost::uuids::uuid& id)
{
    if (kind == 8) {
        return createCurveKind(holder, kind, holder.dimensions(), id);
    }
    if (kind == 9) {
        return std::make_unique<Value::CustomValue>(holder.guide(), holder.level(), holder.dimensions(), id);
    }
    return nullptr;
}

void carryKindData(const Value& holder, int oldKind, int newKind, ValueData& data, uint8_t count)
{
    convertKindData(holder, oldKind, newKind, data, count);
}

bool customValueBindingHolds(const Value& holder)
{
    const auto id = holder.kindObject() ? holder.kindObject()->boundCustomValueId() : boost::none;
    const CustomValueList* list = holder.guide().customValues();
    const CustomValue* custom = id && list ? list->findById(*id) : nullptr;
    if (!custom) {
        return false;
    }
    if (holder.kind() == 8) {
        return custom->isUsable(holder);
    }
    return custom->dimensions() == holder.dimensions();
}

boost::optional<std::string> customValueName(const EmitterGuide& guide, const boost::uuids::uuid& id)
{
    const CustomValueList* list = guide.customValuesConst();
    const CustomValue* custom = list ? list->findById(id) : nullptr;
    return custom ? boost::optional<std::string>(custom->name()) : boost::none;
}

} // namespace Plm::Eg
