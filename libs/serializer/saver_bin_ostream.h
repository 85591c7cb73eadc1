#pragma once

#include "serializer/saver_bin.h"

#include <iosfwd>
#include <vector>

namespace Sl {

// Writes into a caller's seekable stream; 4-byte group headers are patched by seeking back.
// The stream's own state reports failed writes and seeks.
class SaverBinOStream : public SaverBin {
public:
    SaverBinOStream(std::ostream& stream, EnumByteOrder order, bool noTags);

protected:
    void writeRaw(const void* data, uint32_t size) override;
    bool usesVarintGroupHeaders() const override { return false; }
    void pushGroup(bool hasVersion) override;
    void popGroup() override;

private:
    struct OpenGroup {
        bool hasVersion;
        int64_t position;
    };
    std::ostream& stream_;
    std::vector<OpenGroup> groups_;
};

} // namespace Sl
