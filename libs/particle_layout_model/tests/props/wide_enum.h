#pragma once

#include "particle_layout_model/props/stored_enum_codes.h"

#include <cstdint>

namespace PlmTest {

// An enumeration wider than its stored byte, with every code of the byte.
enum class Wide : int32_t { Big = 0x1234 };

} // namespace PlmTest

template <>
struct Plm::StoredEnumCodes<PlmTest::Wide> : Plm::EnumCodes<PlmTest::Wide{0}, PlmTest::Wide{255}> {};
