#pragma once

#include <cstdint>

namespace Sl {

// Encoding of the 16-, 32- and 64-bit integer items. Any value other than Fixed reads as Varint.
enum class EnumIntEncoding : uint8_t { Varint = 0, Fixed = 1 };

// Bits of the first byte of every stream.
namespace StreamFlags {
constexpr uint8_t BigEndian = 0x01;
constexpr uint8_t TypeTags = 0x02;
constexpr uint8_t VarintGroupHeaders = 0x04;
} // namespace StreamFlags

enum class EnumTypeTag : uint8_t {
    Group = 200,
    Bool = 201,
    Int8 = 202,
    UInt8 = 203,
    Int16Fixed = 204,
    Int16Varint = 205,
    UInt16Fixed = 206,
    UInt16Varint = 207,
    Int32Fixed = 208,
    Int32Varint = 209,
    UInt32Fixed = 210,
    UInt32Varint = 211,
    Int64Fixed = 212,
    Int64Varint = 213,
    UInt64Fixed = 214,
    UInt64Varint = 215,
    Float = 216,
    Double = 217,
    Blob = 218,
};

constexpr uint32_t MaxVarintBytes16 = 3;
constexpr uint32_t MaxVarintBytes32 = 5;
constexpr uint32_t MaxVarintBytes64 = 10;

// LEB128 codecs. Encoders write the shortest form and return its length; decoders expect a
// complete integer (the loaders check that before decoding) and drop bits above the width.
uint32_t encodeVarint16(uint16_t value, uint8_t* buffer);
uint32_t encodeVarint32(uint32_t value, uint8_t* buffer);
uint32_t encodeVarint64(uint64_t value, uint8_t* buffer);
uint32_t encodeZigZagVarint16(int16_t value, uint8_t* buffer);
uint32_t encodeZigZagVarint32(int32_t value, uint8_t* buffer);
uint32_t encodeZigZagVarint64(int64_t value, uint8_t* buffer);

uint16_t decodeVarint16(const uint8_t* bytes);
uint32_t decodeVarint32(const uint8_t* bytes);
uint64_t decodeVarint64(const uint8_t* bytes);
int16_t decodeZigZagVarint16(const uint8_t* bytes);
int32_t decodeZigZagVarint32(const uint8_t* bytes);
int64_t decodeZigZagVarint64(const uint8_t* bytes);

void byteSwap16(void* value);
void byteSwap32(void* value);
void byteSwap64(void* value);

// The swap for a value of 2, 4 or 8 bytes.
template <typename T>
void byteSwap(T* value)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if constexpr (sizeof(T) == 2) {
        byteSwap16(value);
    } else if constexpr (sizeof(T) == 4) {
        byteSwap32(value);
    } else {
        byteSwap64(value);
    }
}

// True on a big-endian host.
constexpr bool hostIsBigEndian()
{
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
}

} // namespace Sl
