#include "particle_layout_model/guide/values/value_kinds.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/emitter_property.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/random.h"

#include "serializer/exceptions.h"

#include <algorithm>
#include <cmath>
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

// Conversion class of a kind: 0 fixed, 1 random, 2 curves, else the code itself.
int kindClass(int kind)
{
    return kind >= 2 && kind <= 8 ? 2 : kind;
}

} // namespace

bool isValueKindBuilt(int kind)
{
    return isFixedCode(kind) || kind == 1 || kind == 9 || kind == 10;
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
    if (kind == 10) {
        return std::make_unique<Value::EmitterProperty>(guide, holder.level(), n, fixedDefaults(holder));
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
    if (kind == 9) {
        return std::make_unique<Value::CustomValue>(guide, holder.level(), loader);
    }
    if (kind == 10) {
        return std::make_unique<Value::EmitterProperty>(guide, holder.level(), loader);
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
    if (kind == 9) {
        return std::make_unique<Value::CustomValue>(holder.guide(), holder.level(), holder.dimensions(), id);
    }
    return nullptr;
}

void carryKindData(const Value& holder, int oldKind, int newKind, ValueData& data, uint8_t count)
{
    const int from = kindClass(oldKind);
    const int to = kindClass(newKind);
    const size_t n = std::min<size_t>(count, 3);
    if (from == 0) {
        const auto* fixed = dynamic_cast<const Value::FixedBase*>(holder.kindObject());
        for (size_t i = 0; fixed && i < n; ++i) {
            const float v = fixed->value(static_cast<unsigned int>(i));
            if (to == 0) {
                data.fixed[i] = v;
            } else if (to == 1) {
                data.random[i] = {v - 0.5f * std::abs(v), v + 0.5f * std::abs(v)};
            }
        }
    } else if (from == 1) {
        const auto* random = dynamic_cast<const Value::Random*>(holder.kindObject());
        for (size_t i = 0; random && i < n && i < random->numRanges(); ++i) {
            const float min = random->minValue(i);
            const float max = random->maxValue(i);
            if (to == 0) {
                data.fixed[i] = 0.5f * (min + max);
            } else if (to == 1) {
                data.random[i] = {min, max};
            }
        }
    }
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
