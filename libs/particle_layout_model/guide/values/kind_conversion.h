#pragma once

#include "particle_layout_model/guide/core/value_type_table.h"

#include "utils/curves/plot.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace Plm {
namespace Eg {

class Value;
struct ValueData;

// What one component of a value holds in the terms of one class of kinds; a field is present
// only when the kind that filled the record has it.
struct ComponentData {
    boost::optional<float> number;
    boost::optional<std::pair<float, float>> range;
    boost::optional<Plot> curve;
};

// Kind classes of the conversion: 0 fixed, 1 random, 2 every curve kind (Curve to
// OverCustomValue); any other kind is a class of its own, its code, between which nothing
// converts.
constexpr int32_t FixedKindClass = 0;
constexpr int32_t RandomKindClass = 1;
constexpr int32_t CurveKindClass = 2;
int32_t kindClass(ValueKind kind);

// The records converted from the class of oldKind to that of newKind: a copy within one class;
// otherwise one record per input, empty where the input lacks what the conversion needs or the
// pair of classes has no conversion.
std::vector<ComponentData> convertComponentData(const std::vector<ComponentData>& records, ValueKind oldKind,
                                                ValueKind newKind);

// Carries what the holder's current kind holds into data as the starting data of the new kind:
// for each of the first count components (at most 3) the converted number, range or curve
// replaces the element of fixed, random or curves; everything else in data stays.
void convertKindData(const Value& holder, ValueKind oldKind, ValueKind newKind, ValueData& data, uint8_t count);
// One record per component of the holder, filled from its kind object by the holder's kind: the
// fixed kinds' numbers, the random kind's ranges, the curve kinds' curves (the curves block's
// tracks where it has them); empty records for any other kind.
std::vector<ComponentData> gatherComponentData(const Value& holder);

// (x - |x| / 2, x + |x| / 2).
std::pair<float, float> rangeAround(float x);
// One smooth key (0, v), no segment.
Plot curveFromValue(float v);
// Smooth keys (0, min) and (1, max) joined by a linear segment.
Plot curveFromRange(float min, float max);
// 0 without keys; the first key's in value for one key or keys less than 1e-4 apart in time;
// else the mean of ten samples spread evenly from the first key's time to the last's.
float curveMean(const Plot& curve);
// The smallest and largest in or out value over the keys; (0, 0) without keys.
std::pair<float, float> curveRange(const Plot& curve);

} // namespace Eg
} // namespace Plm
