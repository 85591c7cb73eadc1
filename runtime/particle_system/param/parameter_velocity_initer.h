#pragma once

#include "particle_system/param/parameter.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

// The particle's initial velocity: "init", turned with the emitter when apply_rot is set, plus the
// emitter's velocity (unturned) when add_vel is set. Output 0 is the velocity.
class ParameterVelocityIniter final : public Parameter<glm::vec3> {
public:
    static constexpr uint8_t operationTypeId() { return 23; }

    // Record: input "init" (vec3); "add_vel" and "apply_rot" (unsigned integers 0 or 1).
    static ParameterVelocityIniter* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ParameterVelocityIniter(BlockAllocator& allocator, const InputDesc<glm::vec3>* init, bool addVelocity,
        bool applyRotation);

    void evaluate(EmitterInst& inst, float dt) override;

private:
    bool addVelocity_;
    bool applyRotation_;
};

} // namespace Ps
