#pragma once

#include <cstdint>

namespace Plm {

// Value type of a connector and of the typed blocks; the same numbers as the runtime's
// expression value types. Shown as "Float", "Vector2", "Vector3" and "Rotation".
enum class EnumConnectorType : int32_t {
    Float = 0,
    Vec2 = 1,
    Vec3 = 2,
    Quat = 3,
};

// The highest stored value-type code; larger codes in stored data are refused.
constexpr int32_t MaxConnectorTypeCode = 3;

} // namespace Plm
