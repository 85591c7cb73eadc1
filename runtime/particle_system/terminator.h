#pragma once

#include "particle_system/operation.h"

#include <cstdint>

namespace Ps {

// Decides whether the particle being updated dies in this step.
class Terminator : public Operation {
public:
    using Operation::Operation;

    virtual bool isTerminated(EmitterInst& inst, float dt) = 0;
    // isTerminated over a batch (when evaluatesBatches()): sets terminated[j] to 1 for each
    // particle j that dies and leaves the others as they are.
    virtual void terminateBatch(EmitterInst& inst, float dt, const ParticleBatch& batch, uint8_t* terminated);

protected:
    ~Terminator() = default;
};

} // namespace Ps
