#pragma once

#include <cstdint>
#include <new>
#include <utility>

namespace Ps {

// Every request to a block allocator and every measured size is a multiple of this, which keeps
// every object placed in a block at its natural alignment (blocks come from operator new[]).
inline constexpr uint32_t allocationGranularity = 8;

// n rounded up to the allocation granularity; 0 stays 0.
constexpr uint32_t roundUpToGranularity(uint32_t n)
{
    return n == 0 ? 0 : ((n - 1) / allocationGranularity + 1) * allocationGranularity;
}

constexpr uint64_t roundUpToGranularity64(uint64_t n)
{
    return n == 0 ? 0 : ((n - 1) / allocationGranularity + 1) * allocationGranularity;
}

// Rounded bytes of a table of count elements; throws Sl::CorruptedDataException when the table
// cannot be addressed with 32 bits (a count from a damaged description).
uint32_t tableSize(uint64_t count, uint64_t elementSize);

// a + b for measured sizes; throws Sl::CorruptedDataException on 32-bit overflow.
uint32_t addSizes(uint32_t a, uint64_t b);

// Linear allocator over one memory block. Objects placed in it are never destroyed one by one.
class BlockAllocator {
public:
    BlockAllocator() = default;
    BlockAllocator(void* block, uint64_t size) { initialise(block, size); }

    void initialise(void* block, uint64_t size);

    // The cursor, advanced by the rounded byte count; 0 bytes returns the cursor unmoved.
    // Throws Sl::CorruptedDataException when the request does not fit the block.
    void* allocate(uint32_t bytes);

    // Allocates sizeof(T) bytes and constructs a T there.
    template <typename T, typename... Args>
    T* construct(Args&&... args)
    {
        return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

    // A zero-filled table of count elements, or null when count is 0.
    template <typename T>
    T* allocateTable(uint32_t count)
    {
        return count == 0 ? nullptr : static_cast<T*>(allocateZeroed(tableSize(count, sizeof(T))));
    }

    uint8_t* begin() const { return begin_; }
    uint8_t* cursor() const { return cursor_; }
    uint64_t size() const { return size_; }
    uint64_t used() const { return static_cast<uint64_t>(cursor_ - begin_); }

private:
    void* allocateZeroed(uint32_t bytes);

    uint8_t* begin_ = nullptr;
    uint8_t* cursor_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace Ps
