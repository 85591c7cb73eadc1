#pragma once

#include "serializer/saver_bin.h"

namespace Sl {

// Writes into a caller's fixed buffer: the stream grows from the start, the group stack (8-byte
// records) from the end. Allocates nothing; throws EndOfBufferException when full, leaving out
// the item that did not fit.
class SaverBinArray final : public SaverBinWith<SaverBinArray> {
public:
    // Throws EndOfBufferException for a capacity below 16 bytes.
    SaverBinArray(uint8_t* buffer, uint32_t capacity, EnumByteOrder order, bool noTags);
    ~SaverBinArray() override;

    // Bytes written so far, the flags byte included.
    uint32_t size() const { return pos_; }

private:
    friend class SaverBinWith<SaverBinArray>;

    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return false; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

    bool hasItemRoom() const { return cursor_ - pos_ >= ItemBytes; }
    uint8_t* itemAt() { return buffer_ + pos_; }
    void itemEnd(uint8_t* end) { pos_ = static_cast<uint32_t>(end - buffer_); }

    uint8_t* buffer_;
    uint32_t pos_ = 0;
    uint32_t cursor_; // offset of the next free stack slot
};

extern template class SaverBinWith<SaverBinArray>;

} // namespace Sl
