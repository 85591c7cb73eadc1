#pragma once

#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
template <typename Op>
class OperationFactoryTyped;

// The rotation by an angle in degrees about an axis.
class FuncRotationAxis final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 57; }

    struct Data {
        const glm::vec3* axis;
        const float* angle;
        glm::quat output;
    };

    FuncRotationAxis(InputDesc<glm::vec3>* axis, InputDesc<float>* angle, BlockAllocator& allocator);

    // Record: input reference "axis"; input reference "angle".
    static FuncRotationAxis* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<glm::vec3>* axis_;
    InputDesc<float>* angle_;
    StaticOutputDesc<glm::quat, Data> output_;
};

using FuncRotationAxisFactory = OperationFactoryTyped<FuncRotationAxis>;

} // namespace Ps
