#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace GPU33::Testing {

// The octaves of a noise volume: level j is a cube of edge (edge of level 0) >> j of RGBA floats,
// x fastest, then y, then z.
struct NoiseOctaves {
    std::vector<std::vector<float>> levels;

    uint32_t edge(size_t level) const;
    std::array<float, 4> at(size_t level, uint32_t x, uint32_t y, uint32_t z) const;
};

// The turbulence octaves: seven levels from edge 64, each value ((r >> 8) / 2^24) * 2 - 1 for the
// next output r of mt19937 seeded with 10.
NoiseOctaves turbulenceOctaves();

// Octaves of one value everywhere, with a full chain of levels from `edge`.
NoiseOctaves constantOctaves(uint32_t edge, float value);

// What the noise program writes at texel (x, y) of layer z of a result of edge `resultSize`, on
// the CPU: the octaves summed with tricubic Catmull-Rom interpolation, clamped and moved to 0..1.
std::array<float, 4> noiseTexel(const NoiseOctaves& octaves, uint32_t x, uint32_t y, uint32_t z, uint32_t resultSize,
                                float startAmplitude, float amplitudeMultiplier);

} // namespace GPU33::Testing
