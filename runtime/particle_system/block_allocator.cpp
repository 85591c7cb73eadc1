/*
 * Measures 32-bit sizes and carves requests out of one memory block. Oversized counts and requests
 * that do not fit throw, while each successful request returns the cursor and moves it on by the
 * rounded size. Initialising again starts over from the block's first byte.
 */
#include "particle_system/block_allocator.h"

#include "serializer/exceptions.h"

#include <cstring>

namespace Ps {

namespace {
// 0xFFFFFFF8, the largest multiple of 8 in 32 bits, so that rounding up a permitted size cannot
// wrap round to 0.
constexpr uint64_t maxMeasuredSize = 0xFFFFFFFFull - (allocationGranularity - 1);
}

uint32_t tableSize(uint64_t count, uint64_t elementSize)
{
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing
    // 64 bits.
    if (elementSize != 0 && count > maxMeasuredSize / elementSize) {
        throw Sl::CorruptedDataException();
    }
    return roundUpToGranularity(static_cast<uint32_t>(count * elementSize));
}

uint32_t addSizes(uint32_t a, uint64_t b)
{
    const uint64_t sum = static_cast<uint64_t>(a) + b;
    if (sum > maxMeasuredSize) {
        throw Sl::CorruptedDataException();
    }
    return static_cast<uint32_t>(sum);
}

void BlockAllocator::initialise(void* block, uint64_t size)
{
    begin_ = static_cast<uint8_t*>(block);
    cursor_ = begin_;
    size_ = size;
}

void* BlockAllocator::allocate(uint32_t bytes)
{
    const uint64_t rounded = (static_cast<uint64_t>(bytes) + allocationGranularity - 1)
        / allocationGranularity * allocationGranularity;
    if (rounded > size_ - used()) {
        throw Sl::CorruptedDataException();
    }
    void* result = cursor_;
    cursor_ += rounded;
    return result;
}

void* BlockAllocator::allocateZeroed(uint32_t bytes)
{
    void* result = allocate(bytes);
    std::memset(result, 0, bytes);
    return result;
}

} // namespace Ps
