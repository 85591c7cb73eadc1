#pragma once

#include "particle_system/operation.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace Ps {

// Decides once per step how many particles are born, when and where, and leaves the instance
// at the target transform with its time advanced by dt.
class Generator : public Operation {
public:
    using Operation::Operation;

    virtual void generate(EmitterInst& inst, const glm::vec3& position, const glm::quat& rotation, float dt) = 0;
    // Generators run for the emitter alone, never while a particle is evaluated.
    bool worksInPlace() const override { return true; }

protected:
    ~Generator() = default;
};

} // namespace Ps
