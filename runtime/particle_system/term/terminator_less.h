/*
 * Declares a terminator that compares two float inputs, either for one particle or for a whole
 * batch. The object holds the input descriptions, while the pointers used during evaluation live
 * in a record of each emitter instance, so one terminator can serve several instances.
 */
#pragma once

#include "particle_system/operation_factory.h"
#include "particle_system/terminator.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

// The particle dies when `lesser` is greater than `greater` (strictly; never for NaN).
class TerminatorLess final : public Terminator {
public:
    static constexpr uint8_t operationTypeId() { return 5; }

    // Filled by initEmitterData and read by both tests, so it must be set up before either runs.
    struct Data {
        const float* lesser;
        const float* greater;
    };

    // Record: input "lesser"; input "greater".
    static TerminatorLess* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    TerminatorLess(BlockAllocator& allocator, const InputDesc<float>* lesser, const InputDesc<float>* greater);

    void initEmitterData(EmitterInst& inst) override;
    bool isTerminated(EmitterInst& inst, float dt) override;
    bool worksInPlace() const override { return true; }
    // Goes together with the terminateBatch override below, which has to give the same verdicts as
    // isTerminated.
    bool evaluatesBatches() const override { return true; }
    void terminateBatch(EmitterInst& inst, float dt, const ParticleBatch& batch, uint64_t* terminated) override;

private:
    const InputDesc<float>* lesser_;
    const InputDesc<float>* greater_;
};

using TerminatorLessFactory = OperationFactoryTyped<TerminatorLess>;

} // namespace Ps
