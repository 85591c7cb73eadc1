#pragma once

#include <cstdint>
#include <vector>

namespace Plm::Eg {

// The kinds a guide value takes, by the code stored with the value. A stored code outside the
// table reads as a fixed value and keeps its number.
enum class ValueKind : uint8_t {
    Fixed = 0,
    Random = 1,
    // A curve over a random number.
    Curve = 2,
    OverParticleLife = 3,
    OverParticleTime = 4,
    OverParticleSpeed = 5,
    OverEmitterTime = 6,
    OverSystemTime = 7,
    OverCustomValue = 8,
    // Bound to a custom value.
    CustomValue = 9,
    EmitterProperty = 10,
    // The points in space, three components each.
    PointFromPath = 11,
    Sphere = 12,
    Circle = 13,
    Area = 14,
    PointBetweenPaths = 15,
    ParticlePosition = 16,
    EmitterPosition = 17,
};

// One value kind's offer rule: offered to values whose value type is above valueTypeLimit and
// whose component count is one of dimensions.
struct ValueTypeRow {
    ValueKind kind;
    int32_t valueTypeLimit;
    std::vector<int32_t> dimensions;
};

// The component counts 1, 2 and 3.
extern const std::vector<int32_t> allDimensions;
// The eighteen value kinds in kind order (row i describes kind i).
extern const std::vector<ValueTypeRow> valueTypeTable;

// The row whose kind is the given one, or null.
const ValueTypeRow* findValueTypeRow(ValueKind kind);

} // namespace Plm::Eg
