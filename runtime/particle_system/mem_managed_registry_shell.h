#pragma once

#include <cstdint>
#include <memory>

namespace Ps {

class OperationRegistry;

// The operation registry in a block of its own; must outlive every system loaded with it.
class MemManagedRegistryShell {
public:
    MemManagedRegistryShell();

    MemManagedRegistryShell(const MemManagedRegistryShell&) = delete;
    MemManagedRegistryShell& operator=(const MemManagedRegistryShell&) = delete;

    const OperationRegistry* registry() const { return registry_; }
    uint32_t size() const { return size_; }

private:
    uint32_t size_;
    std::unique_ptr<uint8_t[]> block_;
    OperationRegistry* registry_;
};

} // namespace Ps
