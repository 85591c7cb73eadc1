#pragma once

#include "serializer/saver_bin.h"

#include <iosfwd>
#include <list>
#include <memory>
#include <vector>

namespace Sl {

// The editor's saver: bytes go into a list of chunks that grow by half each time and never move.
// An open group holds a 5-byte reserve for its variable-length header; bytes() and writeTo()
// drop the unused reserve bytes in one pass.
class SaverBinFlex : public SaverBin {
public:
    SaverBinFlex(EnumByteOrder order, bool noTags);
    ~SaverBinFlex() override;

    // The compacted stream. Every group must be closed (std::logic_error otherwise).
    std::vector<uint8_t> bytes() const;
    void writeTo(std::ostream& stream) const;
    // Length of the compacted stream.
    uint32_t size() const { return length_; }

protected:
    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return true; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size;
    };
    using ChunkList = std::list<Chunk>;
    struct OpenGroup {
        bool hasVersion;
        uint32_t lengthAtOpen;
        ChunkList::iterator chunk;
        uint8_t* reserve;
    };

    void append(const uint8_t* data, uint32_t size);
    void appendChunk();
    template <typename Sink>
    void copyCompacted(Sink&& sink) const;

    ChunkList chunks_;
    uint8_t* write_ = nullptr;
    uint8_t* chunkEnd_ = nullptr;
    uint32_t total_ = 0;
    uint32_t length_ = 0;
    uint32_t outerTotalAtOpen_ = 0;
    std::vector<OpenGroup> groups_;
    std::vector<uint32_t> reservePositions_;
};

} // namespace Sl
