#pragma once

#include <cstdint>

namespace Ps {

class Emitter;
class EmitterBuildContext;
class OperationRegistry;

// Temporary record of a system load: the emitters loaded so far, for references to earlier
// emitters.
struct SystemBuildContext {
    const OperationRegistry* registry = nullptr;
    uint32_t emitterCount = 0;
    EmitterBuildContext** contexts = nullptr;
    Emitter** emitters = nullptr;
    uint32_t loaded = 0;
};

} // namespace Ps
