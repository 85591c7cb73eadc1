/*
 * Appends the stream to a deque and inserts each group's varint header once popGroup knows the
 * content's length, so nothing is reserved beforehand.
 */
#include "serializer/saver_bin_deque.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_with.h"

namespace Sl {

SaverBinDeque::SaverBinDeque(EnumByteOrder order, bool noTags)
{
    setUp(order, noTags);
}

void SaverBinDeque::writeRaw(const void* data, uint32_t size)
{
    // Streams stay below 2 GiB so that no group's content can overflow its header.
    if (bytes_.size() + size > INT32_MAX - MaxVarintBytes32 * groups_.size()) {
        // Thrown before anything is appended; the limit sets aside 5 bytes for the pending header
        // of each open group.
        throw EndOfBufferException();
    }
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void SaverBinDeque::pushGroup(bool hasVersion)
{
    groups_.push_back({hasVersion, static_cast<uint32_t>(bytes_.size())});
}

void SaverBinDeque::popGroup()
{
    const OpenGroup group = groups_.back();
    const uint64_t length = bytes_.size() - group.position;
    uint8_t header[MaxVarintBytes32];
    const uint32_t n = encodeVarint32(static_cast<uint32_t>(2 * length + (group.hasVersion ? 1 : 0)), header);
    // Enclosing groups start at or before this position, so their recorded positions stay right.
    bytes_.insert(bytes_.begin() + group.position, header, header + n);
    groups_.pop_back();
}

template class SaverBinWith<SaverBinDeque>;

} // namespace Sl
