#pragma once

#include <cstddef>
#include <cstdint>

namespace utils {

// The standard CRC-32 (zlib, PNG): reflected polynomial 0xEDB88320, register starting at
// 0xFFFFFFFF, final NOT. crc32Update feeds bytes into a running register without the final NOT.
uint32_t crc32Update(uint32_t reg, const void* data, size_t length);
uint32_t crc32(const void* data, uint32_t length);

} // namespace utils
