#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Plm::GPU33 {

// The 64-bit komihash (version 5) of the bytes with the seed.
uint64_t komihash(std::string_view bytes, uint64_t seed);

// The hashed GLSL name of a plain name: "_" and the 16 upper-case hexadecimal digits of its
// komihash, least significant digit first. The exporter and the runtime both name every uniform,
// attribute, varying and stage macro this way, always with seed 0.
std::string makeUniqueIdentifier(std::string_view text, uint64_t seed);

} // namespace Plm::GPU33

namespace GPU33 {

// The name under which the effect source declares a plain name: its hashed identifier with seed 0.
std::string hashedName(std::string_view name);

} // namespace GPU33
