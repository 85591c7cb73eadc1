#include "serializer/saver_bin_flex.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_with.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace Sl {

namespace {
constexpr uint32_t MinChunkSize = 16;
constexpr uint32_t MaxChunkSize = 64u << 20;
// Closing a group with at most this much content drops its unused reserve bytes at once; a
// larger group, or one that spans chunks, leaves that to the compaction.
constexpr size_t MaxMovedContent = 4096;
} // namespace

SaverBinFlex::SaverBinFlex(EnumByteOrder order, bool noTags, uint32_t firstChunkSize)
{
    const uint32_t size = std::clamp(firstChunkSize, MinChunkSize, MaxChunkSize);
    chunks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(size), size, 0, 0});
    startStream();
    setUp(order, noTags);
}

SaverBinFlex::~SaverBinFlex() = default;

void SaverBinFlex::startStream()
{
    groups_.clear();
    reserves_.clear();
    current_ = 0;
    Chunk& first = chunks_.front();
    first.used = 0;
    first.start = 0;
    begin_ = write_ = first.data.get();
    chunkEnd_ = begin_ + first.size;
    start_ = 0;
    dropped_ = 0;
    limit_ = UINT32_MAX;
    updateEnd();
}

void SaverBinFlex::reset()
{
    startStream();
    writeStreamFlags();
}

void SaverBinFlex::updateEnd()
{
    const uint64_t room = std::min<uint64_t>(static_cast<uint64_t>(chunkEnd_ - begin_), uint64_t{limit_} - start_);
    end_ = begin_ + room;
}

void SaverBinFlex::setLimit(uint64_t limit)
{
    limit_ = static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
    updateEnd();
}

void SaverBinFlex::checkLimit(uint32_t size) const
{
    // The whole stream stays below 4 GiB and every group's content below 2 GiB.
    if (uint64_t{total()} + size > limit_) {
        throw EndOfBufferException();
    }
}

void SaverBinFlex::nextChunk()
{
    const uint32_t start = total();
    if (current_ + 1 == chunks_.size()) {
        const uint32_t size = std::min(2 * chunks_.back().size, MaxChunkSize);
        chunks_.push_back({std::make_unique_for_overwrite<uint8_t[]>(size), size, 0, 0});
    }
    chunks_[current_].used = static_cast<uint32_t>(write_ - begin_);
    Chunk& next = chunks_[++current_];
    next.used = 0;
    next.start = start;
    begin_ = write_ = next.data.get();
    chunkEnd_ = begin_ + next.size;
    start_ = start;
    updateEnd();
}

void SaverBinFlex::writeRaw(const void* data, uint32_t size)
{
    if (size <= static_cast<size_t>(end_ - write_)) [[likely]] {
        std::memcpy(write_, data, size);
        write_ += size;
        return;
    }
    writeRawSlow(static_cast<const uint8_t*>(data), size);
}

void SaverBinFlex::writeRawSlow(const uint8_t* data, uint32_t size)
{
    checkLimit(size);
    for (;;) {
        const auto room = static_cast<uint32_t>(chunkEnd_ - write_);
        if (size <= room) {
            std::memcpy(write_, data, size);
            write_ += size;
            return;
        }
        std::memcpy(write_, data, room);
        write_ += room;
        data += room;
        size -= room;
        nextChunk();
    }
}

void SaverBinFlex::pushGroup(bool hasVersion)
{
    // A reserve never spans two chunks: when it does not fit, the chunk's last bytes stay unused.
    if (end_ - write_ < ReserveSize) [[unlikely]] {
        checkLimit(ReserveSize);
        if (chunkEnd_ - write_ < ReserveSize) {
            nextChunk();
        }
    }
    const uint32_t position = total();
    groups_.push_back({write_, position, size(), hasVersion});
    write_ += ReserveSize;
    dropped_ += ReserveSize;
    if (groups_.size() == 1) {
        setLimit(uint64_t{position} + INT32_MAX);
    }
}

