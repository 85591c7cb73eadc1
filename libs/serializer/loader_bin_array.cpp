#include "serializer/loader_bin_array.h"

#include "serializer/exceptions.h"

#include <cstring>

namespace Sl {

LoaderBinArray::LoaderBinArray(const uint8_t* data, uint32_t size)
    : data_(data)
    , size_(size)
{
    readStreamFlags();
}

void LoaderBinArray::readRaw(void* destination, uint32_t size)
{
    if (size > size_ - pos_) {
        throw EndOfBufferException();
    }
    std::memcpy(destination, data_ + pos_, size);
    pos_ += size;
}

uint32_t LoaderBinArray::readVarintBytes(uint8_t* buffer, uint32_t maxBytes)
{
    for (uint32_t i = 0; i < maxBytes; ++i) {
        if (pos_ == size_) {
            throw EndOfBufferException();
        }
        const uint8_t b = data_[pos_++];
        buffer[i] = b;
        if (b <= 0x7F) {
            return i + 1;
        }
    }
    throw CorruptedDataException();
}

void LoaderBinArray::skipRaw(uint32_t size)
{
    if (size > size_ - pos_) {
        throw EndOfBufferException();
    }
    pos_ += size;
}

void LoaderBinArray::skipVarint(uint32_t maxBytes)
{
    uint8_t buffer[MaxVarintBytes64];
    readVarintBytes(buffer, maxBytes);
}

} // namespace Sl
