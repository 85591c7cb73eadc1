/*
 * Checks the low-level number encoders, decoders and byte swaps on exact bytes, with no saver or
 * loader in between. The encoding tests pass a value through the helper encoded, which keeps just
 * the bytes the encoder reports as written, and then compare them as hex text, decode them again,
 * or both. The remaining tests give the decoders more bits than the result type holds and swap
 * integers in place.
 */
#include "serializer/stream_format.h"

#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace SlTest;

namespace {

// Ten bytes are the most a 64-bit value can need at seven bits per byte, since nine carry only 63.
template <typename Encode, typename T>
Bytes encoded(Encode encode, T value)
{
    uint8_t buf[10] = {};
    const uint32_t n = encode(value, buf);
    return Bytes(buf, buf + n);
}

} // namespace

TEST(StreamFormat, VarintEncodingsAreShortestLeb128)
{
    struct Case {
        uint64_t value;
        int width;
        const char* bytes;
    };
    // Each byte holds seven bits, lowest first, and its top bit says that more follow. 300 is 2 *
    // 128 + 44, so 0x2C with the top bit set gives AC, and then comes 02.
    const Case cases[] = {
        {0, 16, "00"},
        {127, 16, "7F"},
        {128, 16, "80 01"},
        {300, 32, "AC 02"},
        {0xFFFF, 16, "FF FF 03"},
        {0xFFFFFFFF, 32, "FF FF FF FF 0F"},
        {0xFFFFFFFFFFFFFFFFull, 64, "FF FF FF FF FF FF FF FF FF 01"},
    };
    for (const Case& c : cases) {
        Bytes got;
        if (c.width == 16) {
            got = encoded(Sl::encodeVarint16, static_cast<uint16_t>(c.value));
            EXPECT_EQ(Sl::decodeVarint16(got.data()), c.value);
        } else if (c.width == 32) {
            got = encoded(Sl::encodeVarint32, static_cast<uint32_t>(c.value));
            EXPECT_EQ(Sl::decodeVarint32(got.data()), c.value);
        } else {
            got = encoded(Sl::encodeVarint64, c.value);
            EXPECT_EQ(Sl::decodeVarint64(got.data()), c.value);
        }
        EXPECT_EQ(toHex(got), c.bytes) << c.value;
    }
}

TEST(StreamFormat, ZigZagMapsSmallMagnitudesToSmallCodes)
{
    struct Case {
        int64_t value;
        const char* bytes;
    };
    // A negative n becomes -2n - 1 and any other n becomes 2n, so -3 is stored as 5 and the two
    // extremes take the two largest 32-bit codes.
    const Case cases32[] = {{0, "00"}, {-1, "01"}, {1, "02"}, {-2, "03"}, {2, "04"}, {-3, "05"},
                            {std::numeric_limits<int32_t>::min(), "FF FF FF FF 0F"},
                            {std::numeric_limits<int32_t>::max(), "FE FF FF FF 0F"}};
    for (const Case& c : cases32) {
        const Bytes got = encoded(Sl::encodeZigZagVarint32, static_cast<int32_t>(c.value));
        EXPECT_EQ(toHex(got), c.bytes) << c.value;
        EXPECT_EQ(Sl::decodeZigZagVarint32(got.data()), c.value);
    }
    for (const int16_t v : {int16_t(0), int16_t(-32768), int16_t(32767), int16_t(-3)}) {
        // The temporary returned by encoded lives until the end of the full expression, so its
        // data() is still valid while the decoder reads it.
        EXPECT_EQ(Sl::decodeZigZagVarint16(encoded(Sl::encodeZigZagVarint16, v).data()), v);
    }
    for (const int64_t v : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), int64_t(-5)}) {
        EXPECT_EQ(Sl::decodeZigZagVarint64(encoded(Sl::encodeZigZagVarint64, v).data()), v);
    }
    // The minimum maps to a code with all 64 bits set, which fills the whole buffer of encoded.
    EXPECT_EQ(encoded(Sl::encodeZigZagVarint64, std::numeric_limits<int64_t>::min()).size(), 10u);
}

TEST(StreamFormat, DecodingDropsBitsAboveTheWidth)
{
    // Three bytes carry up to 21 bits; a 16-bit decode keeps the low 16.
    const Bytes bytes = hex("FF FF 7F");
    EXPECT_EQ(Sl::decodeVarint16(bytes.data()), 0xFFFF);
    // Five bytes carry up to 35 bits, of which the 32-bit decode drops the upper three.
    const Bytes five = hex("FF FF FF FF 7F");
    EXPECT_EQ(Sl::decodeVarint32(five.data()), 0xFFFFFFFFu);
}

TEST(StreamFormat, ByteSwapsReverseInPlace)
{
    uint16_t a = 0x1234;
    uint32_t b = 0x12345678;
    uint64_t c = 0x0102030405060708ull;
    Sl::byteSwap16(&a);
    Sl::byteSwap32(&b);
    Sl::byteSwap64(&c);
    EXPECT_EQ(a, 0x3412);
    EXPECT_EQ(b, 0x78563412u);
    EXPECT_EQ(c, 0x0807060504030201ull);
}
