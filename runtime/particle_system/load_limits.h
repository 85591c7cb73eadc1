#pragma once

#include "serializer/exceptions.h"

#include <cstdint>

namespace Ps {

// What one loaded effect may ask of the machine. The defaults hold every effect an artist
// builds in the editor; a host that runs larger effects passes larger limits.
struct LoadLimits {
    // Bytes of the block of one running instance (its particles, meshes and render calls). The
    // instance's two debug meshes on the heap take at most as much again. Default 256 MiB.
    uint64_t maxInstanceBytes = uint64_t{256} << 20;
    // Fixed steps the presimulation of one instance may run. Default 36000: ten minutes at 60
    // steps per second.
    uint64_t maxPresimSteps = 36000;
    // Rate of an effect that runs at a fixed rate, in steps per second of effect time: each
    // second of running takes that many steps. Default 1000.
    float maxFixedStepRate = 1000.0f;
};

// An effect that needs more than the loader's limits allow. A serializer exception, so that
// callers which refuse damaged effects refuse this one too; the fields say what was too large.
class LimitExceededException : public Sl::Exception {
public:
    enum class Limit { InstanceBytes, PresimSteps, FixedStepRate };

    LimitExceededException(Limit limit, uint64_t needed, uint64_t allowed)
        : limit(limit)
        , needed(needed)
        , allowed(allowed)
    {
    }

    Limit limit;
    uint64_t needed;
    uint64_t allowed;
};

} // namespace Ps
