#pragma once

#include "serializer/loader_bin.h"

namespace Sl {

// Reads a range of bytes in memory, which must outlive the loader.
class LoaderBinArray : public LoaderBin {
public:
    LoaderBinArray(const uint8_t* data, uint32_t size);

    // Bytes not yet consumed.
    uint32_t remaining() const { return size_ - pos_; }

protected:
    void readRaw(void* destination, uint32_t size) override;
    uint32_t readVarintBytes(uint8_t* buffer, uint32_t maxBytes) override;
    void skipRaw(uint32_t size) override;
    void skipVarint(uint32_t maxBytes) override;
    uint64_t bytesLeft() const override { return remaining(); }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_ = 0;
};

} // namespace Sl
