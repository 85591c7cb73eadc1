#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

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
template <typename U>
inline uint32_t encodeUnsignedVarint(U value, uint8_t* buffer)
{
    uint32_t i = 0;
    while (value >= 0x80) {
        buffer[i++] = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    buffer[i] = static_cast<uint8_t>(value);
    return i + 1;
}

// Length of the shortest varint of value.
constexpr uint32_t varintSize32(uint32_t value)
{
    return value < (1u << 7) ? 1 : value < (1u << 14) ? 2 : value < (1u << 21) ? 3 : value < (1u << 28) ? 4 : 5;
}

template <typename U>
inline U decodeUnsignedVarint(const uint8_t* bytes, uint32_t maxBytes)
{
    uint64_t result = 0;
    for (uint32_t i = 0; i < maxBytes; ++i) {
        const uint8_t b = bytes[i];
        result |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) {
            break;
        }
    }
    return static_cast<U>(result);
}

// Zigzag mapping of a signed value to its unsigned counterpart and back.
template <typename S>
constexpr std::make_unsigned_t<S> zigZag(S n)
{
    using U = std::make_unsigned_t<S>;
    return static_cast<U>(static_cast<U>(static_cast<U>(n) << 1) ^ static_cast<U>(n >> (sizeof(S) * 8 - 1)));
}

template <typename U>
constexpr std::make_signed_t<U> unZigZag(U z)
{
    return static_cast<std::make_signed_t<U>>(static_cast<U>((z >> 1) ^ static_cast<U>(U(0) - (z & 1))));
}

inline uint32_t encodeVarint16(uint16_t value, uint8_t* buffer) { return encodeUnsignedVarint(value, buffer); }
inline uint32_t encodeVarint32(uint32_t value, uint8_t* buffer) { return encodeUnsignedVarint(value, buffer); }
inline uint32_t encodeVarint64(uint64_t value, uint8_t* buffer) { return encodeUnsignedVarint(value, buffer); }
inline uint32_t encodeZigZagVarint16(int16_t value, uint8_t* buffer) { return encodeUnsignedVarint(zigZag(value), buffer); }
inline uint32_t encodeZigZagVarint32(int32_t value, uint8_t* buffer) { return encodeUnsignedVarint(zigZag(value), buffer); }
inline uint32_t encodeZigZagVarint64(int64_t value, uint8_t* buffer) { return encodeUnsignedVarint(zigZag(value), buffer); }

inline uint16_t decodeVarint16(const uint8_t* bytes) { return decodeUnsignedVarint<uint16_t>(bytes, MaxVarintBytes16); }
inline uint32_t decodeVarint32(const uint8_t* bytes) { return decodeUnsignedVarint<uint32_t>(bytes, MaxVarintBytes32); }
inline uint64_t decodeVarint64(const uint8_t* bytes) { return decodeUnsignedVarint<uint64_t>(bytes, MaxVarintBytes64); }
inline int16_t decodeZigZagVarint16(const uint8_t* bytes) { return unZigZag(decodeVarint16(bytes)); }
inline int32_t decodeZigZagVarint32(const uint8_t* bytes) { return unZigZag(decodeVarint32(bytes)); }
inline int64_t decodeZigZagVarint64(const uint8_t* bytes) { return unZigZag(decodeVarint64(bytes)); }

inline void byteSwap16(void* value)
{
    uint16_t v;
    std::memcpy(&v, value, 2);
    v = __builtin_bswap16(v);
    std::memcpy(value, &v, 2);
}

inline void byteSwap32(void* value)
{
    uint32_t v;
    std::memcpy(&v, value, 4);
    v = __builtin_bswap32(v);
    std::memcpy(value, &v, 4);
}

inline void byteSwap64(void* value)
{
    uint64_t v;
    std::memcpy(&v, value, 8);
    v = __builtin_bswap64(v);
    std::memcpy(value, &v, 8);
}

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

// The unsigned integer of a fixed-width value's bytes, and back.
template <typename T>
using FixedBits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;

template <typename T>
inline FixedBits<T> swapped(FixedBits<T> bits)
{
    if constexpr (sizeof(T) == 2) {
        return __builtin_bswap16(bits);
    } else if constexpr (sizeof(T) == 4) {
        return __builtin_bswap32(bits);
    } else {
        return __builtin_bswap64(bits);
    }
}

// True on a big-endian host.
constexpr bool hostIsBigEndian()
{
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
}

} // namespace Sl
