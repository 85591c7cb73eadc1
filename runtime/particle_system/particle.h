#pragma once

#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

class EmitterInst;

// The fixed part of a particle slot, behind the particle's operation data; its child table and
// the attached emitter instances follow it in the slot.
struct Particle {
    uint8_t dead;
    // Time step of the current evaluation: the rest of the frame after the spawn moment while
    // the particle is initialised, the step length while it is updated.
    float frameTime;
    glm::vec3 position;
    EmitterInst** children;
};

} // namespace Ps
