/*
 * Converts integers to varints, seven bits a byte with the lowest first, and back, and reverses
 * the bytes of 2-, 4- and 8-byte values in place. Signed values are zigzag-mapped before encoding
 * and mapped back after decoding, so both kinds share one loop in each direction.
 */
#include "serializer/stream_format.h"

#include <cstring>

namespace Sl {

namespace {

template <typename U>
uint32_t encodeUnsigned(U value, uint8_t* buffer)
{
    uint32_t i = 0;
    // The high bit marks that more bytes follow: 300 gives AC, then 02. Zero skips the loop and
    // still takes one byte.
    while (value >= 0x80) {
        buffer[i++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    buffer[i] = static_cast<uint8_t>(value);
    return i + 1;
}

// Stops at the first byte with a clear high bit, or after maxBytes. AC 02 gives 44 + (2 << 7) =
// 300.
template <typename U>
U decodeUnsigned(const uint8_t* bytes, uint32_t maxBytes)
{
    uint64_t result = 0;
    uint32_t shift = 0;
    for (uint32_t i = 0; i < maxBytes; ++i, shift += 7) {
        const uint8_t b = bytes[i];
        result |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            break;
        }
    }
    return static_cast<U>(result);
}

// The right shift gives all ones for a negative n and zero otherwise, so the XOR flips the doubled
// value only for negatives: 1 becomes 2, -1 becomes 1, -2 becomes 3.
template <typename U, typename S>
U zigZag(S n)
{
    constexpr int bits = sizeof(S) * 8;
    return static_cast<U>(static_cast<U>(static_cast<U>(n) << 1) ^ static_cast<U>(n >> (bits - 1)));
}

// The low bit holds the sign; subtracting it from zero gives the mask that undoes the flip. For 3
// that is 1 XOR all ones, or -2.
template <typename S, typename U>
S unZigZag(U z)
{
    return static_cast<S>(static_cast<U>((z >> 1) ^ static_cast<U>(U(0) - (z & 1))));
}

// Works on a local copy, so value needs no particular alignment.
template <size_t N>
void reverseBytes(void* value)
{
    uint8_t b[N];
    std::memcpy(b, value, N);
    for (size_t i = 0; i < N / 2; ++i) {
        const uint8_t t = b[i];
        b[i] = b[N - 1 - i];
        b[N - 1 - i] = t;
    }
    std::memcpy(value, b, N);
}

} // namespace

uint32_t encodeVarint16(uint16_t value, uint8_t* buffer) { return encodeUnsigned(value, buffer); }
uint32_t encodeVarint32(uint32_t value, uint8_t* buffer) { return encodeUnsigned(value, buffer); }
uint32_t encodeVarint64(uint64_t value, uint8_t* buffer) { return encodeUnsigned(value, buffer); }

uint32_t encodeZigZagVarint16(int16_t value, uint8_t* buffer)
{
    return encodeUnsigned(zigZag<uint16_t>(value), buffer);
}
uint32_t encodeZigZagVarint32(int32_t value, uint8_t* buffer)
{
    return encodeUnsigned(zigZag<uint32_t>(value), buffer);
}
uint32_t encodeZigZagVarint64(int64_t value, uint8_t* buffer)
{
    return encodeUnsigned(zigZag<uint64_t>(value), buffer);
}

uint16_t decodeVarint16(const uint8_t* bytes) { return decodeUnsigned<uint16_t>(bytes, MaxVarintBytes16); }
uint32_t decodeVarint32(const uint8_t* bytes) { return decodeUnsigned<uint32_t>(bytes, MaxVarintBytes32); }
uint64_t decodeVarint64(const uint8_t* bytes) { return decodeUnsigned<uint64_t>(bytes, MaxVarintBytes64); }

int16_t decodeZigZagVarint16(const uint8_t* bytes) { return unZigZag<int16_t>(decodeVarint16(bytes)); }
int32_t decodeZigZagVarint32(const uint8_t* bytes) { return unZigZag<int32_t>(decodeVarint32(bytes)); }
int64_t decodeZigZagVarint64(const uint8_t* bytes) { return unZigZag<int64_t>(decodeVarint64(bytes)); }

void byteSwap16(void* value) { reverseBytes<2>(value); }
void byteSwap32(void* value) { reverseBytes<4>(value); }
void byteSwap64(void* value) { reverseBytes<8>(value); }

} // namespace Sl
