/*
 * An operation with two float inputs and one random float output. The object holds only
 * descriptors, while the values of one emitter instance sit in its Data record, which is why both
 * overrides take the instance.
 */
#pragma once

#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/output_desc.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
template <typename Op>
class OperationFactoryTyped;

// A uniform random float between two values, drawn at every evaluation.
class FuncRandom final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 56; }

    struct Data {
        // Set by initEmitterData and followed again at each evaluation, so changed input values
        // are picked up.
        const float* start;
        const float* end;
        float output;
    };

    FuncRandom(InputDesc<float>* start, InputDesc<float>* end, BlockAllocator& allocator);

    // Record: input references "start" and "end".
    static FuncRandom* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    // Reads the same two inputs as create, so a change to the record must be made in both.
    static uint32_t measure(Sl::Loader& loader);

    void initEmitterData(EmitterInst& inst) override;
    void evaluate(EmitterInst& inst, float dt) override;

private:
    InputDesc<float>* start_;
    InputDesc<float>* end_;
    StaticOutputDesc<float, Data> output_;
};

using FuncRandomFactory = OperationFactoryTyped<FuncRandom>;

} // namespace Ps
