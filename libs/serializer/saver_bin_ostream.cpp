/*
 * Writes items straight to the stream and keeps a stack of open groups. Opening a group leaves
 * four zero bytes for its header, and closing the innermost one fills them in from the stream
 * positions.
 */
#include "serializer/saver_bin_ostream.h"

#include "serializer/saver_bin_with.h"

#include <ostream>

namespace Sl {

SaverBinOStream::SaverBinOStream(std::ostream& stream, EnumByteOrder order, bool noTags)
    : stream_(stream)
{
    setUp(order, noTags);
}

void SaverBinOStream::writeRaw(const void* data, uint32_t size)
{
    stream_.write(static_cast<const char*>(data), size);
}

void SaverBinOStream::pushGroup(bool hasVersion)
{
    groups_.push_back({hasVersion, static_cast<int64_t>(stream_.tellp())});
    const char zeros[4] = {};
    stream_.write(zeros, 4);
}

void SaverBinOStream::popGroup()
{
    const OpenGroup group = groups_.back();
    groups_.pop_back();
    const int64_t end = stream_.tellp();
    const int64_t length = end - group.position - 4;
    if (group.position < 0 || length < 0 || length > INT32_MAX) {
        // Closing a group never throws; an unusable position is reported through the stream.
        stream_.setstate(std::ios::failbit);
        return;
    }
    // The low bit marks a version: 3 bytes of content with one give 2 * 3 + 1 = 7. Any length up
    // to INT32_MAX fits.
    uint32_t header = static_cast<uint32_t>(2 * length + (group.hasVersion ? 1 : 0));
    if (swapBytes()) {
        byteSwap32(&header);
    }
    stream_.seekp(group.position);
    stream_.write(reinterpret_cast<const char*>(&header), 4);
    // Later items must append after the group, not after its header.
    stream_.seekp(end);
}

template class SaverBinWith<SaverBinOStream>;

} // namespace Sl
