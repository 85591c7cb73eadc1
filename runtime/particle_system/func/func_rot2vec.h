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

// The 2D vector of a length at an angle in degrees.
class FuncRot2Vec final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 72; }

    struct Data {
        const float* angle;
        const float* length;
        glm::vec2 output;
    };

    FuncRot2Vec(InputDesc<float>* angle, InputDesc<float>* length, BlockAllocator& allocator);

    // Record: input reference "angle"; input reference "length".
    static FuncRot2Vec* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<float>* angle_;
    InputDesc<float>* length_;
    StaticOutputDesc<glm::vec2, Data> output_;
};

using FuncRot2VecFactory = OperationFactoryTyped<FuncRot2Vec>;

} // namespace Ps
