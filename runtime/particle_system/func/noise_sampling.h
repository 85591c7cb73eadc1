#pragma once

#include "particle_system/noise_lattice.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

// The stored settings of a noise function besides its varying inputs.
struct NoiseSettings {
    bool cubic = false;
    glm::vec3 rangeLow{-1.0f};
    glm::vec3 rangeHigh{1.0f};
    glm::vec3 animation{0.0f};
    bool additive = false;
};

// Catmull-Rom spline through p1 (t = 0) and p2 (t = 1).
float catmullRom(float p0, float p1, float p2, float p3, float t);

// The lattice field at lattice coordinates c, every index taken modulo the lattice size:
// trilinear or tricubic (Catmull-Rom, reduced along z, then y, then x). At integral coordinates
// both give the lattice sample. Non-finite coordinates still read inside the lattice; the result
// is then not a number.
glm::vec3 sampleNoiseLinear(const NoiseLattice& lattice, const glm::vec3& c);
glm::vec3 sampleNoiseCubic(const NoiseLattice& lattice, const glm::vec3& c);

// The noise function's output at `position` and system time `time`: the field at the animated
// point, one lattice period per `smoothness`, mapped from [-1, 1] onto
// [rangeLow, rangeHigh] x rangeScale, plus the animated point when additive.
glm::vec3 evaluateNoise(const NoiseLattice& lattice, const NoiseSettings& settings, const glm::vec3& position,
    float smoothness, float rangeScale, float time);

} // namespace Ps
