#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <cstring>

namespace Ps {

// A vec3 in the first three lanes of a vector (the fourth held at zero). A pure function whose
// apply is written for any vector type computes on it a particle at a time in a batch: each lane
// as glm computes that component, so the results are glm's to the bit.
struct PackedVec3 {
    using Lanes = float __attribute__((vector_size(16)));

    Lanes lanes;

    static PackedVec3 of(const glm::vec3& v) { return {Lanes{v.x, v.y, v.z, 0.0f}}; }
    // The vec3 at `at`, read with the 4 bytes that follow it (which must be readable: values in
    // particle slots and batch rows are), those cleared.
    static PackedVec3 load(uintptr_t at)
    {
        using Bits = int32_t __attribute__((vector_size(16)));
        Lanes v;
        std::memcpy(&v, reinterpret_cast<const void*>(at), sizeof(v));
        return {reinterpret_cast<Lanes>(reinterpret_cast<Bits>(v) & Bits{-1, -1, -1, 0})};
    }
    // Writes the three components at `at`, nothing beyond.
    void store(uintptr_t at) const
    {
        float xy[2] = {lanes[0], lanes[1]};
        const float z = lanes[2];
        std::memcpy(reinterpret_cast<void*>(at), xy, sizeof(xy));
        std::memcpy(reinterpret_cast<void*>(at + sizeof(xy)), &z, sizeof(z));
    }
};

inline PackedVec3 operator+(const PackedVec3& a, const PackedVec3& b)
{
    return {a.lanes + b.lanes};
}

inline PackedVec3 operator-(const PackedVec3& a, const PackedVec3& b)
{
    return {a.lanes - b.lanes};
}

inline PackedVec3 operator*(const PackedVec3& a, const PackedVec3& b)
{
    return {a.lanes * b.lanes};
}

inline PackedVec3 operator*(const PackedVec3& a, float s)
{
    return {a.lanes * s};
}

inline PackedVec3 operator*(float s, const PackedVec3& a)
{
    return {s * a.lanes};
}

} // namespace Ps
