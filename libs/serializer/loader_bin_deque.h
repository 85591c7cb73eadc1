#pragma once

#include "serializer/loader_bin.h"

#include <cstddef>
#include <deque>

namespace Sl {

// Reads a deque of bytes from its first byte; the deque must outlive the loader.
class LoaderBinDeque final : public LoaderBinWith<LoaderBinDeque> {
public:
    explicit LoaderBinDeque(const std::deque<uint8_t>& bytes);

private:
    friend class LoaderBinWith<LoaderBinDeque>;
    static constexpr bool InMemory = false;

    void readRaw(void* destination, uint32_t size) override;
    uint32_t readVarintBytes(uint8_t* buffer, uint32_t maxBytes) override;
    void skipRaw(uint32_t size) override;
    void skipVarint(uint32_t maxBytes) override;
    uint64_t bytesLeft() const override { return bytes_.size() - pos_; }

    const std::deque<uint8_t>& bytes_;
    std::size_t pos_ = 0;
};

extern template class LoaderBinWith<LoaderBinDeque>;

} // namespace Sl
