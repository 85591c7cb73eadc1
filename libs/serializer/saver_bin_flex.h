#pragma once

#include "serializer/saver_bin.h"

#include <array>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

namespace Sl {

// The editor's saver: bytes go into a list of chunks, each twice the size of the one before. An
// open group holds a reserve for its variable-length header of the size the last group closed
// at the same depth needed, so that in a stream of similar records a closing group writes its
// header in place. A header of another size moves a small group's content while it is still in
// the cache; for a large group, or one that spans chunks, bytes(), writeTo() and view() put the
// header in place of the reserve as they copy the chunks out.
class SaverBinFlex final : public SaverBinWith<SaverBinFlex> {
public:
    static constexpr uint32_t DefaultFirstChunkSize = 4096;

    // firstChunkSize is kept between 16 bytes and 64 MiB.
    SaverBinFlex(EnumByteOrder order, bool noTags, uint32_t firstChunkSize = DefaultFirstChunkSize);
    ~SaverBinFlex() override;

    // The stream. Every group must be closed (std::logic_error otherwise).
    std::vector<uint8_t> bytes() const;
    void writeTo(std::ostream& stream) const;
    // The stream in the saver's own memory, valid until the saver is written to, reset or
    // destroyed. Nothing is copied while the stream lies in one chunk with every header in
    // place; otherwise its chunks are joined into one (as bytes() copies them), in which the
    // stream goes on. Every group must be closed (std::logic_error otherwise).
    std::span<const uint8_t> view();
    // Length of the stream, the headers of open groups left out.
    uint32_t size() const;

    // Drops the stream and starts a new one with the same settings in the memory already held,
    // as one chunk.
    void reset();
    // Bytes of the chunks held.
    size_t heldBytes() const;

private:
    friend class SaverBinWith<SaverBinFlex>;

    static constexpr uint32_t MaxHeaderSize = MaxVarintBytes32;
    static constexpr size_t InitialGroups = 32;

    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size;
        uint32_t used;  // bytes written; the rest of a chunk that is not the last stays unused
        uint32_t start; // offset of the first byte, counted in total()
    };
    // A header that replaces its reserve when the stream is copied out.
    struct Patch {
        uint32_t position; // of the reserve, in total()
        uint8_t reserveSize;
        uint8_t headerSize;
        std::array<uint8_t, MaxHeaderSize> header;
    };

    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return true; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

    bool hasItemRoom() const { return window_.end - window_.next >= static_cast<ptrdiff_t>(ItemBytes); }
    uint8_t* itemAt() { return window_.next; }
    void itemEnd(uint8_t* end) { window_.next = end; }

    // Bytes appended to the chunks, the reserves included.
    uint32_t total() const { return start_ + static_cast<uint32_t>(window_.next - begin_); }
    void writeRawSlow(const uint8_t* data, uint32_t size);
    void checkLimit(uint32_t size) const;
    void nextChunk();
    // Where total() must stay below: the stream's limit, or the outermost group's.
    uint32_t limit() const;
    void updateEnd();
    void startStream();
    bool pushGroupWithVersion(uint32_t version);
    // Opens a group with the reserve its depth guesses, at a place known to have room.
    void recordGroup(bool hasVersion);
    void pushGroupSlow(bool hasVersion);
    void closeGroupSlow(const WindowGroup& group, uint32_t header);
    size_t depth() const { return static_cast<size_t>(window_.top - window_.groups); }
    // Points the window at the begin_ and start_ of the current chunk.
    void updateOrigin();
    // Calls out(data, size) with the runs of the stream in order.
    template <typename Out>
    void copyOut(Out&& out) const;
    // The stream copied into one chunk with every header in place, the chunk the saver goes on in.
    void joinChunks();

    std::vector<Chunk> chunks_;
    size_t current_ = 0;         // index of the chunk being written
    uint8_t* begin_ = nullptr;   // its first byte
    // Its next free byte, and where the chunk or the limit ends, whichever comes first (at most
    // MaxWindowSpan past where the window was last set);
    // the open groups (in groups_); origin for total(); adjust: bytes of the stream less bytes
    // in the chunks, for the closed groups (their headers put in as patches less their
    // reserves). The window of in line writes when the stream has no tags and keeps the host's
    // byte order.
    WriteWindow window_;
    uint8_t* chunkEnd_ = nullptr;
    uint32_t start_ = 0; // offset of begin_ in total()
    // Slots of the open groups, each with the header size of the group closed last at its depth.
    std::vector<WindowGroup> groups_;
    std::vector<Patch> patches_;
};

extern template class SaverBinWith<SaverBinFlex>;

} // namespace Sl
