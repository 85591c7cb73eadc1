#pragma once

#include "serializer/loader_bin.h"

namespace Sl {

// Reads a range of bytes in memory, which must outlive the loader. Its operations are final; a
// derived class may only add ownership of the bytes.
class LoaderBinArray : public LoaderBinWith<LoaderBinArray> {
public:
    LoaderBinArray(const uint8_t* data, uint32_t size);
    ~LoaderBinArray() override;

    // Bytes not yet consumed.
    uint32_t remaining() const { return static_cast<uint32_t>(end_ - read_); }

private:
    friend class LoaderBinWith<LoaderBinArray>;
    static constexpr bool InMemory = true;

    void readRaw(void* destination, uint32_t size) override;
    uint32_t readVarintBytes(uint8_t* buffer, uint32_t maxBytes) override;
    void skipRaw(uint32_t size) override;
    void skipVarint(uint32_t maxBytes) override;
    uint64_t bytesLeft() const override { return remaining(); }

    uint8_t readByte();
    template <typename U>
    U readVarint(uint32_t maxBytes);
    template <typename U>
    U readLongVarint(uint32_t maxBytes);

    const uint8_t* read_;
    const uint8_t* end_;
};

extern template class LoaderBinWith<LoaderBinArray>;

} // namespace Sl
