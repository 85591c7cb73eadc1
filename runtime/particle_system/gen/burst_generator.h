#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/generator.h"
#include "particle_system/output_desc.h"

#include <cstddef>

namespace Ps {

// A generator with the two outputs that the init chains of its particles read: 0 the particle's
// place in its burst, 1 the burst's size. Both live in the generator's per-emitter record Data,
// as its members burstPosition and burstSize.
template <typename Data>
class BurstGenerator : public Generator {
protected:
    explicit BurstGenerator(BlockAllocator& allocator)
        : Generator(roundUpToGranularity(sizeof(Data)), 0, 2, allocator)
        , burstPosition_(this, offsetof(Data, burstPosition))
        , burstSize_(this, offsetof(Data, burstSize))
    {
        addOutput(&burstPosition_);
        addOutput(&burstSize_);
    }
    ~BurstGenerator() = default;

private:
    StaticOutputDesc<float, Data> burstPosition_;
    StaticOutputDesc<float, Data> burstSize_;
};

} // namespace Ps
