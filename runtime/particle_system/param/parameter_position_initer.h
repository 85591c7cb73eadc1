#pragma once

#include "particle_system/param/parameter.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

// The particle's initial position: its spawn point plus the "init" offset, turned with the
// emitter when apply_rot is set. Output 0 is the position.
class ParameterPositionIniter final : public Parameter<glm::vec3> {
public:
    static constexpr uint8_t operationTypeId() { return 21; }

    // Record: "apply_rot" (an unsigned integer 0 or 1); input "init" (vec3).
    static ParameterPositionIniter* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ParameterPositionIniter(BlockAllocator& allocator, const InputDesc<glm::vec3>* init, bool applyRotation);

    bool needsParticle() const override { return true; }
    void evaluate(EmitterInst& inst, float dt) override;

private:
    bool applyRotation_;
};

} // namespace Ps
