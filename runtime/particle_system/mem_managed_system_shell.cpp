/*
 * Loads an effect in two passes over the same bytes. The first pass measures the block, and the
 * second builds the system inside a block of exactly that size. The finished system is then held
 * against the limits, so a refusal comes after loading but before the constructor returns.
 */
#include "particle_system/mem_managed_system_shell.h"

#include "particle_system/block_allocator.h"
#include "particle_system/system.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"

#include <algorithm>
#include <cmath>

namespace Ps {

uint32_t MemManagedSystemShell::requiredSize(const uint8_t* data, uint32_t size, const OperationRegistry* registry)
{
    Sl::LoaderBinArray loader(data, size);
    return loadSystemMeasure(loader, *registry);
}

MemManagedSystemShell::MemManagedSystemShell(const uint8_t* data, uint32_t size, const OperationRegistry* registry,
    const LoadLimits& limits)
    : size_(requiredSize(data, size, registry))
    , block_(new uint8_t[size_])
{
    BlockAllocator allocator(block_.get(), size_);
    Sl::LoaderBinArray loader(data, size);
    system_ = loadSystem(loader, *registry, allocator);
    // The passes disagree if the block is not filled exactly. Throwing here lets block_ release
    // the memory.
    if (allocator.used() != size_) {
        throw Sl::CorruptedDataException();
    }
    const uint64_t instanceBytes = system_->instanceBlockSize();
    if (instanceBytes > limits.maxInstanceBytes) {
        throw LimitExceededException(LimitExceededException::Limit::InstanceBytes, instanceBytes,
            limits.maxInstanceBytes);
    }
    const uint64_t presimSteps = system_->presimStepCount();
    if (presimSteps > limits.maxPresimSteps) {
        throw LimitExceededException(LimitExceededException::Limit::PresimSteps, presimSteps, limits.maxPresimSteps);
    }
    if (const auto& step = system_->fixedTimeStep(); step && 1.0 / *step > limits.maxFixedStepRate) {
        // Rounding up reports a rate of 60.5 as 61. The cap at 2^63 keeps the conversion defined
        // even when a tiny step makes the rate enormous.
        throw LimitExceededException(LimitExceededException::Limit::FixedStepRate,
            static_cast<uint64_t>(std::min(std::ceil(1.0 / *step), 0x1p63)), static_cast<uint64_t>(limits.maxFixedStepRate));
    }
}

} // namespace Ps
