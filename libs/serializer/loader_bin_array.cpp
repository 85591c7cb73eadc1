/*
 * Reads the binary format from a range of memory by moving one pointer towards its end. A
 * fixed-size read or skip that does not fit throws before it moves, while a varint cut short has
 * already consumed its bytes. One-byte varints take an inlined path and longer ones an out-of-line
 * function, which keeps the inlined code small.
 */
#include "serializer/loader_bin_array.h"

#include "serializer/loader_bin_with.h"

namespace Sl {

LoaderBinArray::LoaderBinArray(const uint8_t* data, uint32_t size)
    : read_(data)
    , end_(data + size)
{
    // Calls the virtual readRaw, which resolves to this class only once its constructor body runs,
    // and needs read_ and end_ to be set.
    readStreamFlags();
}

LoaderBinArray::~LoaderBinArray() = default;

void LoaderBinArray::readRaw(void* destination, uint32_t size)
{
    if (size > remaining()) {
        throw EndOfBufferException();
    }
    std::memcpy(destination, read_, size);
    read_ += size;
}

[[gnu::always_inline]] inline uint8_t LoaderBinArray::readByte()
{
    if (read_ == end_) {
        throw EndOfBufferException();
    }
    return *read_++;
}

template <typename U>
[[gnu::always_inline]] inline U LoaderBinArray::readVarint(uint32_t maxBytes)
{
    // Most integers, group headers and lengths take one byte.
    if (read_ != end_ && *read_ < 0x80) [[likely]] {
        return *read_++;
    }
    return readLongVarint<U>(maxBytes);
}

template <typename U>
[[gnu::noinline]] U LoaderBinArray::readLongVarint(uint32_t maxBytes)
{
    uint64_t result = 0;
    for (uint32_t i = 0; i < maxBytes; ++i) {
        if (read_ == end_) {
            throw EndOfBufferException();
        }
        const uint8_t b = *read_++;
        // The low seven bits come first: 0xAC 0x02 gives 0x2C | 2 << 7 = 300.
        result |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) {
            return static_cast<U>(result);
        }
    }
    // maxBytes bytes went by and each had its top bit set.
    throw CorruptedDataException();
}

uint32_t LoaderBinArray::readVarintBytes(uint8_t* buffer, uint32_t maxBytes)
{
    for (uint32_t i = 0; i < maxBytes; ++i) {
        if (read_ == end_) {
            throw EndOfBufferException();
        }
        const uint8_t b = *read_++;
        buffer[i] = b;
        if (b < 0x80) {
            return i + 1;
        }
    }
    throw CorruptedDataException();
}

void LoaderBinArray::skipRaw(uint32_t size)
{
    if (size > remaining()) {
        throw EndOfBufferException();
    }
    read_ += size;
}

void LoaderBinArray::skipVarint(uint32_t maxBytes)
{
    readVarint<uint64_t>(maxBytes);
}

template class LoaderBinWith<LoaderBinArray>;

} // namespace Sl
