#pragma once

#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

// The noise lattice that noise operations sample: size x size x size vec3 values, as `size`
// slabs of size x size values (x fastest). slabs is null while no lattice table is installed.
struct NoiseLattice {
    int32_t bits = 6;
    int32_t size = 1 << 6;
    int32_t mask = (1 << 6) - 1;
    const glm::vec3* const* slabs = nullptr;
};

} // namespace Ps
