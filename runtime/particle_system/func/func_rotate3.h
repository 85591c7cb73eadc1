#pragma once

#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
template <typename Op>
class OperationFactoryTyped;

// The product input x rotation of two rotations (not normalised).
class FuncRotate3 final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 74; }

    struct Data {
        const glm::quat* input;
        const glm::quat* rotation;
        glm::quat output;
    };

    FuncRotate3(InputDesc<glm::quat>* input, InputDesc<glm::quat>* rotation, BlockAllocator& allocator);

    // Record: input reference "input"; input reference "rotation".
    static FuncRotate3* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<glm::quat>* input_;
    InputDesc<glm::quat>* rotation_;
    StaticOutputDesc<glm::quat, Data> output_;
};

using FuncRotate3Factory = OperationFactoryTyped<FuncRotate3>;

} // namespace Ps
