/*
 * Allocates one heap block of the size the operation registry asks for and builds the registry
 * inside it.
 */
#include "particle_system/mem_managed_registry_shell.h"

#include "particle_system/block_allocator.h"
#include "particle_system/operation_registry.h"

namespace Ps {

MemManagedRegistryShell::MemManagedRegistryShell()
    : size_(OperationRegistry::requiredBlockSize())
    , block_(new uint8_t[size_])
{
    BlockAllocator allocator(block_.get(), size_);
    registry_ = OperationRegistry::build(allocator);
}

} // namespace Ps
