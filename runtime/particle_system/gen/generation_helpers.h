#pragma once

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"

#include "serializer/loader.h"

#include <boost/optional.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Ps::generation {

// A float count cut toward zero, held within uint32; 0 for none or not a number. The runtime, the
// binary writer and the GPU33 writer count bursts and shots alike by it.
inline uint32_t wholeCount(float value)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 4294967296.0f) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

// Values at or below this count as zero.
inline constexpr float epsilon = 1.1920929e-7f;

// Moves the instance to the transform at fraction f of the step from (p0, r0) to (p1, r1).
inline void moveToFraction(EmitterInst& inst, const glm::vec3& p0, const glm::quat& r0, const glm::vec3& p1,
    const glm::quat& r1, float f)
{
    inst.setPosition(p0 * (1.0f - f) + p1 * f);
    inst.setRotation(glm::slerp(r0, r1, f));
}

// moveToFraction, skipped while the pool is full: a shot that places no particle needs no
// transform, and every generator sets the final one after its shots.
inline void moveToFractionForShot(EmitterInst& inst, const glm::vec3& p0, const glm::quat& r0, const glm::vec3& p1,
    const glm::quat& r1, float f)
{
    if (inst.hasFree()) {
        moveToFraction(inst, p0, r0, p1, r1, f);
    }
}

// Most shots one step may fire. Beyond the pool's capacity further shots cannot place a particle,
// so a rate or distance that would need more (an infinite rate, a huge ratio) cannot hang the step.
inline uint64_t shotLimit(const EmitterInst& inst)
{
    return uint64_t{inst.description()->maxParticles()} + 1;
}

// trunc(x), plus 1 when the fraction of x exceeds u; 0 for x below 1 fraction or not a number,
// at most limit.
inline uint32_t roundedCount(float x, float u, uint64_t limit)
{
    if (!(x > 0.0f)) {
        return 0;
    }
    if (x >= static_cast<float>(limit)) {
        return static_cast<uint32_t>(limit);
    }
    const float whole = std::trunc(x);
    return static_cast<uint32_t>(whole) + (x - whole > u ? 1u : 0u);
}

// Optional value record: group {bool present; the value when present}.
template <typename T, typename Read>
boost::optional<T> readOptional(Sl::Loader& loader, Read read)
{
    Sl::LoaderGroup group(loader, 0);
    bool present = false;
    loader.readBool(&present);
    if (!present) {
        return boost::none;
    }
    T value{};
    read(loader, value);
    return value;
}

inline boost::optional<float> readOptionalFloat(Sl::Loader& loader)
{
    return readOptional<float>(loader, [](Sl::Loader& l, float& v) { l.readFloat(&v); });
}

inline boost::optional<uint32_t> readOptionalUInt32(Sl::Loader& loader)
{
    return readOptional<uint32_t>(loader, [](Sl::Loader& l, uint32_t& v) { l.readUInt32(&v); });
}

} // namespace Ps::generation
