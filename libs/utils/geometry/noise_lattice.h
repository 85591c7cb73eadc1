#pragma once

#include <glm/vec3.hpp>

#include <cstdint>

namespace utils {

// The periodic 64 x 64 x 64 lattice of vec3 samples behind every noise function of the system.
// The CPU runtime, the GLSL exporter and the GPU renderer must all sample this one table, so that
// an effect looks the same on every path; never generate a second one.
//
// Generation (deterministic, integer arithmetic up to one final multiplication, so every build
// and every run gives the same bits): each component of each sample starts as a 16-bit signed
// white-noise value, lowbias32(3 * (x + 64 y + 4096 z) + component + 0x5EED1A77) >> 16, minus
// 32768; the field is then blurred with the kernel (1, 2, 1) along x, y and z in turn, wrapping
// around at the edges so that the lattice tiles space; finally each value is multiplied by
// 1 / 571000 and clamped to [-1, 1]. Neighbouring samples correlate at about 0.67 and about 4 %
// of the components sit exactly at -1 or 1.
class NoiseLattice {
public:
    static constexpr int32_t bits = 6;
    static constexpr int32_t size = 1 << bits;
    static constexpr int32_t mask = size - 1;
    static constexpr int32_t sampleCount = size * size * size;

    // The table, built on first use: sample (x, y, z) is at index x + size * y + size * size * z,
    // so slab z starts at z * size * size.
    static const glm::vec3* samples();
    // The start of every slab, z = 0 .. size - 1, into samples().
    static const glm::vec3* const* slabs();
    static const glm::vec3& sample(int32_t x, int32_t y, int32_t z)
    {
        return samples()[(x & mask) + size * ((y & mask) + size * (z & mask))];
    }
};

} // namespace utils
