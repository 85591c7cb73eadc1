/*
 * Turns a ValueKind into the concrete object behind a holder, either new from the holder's
 * defaults or read from a loader. Both paths test one kind family after another and leave the
 * fixed kinds for last, as the fallback for unknown codes. Kinds bound to a custom value need its
 * id, so creation by kind alone throws for OverCustomValue and createCustomValueKind makes it
 * instead, while loading accepts it directly. The family tests compare enumerator ranges and so
 * depend on the order of ValueKind.
 */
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

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace Plm::Eg {

namespace {

// Fixed, and every code outside the kind table, builds one of the fixed kinds; the value keeps
// its code.
bool buildsFixedKind(ValueKind kind)
{
    // Relies on EmitterPosition closing the table: an enumerator added after it would be built as
    // a fixed kind until this bound moves.
    return kind == ValueKind::Fixed || kind > ValueKind::EmitterPosition;
}

bool isCurveKind(ValueKind kind)
{
    // OverCustomValue is the upper end of the range and counts as a curve, which is why
    // createValueKind has to exclude it by name.
    return kind >= ValueKind::Curve && kind <= ValueKind::OverCustomValue;
}

bool isShapeKind(ValueKind kind)
{
    return kind >= ValueKind::PointFromPath && kind <= ValueKind::EmitterPosition;
}

std::vector<float> fixedDefaults(const Value& holder)
{
    // The data holds three defaults, so the count is capped at 3. A holder with 2 components and
    // defaults (100, 100, 100) gets {100, 100}.
    const size_t n = std::min<size_t>(holder.dimensions(), 3);
    return {holder.data().fixed.begin(), holder.data().fixed.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Sphere and Circle take one number, one range and one curve, so only the first entry of each
// default is used. With the factory from VelocityStart::buildFactory that is 100, the range -100
// to 100 and the curve rising from -100 to 100.
std::unique_ptr<Value::ValuesBase> createShapeKind(Value& holder, ValueKind kind)
{
    EmitterGuide& guide = holder.guide();
    const ValueData& data = holder.data();
    const int level = holder.level();
    switch (kind) {
    case ValueKind::PointFromPath:
        return PointFromPath::create(guide, level, data.path);
    case ValueKind::Sphere:
        return Sphere::create(guide, level, data.fixed[0], data.random[0].first, data.random[0].second,
                              data.curves[0]);
    case ValueKind::Circle:
        return ValueCircle::create(guide, level, data.fixed[0], data.random[0].first, data.random[0].second,
                                   data.curves[0]);
    case ValueKind::Area:
        return Area::create(guide, level);
    case ValueKind::PointBetweenPaths:
        return PointBetweenPaths::create(guide, level);
    case ValueKind::ParticlePosition:
        return ValueParticlePosition::create(guide);
    // Stands for EmitterPosition. A new shape inside the range of isShapeKind needs its own case
    // here and in loadShapeKind, or it silently becomes an emitter position.
    default:
        return ValueEmitterPosition::create(guide);
    }
}

// The holder supplies only guide and level; its defaults are not used, since each class reads its
// own settings from the loader. The kind must therefore be the one that was stored.
std::unique_ptr<Value::ValuesBase> loadShapeKind(Value& holder, ValueKind kind, Sl::Loader& loader)
{
    EmitterGuide& guide = holder.guide();
    const int level = holder.level();
    switch (kind) {
    case ValueKind::PointFromPath:
        return std::make_unique<PointFromPath>(guide, level, loader);
    case ValueKind::Sphere:
        return std::make_unique<Sphere>(guide, level, loader);
    case ValueKind::Circle:
        return std::make_unique<ValueCircle>(guide, level, loader);
    case ValueKind::Area:
        return std::make_unique<Area>(guide, level, loader);
    case ValueKind::PointBetweenPaths:
        return std::make_unique<PointBetweenPaths>(guide, level, loader);
    case ValueKind::ParticlePosition:
        return std::make_unique<ValueParticlePosition>(guide, loader);
    default:
        return std::make_unique<ValueEmitterPosition>(guide, loader);
    }
}

} // namespace

std::unique_ptr<Value::ValuesBase> createValueKind(Value& holder, ValueKind kind)
{
    EmitterGuide& guide = holder.guide();
    const uint8_t n = holder.dimensions();
    if (kind == ValueKind::Random) {
        const size_t count = std::min<size_t>(n, 3);
        // Takes one range per component from the front of the defaults, so 2 components get the
        // first two of the three ranges.
        const std::vector<std::pair<float, float>> ranges(holder.data().random.begin(),
                                                          holder.data().random.begin() +
                                                              static_cast<std::ptrdiff_t>(count));
        return std::make_unique<Value::Random>(guide, holder.level(), n, ranges);
    }
    // A curve over a custom value needs an id that this function does not receive, so
    // OverCustomValue passes by here and ends in the throw below.
    if (isCurveKind(kind) && kind != ValueKind::OverCustomValue) {
        return createCurveKind(holder, kind, n);
    }
    if (kind == ValueKind::EmitterProperty) {
        return std::make_unique<Value::EmitterProperty>(guide, holder.level(), n, fixedDefaults(holder));
    }
    if (isShapeKind(kind)) {
        return createShapeKind(holder, kind);
    }
    // Stops before any object is made, so a kind that needs a custom value cannot turn into a
    // fixed one unnoticed.
    if (!buildsFixedKind(kind)) {
        throw std::logic_error("guide value kind " + std::to_string(static_cast<int>(kind)) +
                               " is made by binding to a custom value");
    }
    // The binding is read without a check, so a holder that feeds its consumer must have one.
    if (holder.feedsConsumer()) {
        return std::make_unique<Value::FixedProp>(guide, holder.level(), n, holder.binding()->consumerProp,
                                                  fixedDefaults(holder));
    }
    return std::make_unique<Value::Fixed>(guide, holder.level(), n, fixedDefaults(holder));
}

// Unlike createValueKind, this never throws for a kind by itself: kinds bound to a custom value
// have their own branches, and codes outside the table are read as fixed. No component count is
// passed to the classes built here.
std::unique_ptr<Value::ValuesBase> loadValueKind(Value& holder, ValueKind kind, Sl::Loader& loader)
{
    EmitterGuide& guide = holder.guide();
    if (kind == ValueKind::Random) {
        return std::make_unique<Value::Random>(guide, holder.level(), loader);
    }
    if (isCurveKind(kind)) {
        return loadCurveKind(holder, kind, loader);
    }
    if (kind == ValueKind::CustomValue) {
        return std::make_unique<Value::CustomValue>(guide, holder.level(), loader);
    }
    if (kind == ValueKind::EmitterProperty) {
        return std::make_unique<Value::EmitterProperty>(guide, holder.level(), loader);
    }
    if (isShapeKind(kind)) {
        return loadShapeKind(holder, kind, loader);
    }
    // The holder, not the stored kind, decides between the two fixed classes, so feedsConsumer
    // must be settled before loading.
    if (holder.feedsConsumer()) {
        return std::make_unique<Value::FixedProp>(guide, holder.level(), holder.binding()->consumerProp, loader);
    }
    return std::make_unique<Value::Fixed>(guide, holder.level(), loader);
}

std::unique_ptr<Value::ValuesBase> createCustomValueKind(Value& holder, ValueKind kind, const boost::uuids::uuid& id)
{
    // The curve maker is the one createValueKind uses, here with the id of the custom value as an
    // extra argument.
    if (kind == ValueKind::OverCustomValue) {
        return createCurveKind(holder, kind, holder.dimensions(), id);
    }
    if (kind == ValueKind::CustomValue) {
        return std::make_unique<Value::CustomValue>(holder.guide(), holder.level(), holder.dimensions(), id);
    }
    return nullptr;
}

bool customValueBindingHolds(const Value& holder)
{
    // Every missing link in the chain leads to false: no kind object, a kind that reports no id, a
    // guide without a list, or an id the list does not hold.
    const auto id = holder.kindObject() ? holder.kindObject()->boundCustomValueId() : boost::none;
    const CustomValueList* list = holder.guide().customValues();
    const CustomValue* custom = id && list ? list->findById(*id) : nullptr;
    if (!custom) {
        return false;
    }
    // For a curve the custom value is only the argument, so the counts are not compared here and
    // isUsable decides. A CustomValue holder with 3 components bound to a custom value with 2
    // fails the comparison below.
    if (holder.kind() == ValueKind::OverCustomValue) {
        return custom->isUsable(holder);
    }
    return custom->dimensions() == holder.dimensions();
}

boost::optional<std::string> customValueName(const EmitterGuide& guide, const boost::uuids::uuid& id)
{
    const CustomValueList* list = guide.customValuesConst();
    const CustomValue* custom = list ? list->findById(id) : nullptr;
    // The name is copied into the result, which stays usable after the custom value is renamed or
    // removed.
    return custom ? boost::optional<std::string>(custom->name()) : boost::none;
}

} // namespace Plm::Eg
