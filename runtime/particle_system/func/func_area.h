#pragma once

#include "particle_system/connection.h"
#include "particle_system/func/area_mask.h"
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

// A random point of a painted area mask: a cell picked by its coverage through a selector in
// [0, 1], then a uniform point inside it, in scene coordinates.
class FuncArea final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 55; }

    struct Data {
        const float* selector;
        glm::vec2 output;
    };

    FuncArea(InputDesc<float>* selector, const AreaMask& mask, BlockAllocator& allocator);

    // Record: link "input"; int32 "x", "y"; uint16 "width", "height", "opt_width", "opt_height";
    // blob "v" of opt_width x opt_height coverage bytes. A mask without cells or a blob of any other
    // length is refused with Sl::CorruptedDataException.
    static FuncArea* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

    const AreaMask& mask() const { return mask_; }

private:
    InputDesc<float>* selector_;
    AreaMask mask_;
    StaticOutputDesc<glm::vec2, Data> output_;
};

using FuncAreaFactory = OperationFactoryTyped<FuncArea>;

} // namespace Ps
