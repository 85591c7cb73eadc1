#pragma once

#include "serializer/saver_bin.h"

#include <deque>
#include <vector>

namespace Sl {

// Writes into an owned deque; a group's variable-length header is inserted at its start when
// the group closes.
class SaverBinDeque final : public SaverBinWith<SaverBinDeque> {
public:
    SaverBinDeque(EnumByteOrder order, bool noTags);

    // The stream written so far.
    const std::deque<uint8_t>& bytes() const { return bytes_; }
    // Hands the stream over, leaving the saver empty.
    std::deque<uint8_t> takeBytes() { return std::move(bytes_); }

private:
    friend class SaverBinWith<SaverBinDeque>;

    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return true; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

    // Every item goes through writeRaw in one piece.
    static constexpr bool hasItemRoom() { return false; }
    static uint8_t* itemAt() { return nullptr; }
    static void itemEnd(uint8_t*) {}

    struct OpenGroup {
        bool hasVersion;
        uint32_t position;
    };
    std::deque<uint8_t> bytes_;
    std::vector<OpenGroup> groups_;
};

extern template class SaverBinWith<SaverBinDeque>;

} // namespace Sl
