#pragma once

#include "serializer/loader_bin.h"

#include <iosfwd>

namespace Sl {

// Reads an input stream from its current position. On a seekable stream (a file) the end is
// known, so skips past it and blob lengths beyond it are refused at once.
class LoaderBinIStream final : public LoaderBinWith<LoaderBinIStream> {
public:
    explicit LoaderBinIStream(std::istream& stream);

private:
    friend class LoaderBinWith<LoaderBinIStream>;
    static constexpr bool InMemory = false;

    void readRaw(void* destination, uint32_t size) override;
    uint32_t readVarintBytes(uint8_t* buffer, uint32_t maxBytes) override;
    void skipRaw(uint32_t size) override;
    void skipVarint(uint32_t maxBytes) override;
    uint64_t bytesLeft() const override;

    std::istream& stream_;
    int64_t end_ = -1; // stream position of the end, -1 when the stream cannot seek
};

extern template class LoaderBinWith<LoaderBinIStream>;

} // namespace Sl
