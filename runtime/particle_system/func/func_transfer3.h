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

// A position moved by a shift turned by a rotation.
class FuncTransfer3 final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 73; }

    struct Data {
        const glm::vec3* position;
        const glm::quat* rotation;
        const glm::vec3* shift;
        glm::vec3 output;
    };

    FuncTransfer3(InputDesc<glm::vec3>* position, InputDesc<glm::quat>* rotation, InputDesc<glm::vec3>* shift,
        BlockAllocator& allocator);

    // Record: input reference "position"; input reference "rotation"; input reference "shift".
    static FuncTransfer3* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<glm::vec3>* position_;
    InputDesc<glm::quat>* rotation_;
    InputDesc<glm::vec3>* shift_;
    StaticOutputDesc<glm::vec3, Data> output_;
};

using FuncTransfer3Factory = OperationFactoryTyped<FuncTransfer3>;

} // namespace Ps
