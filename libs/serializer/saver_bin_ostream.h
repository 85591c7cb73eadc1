#pragma once

#include "serializer/saver_bin.h"

#include <iosfwd>
#include <vector>

namespace Sl {

// Writes into a caller's seekable stream; 4-byte group headers are patched by seeking back.
// The stream's own state reports failed writes and seeks.
class SaverBinOStream final : public SaverBinWith<SaverBinOStream> {
public:
    SaverBinOStream(std::ostream& stream, EnumByteOrder order, bool noTags);

private:
    friend class SaverBinWith<SaverBinOStream>;

    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return false; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

    // Every item goes through writeRaw in one piece.
    static constexpr bool hasItemRoom() { return false; }
    static uint8_t* itemAt() { return nullptr; }
    static void itemEnd(uint8_t*) {}

    struct OpenGroup {
        bool hasVersion;
        int64_t position;
    };
    std::ostream& stream_;
    std::vector<OpenGroup> groups_;
};

extern template class SaverBinWith<SaverBinOStream>;

} // namespace Sl
