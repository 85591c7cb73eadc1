#pragma once

#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <glm/vec2.hpp>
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

// A 2D vector widened by a z component.
class FuncConv2to3 final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 68; }

    struct Data {
        const glm::vec2* input;
        const float* z;
        glm::vec3 output;
    };

    FuncConv2to3(InputDesc<glm::vec2>* input, InputDesc<float>* z, BlockAllocator& allocator);

    // Record: link "input"; input reference "z".
    static FuncConv2to3* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<glm::vec2>* input_;
    InputDesc<float>* z_;
    StaticOutputDesc<glm::vec3, Data> output_;
};

using FuncConv2to3Factory = OperationFactoryTyped<FuncConv2to3>;

} // namespace Ps
