/*
 * Declares an operation that turns one linked rotation into three axis vectors. The input address
 * and the results share one record per emitter, while the operation itself holds only the link and
 * the output descriptors.
 */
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
// Declaring the template is enough for the alias at the end; code that creates a factory needs its
// full definition.
template <typename Op>
class OperationFactoryTyped;

// The three axes (the rotation matrix's columns) of a rotation.
class FuncAxisFromRotation final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 59; }

    struct Data {
        // Points at the linked output's value, which this record does not own.
        const glm::quat* rotation;
        glm::vec3 x;
        glm::vec3 y;
        glm::vec3 z;
    };

    FuncAxisFromRotation(InputDesc<glm::quat>* rotation, BlockAllocator& allocator);

    // Record: link "rotation".
    static FuncAxisFromRotation* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<glm::quat>* rotation_;
    // The descriptors are members, so they live as long as the operation and need no allocation of
    // their own.
    StaticOutputDesc<glm::vec3, Data> x_;
    StaticOutputDesc<glm::vec3, Data> y_;
    StaticOutputDesc<glm::vec3, Data> z_;
};

using FuncAxisFromRotationFactory = OperationFactoryTyped<FuncAxisFromRotation>;

} // namespace Ps
