/*
 * An operation that moves a linked 2D point by a matrix fixed at construction. The matrix is the
 * same for every emitter instance and so lives in the object, while the input address and the
 * result belong to one instance and live in Data.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <glm/mat3x3.hpp>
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

// A 2D point moved by a stored affine transform.
class FuncTransform final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 79; }

    struct Data {
        const glm::vec2* input;
        glm::vec2 output;
    };

    FuncTransform(InputDesc<glm::vec2>* input, const glm::mat3& transform, BlockAllocator& allocator);

    // Record: link "input"; mat3 group "transform" (columns "colx", "coly", "colz").
    static FuncTransform* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    // Steps over the link and the matrix group in the order create reads them; the two must change
    // together.
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

    // Returns a reference into the operation, valid only as long as the operation exists.
    const glm::mat3& transform() const { return transform_; }

private:
    InputDesc<glm::vec2>* input_;
    glm::mat3 transform_;
    StaticOutputDesc<glm::vec2, Data> output_;
};

using FuncTransformFactory = OperationFactoryTyped<FuncTransform>;

} // namespace Ps
