#pragma once

#include "particle_system/operation.h"

#include <cstdint>

namespace Ps {

// Decides whether the particle being updated dies in this step.
class Terminator : public Operation {
public:
    using Operation::Operation;

    virtual bool isTerminated(EmitterInst& inst, float dt) = 0;
    // isTerminated over a batch (when evaluatesBatches()): sets the bit of each particle j that
    // dies (bit j % 64 of terminated[j / 64]) and leaves the others as they are.
    virtual void terminateBatch(EmitterInst& inst, float dt, const ParticleBatch& batch, uint64_t* terminated);

protected:
    ~Terminator() = default;
};

} // namespace Ps
