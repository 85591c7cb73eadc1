#pragma once

#include "particle_system/operation.h"

namespace Ps {

// Decides whether the particle being updated dies in this step.
class Terminator : public Operation {
public:
    using Operation::Operation;

    virtual bool isTerminated(EmitterInst& inst, float dt) = 0;

protected:
    ~Terminator() = default;
};

} // namespace Ps
