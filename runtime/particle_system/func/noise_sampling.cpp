/*
 * Samples a repeating 3D lattice of vectors and turns the sample into a noise value. evaluateNoise
 * scales the animated position to lattice coordinates, picks the linear or cubic sampler, and maps
 * the result to the output range. Both samplers use splitCoordinate for a wrapped cell and a
 * fraction on each axis, then blend neighbouring samples one axis at a time.
 */
#include "particle_system/func/noise_sampling.h"

#include <cmath>

namespace Ps {

namespace {

// Splits a lattice coordinate into its cell index modulo the lattice size and the fraction
// within the cell, without a float-to-int conversion that could overflow.
void splitCoordinate(float c, const NoiseLattice& lattice, int32_t& cell, float& fraction)
{
    const float floorC = std::floor(c);
    fraction = c - floorC;
    // Converting infinity or NaN to an integer is undefined, so cell 0 is used. The fraction is
    // already NaN here and carries through to the result.
    if (!std::isfinite(floorC)) {
        cell = 0;
        return;
    }
    const auto size = static_cast<float>(lattice.size);
    // Subtracting whole periods wraps negative cells too: with size 16, -1 becomes -1 - 16 * -1 =
    // 15.
    const float wrapped = floorC - size * std::floor(floorC / size); // an integer in [0, size)
    cell = static_cast<int32_t>(wrapped) & lattice.mask;
}

glm::vec3 catmullRom3(const glm::vec3 (&p)[4], float t)
{
    return glm::vec3(catmullRom(p[0].x, p[1].x, p[2].x, p[3].x, t), catmullRom(p[0].y, p[1].y, p[2].y, p[3].y, t),
        catmullRom(p[0].z, p[1].z, p[2].z, p[3].z, t));
}

} // namespace

float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    // The curve can overshoot its points: 0, 1, 1, 0 at t = 0.5 gives 1.125.
    return 0.5f
        * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
            + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
}

glm::vec3 sampleNoiseLinear(const NoiseLattice& lattice, const glm::vec3& c)
{
    const int32_t size = lattice.size;
    const int32_t mask = lattice.mask;
    int32_t i[3];
    float f[3];
    for (int a = 0; a < 3; ++a) {
        splitCoordinate(c[a], lattice, i[a], f[a]);
    }
    const auto at = [&](int32_t x, int32_t y, int32_t z) -> const glm::vec3& {
        // Each slab is one z layer stored row by row in x. Masking here lets callers pass cell + 1
        // at the upper edge.
        return lattice.slabs[z & mask][(x & mask) + size * (y & mask)];
    };
    glm::vec3 alongY[2];
    for (int dz = 0; dz < 2; ++dz) {
        glm::vec3 alongX[2];
        for (int dy = 0; dy < 2; ++dy) {
            const glm::vec3& p0 = at(i[0], i[1] + dy, i[2] + dz);
            const glm::vec3& p1 = at(i[0] + 1, i[1] + dy, i[2] + dz);
            alongX[dy] = (1.0f - f[0]) * p0 + f[0] * p1;
        }
        alongY[dz] = (1.0f - f[1]) * alongX[0] + f[1] * alongX[1];
    }
    return (1.0f - f[2]) * alongY[0] + f[2] * alongY[1];
}

glm::vec3 sampleNoiseCubic(const NoiseLattice& lattice, const glm::vec3& c)
{
    const int32_t size = lattice.size;
    const int32_t mask = lattice.mask;
    int32_t i[3];
    float f[3];
    for (int a = 0; a < 3; ++a) {
        splitCoordinate(c[a], lattice, i[a], f[a]);
    }
    glm::vec3 alongY[4];
    // Offsets run from -1 to 2 around the cell, so 64 samples shrink to 16, then 4, then 1.
    for (int dx = 0; dx < 4; ++dx) {
        const int32_t x = (i[0] + dx - 1) & mask;
        glm::vec3 alongZ[4];
        for (int dy = 0; dy < 4; ++dy) {
            const int32_t y = (i[1] + dy - 1) & mask;
            glm::vec3 p[4];
            for (int dz = 0; dz < 4; ++dz) {
                p[dz] = lattice.slabs[(i[2] + dz - 1) & mask][x + size * y];
            }
            alongZ[dy] = catmullRom3(p, f[2]);
        }
        alongY[dx] = catmullRom3(alongZ, f[1]);
    }
    return catmullRom3(alongY, f[0]);
}

glm::vec3 evaluateNoise(const NoiseLattice& lattice, const NoiseSettings& settings, const glm::vec3& position,
    float smoothness, float rangeScale, float time)
{
    const glm::vec3 animated = position + settings.animation * time;
    // With size 16 and smoothness 4, position 1 maps to coordinate 4. A smoothness of zero gives
    // non-finite coordinates and so a NaN result.
    const glm::vec3 c = static_cast<float>(lattice.size) * animated / smoothness;
    const glm::vec3 n = settings.cubic ? sampleNoiseCubic(lattice, c) : sampleNoiseLinear(lattice, c);
    // Maps -1 to 0 and 1 to 1 without clamping, so cubic overshoot can leave the output range.
    const glm::vec3 t = (n + 1.0f) * 0.5f;
    glm::vec3 output = rangeScale * settings.rangeLow * (1.0f - t) + rangeScale * settings.rangeHigh * t;
    if (settings.additive) {
        // Adds the point after animation, so the drift over time is part of the output as well.
        output += animated;
    }
    return output;
}

} // namespace Ps
