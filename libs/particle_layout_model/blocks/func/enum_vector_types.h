#pragma once

#include "particle_layout_model/props/stored_enum_codes.h"

#include <cstdint>

namespace Plm {

// A vector value type chosen on a block: any stored value other than Vec2 counts as Vec3.
enum class EnumVectorTypes : uint8_t { Vec2 = 0, Vec3 = 1 };

template <>
struct StoredEnumCodes<EnumVectorTypes> : EnumCodes<EnumVectorTypes::Vec2, EnumVectorTypes::Vec3, true> {};

} // namespace Plm
