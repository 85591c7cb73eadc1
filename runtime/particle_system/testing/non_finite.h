#pragma once

#include <limits>

namespace PsTest {

// Inputs that an operation must survive.
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float QuietNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace PsTest
