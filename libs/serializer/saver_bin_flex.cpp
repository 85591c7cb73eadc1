#include "serializer/saver_bin_flex.h"

#include "serializer/exceptions.h"

#include <cstring>
#include <ostream>
#include <stdexcept>

namespace Sl {

namespace {
constexpr uint32_t FirstChunkSize = 16;
constexpr uint32_t ReserveSize = MaxVarintBytes32;
} // namespace

SaverBinFlex::SaverBinFlex(EnumByteOrder order, bool noTags)
{
    chunks_.push_back({std::make_unique<uint8_t[]>(FirstChunkSize), FirstChunkSize});
    write_ = chunks_.back().data.get();
    chunkEnd_ = write_ + FirstChunkSize;
    setUp(order, noTags);
}

SaverBinFlex::~SaverBinFlex() = default;

void SaverBinFlex::appendChunk()
{
    const uint32_t size = static_cast<uint32_t>(static_cast<float>(chunks_.back().size) * 1.5f);
    chunks_.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[size]), size});
    write_ = chunks_.back().data.get();
    chunkEnd_ = write_ + size;
}

void SaverBinFlex::append(const uint8_t* data, uint32_t size)
{
    // The whole stream stays below 4 GiB and every group's content below 2 GiB.
    if (static_cast<uint64_t>(total_) + size > UINT32_MAX
        || (!groups_.empty() && static_cast<uint64_t>(total_) + size - outerTotalAtOpen_ > INT32_MAX)) {
        throw EndOfBufferException();
    }
    total_ += size;
    for (;;) {
        const auto room = static_cast<uint32_t>(chunkEnd_ - write_);
        if (size <= room) {
            std::memcpy(write_, data, size);
            write_ += size;
            return;
        }
        std::memcpy(write_, data, room);
        data += room;
        size -= room;
        appendChunk();
    }
}

void SaverBinFlex::writeRaw(const void* data, uint32_t size)
{
    append(static_cast<const uint8_t*>(data), size);
    length_ += size;
}

void SaverBinFlex::pushGroup(bool hasVersion)
{
    static constexpr uint8_t zeros[ReserveSize] = {};
    if (groups_.empty()) {
        outerTotalAtOpen_ = total_;
    }
    const uint32_t position = total_;
    append(zeros, ReserveSize);
    // The reserve starts where the write pointer stood; when that chunk was full, the reserve
    // began in the next one.
    auto chunk = std::prev(chunks_.end());
    uint8_t* reserve = write_ - ReserveSize;
    if (reserve < chunk->data.get()) {
        const auto intoLast = static_cast<uint32_t>(write_ - chunk->data.get());
        --chunk;
        reserve = chunk->data.get() + chunk->size - (ReserveSize - intoLast);
    }
    groups_.push_back({hasVersion, length_, chunk, reserve});
    reservePositions_.push_back(position);
}

void SaverBinFlex::popGroup()
{
    const OpenGroup group = groups_.back();
    groups_.pop_back();
    uint8_t header[MaxVarintBytes32];
    const uint32_t n = encodeVarint32(2 * (length_ - group.lengthAtOpen) + (group.hasVersion ? 1 : 0), header);
    length_ += n;
    auto chunk = group.chunk;
    uint8_t* p = group.reserve;
    for (uint32_t i = 0; i < n; ++i) {
        if (p == chunk->data.get() + chunk->size) {
            ++chunk;
            p = chunk->data.get();
        }
        *p++ = header[i];
    }
}

template <typename Sink>
void SaverBinFlex::copyCompacted(Sink&& sink) const
{
    if (!groups_.empty()) {
        throw std::logic_error("SaverBinFlex: the stream is taken while a group is open");
    }
    auto chunk = chunks_.begin();
    uint32_t inChunk = 0; // offset inside *chunk
    uint32_t at = 0;      // offset counted in total_
    const auto chunkUsed = [&](ChunkList::const_iterator c) {
        return std::next(c) == chunks_.end() ? static_cast<uint32_t>(write_ - c->data.get()) : c->size;
    };
    const auto nextChunkIfDone = [&] {
        while (inChunk == chunkUsed(chunk)) {
            if (std::next(chunk) == chunks_.end()) {
                throw EndOfBufferException();
            }
            ++chunk;
            inChunk = 0;
        }
    };
    const auto copyUpTo = [&](uint32_t end) {
        while (at < end) {
            nextChunkIfDone();
            const uint32_t n = std::min(chunkUsed(chunk) - inChunk, end - at);
            sink(chunk->data.get() + inChunk, n);
            inChunk += n;
            at += n;
        }
    };
    for (const uint32_t position : reservePositions_) {
        copyUpTo(position);
        uint8_t header[ReserveSize];
        uint32_t used = 0;
        bool complete = false;
        for (uint32_t i = 0; i < ReserveSize; ++i) {
            nextChunkIfDone();
            const uint8_t b = chunk->data[inChunk];
            ++inChunk;
            ++at;
            if (!complete) {
                header[used++] = b;
                complete = (b & 0x80) == 0;
            }
        }
        if (!complete) {
            throw CorruptedDataException();
        }
        sink(header, used);
    }
    copyUpTo(total_);
}

std::vector<uint8_t> SaverBinFlex::bytes() const
{
    std::vector<uint8_t> out(length_);
    uint8_t* to = out.data();
    copyCompacted([&](const uint8_t* p, uint32_t n) {
        std::memcpy(to, p, n);
        to += n;
    });
    return out;
}

void SaverBinFlex::writeTo(std::ostream& stream) const
{
    copyCompacted([&](const uint8_t* p, uint32_t n) { stream.write(reinterpret_cast<const char*>(p), n); });
}

} // namespace Sl
