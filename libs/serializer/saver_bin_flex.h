#pragma once

#include "serializer/saver_bin.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace Sl {

// The editor's saver: bytes go into a list of chunks, each twice the size of the one before. An
// open group holds a 5-byte reserve for its variable-length header. When a small group closes,
// its content moves down over the reserve bytes that the header leaves unused; the reserves of
// larger groups are dropped by bytes() and writeTo(), which move the runs between them within
// their chunks and then copy whole chunks.
class SaverBinFlex final : public SaverBinWith<SaverBinFlex> {
public:
    static constexpr uint32_t DefaultFirstChunkSize = 4096;

    // firstChunkSize is kept between 16 bytes and 64 MiB.
    SaverBinFlex(EnumByteOrder order, bool noTags, uint32_t firstChunkSize = DefaultFirstChunkSize);
    ~SaverBinFlex() override;

    // The compacted stream. Every group must be closed (std::logic_error otherwise).
    std::vector<uint8_t> bytes() const;
    void writeTo(std::ostream& stream) const;
    // Length of the compacted stream.
    uint32_t size() const { return total() - dropped_; }

    // Drops the stream and starts a new one with the same settings in the memory already held.
    void reset();

private:
    friend class SaverBinWith<SaverBinFlex>;

    static constexpr uint32_t ReserveSize = MaxVarintBytes32;

    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size;
        uint32_t used;  // bytes written; the rest of a chunk that is not the last stays unused
        uint32_t start; // offset of the first byte, counted in total()
    };
    struct OpenGroup {
        uint8_t* reserve;
        uint32_t position; // of the reserve, in total()
        uint32_t lengthAtOpen;
        bool hasVersion;
    };

    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return true; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

    uint8_t* itemRoom() { return end_ - write_ >= ItemBytes ? write_ : nullptr; }
    void itemEnd(uint8_t* end) { write_ = end; }

    // Bytes appended to the chunks, the reserves included.
    uint32_t total() const { return start_ + static_cast<uint32_t>(write_ - begin_); }
    void writeRawSlow(const uint8_t* data, uint32_t size);
    void checkLimit(uint32_t size) const;
    void nextChunk();
    void updateEnd();
    void setLimit(uint64_t limit);
    void compact();
    void startStream();

    std::vector<Chunk> chunks_;
    size_t current_ = 0;         // index of the chunk being written
    uint8_t* begin_ = nullptr;   // its first byte
    uint8_t* write_ = nullptr;   // its next free byte
    uint8_t* chunkEnd_ = nullptr;
    uint8_t* end_ = nullptr;     // where the chunk or the stream's limit ends, whichever comes first
    uint32_t start_ = 0;         // offset of begin_ in total()
    uint32_t limit_ = UINT32_MAX; // total() may not pass it
    uint32_t dropped_ = 0;       // reserve bytes that the compacted stream leaves out
    std::vector<OpenGroup> groups_;
    std::vector<uint32_t> reserves_; // offsets (in total()) of closed groups' reserves not yet compacted
};

extern template class SaverBinWith<SaverBinFlex>;

} // namespace Sl
