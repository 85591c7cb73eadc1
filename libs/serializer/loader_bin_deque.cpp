/*
 * Reads the binary format from a deque through an index that only moves forward. Fixed-size reads
 * and skips check the bytes left before they move; varints check before each byte, so a truncated
 * one leaves the index at the end.
 */
#include "serializer/loader_bin_deque.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_with.h"

namespace Sl {

LoaderBinDeque::LoaderBinDeque(const std::deque<uint8_t>& bytes)
    : bytes_(bytes)
{
    readStreamFlags();
}

void LoaderBinDeque::readRaw(void* destination, uint32_t size)
{
    if (size > bytesLeft()) {
        throw EndOfBufferException();
    }
    auto* out = static_cast<uint8_t*>(destination);
    // A deque's storage is not contiguous, so one memcpy over the whole range would not do.
    for (uint32_t i = 0; i < size; ++i) {
        out[i] = bytes_[pos_++];
    }
}

uint32_t LoaderBinDeque::readVarintBytes(uint8_t* buffer, uint32_t maxBytes)
{
    for (uint32_t i = 0; i < maxBytes; ++i) {
        if (pos_ == bytes_.size()) {
            throw EndOfBufferException();
        }
        const uint8_t b = bytes_[pos_++];
        buffer[i] = b;
        if (b <= 0x7F) {
            return i + 1;
        }
    }
    throw CorruptedDataException();
}

void LoaderBinDeque::skipRaw(uint32_t size)
{
    if (size > bytesLeft()) {
        throw EndOfBufferException();
    }
    pos_ += size;
}

void LoaderBinDeque::skipVarint(uint32_t maxBytes)
{
    // Holds the longest varint; maxBytes must not exceed this size.
    uint8_t buffer[MaxVarintBytes64];
    readVarintBytes(buffer, maxBytes);
}

template class LoaderBinWith<LoaderBinDeque>;

} // namespace Sl
