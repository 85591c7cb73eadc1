#pragma once

#include "particle_system/load_limits.h"

#include <cstdint>
#include <memory>

namespace Ps {

class OperationRegistry;
class System;

// A loaded effect in one memory block of exactly the measured size. Immutable after
// construction; every instance shell of it must be destroyed first.
class MemManagedSystemShell {
public:
    // Loads a binary effect description (a complete serializer stream). Serializer exceptions
    // leave the constructor; nothing is kept then. An effect whose instances would need more
    // memory, presimulation steps or fixed steps per second than the limits allow is refused
    // with LimitExceededException before any instance exists.
    MemManagedSystemShell(const uint8_t* data, uint32_t size, const OperationRegistry* registry,
        const LoadLimits& limits = LoadLimits());

    MemManagedSystemShell(const MemManagedSystemShell&) = delete;
    MemManagedSystemShell& operator=(const MemManagedSystemShell&) = delete;

    // The block size a load of the buffer allocates.
    static uint32_t requiredSize(const uint8_t* data, uint32_t size, const OperationRegistry* registry);

    System* system() const { return system_; }
    uint32_t size() const { return size_; }

private:
    uint32_t size_;
    std::unique_ptr<uint8_t[]> block_;
    System* system_;
};

} // namespace Ps