void SaverBinFlex::popGroup()
{
    const OpenGroup group = groups_.back();
    groups_.pop_back();
    const uint32_t header = 2 * (size() - group.lengthAtOpen) + (group.hasVersion ? 1 : 0);
    const uint32_t n = encodeUnsignedVarint(header, group.reserve);
    uint8_t* content = group.reserve + ReserveSize;
    const auto contentSize = static_cast<size_t>(write_ - content);
    if (group.position >= start_ && contentSize <= MaxMovedContent) {
        // The group lies in the current chunk and is small: its content moves down at once,
        // while it is still in the cache.
        std::memmove(group.reserve + n, content, contentSize);
        write_ -= ReserveSize - n;
        dropped_ -= ReserveSize;
    } else {
        reserves_.push_back(group.position);
        dropped_ -= n;
    }
    if (groups_.empty()) {
        setLimit(UINT32_MAX);
    }
}

void SaverBinFlex::compact()
{
    if (!groups_.empty()) {
        throw std::logic_error("SaverBinFlex: the stream is taken while a group is open");
    }
    if (reserves_.empty()) {
        return;
    }
    chunks_[current_].used = static_cast<uint32_t>(write_ - begin_);
    // Groups are recorded as they close, inner ones first.
    std::sort(reserves_.begin(), reserves_.end());
    size_t r = 0;
    uint32_t start = 0;
    for (size_t i = 0; i <= current_; ++i) {
        Chunk& chunk = chunks_[i];
        uint8_t* data = chunk.data.get();
        uint32_t from = 0; // next byte to keep
        uint32_t to = 0;   // where it goes
        // Each run up to a reserve moves down together with the header bytes that follow it.
        while (r < reserves_.size() && reserves_[r] - chunk.start < chunk.used) {
            const uint32_t at = reserves_[r] - chunk.start;
            uint32_t header = 0;
            while (header < ReserveSize && data[at + header] >= 0x80) {
                ++header;
            }
            if (header == ReserveSize) {
                throw CorruptedDataException();
            }
            const uint32_t keep = at + header + 1 - from;
            if (to != from) {
                std::memmove(data + to, data + from, keep);
            }
            to += keep;
            from = at + ReserveSize;
            ++r;
        }
        const uint32_t tail = chunk.used - from;
        if (to != from && tail != 0) {
            std::memmove(data + to, data + from, tail);
        }
        chunk.used = to + tail;
        chunk.start = start;
        start += chunk.used;
    }
    if (r != reserves_.size()) {
        throw EndOfBufferException();
    }
    reserves_.clear();
    dropped_ = 0;
    write_ = begin_ + chunks_[current_].used;
    start_ = chunks_[current_].start;
    updateEnd();
}

std::vector<uint8_t> SaverBinFlex::bytes() const
{
    // Compaction changes how the stream is held, not the stream. A saver that has reserves to
    // drop has been written to, so it is not a const object.
    const_cast<SaverBinFlex*>(this)->compact();
    std::vector<uint8_t> out;
    out.reserve(size());
    for (size_t i = 0; i <= current_; ++i) {
        const uint8_t* data = chunks_[i].data.get();
        const uint32_t used = i == current_ ? static_cast<uint32_t>(write_ - begin_) : chunks_[i].used;
        out.insert(out.end(), data, data + used);
    }
    return out;
}

void SaverBinFlex::writeTo(std::ostream& stream) const
{
    const_cast<SaverBinFlex*>(this)->compact();
    for (size_t i = 0; i <= current_; ++i) {
        const uint32_t used = i == current_ ? static_cast<uint32_t>(write_ - begin_) : chunks_[i].used;
        stream.write(reinterpret_cast<const char*>(chunks_[i].data.get()), used);
    }
}

template class SaverBinWith<SaverBinFlex>;

} // namespace Sl
