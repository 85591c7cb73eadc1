#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <cstring>

namespace Ps {

class EmitterInst;

// The fixed part of a particle slot, behind the particle's operation data. For an emitter with
// connected emitters the particle's step time (8 bytes) and its child table (one EmitterInst*
// per connected emitter) follow it, then the attached emitter instances. Without connected
// emitters every particle's step time is the emitter's (EmitterInst::frameTime).
struct Particle {
    uint8_t dead;
    glm::vec3 position;

    // The step time of an emitter with connected emitters: the rest of the frame after the
    // spawn moment while the particle is initialised, the step length while it is updated.
    float frameTime() const
    {
        float t;
        std::memcpy(&t, tail(), sizeof(t));
        return t;
    }
    void setFrameTime(float t) { std::memcpy(tail(), &t, sizeof(t)); }
    // The attached instance of connected emitter i.
    EmitterInst* child(uint32_t i) const
    {
        EmitterInst* c;
        std::memcpy(&c, tail() + TimeBytes + i * sizeof(EmitterInst*), sizeof(c));
        return c;
    }
    void setChild(uint32_t i, EmitterInst* c) { std::memcpy(tail() + TimeBytes + i * sizeof(EmitterInst*), &c, sizeof(c)); }

    // Bytes of the step time and the child table of n connected emitters (none for 0).
    static constexpr uint64_t tailSize(uint64_t n) { return n == 0 ? 0 : TimeBytes + n * sizeof(EmitterInst*); }

private:
    static constexpr uint32_t TimeBytes = 8;
    const uint8_t* tail() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(Particle); }
    uint8_t* tail() { return reinterpret_cast<uint8_t*>(this) + sizeof(Particle); }
};

} // namespace Ps
