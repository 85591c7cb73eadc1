/*
 * Carries what a value holds across a change of its kind. The holder's current kind object is read
 * into one record per component, each record is mapped between the fixed, random and curve
 * classes, and the results go into the starting data of the new kind. A record field that stays
 * empty leaves its target untouched, so missing input never overwrites a default. The holder must
 * still have its old kind object when convertKindData runs, because the numbers are read from
 * there.
 */
#include "particle_layout_model/guide/values/kind_conversion.h"

#include "particle_layout_model/guide/values/graph.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/values_base.h"

#include <algorithm>
#include <cmath>

namespace Plm {
namespace Eg {

namespace {

constexpr float SameTimeTolerance = 1e-4f;
constexpr int MeanSamples = 10;

// Each branch needs both the source class and its field, so a record gathered empty gives an empty
// result. Equal classes have no branch here; convertComponentData returns those records before
// calling this.
ComponentData convertRecord(const ComponentData& record, int32_t from, int32_t to)
{
    ComponentData result;
    if (from == FixedKindClass && record.number) {
        if (to == RandomKindClass) {
            result.range = rangeAround(*record.number);
        } else if (to == CurveKindClass) {
            result.curve = curveFromValue(*record.number);
        }
    } else if (from == RandomKindClass && record.range) {
        const auto [min, max] = *record.range;
        if (to == FixedKindClass) {
            // The midpoint undoes rangeAround for a positive number: 4 becomes (2, 6), and 0.5 *
            // (2 + 6) is 4 again.
            result.number = 0.5f * (min + max);
        } else if (to == CurveKindClass) {
            result.curve = curveFromRange(min, max);
        }
    } else if (from == CurveKindClass && record.curve) {
        if (to == FixedKindClass) {
            result.number = curveMean(*record.curve);
        } else if (to == RandomKindClass) {
            result.range = curveRange(*record.curve);
        }
    }
    return result;
}

} // namespace

void convertKindData(const Value& holder, ValueKind oldKind, ValueKind newKind, ValueData& data, uint8_t count)
{
    const std::vector<ComponentData> converted =
        convertComponentData(gatherComponentData(holder), oldKind, newKind);
    const int32_t to = kindClass(newKind);
    // Three limits apply at once: the records there are, the three slots per array, and the count
    // the caller asks for.
    for (size_t i = 0; i < converted.size() && i < 3 && i < count; ++i) {
        const ComponentData& record = converted[i];
        if (to == FixedKindClass && record.number) {
            data.fixed[i] = *record.number;
        } else if (to == RandomKindClass && record.range) {
            data.random[i] = *record.range;
        } else if (to == CurveKindClass && record.curve) {
            data.curves[i] = *record.curve;
        }
    }
}

std::vector<ComponentData> gatherComponentData(const Value& holder)
{
    const uint8_t count = holder.dimensions();
    std::vector<ComponentData> records(count);
    const Value::ValuesBase* object = holder.kindObject();
    const ValueKind kind = holder.kind();
    if (kind == ValueKind::Fixed) {
        // The cast gives null for a missing object as well as for one of another type; either way
        // the records stay empty.
        if (const auto* fixed = dynamic_cast<const Value::FixedBase*>(object)) {
            for (unsigned int i = 0; i < count; ++i) {
                records[i].number = fixed->value(i);
            }
        }
    } else if (kind == ValueKind::Random) {
        if (const auto* random = dynamic_cast<const Value::Random*>(object)) {
            // Components beyond the ranges the object has keep empty records.
            for (size_t i = 0; i < count && i < random->numRanges(); ++i) {
                records[i].range = std::make_pair(random->minValue(i), random->maxValue(i));
            }
        }
    } else if (kindClass(kind) == CurveKindClass) {
        if (const auto* graph = dynamic_cast<const Value::GraphBase*>(object)) {
            for (size_t i = 0; i < count && i < 3; ++i) {
                records[i].curve = graph->currentCurve(i);
            }
        }
    }
    return records;
}

int32_t kindClass(ValueKind kind)
{
    // Relies on the curve kinds lying next to each other in the enumeration, and on Fixed and
    // Random having the codes 0 and 1 that the class constants use.
    if (kind >= ValueKind::Curve && kind <= ValueKind::OverCustomValue) {
        return CurveKindClass;
    }
    return static_cast<int32_t>(kind);
}

std::vector<ComponentData> convertComponentData(const std::vector<ComponentData>& records, ValueKind oldKind,
                                                ValueKind newKind)
{
    const int32_t from = kindClass(oldKind);
    const int32_t to = kindClass(newKind);
    // Classes are compared, not kinds, so a change from one curve kind to another keeps the curves
    // unchanged.
    if (from == to) {
        return records;
    }
    std::vector<ComponentData> result;
    result.reserve(records.size());
    for (const ComponentData& record : records) {
        result.push_back(convertRecord(record, from, to));
    }
    return result;
}

std::pair<float, float> rangeAround(float x)
{
    // The absolute value keeps min below max for negative input: -4 gives (-6, -2). Zero gives (0,
    // 0).
    const float half = 0.5f * std::fabs(x);
    return {x - half, x + half};
}

Plot curveFromValue(float v)
{
    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, v));
    return curve;
}

Plot curveFromRange(float min, float max)
{
    return linearCurve(min, max);
}

float curveMean(const Plot& curve)
{
    if (curve.numKeys() == 0) {
        return 0.0f;
    }
    const float t0 = curve.key(0).time();
    const float t1 = curve.key(curve.numKeys() - 1).time();
    // Keys this close count as one moment, so there is no span to sample.
    if (curve.numKeys() == 1 || std::fabs(t1 - t0) < SameTimeTolerance) {
        return curve.key(0).inValue();
    }
    float sum = 0.0f;
    for (int k = 0; k < MeanSamples; ++k) {
        // Dividing by nine puts the ten samples on both ends: k = 0 falls on t0 and k = 9 on t1.
        // The cast prevents an integer division, which would give 0 for all but the last sample.
        sum += curve.value(t0 + (static_cast<float>(k) / (MeanSamples - 1)) * (t1 - t0));
    }
    return sum / MeanSamples;
}

std::pair<float, float> curveRange(const Plot& curve)
{
    if (curve.numKeys() == 0) {
        return {0.0f, 0.0f};
    }
    float min = curve.key(0).inValue();
    float max = min;
    // Starts at key 0 again because the seed took only its in value, and its out value may differ.
    // The curve between keys is not sampled.
    for (uint32_t i = 0; i < curve.numKeys(); ++i) {
        const PlotKey& key = curve.key(i);
        min = std::min(min, std::min(key.inValue(), key.outValue()));
        max = std::max(max, std::max(key.inValue(), key.outValue()));
    }
    return {min, max};
}

} // namespace Eg
} // namespace Plm
