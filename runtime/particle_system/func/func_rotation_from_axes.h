#pragma once

#include "particle_system/connection.h"
#include "particle_system/func/rotation_math.h"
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

// The rotation whose frame has two given axes (the first exactly, the second roughly).
class FuncRotationFromAxes final : public Operation {
public:
    using EnumType = EnumRotationFromAxesType;
    static constexpr uint8_t operationTypeId() { return 58; }

    struct Data {
        const glm::vec3* firstAxis;
        const glm::vec3* secondAxis;
        glm::quat output;
    };

    FuncRotationFromAxes(
        EnumType type, InputDesc<glm::vec3>* firstAxis, InputDesc<glm::vec3>* secondAxis, BlockAllocator& allocator);

    // Record: uint8 "type" (0 to 5; others are refused with Sl::CorruptedDataException); input
    // references "firstAxis" and "secondAxis".
    static FuncRotationFromAxes* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    static EnumType readType(Sl::Loader& loader);

    EnumType type_;
    InputDesc<glm::vec3>* firstAxis_;
    InputDesc<glm::vec3>* secondAxis_;
    StaticOutputDesc<glm::quat, Data> output_;
};

} // namespace Ps
