/*
 * Computes CRC-32 one byte at a time through a 256-entry table, built on the first call and shared
 * by later ones.
 */
#include "utils/hash/crc32.h"

#include <array>

namespace utils {

namespace {

const std::array<uint32_t, 256>& crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i;
            for (int k = 0; k < 8; ++k) {
                r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0u);
            }
            t[i] = r;
        }
        return t;
    }();
    return table;
}

} // namespace

uint32_t crc32Update(uint32_t reg, const void* data, size_t length)
{
    const auto& table = crcTable();
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        // The low byte picks the entry for eight single-bit steps. Passing the result back in
        // continues the checksum across pieces; zero length returns reg unchanged.
        reg = (reg >> 8) ^ table[(reg ^ p[i]) & 0xFF];
    }
    return reg;
}

uint32_t crc32(const void* data, uint32_t length)
{
    return ~crc32Update(0xFFFFFFFFu, data, length);
}

} // namespace utils
