#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/operation.h"

#include <cstdint>

namespace Ps {

// Rounded bytes of an object of operation class Op and its table of outputCount outputs.
template <typename Op>
uint32_t operationSize(uint32_t outputCount)
{
    return roundUpToGranularity(sizeof(Op)) + Operation::outputsSize(outputCount);
}

} // namespace Ps
