#pragma once

#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
template <typename Op>
class OperationFactoryTyped;

// The angle of a 2D vector in degrees.
class FuncVec2Rot final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 80; }

    struct Data {
        const glm::vec2* input;
        float output;
    };

    FuncVec2Rot(InputDesc<glm::vec2>* input, BlockAllocator& allocator);

    // Record: input reference "input".
    static FuncVec2Rot* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<glm::vec2>* input_;
    StaticOutputDesc<float, Data> output_;
};

using FuncVec2RotFactory = OperationFactoryTyped<FuncVec2Rot>;

} // namespace Ps
