#include "serializer/saver_bin_array.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_with.h"

#include <cstring>

namespace Sl {

namespace {
constexpr uint32_t RecordSize = 8;
constexpr uint32_t HeaderSize = 4;
} // namespace

SaverBinArray::SaverBinArray(uint8_t* buffer, uint32_t capacity, EnumByteOrder order, bool noTags)
    : buffer_(buffer)
{
    // Below 16 bytes the first stack slot would leave no room for the flags byte (or lie
    // outside the buffer altogether).
    if (capacity < 2 * RecordSize) {
        throw EndOfBufferException();
    }
    // A group's content is limited to 2^31 - 1 bytes; keeping the whole stream below that means
    // closing a group can never overflow its header.
    if (capacity > INT32_MAX) {
        capacity = INT32_MAX;
    }
    cursor_ = RecordSize * (capacity / RecordSize - 1);
    setUp(order, noTags);
}

SaverBinArray::~SaverBinArray() = default;

void SaverBinArray::writeRaw(const void* data, uint32_t size)
{
    if (static_cast<uint64_t>(pos_) + size > cursor_) {
        throw EndOfBufferException();
    }
    std::memcpy(buffer_ + pos_, data, size);
    pos_ += size;
}

void SaverBinArray::pushGroup(bool hasVersion)
{
    if (static_cast<uint64_t>(pos_) + HeaderSize + RecordSize > cursor_) {
        throw EndOfBufferException();
    }
    uint8_t* record = buffer_ + cursor_;
    std::memset(record, 0, RecordSize);
    record[0] = hasVersion ? 1 : 0;
    std::memcpy(record + 4, &pos_, 4);
    cursor_ -= RecordSize;
    pos_ += HeaderSize;
}

void SaverBinArray::popGroup()
{
    cursor_ += RecordSize;
    const uint8_t* record = buffer_ + cursor_;
    const bool hasVersion = record[0] != 0;
    uint32_t headerOffset;
    std::memcpy(&headerOffset, record + 4, 4);
    const uint32_t length = pos_ - headerOffset - HeaderSize;
    uint32_t header = 2 * length + (hasVersion ? 1 : 0);
    if (swapBytes()) {
        byteSwap32(&header);
    }
    std::memcpy(buffer_ + headerOffset, &header, HeaderSize);
}

template class SaverBinWith<SaverBinArray>;

} // namespace Sl
