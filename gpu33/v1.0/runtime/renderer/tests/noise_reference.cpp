/*
 * Builds octave volumes in memory and evaluates the noise on the CPU, as the reference for what
 * the GPU draws. turbulenceOctaves and constantOctaves fill a chain of cubes, each of half the
 * edge of the one before. noiseTexel then walks that chain from the coarse end, reads 64
 * neighbours per octave through NoiseOctaves::at and blends them with catmullRom.
 */
#include "noise_reference.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace GPU33::Testing {

uint32_t NoiseOctaves::edge(size_t level) const
{
    // The edge is not stored but derived: 1048576 floats are 262144 texels, whose cube root is 64.
    // Rounding matters because cbrt may land just below the whole number.
    return static_cast<uint32_t>(std::lround(std::cbrt(static_cast<double>(levels[level].size() / 4))));
}

std::array<float, 4> NoiseOctaves::at(size_t level, uint32_t x, uint32_t y, uint32_t z) const
{
    const uint32_t e = edge(level);
    // No range check: each coordinate must be below the edge, which noiseTexel ensures with its
    // mask. In a level of edge 4, texel (1, 2, 3) starts at float 4 * ((3 * 4 + 2) * 4 + 1) = 228.
    const float* texel = &levels[level][4 * ((static_cast<size_t>(z) * e + y) * e + x)];
    return {texel[0], texel[1], texel[2], texel[3]};
}

NoiseOctaves turbulenceOctaves()
{
    NoiseOctaves octaves;
    // The standard fixes the output of mt19937 for a seed, so the values are the same on every
    // platform. One engine runs through the levels, largest first, so another order would change
    // them all.
    std::mt19937 engine(10);
    for (uint32_t edge = 64; edge >= 1; edge /= 2) {
        std::vector<float>& level = octaves.levels.emplace_back(static_cast<size_t>(edge) * edge * edge * 4);
        for (float& value : level) {
            // The top 24 bits fit a float exactly, so values run from -1 to just below 1.
            value = static_cast<float>(engine() >> 8) / 16777216.0f * 2.0f - 1.0f;
        }
    }
    return octaves;
}

NoiseOctaves constantOctaves(uint32_t edge, float value)
{
    NoiseOctaves octaves;
    // Halving 1 gives 0 and ends the loop: edge 4 makes levels of 4, 2 and 1, and edge 0 makes
    // none.
    for (; edge >= 1; edge /= 2) {
        octaves.levels.emplace_back(static_cast<size_t>(edge) * edge * edge * 4, value);
    }
    return octaves;
}

namespace {

using Rgba = std::array<float, 4>;

Rgba catmullRom(const Rgba& p0, const Rgba& p1, const Rgba& p2, const Rgba& p3, float t)
{
    Rgba result{};
    for (int c = 0; c < 4; ++c) {
        // Gives p1 at t = 0 and p2 at t = 1. The curve may overshoot: 0, 1, 1, 0 at t = 0.5 gives
        // 1.125.
        result[c] = 0.5f
                    * (2.0f * p1[c] + (-p0[c] + p2[c]) * t
                       + (2.0f * p0[c] - 5.0f * p1[c] + 4.0f * p2[c] - p3[c]) * t * t
                       + (-p0[c] + 3.0f * p1[c] - 3.0f * p2[c] + p3[c]) * t * t * t);
    }
    return result;
}

} // namespace

std::array<float, 4> noiseTexel(const NoiseOctaves& octaves, uint32_t x, uint32_t y, uint32_t z, uint32_t resultSize,
                                float startAmplitude, float amplitudeMultiplier)
{
    // The fragment's uv is the centre of its pixel.
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(resultSize);
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(resultSize);
    const int numOctaves = static_cast<int>(std::log2(static_cast<float>(octaves.edge(0))) + 0.5f);
    float amplitude = startAmplitude;
    Rgba sum{};
    uint32_t octaveSize = 2;
    // Level numOctaves - 1 has edge 2 and takes the full start amplitude; finer levels follow with
    // octaveSize doubling in step with their edge. This needs a power of two at level 0. The last
    // level, of edge 1, is not read.
    for (int o = numOctaves - 1; o >= 0; --o) {
        const uint32_t mask = octaveSize - 1;
        // Only x and y are taken at pixel centres; z is the plain layer over the size. With size 8
        // and octave size 2, x = 3 gives 0.875 (cell 0, t 0.875) and layer 5 gives 1.25 (cell 1, t
        // 0.25).
        const float pos[3] = {u * static_cast<float>(octaveSize), v * static_cast<float>(octaveSize),
                              static_cast<float>(z) / static_cast<float>(resultSize) * static_cast<float>(octaveSize)};
        uint32_t cell[3];
        float t[3];
        for (int i = 0; i < 3; ++i) {
            cell[i] = static_cast<uint32_t>(pos[i]);
            t[i] = pos[i] - static_cast<float>(cell[i]);
        }
        auto fetch = [&](int a, int b, int c) {
            // An offset of -1 from cell 0 wraps in unsigned arithmetic and the mask turns it into
            // the last texel, so the volume tiles on all axes.
            return octaves.at(static_cast<size_t>(o), (cell[0] + a) & mask, (cell[1] + b) & mask, (cell[2] + c) & mask);
        };
        Rgba alongY[4];
        for (int a = 0; a < 4; ++a) {
            Rgba alongZ[4];
            for (int b = 0; b < 4; ++b) {
                alongZ[b] = catmullRom(fetch(a - 1, b - 1, -1), fetch(a - 1, b - 1, 0), fetch(a - 1, b - 1, 1),
                                       fetch(a - 1, b - 1, 2), t[2]);
            }
            alongY[a] = catmullRom(alongZ[0], alongZ[1], alongZ[2], alongZ[3], t[1]);
        }
        const Rgba value = catmullRom(alongY[0], alongY[1], alongY[2], alongY[3], t[0]);
        for (int c = 0; c < 4; ++c) {
            sum[c] += amplitude * value[c];
        }
        amplitude *= amplitudeMultiplier;
        octaveSize *= 2;
    }
    Rgba result{};
    for (int c = 0; c < 4; ++c) {
        result[c] = std::clamp(sum[c], -1.0f, 1.0f) * 0.5f + 0.5f;
    }
    return result;
}

} // namespace GPU33::Testing
