// The binary stream format and what is built on it, from the encodings up: the savers and loaders
// of every back end, value helpers, byte deltas, and the revision store with its savers and loaders.
//
// Sections and their suites:
//   1. Stream format encodings                   StreamFormat
//   2. Binary savers                             SaverBin, SaverBinArray
//   3. Binary loaders                            LoaderBin
//   4. Varints on every back end                 Varint
//   5. Value helpers and vector serializers      ValueHelpers, VectorSerializers
//   6. Byte deltas                               ByteDelta
//   7. Revisions: savers, loaders and the store  RevisionSaver, RevisionStore, SaverLoaderBinManager

#include "serializer/byte_delta.h"
#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/loader_bin_deque.h"
#include "serializer/loader_bin_istream.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/revision_store.h"
#include "serializer/saver_bin_array.h"
#include "serializer/saver_bin_deque.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/stream_format.h"
#include "serializer/testing/bytes.h"
#include "serializer/testing/stream_program.h"
#include "serializer/testing/temporary_file.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Stream format encodings ----

namespace StreamFormatTests {

using namespace SlTest;

// Runs one encoder over a scratch buffer and keeps just the bytes it reports as written. Ten bytes
// are enough for the longest case: a 64-bit value in groups of seven bits needs nine full groups
// and a tenth for the last bit. The value is passed on in the type the caller gives it, so callers
// cast to the encoder's width first.
template <typename Encode, typename T>
Bytes encoded(Encode encode, T value)
{
    uint8_t buf[10] = {};
    const uint32_t n = encode(value, buf);
    return Bytes(buf, buf + n);
}

TEST(StreamFormat, VarintEncodingsAreShortestLeb128)
{
    // The width picks the encoder and decoder pair, so a row holds its value as uint64_t whatever
    // width it is tested at.
    struct Case {
        uint64_t value;
        int width;
        const char* bytes;
    };
    // The rows sit on the edges where the length changes. 300 is binary 10 0101100: the low seven
    // bits 0x2C go first with the continuation bit, giving AC, and the remaining 2 follows as 02.
    // 0xFFFF splits into 7 + 7 + 2 bits, hence FF FF 03, and the 64-bit maximum into nine groups
    // of seven and a single bit, hence the final 01.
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
            // The cast picks the 16-bit form; the decoder then gets just a pointer and finds the
            // end of the number by the first byte without a continuation bit.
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
    // Zigzag sends n to 2n for n >= 0 and to -2n - 1 for n < 0, so -3 becomes 5 and small
    // negatives stay one byte long. At the ends, the minimum becomes 0xFFFFFFFF and the maximum
    // 0xFFFFFFFE, which is why the two differ in the first byte alone.
    const Case cases32[] = {{0, "00"}, {-1, "01"}, {1, "02"}, {-2, "03"}, {2, "04"}, {-3, "05"},
                            {std::numeric_limits<int32_t>::min(), "FF FF FF FF 0F"},
                            {std::numeric_limits<int32_t>::max(), "FE FF FF FF 0F"}};
    for (const Case& c : cases32) {
        const Bytes got = encoded(Sl::encodeZigZagVarint32, static_cast<int32_t>(c.value));
        EXPECT_EQ(toHex(got), c.bytes) << c.value;
        EXPECT_EQ(Sl::decodeZigZagVarint32(got.data()), c.value);
    }
    // The temporary returned by encoded lives until the whole comparison has been evaluated, so
    // the pointer handed to the decoder is still valid while it reads.
    for (const int16_t v : {int16_t(0), int16_t(-32768), int16_t(32767), int16_t(-3)}) {
        EXPECT_EQ(Sl::decodeZigZagVarint16(encoded(Sl::encodeZigZagVarint16, v).data()), v);
    }
    for (const int64_t v : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), int64_t(-5)}) {
        EXPECT_EQ(Sl::decodeZigZagVarint64(encoded(Sl::encodeZigZagVarint64, v).data()), v);
    }
    // The minimum maps to the largest code, 2^64 - 1, which fills the ten bytes of the scratch
    // buffer in encoded completely.
    EXPECT_EQ(encoded(Sl::encodeZigZagVarint64, std::numeric_limits<int64_t>::min()).size(), 10u);
}

TEST(StreamFormat, DecodingDropsBitsAboveTheWidth)
{
    // Three bytes carry up to 21 bits; a 16-bit decode keeps the low 16.
    const Bytes bytes = hex("FF FF 7F");
    EXPECT_EQ(Sl::decodeVarint16(bytes.data()), 0xFFFF);
    // Five groups of seven carry 35 bits, here all ones; the three above bit 31 are dropped
    // without an error.
    const Bytes five = hex("FF FF FF FF 7F");
    EXPECT_EQ(Sl::decodeVarint32(five.data()), 0xFFFFFFFFu);
}

TEST(StreamFormat, ByteSwapsReverseInPlace)
{
    // The bytes within each value all differ, so a byte that lands in a wrong place cannot go
    // unnoticed.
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

} // namespace StreamFormatTests

// ---- Binary savers ----

namespace SaverBinTests {

using namespace SlTest;
using Sl::EnumByteOrder;
using Sl::EnumIntEncoding;

// One value of each kind the format treats differently: a group with a version, a varint, a zigzag
// varint (-3 is stored as 05), a fixed-width float, a bool and a length-prefixed text. The same
// calls go to every back end in the test below, so a change here changes all eight expected
// strings there.
void workedExample(Sl::Saver& s)
{
    s.beginGroup("group", 3);
    s.writeUInt32("count", 300, EnumIntEncoding::Varint);
    s.writeInt16("delta", -3, EnumIntEncoding::Varint);
    s.writeFloat("scale", 1.0f);
    s.writeBool("on", true);
    Sl::saveString("name", s, "ab");
    s.endGroup();
}

// The flags byte that opens a stream tells its layout: bit 0 is set for big-endian, bit 1 for type
// tags and bit 2 for group headers of variable length. The deque and flex back ends write
// variable-length headers, the array and ostream ones fixed headers of four bytes, so the same
// calls have two valid forms for each choice of order and tags.
TEST(SaverBin, WorkedExampleInEveryBackEndAndFlagCombination)
{
    struct Case {
        Backend backend;
        EnumByteOrder order;
        bool noTags;
        const char* bytes;
    };
    // After flags 06 comes the group tag C8 and the header 23, which is 35 = 2 * 17 + 1: 17 bytes
    // of content, the low bit saying that a version follows. The version byte 03 counts as
    // content, and so do the tags: 1 + 3 + 2 + 5 + 2 + 4 = 17. Without tags the content is 12
    // bytes and the header 0x19 = 25.
    const char* varTags = "06 C8 23 03 D3 AC 02 CD 05 D8 00 00 80 3F C9 01 DA 02 61 62";
    const char* varNoTags = "04 19 03 AC 02 05 00 00 80 3F 01 02 61 62";
    const char* varBigTags = "07 C8 23 03 D3 AC 02 CD 05 D8 3F 80 00 00 C9 01 DA 02 61 62";
    const char* varBigNoTags = "05 19 03 AC 02 05 3F 80 00 00 01 02 61 62";
    // With a fixed header the same number 35 fills four bytes, 23 00 00 00 here and 00 00 00 23 in
    // big-endian order. The content does not change, and the version is still a varint.
    const char* fixTags = "02 C8 23 00 00 00 03 D3 AC 02 CD 05 D8 00 00 80 3F C9 01 DA 02 61 62";
    const char* fixNoTags = "00 19 00 00 00 03 AC 02 05 00 00 80 3F 01 02 61 62";
    const char* fixBigTags = "03 C8 00 00 00 23 03 D3 AC 02 CD 05 D8 3F 80 00 00 C9 01 DA 02 61 62";
    const char* fixBigNoTags = "01 00 00 00 19 03 AC 02 05 3F 80 00 00 01 02 61 62";
    std::vector<Case> cases;
    // Host and Little share their expected bytes, which is what a little-endian machine gives; the
    // big-endian rows are added separately below.
    for (const EnumByteOrder little : {EnumByteOrder::Host, EnumByteOrder::Little}) {
        for (const Backend b : {Backend::Deque, Backend::Flex}) {
            cases.push_back({b, little, false, varTags});
            cases.push_back({b, little, true, varNoTags});
        }
        for (const Backend b : {Backend::Array, Backend::OStream}) {
            cases.push_back({b, little, false, fixTags});
            cases.push_back({b, little, true, fixNoTags});
        }
    }
    for (const Backend b : {Backend::Deque, Backend::Flex}) {
        cases.push_back({b, EnumByteOrder::Big, false, varBigTags});
        cases.push_back({b, EnumByteOrder::Big, true, varBigNoTags});
    }
    for (const Backend b : {Backend::Array, Backend::OStream}) {
        cases.push_back({b, EnumByteOrder::Big, false, fixBigTags});
        cases.push_back({b, EnumByteOrder::Big, true, fixBigNoTags});
    }
    // Both orders, both tag settings and all four back ends make 24 streams. The message names the
    // failing combination, since the expected strings are shared between rows and do not identify
    // it.
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(saveWith(c.backend, c.order, c.noTags, workedExample)), c.bytes)
            << backendName(c.backend) << " order " << int(c.order) << " noTags " << c.noTags;
    }
}

// The smallest streams show each encoding on its own, so a mismatch here points at one call
// instead of at a long string of bytes.
TEST(SaverBin, SmallStreamsByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(Sl::Saver&)> write;
        const char* bytes;
    };
    // All rows start with flags 04: no tags, variable-length group headers. A group at version 0
    // stores no version, just 2 * content, so an empty one is 00. Version 1 costs one byte of
    // content and sets the low bit: 2 * 1 + 1 = 3, then 01. The outer of two nested groups holds
    // the inner header byte and so reads 02. The uuid is a group of sixteen single bytes, 2 * 16 =
    // 0x20.
    const Case cases[] = {
        {"nothing", [](Sl::Saver&) {}, "04"},
        {"empty group", [](Sl::Saver& s) { s.beginGroup("g", 0); s.endGroup(); }, "04 00"},
        {"empty group version 1", [](Sl::Saver& s) { s.beginGroup("g", 1); s.endGroup(); }, "04 03 01"},
        {"nested empty group",
         [](Sl::Saver& s) {
             s.beginGroup("outer", 0);
             s.beginGroup("inner", 0);
             s.endGroup();
             s.endGroup();
         },
         "04 02 00"},
        {"empty blob", [](Sl::Saver& s) { s.writeBlob("b", nullptr, 0); }, "04 00"},
        {"uint32 max", [](Sl::Saver& s) { s.writeUInt32("v", 0xFFFFFFFF); }, "04 FF FF FF FF 0F"},
        {"int32 min", [](Sl::Saver& s) { s.writeInt32("v", INT32_MIN); }, "04 FF FF FF FF 0F"},
        {"int32 zero", [](Sl::Saver& s) { s.writeInt32("v", 0); }, "04 00"},
        {"uint16 max", [](Sl::Saver& s) { s.writeUInt16("v", 0xFFFF); }, "04 FF FF 03"},
        {"uuid", [](Sl::Saver& s) { Sl::saveUuid("id", s, boost::uuids::uuid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}); },
         "04 20 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(bytesOf(c.write)), c.bytes) << c.what;
    }
    // A stream has its flags byte even when nothing is written, so the shortest valid stream is
    // one byte and not zero.
    EXPECT_EQ(toHex(bytesOf([](Sl::Saver&) {}, Tags::On)), "06");
    EXPECT_EQ(toHex(bytesOf([](Sl::Saver& s) { s.writeBlob("b", nullptr, 0); }, Tags::On)), "06 DA 00");
    const Bytes uuidTagged = bytesOf([](Sl::Saver& s) { Sl::saveUuid("id", s, boost::uuids::uuid{}); }, Tags::On);
    // With tags each of the sixteen uuid bytes carries its own tag, so the content doubles to 32.
    // In front of it stand the flags, the group tag and a one-byte header, which holds 2 * 32 =
    // 0x40.
    ASSERT_EQ(uuidTagged.size(), 3u + 32u);
    EXPECT_EQ(uuidTagged[2], 0x40);
}

TEST(SaverBin, ByteOrderSwapsEveryFixedWidthValueAndNothingElse)
{
    // A row writes a value, reads it back as a uint64_t and lists the bytes after the flags for
    // both orders. Having one return type lets values of different widths share the table;
    // floating-point rows return 1 when the value came back equal.
    struct Case {
        const char* what;
        std::function<void(Sl::Saver&)> write;
        std::function<uint64_t(Sl::Loader&)> read;
        const char* little;
        const char* big;
    };
    // Signed values go through the unsigned type of their own width before they are widened.
    // -30000 as uint16_t is 0x8AD0, stored as D0 8A or 8A D0; widened directly, its sign would
    // fill the upper bits and it would not match the expected number.
    const Case cases[] = {
        {"int16", [](Sl::Saver& s) { s.writeInt16("v", -30000, EnumIntEncoding::Fixed); },
         [](Sl::Loader& l) { int16_t v; l.readInt16(&v, EnumIntEncoding::Fixed); return uint64_t(uint16_t(v)); },
         "D0 8A", "8A D0"},
        {"uint16", [](Sl::Saver& s) { s.writeUInt16("v", 0x1234, EnumIntEncoding::Fixed); },
         [](Sl::Loader& l) { uint16_t v; l.readUInt16(&v, EnumIntEncoding::Fixed); return uint64_t(v); },
         "34 12", "12 34"},
        {"int32", [](Sl::Saver& s) { s.writeInt32("v", -2, EnumIntEncoding::Fixed); },
         [](Sl::Loader& l) { int32_t v; l.readInt32(&v, EnumIntEncoding::Fixed); return uint64_t(uint32_t(v)); },
         "FE FF FF FF", "FF FF FF FE"},
        {"uint32", [](Sl::Saver& s) { s.writeUInt32("v", 0x01020304, EnumIntEncoding::Fixed); },
         [](Sl::Loader& l) { uint32_t v; l.readUInt32(&v, EnumIntEncoding::Fixed); return uint64_t(v); },
         "04 03 02 01", "01 02 03 04"},
        {"int64", [](Sl::Saver& s) { s.writeInt64("v", -2, EnumIntEncoding::Fixed); },
         [](Sl::Loader& l) { int64_t v; l.readInt64(&v, EnumIntEncoding::Fixed); return uint64_t(v); },
         "FE FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FE"},
        {"uint64", [](Sl::Saver& s) { s.writeUInt64("v", 0x0102030405060708ull, EnumIntEncoding::Fixed); },
         [](Sl::Loader& l) { uint64_t v; l.readUInt64(&v, EnumIntEncoding::Fixed); return v; },
         "08 07 06 05 04 03 02 01", "01 02 03 04 05 06 07 08"},
        {"float", [](Sl::Saver& s) { s.writeFloat("v", 1.0f); },
         [](Sl::Loader& l) { float v; l.readFloat(&v); return uint64_t(v == 1.0f); },
         "00 00 80 3F", "3F 80 00 00"},
        {"double", [](Sl::Saver& s) { s.writeDouble("v", -2.25); },
         [](Sl::Loader& l) { double v; l.readDouble(&v); return uint64_t(v == -2.25); },
         "00 00 00 00 00 00 02 C0", "C0 02 00 00 00 00 00 00"},
        // Variable-length integers, versions, blob lengths and bytes are the same in either order.
        {"varints and blob",
         [](Sl::Saver& s) {
             s.beginGroup("g", 300);
             s.writeInt32("v", -3);
             Sl::saveString("b", s, "ab");
             s.endGroup();
         },
         [](Sl::Loader& l) {
             Sl::LoaderGroup g(l, 300);
             int32_t v;
             l.readInt32(&v);
             return uint64_t(g.version == 300 && v == -3 && Sl::loadString(l) == "ab");
         },
         "0D AC 02 05 02 61 62", "0D AC 02 05 02 61 62"},
    };
    // Parallel to the rows of cases, so a row added or moved there needs the same change here. The
    // trailing ones belong to float, double and the varint group, whose readers return whether the
    // value was right.
    const uint64_t expected[] = {uint16_t(-30000), 0x1234, 0xFFFFFFFE, 0x01020304, uint64_t(-2), 0x0102030405060708ull,
                                 1, 1, 1};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The flags are checked apart from the payload: 04 in little-endian order and 05 in
        // big-endian order. For the last row they are the single difference. Its header 0D is 2 *
        // 6 + 1, for two version bytes, one for -3 and three for the text.
        EXPECT_EQ(toHex(bytesOf(c.write, Tags::Off, EnumByteOrder::Little)), std::string("04 ") + c.little) << c.what;
        const Bytes big = bytesOf(c.write, Tags::Off, EnumByteOrder::Big);
        EXPECT_EQ(toHex(big), std::string("05 ") + c.big) << c.what;
        Sl::LoaderBinArray loader(big.data(), static_cast<uint32_t>(big.size()));
        EXPECT_EQ(c.read(loader), expected[i]) << c.what;
        // A value read with the wrong width could still compare equal, but it would leave bytes
        // behind.
        EXPECT_EQ(loader.remaining(), 0u) << c.what;
    }
}

// A header stores twice the content size, so it grows when 2 * content passes a power of 128, not
// when the content itself does. 63 gives 126 and fits in one byte, 64 gives 128 and needs two;
// 8191 and 8192 give 16382 and 16384, and the step from three bytes to four comes at 2^20, where
// the doubled size is 2^21.
TEST(SaverBin, GroupHeaderGrowsWithContentAndOuterCountsEncodedSize)
{
    struct Case {
        uint32_t content;
        size_t headerBytes;
    };
    for (const Case c : {Case{63, 1}, Case{64, 2}, Case{8191, 2}, Case{8192, 3}, Case{(1u << 20) - 1, 3}, Case{1u << 20, 4}}) {
        // A blob whose length prefix and bytes fill exactly c.content bytes.
        uint32_t length = c.content - 1;
        uint8_t scratch[5];
        // The length prefix takes room too, so the payload shrinks until both fit. For 8192 the
        // search starts at 8191 with a two-byte prefix, 8193 in total, and stops at 8190. Not
        // every size can be met: 129 cannot, as 127 needs one prefix byte and 128 needs two. The
        // sizes listed can, and the size check below would catch one that cannot.
        while (length + Sl::encodeVarint32(length, scratch) > c.content) {
            --length;
        }
        const std::string payload(length, 'p');
        const Bytes inner = bytesOf([&](Sl::Saver& s) {
            s.beginGroup("g", 0);
            Sl::saveString("p", s, payload);
            s.endGroup();
        });
        // The leading 1 is the flags byte; content counts the blob's prefix and its bytes.
        ASSERT_EQ(inner.size(), 1 + c.headerBytes + c.content) << c.content;
        const Bytes nested = bytesOf([&](Sl::Saver& s) {
            s.beginGroup("outer", 0);
            s.beginGroup("g", 0);
            Sl::saveString("p", s, payload);
            s.endGroup();
            s.endGroup();
        });
        // The outer header encodes 2 * (inner header + content), not the 5-byte reserve.
        Bytes expectedOuter(5);
        // For content 63 the inner group takes 64 bytes, so the outer header encodes 128 and needs
        // two bytes while the inner needs one. Five bytes of room are enough for any 32-bit
        // varint.
        const uint32_t n = Sl::encodeVarint32(static_cast<uint32_t>(2 * (c.headerBytes + c.content)), expectedOuter.data());
        ASSERT_EQ(nested.size(), 1 + n + c.headerBytes + c.content);
        // Offset 1 skips the flags byte, so the comparison starts at the outer header.
        EXPECT_TRUE(std::equal(expectedOuter.begin(), expectedOuter.begin() + n, nested.begin() + 1));
    }
}

// Neither back end has an expected string here; each is the check on the other. The generator has
// a fixed seed, so a failing round fails again on the next run.
TEST(SaverBin, FlexAndDequeAgreeOnRandomStreams)
{
    // Random nestings and sizes exercise reserves split over chunk boundaries.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // The random numbers are drawn before anything is written, because the same list is
        // replayed on both back ends and for both tag settings. Drawing them inside write would
        // give each saver a different stream.
        std::vector<uint32_t> ops;
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            ops.push_back(rng());
        }
        // The remainder by 5 picks the call and other remainders of the same number pick its
        // arguments. An endGroup with no open group is skipped, and the groups still open at the
        // end are closed, so each list yields a balanced stream. Versions go up to 999 and so take
        // one or two bytes, or none when the version is 0.
        const auto write = [&](Sl::Saver& s) {
            int depth = 0;
            for (const uint32_t op : ops) {
                switch (op % 5) {
                case 0: s.beginGroup("g", op % 3 == 0 ? op % 1000 : 0); ++depth; break;
                case 1: if (depth > 0) { s.endGroup(); --depth; } break;
                case 2: s.writeUInt32("u", op); break;
                case 3: { const std::string b(op % 97, 'b'); Sl::saveString("b", s, b); break; }
                case 4: s.writeUInt8("c", static_cast<uint8_t>(op)); break;
                }
            }
            while (depth-- > 0) {
                s.endGroup();
            }
        };
        for (const bool noTags : {true, false}) {
            ASSERT_EQ(saveWith(Backend::Flex, EnumByteOrder::Host, noTags, write),
                      saveWith(Backend::Deque, EnumByteOrder::Host, noTags, write))
                << "round " << round;
        }
    }
}

// The header's final length is unknown when the group begins, so room is set aside for it and
// closed up later. This test puts that room across the end of a chunk, where closing it up has to
// move bytes between chunks.
TEST(SaverBin, FlexReserveSplitOverTwoChunks)
{
    // With a first chunk of 16 bytes, flags + 13 bytes leave two bytes for the reserve.
    const auto write = [](Sl::Saver& s) {
        s.writeBlob("b", "0123456789AB", 12);
        s.beginGroup("g", 5);
        s.writeUInt32("v", 1);
        s.endGroup();
    };
    Sl::SaverBinFlex saver(EnumByteOrder::Host, true, 16);
    write(saver);
    const Bytes bytes = saver.bytes();
    EXPECT_EQ(bytes, saveWith(Backend::Deque, EnumByteOrder::Host, true, write));
    // The group holds a version byte and a one-byte value, so its header is 2 * 2 + 1 = 5,
    // followed by version 5 and value 1. The last three bytes being these shows that nothing is
    // left of the room set aside.
    EXPECT_EQ(toHex(Bytes(bytes.end() - 3, bytes.end())), "05 05 01");
}

TEST(SaverBin, FlexMatchesDequeAcrossChunkEndsAndLargeGroups)
{
    // Small first chunks put chunk ends everywhere; long blobs make groups that are compacted
    // only when the bytes are taken (copied out or in place), also in the middle of a stream that
    // goes on afterwards.
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> ops;
        const int count = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < count; ++i) {
            ops.push_back(rng());
        }
        // From 16 to 63 bytes, so that a chunk may end inside a header, a number or a text.
        const uint32_t firstChunk = 16 + rng() % 48;
        const bool noTags = round % 2 == 0;
        // The callback runs between groups, that is at depth 0, because a stream with an open
        // group cannot be handed out. It lets the caller take the bytes half way and then go on
        // writing to the same saver.
        const auto write = [&](Sl::Saver& s, const std::function<void()>& betweenGroups) {
            int depth = 0;
            for (const uint32_t op : ops) {
                switch (op % 6) {
                case 0: s.beginGroup("g", op % 3 == 0 ? op % 70000 : 0); ++depth; break;
                case 1: if (depth > 0) { s.endGroup(); --depth; } break;
                // The shift, at most 39, spreads the values over the 64-bit range, so varints of
                // many lengths occur. Bits pushed out at the top are dropped, which is well
                // defined for an unsigned type.
                case 2: s.writeUInt64("u", uint64_t{op} << (op % 40)); break;
                // When the number is divisible by 7 the text is 3000 to 11999 bytes long, far
                // beyond a first chunk; otherwise it is below 40 bytes.
                case 3: { const std::string b(op % 7 == 0 ? 3000 + op % 9000 : op % 40, 'b'); Sl::saveString("b", s, b); break; }
                case 4: s.writeDouble("d", op * 0.25); break;
                case 5: if (depth == 0) { betweenGroups(); } break;
                }
            }
            while (depth-- > 0) {
                s.endGroup();
            }
        };
        // The reference stream is written with a callback that does nothing, as taking bytes half
        // way must not change what the stream becomes.
        const Bytes expected = saveWith(Backend::Deque, EnumByteOrder::Host, noTags, [&](Sl::Saver& s) { write(s, [] {}); });
        Sl::SaverBinFlex saver(EnumByteOrder::Host, noTags, firstChunk);
        write(saver, [&] {
            const Bytes sofar = saver.bytes();
            ASSERT_EQ(sofar.size(), saver.size());
            // Closed groups do not change later, so what is taken in the middle must be a prefix
            // of the finished stream. ASSERT returns from the function it stands in, here the
            // callback, so a failure ends this check and the writing goes on.
            ASSERT_TRUE(std::equal(sofar.begin(), sofar.end(), expected.begin())) << "round " << round;
        });
        ASSERT_EQ(saver.bytes(), expected) << "round " << round << " first chunk " << firstChunk;
        std::ostringstream out;
        saver.writeTo(out);
        ASSERT_EQ(out.str(), std::string(expected.begin(), expected.end())) << "round " << round;

        // Taken in place: the chunks joined once, also in the middle of the stream; viewed again,
        // nothing moves; a reset keeps the memory, as one chunk.
        Sl::SaverBinFlex inPlace(EnumByteOrder::Host, noTags, firstChunk);
        // The same program again, with view in place of bytes. view hands out the saver's own
        // memory, so the chunks have to be joined there without spoiling the writes that follow.
        write(inPlace, [&] {
            const std::span<const uint8_t> sofar = inPlace.view();
            ASSERT_EQ(sofar.size(), inPlace.size());
            ASSERT_TRUE(std::equal(sofar.begin(), sofar.end(), expected.begin())) << "round " << round;
        });
        const std::span<const uint8_t> joined = inPlace.view();
        ASSERT_EQ(Bytes(joined.begin(), joined.end()), expected) << "round " << round;
        // The same address shows that the second view found the stream already in one piece.
        EXPECT_EQ(inPlace.view().data(), joined.data()) << "round " << round;
        EXPECT_EQ(inPlace.bytes(), expected);
        // Taken just before the reset, so the check after it sees whether the reset gave memory
        // back or asked for more. Writing the program again then shows that the kept memory holds
        // no trace of the first stream.
        const size_t held = inPlace.heldBytes();
        inPlace.reset();
        EXPECT_EQ(inPlace.heldBytes(), held);
        write(inPlace, [] {});
        const std::span<const uint8_t> again = inPlace.view();
        ASSERT_EQ(Bytes(again.begin(), again.end()), expected) << "round " << round;
    }
}

TEST(SaverBin, FlexResetStartsANewStreamInTheMemoryItHolds)
{
    // mixedProgram supplies one list of steps; writing the same one after each reset makes any
    // leftover from an earlier stream show up as a difference.
    const auto program = mixedProgram();
    for (const bool noTags : {true, false}) {
        const Bytes expected = saveWith(Backend::Flex, EnumByteOrder::Host, noTags, [&](Sl::Saver& s) { writeProgram(s, program); });
        Sl::SaverBinFlex saver(EnumByteOrder::Host, noTags, 16);
        // A first stream, left with an open group, is dropped whole.
        saver.writeBlob("b", std::string(500, 'x').data(), 500);
        // The group is left open on purpose. The reset has to drop it too; otherwise the saver
        // would still count an open group and refuse to give out the bytes checked next.
        saver.beginGroup("open", 2);
        saver.writeUInt32("v", 7);
        saver.reset();
        // After a reset the stream is the flags byte alone, as in a new saver, with the same order
        // and tag setting; that is why the first byte of the expected stream can stand for it.
        EXPECT_EQ(saver.bytes(), Bytes{expected.front()});
        EXPECT_EQ(saver.size(), 1u);
        // Several rounds, because the first reset starts from several chunks while the later ones
        // start from the memory the saver has kept.
        for (int i = 0; i < 3; ++i) {
            writeProgram(saver, program);
            EXPECT_EQ(saver.bytes(), expected) << i;
            saver.reset();
        }
    }
}

// Taking the bytes must not count as finishing: they can be taken twice, written to an ostream and
// then added to.
TEST(SaverBin, FlexResultsAreRepeatableAndWriteToMatchesBytes)
{
    Sl::SaverBinFlex saver(EnumByteOrder::Host, true);
    writeProgram(saver, mixedProgram());
    const Bytes first = saver.bytes();
    EXPECT_EQ(first, saver.bytes());
    EXPECT_EQ(first.size(), saver.size());
    std::ostringstream out;
    saver.writeTo(out);
    EXPECT_EQ(out.str(), std::string(first.begin(), first.end()));
    // Further writes after taking the bytes extend the stream.
    saver.writeUInt8("more", 9);
    // A uint8 without a tag is exactly one byte, so the growth shows that no second flags byte or
    // other separator was put in.
    EXPECT_EQ(saver.bytes().size(), first.size() + 1);
}

// The header of an open group cannot be written yet, as it holds the size of content that is still
// growing. The saver reports this with std::logic_error, a standard exception, unlike the errors
// of the loaders.
TEST(SaverBin, FlexRefusesToHandOutAStreamWithAnOpenGroup)
{
    Sl::SaverBinFlex saver(EnumByteOrder::Host, true);
    saver.beginGroup("g", 0);
    EXPECT_THROW(saver.bytes(), std::logic_error);
}

// A text's length and bytes go in line, in moves of a few fixed sizes for short ones: every
// length up to past the longest of those, also where the window ends just after the text, is
// written as the other back ends write it and read back.
TEST(SaverBin, FlexWritesTextsOfEveryLengthAsTheOthers)
{
    for (uint32_t length = 0; length <= 40; ++length) {
        std::string text;
        for (uint32_t i = 0; i < length; ++i) {
            // Neighbouring letters differ, so a text copied from a shifted position does not
            // compare equal.
            text.push_back(static_cast<char>('a' + i % 26));
        }
        // The padding moves the text to different offsets. 16 - length % 16 makes padding and text
        // together a multiple of 16, for example 11 + 5, and 100 passes the end of the 64-byte
        // first chunk before the text begins.
        for (const uint32_t before : {0u, 1u, 7u, 16u - length % 16, 100u}) {
            // Bytes before the text move it towards the end of a first chunk of 64.
            const auto write = [&](Sl::Saver& s) {
                s.writeUInt8Array("pad", std::vector<uint8_t>(before, 0xEE).data(), before);
                Sl::saveString("t", s, text);
                // A move of fixed size may write past the end of a short text. This marker is
                // written right behind it, and the comparison shows that both have the right place
                // and value.
                s.writeUInt8("after", 0x5A);
            };
            Sl::SaverBinFlex saver(EnumByteOrder::Host, true, 64);
            write(saver);
            const Bytes bytes = saver.bytes();
            ASSERT_EQ(bytes, saveWith(Backend::Deque, EnumByteOrder::Host, true, write))
                << length << " after " << before;
            // Without tags a run of bytes is stored as single bytes with no length in front, so
            // the padding is read back one uint8 at a time.
            readAll(bytes, [&](Sl::Loader& l) {
                for (uint32_t i = 0; i < before; ++i) {
                    uint8_t pad = 0;
                    l.readUInt8(&pad);
                }
                EXPECT_EQ(Sl::loadString(l), text) << length << " after " << before;
                uint8_t after = 0;
                l.readUInt8(&after);
                EXPECT_EQ(after, 0x5A);
            });
        }
    }
}

// A stream of small groups over many chunks, viewed, reset and written again, lies in one piece
// of the memory it held: nothing is copied out.
TEST(SaverBin, FlexViewAfterAResetCopiesNothing)
{
    // Fifty copies of the program are far more than the first chunk of 16 bytes can take, so the
    // first pass has to grow over several chunks.
    const auto program = mixedProgram();
    const auto write = [&](Sl::Saver& s) {
        for (int i = 0; i < 50; ++i) {
            writeProgram(s, program);
        }
    };
    const Bytes expected = saveWith(Backend::Deque, EnumByteOrder::Host, true, write);
    Sl::SaverBinFlex saver(EnumByteOrder::Host, true, 16);
    write(saver);
    const size_t held = saver.heldBytes();
    // A condition of the test: the memory held must exceed the stream, or a second pass could not
    // be expected to fit in it.
    ASSERT_GT(held, expected.size()) << "over several chunks";
    saver.reset();
    EXPECT_EQ(saver.heldBytes(), held) << "one chunk of the memory held";
    const uint8_t* memory = nullptr;
    for (int i = 0; i < 3; ++i) {
        write(saver);
        const std::span<const uint8_t> stream = saver.view();
        EXPECT_EQ(Bytes(stream.begin(), stream.end()), expected);
        // The first round remembers where the stream lies and the later rounds must find it at the
        // same address. A join or a new allocation would be likely to move it.
        memory = memory ? memory : stream.data();
        EXPECT_EQ(stream.data(), memory) << "nothing joined, " << i;
        saver.reset();
    }
}

TEST(SaverBin, FlexRefusesToViewAStreamWithAnOpenGroup)
{
    // In one chunk, and over several.
    for (const uint32_t firstChunk : {4096u, 16u}) {
        // A first chunk of 4096 holds the whole group, while with 16 the 100 bytes spread over
        // more chunks. The open group has to be noticed on both paths, also where there is nothing
        // to join.
        Sl::SaverBinFlex saver(EnumByteOrder::Host, true, firstChunk);
        saver.beginGroup("g", 0);
        saver.writeBlob("b", std::string(100, 'x').data(), 100);
        EXPECT_THROW(saver.view(), std::logic_error) << firstChunk;
        // The refused view leaves the saver usable: the group can still be closed and the stream
        // viewed afterwards.
        saver.endGroup();
        EXPECT_EQ(saver.view().size(), saver.size());
    }
}

// The array saver works in memory of fixed size given by the caller and keeps its stack of open
// groups at the top end of the same memory, in slots of eight bytes. Bytes grow upwards and slots
// downwards, so the room for data is smaller than the capacity, and beginGroup can fail for lack
// of a slot as well as for lack of bytes.
TEST(SaverBinArray, CapacityAndStackSlots)
{
    uint8_t buffer[64];
    // Under 16 bytes there is no room below the first stack slot.
    for (const uint32_t capacity : {0u, 1u, 7u, 8u, 15u}) {
        EXPECT_THROW(Sl::SaverBinArray(buffer, capacity, EnumByteOrder::Host, true), Sl::EndOfBufferException)
            << capacity;
    }
    {
        // 16 bytes: the flags byte and 7 more, and no group.
        Sl::SaverBinArray saver(buffer, 16, EnumByteOrder::Host, true);
        // The refusal leaves the position where it was. The blob written next takes a length byte
        // and six bytes, which with the flags byte makes exactly 8; a partly written header would
        // have left no room for it.
        EXPECT_THROW(saver.beginGroup("g", 0), Sl::EndOfBufferException);
        saver.writeBlob("b", "abcdef", 6);
        EXPECT_EQ(saver.size(), 8u);
        EXPECT_THROW(saver.writeUInt8("x", 1), Sl::EndOfBufferException);
        // A write that does not fit leaves the size unchanged, so the stream up to that point
        // stays intact.
        EXPECT_EQ(saver.size(), 8u);
    }
    {
        // 32 bytes: a group can be opened while the write position is at most 12.
        Sl::SaverBinArray saver(buffer, 32, EnumByteOrder::Host, true);
        saver.writeBlob("b", "abcdefghij", 10); // position 12
        // The fixed header takes four bytes, 12 + 4 = 16, which is also the size after the empty
        // group is closed. One byte later it would end at 17, and the saver below shows that this
        // is refused.
        saver.beginGroup("g", 0);
        saver.endGroup();
        EXPECT_EQ(saver.size(), 16u);
        Sl::SaverBinArray late(buffer, 32, EnumByteOrder::Host, true);
        late.writeBlob("b", "abcdefghijk", 11); // position 13
        EXPECT_THROW(late.beginGroup("g", 0), Sl::EndOfBufferException);
        EXPECT_EQ(late.size(), 13u);
    }
    {
        // A capacity that is not a multiple of 8 puts the first slot at the last whole slot:
        // with 23 bytes, at offset 8.
        uint8_t odd[23];
        Sl::SaverBinArray saver(odd, 23, EnumByteOrder::Host, true);
        saver.writeBlob("b", "abcdef", 6);
        EXPECT_EQ(saver.size(), 8u);
        // The limit is 8 although 23 bytes were given: the stack takes the whole slot at offsets 8
        // to 15, and the seven bytes from 16 on are not used for data.
        EXPECT_THROW(saver.writeUInt8("x", 1), Sl::EndOfBufferException);
    }
}

// A run is a faster way to write single bytes, not a new item of the format. Loaders therefore
// need no counterpart, and either way of writing may replace the other without changing stored
// data.
TEST(SaverBin, AByteRunIsTheStreamOfItsBytes)
{
    // Runs that fit one item and runs that do not, on every back end, with tags and without.
    std::vector<uint8_t> run(40);
    for (size_t i = 0; i < run.size(); ++i) {
        // The values start at 0xF0 and wrap to 0 after sixteen bytes, so the longer runs hold both
        // large and small bytes.
        run[i] = static_cast<uint8_t>(0xF0 + i);
    }
    for (const uint32_t count : {0u, 1u, 16u, 17u, 40u}) {
        for (const Backend b : {Backend::Array, Backend::Deque, Backend::Flex, Backend::OStream}) {
            for (const bool noTags : {true, false}) {
                const auto whole = [&](Sl::Saver& s) {
                    // The group is closed when this object goes out of scope. It is there so that
                    // the header in front, which counts the content, is compared as well, tags
                    // included.
                    Sl::SaverGroup group(s, 0);
                    s.writeUInt8Array("run", run.data(), count);
                };
                const auto single = [&](Sl::Saver& s) {
                    Sl::SaverGroup group(s, 0);
                    for (uint32_t i = 0; i < count; ++i) {
                        s.writeUInt8("run", run[i]);
                    }
                };
                EXPECT_EQ(saveWith(b, EnumByteOrder::Host, noTags, whole), saveWith(b, EnumByteOrder::Host, noTags, single))
                    << count << " bytes, back end " << static_cast<int>(b) << (noTags ? "" : " with tags");
            }
        }
    }
}

} // namespace SaverBinTests

// ---- Binary loaders ----

namespace LoaderBinTests {

using namespace SlTest;
using Sl::EnumByteOrder;
using Sl::EnumIntEncoding;

// Four places to read from but three loader classes: the string stream and the file both go
// through the istream loader.
enum class Source { Array, Deque, StringStream, File };
const Source AllSources[] = {Source::Array, Source::Deque, Source::StringStream, Source::File};

const char* sourceName(Source s)
{
    switch (s) {
    case Source::Array: return "array";
    case Source::Deque: return "deque";
    case Source::StringStream: return "stringstream";
    case Source::File: return "file";
    }
    // Reached just for a value outside the enumeration; it gives the function a result on that
    // path as well.
    return "?";
}

// Runs read over the bytes through the given loader back end (the constructor included).
void readFrom(Source source, const Bytes& bytes, const std::function<void(Sl::Loader&)>& read)
{
    // Each branch keeps its storage and its loader in one scope, with the storage declared first,
    // so the bytes outlive the loader that reads them. The loader is made here and not by the
    // caller, so that an error in its constructor reaches the caller in the same way as one from
    // read.
    switch (source) {
    case Source::Array: {
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        read(loader);
        break;
    }
    case Source::Deque: {
        const std::deque<uint8_t> d(bytes.begin(), bytes.end());
        Sl::LoaderBinDeque loader(d);
        read(loader);
        break;
    }
    case Source::StringStream: {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        Sl::LoaderBinIStream loader(in);
        read(loader);
        break;
    }
    case Source::File: {
        const SlTest::TemporaryFile file("sl_loader_test.bin",
                                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Binary mode matters: in text mode some platforms translate line ends, and a stream may
        // contain any byte value.
        std::ifstream in(file.path(), std::ios::binary);
        Sl::LoaderBinIStream loader(in);
        read(loader);
        break;
    }
    }
}

// The errors a loader can report, as plain values, so that a table can list the expected one. None
// stands for a read that threw nothing.
enum class Failure { None, EndOfBuffer, Corrupted, OldVersion, WrongType };

// Turns the exception into a value. Each type is caught by name, and any other exception passes
// through and fails the test. Because readFrom also makes the loader, input too short for a flags
// byte counts here as well.
Failure failureOf(Source source, const Bytes& bytes, const std::function<void(Sl::Loader&)>& read)
{
    try {
        readFrom(source, bytes, read);
    } catch (const Sl::EndOfBufferException&) {
        return Failure::EndOfBuffer;
    } catch (const Sl::CorruptedDataException&) {
        return Failure::Corrupted;
    } catch (const Sl::OldLoaderVersionException&) {
        return Failure::OldVersion;
    } catch (const Sl::WrongTypeException&) {
        return Failure::WrongType;
    }
    return Failure::None;
}

// Four writers, three orders and two tag settings make 24 streams, each read from four sources in
// two ways. A loader learns the layout from the flags byte alone and so must accept the output of
// any saver.
TEST(LoaderBin, EveryWriterEveryReaderEveryFlagCombination)
{
    const auto program = mixedProgram();
    for (const Backend backend : {Backend::Array, Backend::Deque, Backend::Flex, Backend::OStream}) {
        for (const EnumByteOrder order : {EnumByteOrder::Host, EnumByteOrder::Little, EnumByteOrder::Big}) {
            for (const bool noTags : {true, false}) {
                const Bytes bytes = saveWith(backend, order, noTags, [&](Sl::Saver& s) { writeProgram(s, program); });
                for (const Source source : AllSources) {
                    for (const bool skipOdd : {false, true}) {
                        std::string error;
                        bool atEnd = false;
                        // The checks run inside the callback, while the loader exists, and pass
                        // their results out through the captured variables.
                        readFrom(source, bytes, [&](Sl::Loader& l) {
                            error = readProgram(l, program, skipOdd);
                            uint8_t extra;
                            // One read past the program has to fail. If it succeeds, the program
                            // was read back without using up all the bytes that were stored.
                            try {
                                l.readUInt8(&extra);
                            } catch (const Sl::EndOfBufferException&) {
                                atEnd = true;
                            }
                        });
                        EXPECT_EQ(error, "") << backendName(backend) << " order " << int(order) << " noTags "
                                             << noTags << " " << sourceName(source) << " skip " << skipOdd;
                        EXPECT_TRUE(atEnd);
                    }
                }
            }
        }
    }
}

// Every proper prefix is tried, from the empty one, which fails when the loader is made, to the
// one lacking just the last byte. A stream that has merely been cut must be reported as ended and
// not as damaged, wherever the cut falls.
TEST(LoaderBin, EveryTruncationEndsInEndOfBuffer)
{
    const auto program = mixedProgram();
    for (const bool noTags : {true, false}) {
        const Bytes full = bytesOf([&](Sl::Saver& s) { writeProgram(s, program); }, noTags ? Tags::Off : Tags::On);
        for (size_t cut = 0; cut < full.size(); ++cut) {
            const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            for (const Source source : {Source::Array, Source::Deque, Source::StringStream}) {
                for (const bool skipOdd : {false, true}) {
                    EXPECT_EQ(failureOf(source, prefix, [&](Sl::Loader& l) { readProgram(l, program, skipOdd); }),
                              Failure::EndOfBuffer)
                        << "cut " << cut << " " << sourceName(source);
                }
            }
        }
    }
}

TEST(LoaderBin, DamagedAndForeignStreams)
{
    using F = Failure;
    // The read may contain checks of its own. Those are recorded by the test framework and not
    // thrown, so they do not affect the failure compared here.
    struct Case {
        const char* what;
        const char* bytes;
        std::function<void(Sl::Loader&)> read;
        Failure expected;
    };
    // Targets for reads that are expected to fail; their values are not looked at.
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    float f;
    // A varint is damaged when the last byte its width allows still asks for more, and cut when
    // the input ends first: FF FF FF is damaged for 16 bits, FF FF is cut. In 04 03 03 the header
    // 3 means one byte of content with a version, and that version, 3, is above the 2 the reader
    // accepts. The blob length FF FF FF FF 0F is 2^32 - 1, and 04 08 01 promises four bytes of
    // group content where one is left.
    const Case cases[] = {
        {"empty input", "", [](Sl::Loader&) {}, F::EndOfBuffer},
        {"flags only is valid", "04", [](Sl::Loader&) {}, F::None},
        {"flags only, then a read", "04", [&](Sl::Loader& l) { l.readUInt16(&u16); }, F::EndOfBuffer},
        {"uint16 varint without end", "04 FF FF FF", [&](Sl::Loader& l) { l.readUInt16(&u16); }, F::Corrupted},
        {"uint16 varint cut", "04 FF FF", [&](Sl::Loader& l) { l.readUInt16(&u16); }, F::EndOfBuffer},
        {"skip uint16 varint without end", "04 FF FF FF", [](Sl::Loader& l) { l.skipUInt16(); }, F::Corrupted},
        {"uint32 varint without end", "04 80 80 80 80 80", [&](Sl::Loader& l) { l.readUInt32(&u32); }, F::Corrupted},
        {"group header without end", "04 FF FF FF FF FF", [](Sl::Loader& l) { l.beginGroup(9); }, F::Corrupted},
        {"fixed int16 read as varint", "06 CC 01 00", [&](Sl::Loader& l) { l.readInt16(&i16); }, F::WrongType},
        {"int32 read as float", "06 D1 02", [&](Sl::Loader& l) { l.readFloat(&f); }, F::WrongType},
        {"int32 skipped as float", "06 D0 01 00 00 00", [](Sl::Loader& l) { l.skipFloat(); }, F::WrongType},
        {"group version above maximum", "04 03 03", [](Sl::Loader& l) { l.beginGroup(2); }, F::OldVersion},
        {"group version at maximum", "04 03 03", [](Sl::Loader& l) { EXPECT_EQ(l.beginGroup(3), 3u); }, F::None},
        {"blob longer than the input", "04 FF FF FF FF 0F 61", [](Sl::Loader& l) { Sl::loadString(l); }, F::EndOfBuffer},
        {"blob length one past the end", "04 03 61 62", [](Sl::Loader& l) { l.readBlobSize(); }, F::EndOfBuffer},
        {"skip blob past the end", "04 03 61 62", [](Sl::Loader& l) { l.skipBlob(); }, F::EndOfBuffer},
        {"skip group past the end", "04 08 01", [](Sl::Loader& l) { l.skipGroup(); }, F::EndOfBuffer},
        {"flag bits 3 to 7 are ignored", "FC 05",
         [](Sl::Loader& l) { uint8_t v = 0; l.readUInt8(&v); EXPECT_EQ(v, 5); }, F::None},
    };
    // The file is included here, unlike in the test of truncations, so the istream loader also
    // meets these errors with a real file behind it.
    for (const Case& c : cases) {
        for (const Source source : AllSources) {
            EXPECT_EQ(failureOf(source, hex(c.bytes), c.read), c.expected) << c.what << " " << sourceName(source);
        }
    }
}

TEST(LoaderBin, ValuesFromOtherWriters)
{
    for (const Source source : AllSources) {
        // Big-endian with 4-byte headers: group {uint16 fixed 0x1234, float 1.0, blob "xyz"}.
        readFrom(source, hex("01 00 00 00 14 12 34 3F 80 00 00 03 78 79 7A"), [](Sl::Loader& l) {
            // The header 00 00 00 14 is 20 = 2 * 10: two bytes of uint16, four of float, and four
            // for the text with its length. The low bit is clear, so the version is 0 and none is
            // stored.
            Sl::LoaderGroup g(l, 0);
            uint16_t v;
            l.readUInt16(&v, EnumIntEncoding::Fixed);
            EXPECT_EQ(v, 0x1234);
            float f;
            l.readFloat(&f);
            EXPECT_EQ(f, 1.0f);
            EXPECT_EQ(Sl::loadString(l), "xyz");
        });
        // skipBlob and skipGroup on a big-endian stream pass over exactly what is stored.
        readFrom(source, hex("01 02 61 62 00 00 00 05 07 05 2A"), [](Sl::Loader& l) {
            // The blob's length 02 is a varint even in this order, while the group header 00 00 00
            // 05 is a big-endian number: 2 * 2 + 1, two bytes of content with the version among
            // them. Skipping has to pass 07 and 05 and land on 2A.
            l.skipBlob();
            l.skipGroup(); // version 7 inside the length
            uint8_t v;
            l.readUInt8(&v);
            EXPECT_EQ(v, 0x2A);
        });
        // A foreign bool 0x02 reads as true; readBlobData without readBlobSize reads the length.
        readFrom(source, hex("04 02 03 61 62 63 00"), [](Sl::Loader& l) {
            bool b = false;
            l.readBool(&b);
            EXPECT_TRUE(b);
            // The array is zeroed because the stored text has no terminator: readBlobData fills
            // three bytes and the fourth stays 0.
            char text[4] = {};
            l.readBlobData(text);
            EXPECT_STREQ(text, "abc");
            char untouched = 'u';
            // The blob read here has length 00, so nothing is written to the target and the marker
            // survives.
            l.readBlobData(&untouched);
            EXPECT_EQ(untouched, 'u');
        });
        // Without tags nothing detects a float read where an int32 was written.
        readFrom(source, hex("04 00 00 80 3F"), [](Sl::Loader& l) {
            // 00 00 80 3F is the pattern of 1.0f in little-endian order. With tags on, the same
            // mismatch ends in WrongType, as the table of damaged streams shows.
            float f;
            l.readFloat(&f);
            EXPECT_EQ(f, 1.0f);
        });
    }
}

TEST(LoaderBin, InputStreamStartsAtItsCurrentPosition)
{
    // A file header in front of the stream: lengths are checked against what follows the start.
    const std::string header = "MAGIC";
    const SlTest::TemporaryFile path("sl_loader_offset.bin");
    struct Case {
        const char* stream;
        Failure expected;
    };
    // The second stream promises three bytes and has two. Measured against the whole file, header
    // included, the length would seem to fit; it has to be measured from where the loader started.
    for (const Case c : {Case{"04 02 61 62", Failure::None}, Case{"04 03 61 62", Failure::EndOfBuffer}}) {
        const Bytes bytes = hex(c.stream);
        const std::string content = header + std::string(bytes.begin(), bytes.end());
        path.write(content);
        std::ifstream file(path.path(), std::ios::binary);
        std::istringstream text(content);
        // Both kinds of stream are handled through their base class, since the loader takes any
        // istream that it can read from the current position.
        for (std::istream* in : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&text)}) {
            in->seekg(static_cast<std::streamoff>(header.size()));
            Failure got = Failure::None;
            try {
                Sl::LoaderBinIStream loader(*in);
                // If the loader had gone back to the start of the file, it would have taken the
                // letter M for its flags byte.
                EXPECT_EQ(loader.streamFlags(), 0x04);
                EXPECT_EQ(Sl::loadString(loader), "ab");
            } catch (const Sl::EndOfBufferException&) {
                got = Failure::EndOfBuffer;
            }
            EXPECT_EQ(got, c.expected) << c.stream;
        }
    }
}

// Closing a group on a loader does not move the read position. Readers must therefore read or skip
// each field of a group, in order, including those they have no use for.
TEST(LoaderBin, EndGroupDoesNotSkipWhatWasLeftUnread)
{
    // group {uint8 1, uint8 2}, uint8 3: a reader that stops after the first field misreads.
    const Bytes bytes = hex("04 04 01 02 03");
    // The header 04 is 2 * 2: two bytes of content and no version. After the first field the
    // position stays on the second, so the read after the group gives 2, and the 3 is left over.
    Sl::LoaderBinArray l(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t v;
    {
        Sl::LoaderGroup g(l, 0);
        l.readUInt8(&v);
    }
    l.readUInt8(&v);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(l.remaining(), 1u);
}

// A handler for std::exception does not see the errors of the serializer. Code that has to survive
// bad data must catch Sl::Exception or one of its specific types as well.
TEST(LoaderBin, SerializerExceptionsAreNotStdExceptions)
{
    const Bytes bytes = hex("04");
    Sl::LoaderBinArray l(bytes.data(), 1);
    uint8_t v;
    bool caughtBySl = false;
    try {
        // The inner handler would take the error first if it were derived from std::exception;
        // passing it by and reaching the outer one is the proof.
        try {
            l.readUInt8(&v);
        } catch (const std::exception&) {
            FAIL() << "caught as std::exception";
        }
    } catch (const Sl::Exception&) {
        caughtBySl = true;
    }
    EXPECT_TRUE(caughtBySl);
}

} // namespace LoaderBinTests

// ---- Varints on every back end ----

namespace VarintTests {

using namespace SlTest;
using Sl::EnumByteOrder;

// Values whose variable-length form ends in the byte 0x7F: the largest one- and two-byte
// numbers, and their zigzag counterparts (-64 and -8192), each followed by a marker byte.
void writeValues(Sl::Saver& s)
{
    // 127 is 7F and 16383 is FF 7F. Zigzag turns -64 into 127 and -8192 into 16383, so these give
    // the same bytes. 0x7F7F is the counterpart: its plain bytes are 7F 7F, but as a varint it is
    // FF FE 01. 0x7F is the largest byte without a continuation bit, so an end test that is off by
    // one would run on into the next value.
    s.writeUInt16("a", 127);
    s.writeUInt32("b", 16383);
    s.writeUInt64("c", 127);
    s.writeInt16("d", -64);
    s.writeInt32("e", -64);
    s.writeInt64("f", -8192);
    s.writeUInt32("g", 0x7F7F);
    s.writeUInt8("end", 0xAB);
}

// Must read in the order and types of writeValues, as a stream without tags does not show a
// mismatch. The variables start at zero, a value that is not written, so one left untouched shows.
void readValues(Sl::Loader& l, const std::string& where)
{
    uint16_t a = 0;
    uint32_t b = 0;
    uint64_t c = 0;
    int16_t d = 0;
    int32_t e = 0;
    int64_t f = 0;
    uint32_t g = 0;
    uint8_t end = 0;
    l.readUInt16(&a);
    l.readUInt32(&b);
    l.readUInt64(&c);
    l.readInt16(&d);
    l.readInt32(&e);
    l.readInt64(&f);
    l.readUInt32(&g);
    l.readUInt8(&end);
    EXPECT_EQ(a, 127u) << where;
    EXPECT_EQ(b, 16383u) << where;
    EXPECT_EQ(c, 127u) << where;
    EXPECT_EQ(d, -64) << where;
    EXPECT_EQ(e, -64) << where;
    EXPECT_EQ(f, -8192) << where;
    EXPECT_EQ(g, 0x7F7Fu) << where;
    EXPECT_EQ(end, 0xAB) << where;
}

// Skipping returns no value to check, so the marker does the work: it is found at the right place
// just if the skips together passed the right number of bytes.
void skipValues(Sl::Loader& l, const std::string& where)
{
    l.skipUInt16();
    l.skipUInt32();
    l.skipUInt64();
    l.skipInt16();
    l.skipInt32();
    l.skipInt64();
    l.skipUInt32();
    uint8_t end = 0;
    l.readUInt8(&end);
    EXPECT_EQ(end, 0xAB) << where << " (skipped)";
}

using Read = std::function<void(Sl::Loader&, const std::string&)>;

// Reads one stream through the three loader classes and adds the class to the message. The array
// loader can also tell how much is left; for the other two the marker at the end of the values has
// to do.
void readEveryWay(const Bytes& bytes, const std::string& where, const Read& read)
{
    {
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        read(loader, where + " array");
        EXPECT_EQ(loader.remaining(), 0u) << where;
    }
    {
        const std::deque<uint8_t> d(bytes.begin(), bytes.end());
        Sl::LoaderBinDeque loader(d);
        read(loader, where + " deque");
    }
    {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        Sl::LoaderBinIStream loader(in);
        read(loader, where + " stream");
    }
}

TEST(Varint, ValuesEndingInByte7FOnEveryBackEnd)
{
    // Without type tags, after the flags byte: 7F | FF 7F | 7F | 7F | 7F | FF 7F | FF FE 01 | AB.
    const Bytes expected = hex("7F FF 7F 7F 7F 7F FF 7F FF FE 01 AB");
    for (const Backend backend : {Backend::Array, Backend::Deque, Backend::Flex, Backend::OStream}) {
        for (const EnumByteOrder order : {EnumByteOrder::Little, EnumByteOrder::Big}) {
            for (const bool noTags : {true, false}) {
                const std::string where = std::string(backendName(backend)) + (order == EnumByteOrder::Big ? " big" : " little")
                    + (noTags ? "" : " tagged");
                const Bytes bytes = saveWith(backend, order, noTags, writeValues);
                if (noTags) {
                    // The flags byte is left out of the comparison because it differs with the
                    // back end and the byte order. The rest may not differ: the stream holds
                    // varints and one single byte, nothing that byte order touches. Tagged streams
                    // are checked through reading alone.
                    EXPECT_EQ(toHex(Bytes(bytes.begin() + 1, bytes.end())), toHex(expected)) << where;
                }
                readEveryWay(bytes, where, readValues);
                readEveryWay(bytes, where, skipValues);
            }
        }
    }
}

} // namespace VarintTests

// ---- Value helpers and vector serializers ----

namespace ValueHelpersTests {

using namespace SlTest;

TEST(ValueHelpers, StringsRoundTrip)
{
    // The explicit length 10 keeps the zero byte and what follows it; without it the string would
    // end at the zero. The last text has characters of two bytes in UTF-8, where the stored length
    // counts bytes.
    for (const std::string& text : {std::string(), std::string("plain"), std::string("nul\0inside", 10),
                                   std::string("\xC3\xA9t\xC3\xA9")}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveString("t", s, text); });
        readAll(bytes, [&](Sl::Loader& l) { EXPECT_EQ(Sl::loadString(l), text); });
    }
}

TEST(ValueHelpers, PathsAreStoredWithForwardSlashes)
{
    // The stored member is the path given to the saver and loaded is what must come back. For the
    // first row the two differ, because the slashes are already turned when saving.
    struct Case {
        const char* stored;
        const char* loaded;
    };
    const Case cases[] = {{"a\\b\\c.png", "a/b/c.png"}, {"textures/\xC3\xA9t\xC3\xA9.png", "textures/\xC3\xA9t\xC3\xA9.png"},
                          {"", ""}};
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveWString("p", s, boost::filesystem::path(c.stored)); });
        // Skips the flags byte and the length, which is one byte as long as a path is shorter than
        // 128 bytes. For the empty path these two are the whole stream, and the range is empty.
        EXPECT_EQ(std::string(bytes.begin() + 2, bytes.end()), c.loaded);
        readAll(bytes, [&](Sl::Loader& l) {
            // The path starts with other content so that loading an empty text has to replace it;
            // a loader that left the target alone would fail on the last row.
            boost::filesystem::path p("previous");
            Sl::loadWString(l, p);
            EXPECT_EQ(p.string(), c.loaded);
        });
    }
    // A backslash path written by another system loads with forward slashes.
    const Bytes foreign = bytesOf([](Sl::Saver& s) { Sl::saveString("p", s, "dir\\file.cved"); });
    readAll(foreign, [](Sl::Loader& l) {
        boost::filesystem::path p;
        Sl::loadWString(l, p);
        EXPECT_EQ(p.string(), "dir/file.cved");
    });
}

TEST(ValueHelpers, UuidRoundTripsAsVersionlessGroup)
{
    // The first and last bytes are large and all sixteen differ, so a reversed or sign-extended
    // byte would show.
    const boost::uuids::uuid id{{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF}};
    const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveUuid("id", s, id); });
    EXPECT_EQ(bytes[1], 0x20); // 16 content bytes, no version bit
    readAll(bytes, [&](Sl::Loader& l) {
        boost::uuids::uuid back{};
        Sl::loadUuid(l, back);
        EXPECT_EQ(back, id);
    });
}

TEST(VectorSerializers, StoredLayoutsByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(Sl::Saver&)> write;
        bool noTags;
        const char* bytes;
    };
    // A vector is a group of floats: two make 8 bytes and the header 0x10, and with a tag on each
    // they make 10 bytes and the header 0x14. glm::quat takes w as its first argument, while the
    // stream has it last, so the 1 given first ends up as the final 00 00 80 3F.
    const Case cases[] = {
        {"vec2", [](Sl::Saver& s) { Sl::saveVec2("v", s, {1, 2}); }, true, "04 10 00 00 80 3F 00 00 00 40"},
        {"vec2 tagged", [](Sl::Saver& s) { Sl::saveVec2("v", s, {1, 2}); }, false,
         "06 C8 14 D8 00 00 80 3F D8 00 00 00 40"},
        {"quat w last", [](Sl::Saver& s) { Sl::saveQuat("q", s, glm::quat(1, 0, 0, 0)); }, true,
         "04 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(bytesOf(c.write, c.noTags ? Tags::Off : Tags::On)), c.bytes) << c.what;
    }
    const Bytes mat = bytesOf([](Sl::Saver& s) { Sl::saveMat3("m", s, glm::mat3(1.0f)); });
    // The matrix is a group of three groups with three floats each. An inner one has the header 2
    // * 12 = 24 and takes 13 bytes in all; three of them make 39, so the outer header is 78, and
    // with its own byte the matrix takes 40.
    ASSERT_EQ(mat.size(), 1u + 40u);
    EXPECT_EQ(mat[1], 78);
    EXPECT_EQ(mat[2], 24);
}

TEST(VectorSerializers, ValuesRoundTripBitForBit)
{
    // Values that a detour through text or a change of precision would lose: a negative zero, the
    // next float after 1, and below it 1e-40f, which is smaller than the smallest normal float.
    const glm::vec2 v2(-0.0f, std::nextafter(1.0f, 2.0f));
    const glm::vec3 v3(1e-40f, -3.5f, 1e30f);
    const glm::quat q(0.5f, -0.25f, 0.125f, -0.0f); // w, x, y, z
    glm::mat3 m;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // The nine elements run from -4.5 to 3.5 in steps of 1, so rows and columns that got
            // swapped would not compare equal.
            m[c][r] = static_cast<float>(c * 3 + r) - 4.5f;
        }
    }
    for (const bool noTags : {true, false}) {
        const Bytes bytes = bytesOf(
            [&](Sl::Saver& s) {
                Sl::saveVec2("a", s, v2);
                Sl::saveVec3("b", s, v3);
                Sl::saveQuat("c", s, q);
                Sl::saveMat3("d", s, m);
            },
            noTags ? Tags::Off : Tags::On);
        readAll(bytes, [&](Sl::Loader& l) {
            glm::vec2 a;
            glm::vec3 b;
            glm::quat c;
            glm::mat3 d;
            Sl::loadVec2(l, a);
            Sl::loadVec3(l, b);
            Sl::loadQuat(l, c);
            Sl::loadMat3(l, d);
            // Compared as bytes because == takes -0.0f and 0.0f for equal, so a lost sign would
            // pass.
            EXPECT_EQ(std::memcmp(&a, &v2, sizeof a), 0);
            EXPECT_EQ(std::memcmp(&b, &v3, sizeof b), 0);
            EXPECT_EQ(std::memcmp(&c, &q, sizeof c), 0);
            EXPECT_EQ(std::memcmp(&d, &m, sizeof d), 0);
        });
    }
}

TEST(VectorSerializers, ProjectOntoSegment)
{
    const glm::vec3 a(1, 1, 0), b(5, 1, 0);
    // The segment runs along x from 1 to 5. The first point projects to a parameter of 8 / 4 = 2
    // and is held at the end b, the second to -3 / 4 and is held at a, and the third lies half
    // way, at x = 3.
    EXPECT_EQ(projectOntoSegment({9, 3, 0}, a, b), b);
    EXPECT_EQ(projectOntoSegment({-2, 0, 7}, a, b), a);
    EXPECT_EQ(projectOntoSegment({3, 4, 0}, a, b), glm::vec3(3, 1, 0));
    // A segment of length zero has no direction to project on, and the division by its squared
    // length must not happen; the answer is its one point.
    EXPECT_EQ(projectOntoSegment({3, 4, 0}, a, a), a);
}

} // namespace ValueHelpersTests

// ---- Byte deltas ----

namespace ByteDeltaTests {

using SlTest::Bytes;

// Turns text into bytes. The helper of the same name used in the other sections, which runs a
// writer, is not brought into this namespace.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(ByteDelta, TargetsComeBackFromTheirBases)
{
    // 610 bytes in which two long uniform stretches enclose a middle that is easy to tell apart,
    // so targets can share the start, the end or both with the base.
    const std::string base = std::string(300, 'a') + "0123456789" + std::string(300, 'b');
    struct Case {
        const char* name;
        std::string target;
        bool shorter; // whether a difference is kept at all
    };
    std::string scattered = base;
    // Three separate places, one of them two bytes wide, so the delta has to return to copying
    // from the base between them.
    scattered[5] = 'X';
    scattered[150] = 'Y';
    scattered[151] = 'Z';
    scattered[500] = 'W';
    const Case cases[] = {
        {"the same bytes", base, true},
        {"bytes changed in places", scattered, true},
        {"a longer middle", std::string(300, 'a') + "0123456789abcdef" + std::string(300, 'b'), true},
        {"a shorter middle", std::string(300, 'a') + "01" + std::string(300, 'b'), true},
        {"appended", base + "tail", true},
        {"cut", base.substr(0, 400), true},
        {"nothing in common", std::string(610, 'z'), false},
        {"empty", std::string(), false},
    };
    for (const Case& c : cases) {
        const auto delta = Sl::encodeDelta(bytesOf(base), bytesOf(c.target));
        // encodeDelta returns an empty optional when storing the difference does not pay, and the
        // caller then keeps the target whole. An empty target falls under this too, since nothing
        // can be shorter than it.
        ASSERT_EQ(delta.has_value(), c.shorter) << c.name;
        if (delta) {
            // A delta that is kept has to be worth it: for a target of 610 bytes it must stay at
            // 305 or less.
            EXPECT_LT(delta->size(), c.target.size() / 2 + 1) << c.name;
            EXPECT_EQ(Sl::applyDelta(bytesOf(base), *delta), bytesOf(c.target)) << c.name;
        }
    }
}

TEST(ByteDelta, DifferencesThatDoNotFitTheirBaseAreRefused)
{
    const Bytes base = bytesOf(std::string(100, 'a') + "middle" + std::string(100, 'b'));
    Bytes target = base;
    // Position 103 lies in the word in the middle, three bytes after the 100 leading letters, so
    // the difference needs the base on both sides of the change.
    target[103] = 'X';
    const auto delta = Sl::encodeDelta(base, target);
    ASSERT_TRUE(delta);
    // Cut short anywhere, or read over a shorter base, the difference fails as damaged data.
    for (size_t n = 0; n < delta->size(); ++n) {
        EXPECT_THROW(Sl::applyDelta(base, Bytes(delta->begin(), delta->begin() + static_cast<std::ptrdiff_t>(n))),
            Sl::CorruptedDataException)
            << n << " bytes";
    }
    // The base ends before the part the delta refers to; applying it has to notice this instead of
    // reading past the end.
    EXPECT_THROW(Sl::applyDelta(Bytes(base.begin(), base.begin() + 50), *delta), Sl::CorruptedDataException);
    Bytes trailing = *delta;
    // Bytes after the end of a delta are an error as well, so exactly one length is accepted.
    trailing.push_back(0);
    EXPECT_THROW(Sl::applyDelta(base, trailing), Sl::CorruptedDataException);
}

} // namespace ByteDeltaTests

// ---- Revisions: savers, loaders and the store ----

namespace RevisionTests {

using namespace SlTest;
using boost::uuids::uuid;

// Ids that are zero except for the last byte: different for different n, and the same again
// whenever n is the same, which lets a test name an earlier object or revision.
uuid makeId(uint8_t n)
{
    uuid id{};
    id.data[15] = n;
    return id;
}

// A shared object written through the per-object protocol: identifying fields, then the body
// (only when the object saver asks for it), then a trailer written on every save.
struct Thing {
    uuid id;
    uuid revision;
    std::string body;
    uint32_t trailer = 0;

    void save(Sl::RevisionSaver& parent) const
    {
        // The group encloses the shared fields in the parent's stream. It closes when save
        // returns, also when it is left by an exception.
        Sl::SaverGroup group("thing", parent, 2);
        Sl::saveUuid("id", parent, id);
        Sl::saveUuid("revision", parent, revision);
        // A null result means that this body is already stored and must not be written again. The
        // saver lives just within the if, so it is released, and its bytes delivered, before the
        // trailer goes to the parent. In inline mode the same call leads back into the parent's
        // own stream, so the order of the calls is also the order of the bytes.
        if (auto body_saver = parent.objectSaver(id, revision)) {
            Sl::saveString("body", *body_saver, body);
        }
        parent.writeUInt32("trailer", trailer);
    }

    // Mirrors save step by step. The id and revision have to be read first, as they are the key
    // for finding the body.
    void load(Sl::RevisionLoader& parent)
    {
        Sl::LoaderGroup group(parent, 2);
        Sl::loadUuid(parent, id);
        Sl::loadUuid(parent, revision);
        // Asked for on each load, without a condition: even when the save wrote no body for this
        // occurrence, a record for the pair exists from an earlier one.
        auto body_loader = parent.objectLoader(id, revision);
        body = Sl::loadString(*body_loader);
        parent.readUInt32(&trailer);
    }
};

// Reads the count and then that many things, the counterpart of commitThings. The body loaders
// come from the loader passed in, so it has to belong to the generation being read.
std::vector<Thing> loadThings(Sl::RevisionLoader& loader)
{
    uint32_t count = 0;
    loader.readUInt32(&count);
    std::vector<Thing> things(count);
    for (Thing& t : things) {
        t.load(loader);
    }
    return things;
}

// The generation becomes readable when the saver is released at the end of this function, so
// callers can load it as soon as the call returns.
void commitThings(Sl::RevisionStore& store, const std::vector<Thing>& things)
{
    auto saver = store.commit();
    saver->writeUInt32("count", static_cast<uint32_t>(things.size()));
    for (const Thing& t : things) {
        t.save(*saver);
    }
}

std::unique_ptr<Sl::RevisionStore> newStore()
{
    return std::make_unique<Sl::RevisionStore>(std::make_unique<Sl::SaverLoaderBinManager>());
}

TEST(RevisionSaver, InlineModeWritesBodiesInPlace)
{
    const Thing thing{makeId(1), makeId(2), "body text", 7};
    Bytes viaProtocol;
    {
        const auto saver = Sl::makeRevisionSaver(&viaProtocol);
        // Set after the saver was made. The bytes are delivered when the saver is released at the
        // end of this block, and they replace what the output holds at that moment.
        viaProtocol = {1, 2, 3}; // replaced, not appended to
        thing.save(*saver);
        thing.save(*saver); // written twice, body twice
    }
    // The same fields written with a plain saver and without the protocol. Equal bytes mean that
    // inline mode adds nothing to the format, and that here, unlike in the store, a pair written
    // twice has its body twice.
    const Bytes plain = bytesOf([&](Sl::Saver& s) {
        for (int i = 0; i < 2; ++i) {
            Sl::SaverGroup group("thing", s, 2);
            Sl::saveUuid("id", s, thing.id);
            Sl::saveUuid("revision", s, thing.revision);
            Sl::saveString("body", s, thing.body);
            s.writeUInt32("trailer", thing.trailer);
        }
    });
    EXPECT_EQ(viaProtocol, plain);

    // Each load has to find its body in place, right after the revision, for the second one to
    // start at the right byte.
    const auto loader = Sl::makeRevisionLoader(viaProtocol.data(), viaProtocol.size());
    for (int i = 0; i < 2; ++i) {
        Thing back;
        back.load(*loader);
        EXPECT_EQ(back.body, thing.body);
        EXPECT_EQ(back.trailer, 7u);
    }
}

TEST(RevisionSaver, UnfinishedStreamLeavesTheOutputAsItWas)
{
    struct WriteFailure {};
    // Released while an exception unwinds (the scope has closed its group, so the stream would
    // look whole), or with a group still open: no partial stream reaches the output.
    for (const bool throwMidway : {true, false}) {
        // Content from before, so that an output that was cleared can be told from one that was
        // left alone.
        Bytes output{1, 2, 3};
        try {
            const auto saver = Sl::makeRevisionSaver(&output);
            saver->writeUInt32("count", 1);
            if (throwMidway) {
                Sl::SaverGroup group("thing", *saver, 2);
                throw WriteFailure();
            }
            // Left open with no exception thrown, so the saver itself has to notice, when it is
            // released, that its stream is not finished.
            saver->beginGroup("thing", 2);
        } catch (const WriteFailure&) {
        }
        EXPECT_EQ(output, (Bytes{1, 2, 3})) << throwMidway;
    }
    // A saver made while another exception is in flight still delivers its bytes.
    Bytes output;
    try {
        // The destructor runs while WriteFailure unwinds, so an exception is already in flight
        // when its saver is made and when it is released. Asking just whether there is one would
        // drop a complete stream; what matters is whether one was added during the saver's
        // lifetime.
        struct SavesOnUnwind {
            Bytes& out;
            ~SavesOnUnwind()
            {
                const auto saver = Sl::makeRevisionSaver(&out);
                saver->writeUInt8("v", 7);
            }
        } guard{output};
        throw WriteFailure();
    } catch (const WriteFailure&) {
    }
    EXPECT_EQ(toHex(output), "04 07");
}

TEST(RevisionSaver, WithoutOutputTheBytesStayWithInner)
{
    const auto saver = Sl::makeRevisionSaver(nullptr, Sl::EnumTypeTags::On);
    saver->writeUInt8("v", 5);
    // With no output to deliver to, the bytes are taken from the inner saver: flags 06 for tags,
    // the tag CB and the value.
    EXPECT_EQ(toHex(saver->saver().bytes()), "06 CB 05");
}

// In this mode objectSaver hands out the saver itself as a shared pointer, which works just for an
// object that a shared_ptr already owns. One on the stack ends in std::bad_weak_ptr, so revision
// savers should come from makeRevisionSaver or from a store.
TEST(RevisionSaver, NotOwnedBySharedPtrCannotHandItselfOut)
{
    Sl::RevisionSaver saver(nullptr, new Sl::SaverBinFlex(Sl::EnumByteOrder::Host, true), nullptr);
    EXPECT_THROW(saver.objectSaver(makeId(1), makeId(1)), std::bad_weak_ptr);
}

TEST(RevisionStore, NewStoreHasNothing)
{
    auto store = newStore();
    EXPECT_FALSE(store->hasRevisions());
    EXPECT_FALSE(store->hasNext());
    EXPECT_FALSE(store->hasPrevious());
    // An empty store answers with a null loader here, while the functions that move to another
    // generation throw.
    EXPECT_EQ(store->currentLoader(), nullptr);
}

TEST(RevisionStore, UnchangedObjectsShareOneBody)
{
    auto store = newStore();
    Thing a{makeId(1), makeId(10), "A body", 1};
    Thing b{makeId(2), makeId(20), "B body", 2};
    {
        // The same pair twice in one save: one body, the second occurrence without it.
        auto saver = store->commit();
        // The first request for a pair gets a saver and so creates the record; the second finds it
        // and gets null. This first commit is generation 0, so the next one is 1.
        EXPECT_NE(store->objectSaver(makeId(9), makeId(9)), nullptr);
        EXPECT_EQ(store->objectSaver(makeId(9), makeId(9)), nullptr);
    }
    // The third entry repeats the first and is written without its body. It still has to load in
    // full, which is checked below on the previous generation.
    commitThings(*store, {a, b, a});
    EXPECT_EQ(store->currentGeneration(), 1u);
    a.trailer = 5; // outside the body: same revision
    // Body and revision change together. With the old revision the store would find the record for
    // the pair and skip the new text.
    b.body = "B changed";
    b.revision = makeId(21);
    commitThings(*store, {a, b});
    EXPECT_EQ(store->currentGeneration(), 2u);
    EXPECT_TRUE(store->hasPrevious());

    auto loader = store->currentLoader();
    auto now = loadThings(*loader);
    ASSERT_EQ(now.size(), 2u);
    // The body of the first thing was not written in this commit and comes from the record of the
    // one before, while its trailer of 5 comes from the new snapshot.
    EXPECT_EQ(now[0].body, "A body");
    EXPECT_EQ(now[0].trailer, 5u);
    EXPECT_EQ(now[1].body, "B changed");

    // previousLoader makes the earlier generation current and returns its loader. The old body of
    // the second thing is still there because it is kept under its old revision.
    auto before = loadThings(*store->previousLoader());
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[1].body, "B body");
    EXPECT_EQ(before[2].body, "A body");
    EXPECT_EQ(before[0].trailer, 1u);
}

TEST(RevisionStore, UndoRedoAndCommitAfterUndo)
{
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "first", 0}});
    EXPECT_FALSE(store->hasPrevious());
    commitThings(*store, {{makeId(1), makeId(2), "second", 0}});
    EXPECT_FALSE(store->hasNext());

    // The move changes which generation is current and keeps the later one, so hasNext becomes
    // true.
    EXPECT_EQ(loadThings(*store->previousLoader())[0].body, "first");
    EXPECT_TRUE(store->hasNext());
    EXPECT_EQ(loadThings(*store->nextLoader())[0].body, "second"); // nothing removed by moving
    EXPECT_EQ(store->currentGeneration(), 1u);

    // Called for the move alone; the loader it returns is dropped. The next commit then takes the
    // place of generation 1, and its number is 1 again.
    store->previousLoader();
    commitThings(*store, {{makeId(1), makeId(3), "third", 0}});
    EXPECT_EQ(store->currentGeneration(), 1u);
    EXPECT_FALSE(store->hasNext());
    // The record of the discarded generation is gone: its pair can be written anew.
    EXPECT_THROW(store->objectLoader(makeId(1), makeId(2)), Sl::CorruptedDataException);
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "third");
    EXPECT_EQ(loadThings(*store->previousLoader())[0].body, "first");
}

TEST(RevisionStore, ABodyDroppedWithTheRedoHistoryIsWrittenAgainWhenNamedAgain)
{
    // The commit after the undo names exactly the pair whose record it discards. The store must
    // not go by the memory of having written it before, or the new snapshot would refer to a body
    // that no longer exists.
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "first", 0}});
    commitThings(*store, {{makeId(1), makeId(2), "second", 0}});
    store->previousLoader();
    // The pair written last went with the redo history; naming it again writes its body anew.
    commitThings(*store, {{makeId(1), makeId(2), "again", 0}});
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "again");
    // Here the record does exist, so the text given with this commit is ignored, and both
    // generations read the body stored under the pair.
    commitThings(*store, {{makeId(1), makeId(2), "unchanged pair", 0}});
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "again");
    EXPECT_EQ(loadThings(*store->previousLoader())[0].body, "again");
}

TEST(RevisionStore, CommitAfterUndoRemovesObjectsWithoutRecords)
{
    // The second object is named just in the generation that the undo leaves behind. Once a new
    // commit replaces that generation, the object has no record left and must go as well, or the
    // store would grow with each undone addition.
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "kept", 0}});
    commitThings(*store, {{makeId(1), makeId(1), "kept", 0}, {makeId(2), makeId(1), "later", 0}});
    EXPECT_EQ(store->objectCount(), 2u);
    store->previousLoader();
    commitThings(*store, {{makeId(1), makeId(1), "kept", 0}});
    EXPECT_EQ(store->objectCount(), 1u);
}

TEST(RevisionStore, RecordsAreEmptyUntilTheirSaversAreReleased)
{
    auto store = newStore();
    auto root = store->commit();
    auto body = store->objectSaver(makeId(1), makeId(1));
    Sl::saveString("b", *body, "text");
    // The record exists from the moment its saver is handed out, but it is empty. Without even a
    // flags byte the loader cannot be made, so the error is the end of the input and not the
    // missing record reported elsewhere.
    EXPECT_THROW(store->objectLoader(makeId(1), makeId(1)), Sl::EndOfBufferException); // empty bytes
    // Releasing the saver delivers the bytes. The commit is still open at this point, so a body
    // can be read before the snapshot that names it is finished.
    body.reset();
    EXPECT_EQ(Sl::loadString(*store->objectLoader(makeId(1), makeId(1))), "text");
    EXPECT_THROW(store->currentLoader(), Sl::EndOfBufferException);
    root.reset();
    EXPECT_NE(store->currentLoader(), nullptr);
}

TEST(RevisionStore, FailedCommitLeavesTheStoreAsItWas)
{
    auto store = newStore();
    commitThings(*store, {{makeId(1), makeId(1), "one", 0}});
    commitThings(*store, {{makeId(1), makeId(2), "two", 0}});
    store->previousLoader(); // generation 0 current, generation 1 redoable

    struct WriteFailure {};
    // The failure comes either while the body is still being written or after its record is
    // complete. The second is the harder case: a finished record has to be taken back because the
    // commit it belongs to did not succeed.
    for (const bool failInBody : {false, true}) {
        try {
            auto saver = store->commit();
            saver->writeUInt32("count", 1);
            // Unwinding destroys these in reverse order: the body's saver if it is still held,
            // then the group, then the root saver. The root therefore looks like a finished stream
            // when it is released, and the store must see by other means that the commit failed.
            Sl::SaverGroup group("thing", *saver, 2);
            auto body = saver->objectSaver(makeId(1), makeId(3));
            Sl::saveString("body", *body, "half");
            if (failInBody) {
                throw WriteFailure();
            }
            body.reset();
            throw WriteFailure();
        } catch (const WriteFailure&) {
        }
        EXPECT_EQ(store->currentGeneration(), 0u);
        // The redo history may be discarded just when a commit succeeds; dropped when the commit
        // begins, it could not be brought back here.
        ASSERT_TRUE(store->hasNext()) << "the redo generation survives";
        EXPECT_THROW(store->objectLoader(makeId(1), makeId(3)), Sl::CorruptedDataException);
        EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "one");
        EXPECT_EQ(loadThings(*store->nextLoader())[0].body, "two");
        // Back to generation 0, so the second round starts from the same state as the first.
        store->previousLoader();
    }
    // A later commit works normally.
    commitThings(*store, {{makeId(1), makeId(4), "four", 0}});
    EXPECT_EQ(store->currentGeneration(), 1u);
    EXPECT_EQ(loadThings(*store->currentLoader())[0].body, "four");
}

TEST(RevisionStore, MissingGenerationsAndRecordsAreReportedNotRead)
{
    auto store = newStore();
    // A failed move or lookup reports CorruptedDataException and leaves the position alone: after
    // the one commit below, the refused step back still has generation 0 current.
    EXPECT_THROW(store->nextLoader(), Sl::CorruptedDataException);
    EXPECT_THROW(store->previousLoader(), Sl::CorruptedDataException);
    EXPECT_THROW(store->objectLoader(makeId(1), makeId(1)), Sl::CorruptedDataException);
    commitThings(*store, {});
    EXPECT_THROW(store->previousLoader(), Sl::CorruptedDataException);
    EXPECT_EQ(store->currentGeneration(), 0u);
}

TEST(RevisionStore, ClearAndTrim)
{
    auto store = newStore();
    for (uint8_t i = 0; i < 5; ++i) {
        // The loop counter serves as both revision and trailer, so the trailer of a loaded thing
        // tells which commit it came from.
        commitThings(*store, {{makeId(1), makeId(i), "gen", i}});
    }
    // Five generations shrink to the newest two, so one step back is possible and a second is not.
    // The newest is still the one with trailer 4.
    store->trimHistory(2);
    EXPECT_TRUE(store->hasPrevious());
    store->previousLoader();
    EXPECT_FALSE(store->hasPrevious());
    EXPECT_EQ(loadThings(*store->nextLoader())[0].trailer, 4u);
    store->clear();
    EXPECT_FALSE(store->hasRevisions());
    EXPECT_EQ(store->objectCount(), 0u);
    commitThings(*store, {});
    // Clearing also resets the numbering: the next commit is generation 0 again.
    EXPECT_EQ(store->currentGeneration(), 0u);
}

TEST(RevisionStore, SimilarGenerationsAndBodiesAreKeptAsDifferencesAndReadBackWhole)
{
    // Many things, one of which changes per commit: snapshots and bodies repeat the ones before
    // them. Undo, redo, commits after undo, failed commits and trimming cut the chains of
    // differences anywhere; every generation must still read back exactly as it was written.
    std::mt19937 rng(5);
    auto store = newStore();
    std::vector<Thing> things;
    for (uint8_t i = 0; i < 30; ++i) {
        // Bodies of 200 equal letters that differ between things, so a body restored from the
        // wrong base is noticed.
        things.push_back({makeId(i), makeId(0), std::string(200, static_cast<char>('a' + i % 26)), i});
    }
    // What each generation must read back as, by its number. A commit after an undo reuses the
    // number and so overwrites the entry, and trimming must leave the numbers of the kept
    // generations as they are for the lookup to match.
    std::map<uint32_t, std::vector<Thing>> written;
    size_t wholeBytes = 0;
    uint8_t revision = 1;
    for (int step = 0; step < 300; ++step) {
        const uint32_t op = rng() % 10;
        // An undo or redo with nowhere to go does not match its branch and falls through to the
        // last one, which commits.
        if (op == 0 && store->hasPrevious()) {
            store->previousLoader();
        } else if (op == 1 && store->hasNext()) {
            store->nextLoader();
        } else if (op == 2) {
            // A commit that writes one thing without a count and then fails. Nothing is added to
            // the map, so the checks below require the store to read as it did before.
            try {
                auto saver = store->commit();
                things[0].save(*saver);
                throw std::runtime_error("write failure");
            } catch (const std::runtime_error&) {
            }
        } else if (op == 3) {
            store->trimHistory(1 + rng() % 12);
        } else {
            // The things are not set back on an undo. The next commit may therefore name revisions
            // whose records go with the discarded generations, and their bodies have to be written
            // again.
            Thing& changed = things[rng() % things.size()];
            changed.revision = makeId(revision++);
            // One letter changes at a random position, so the new body is nearly the same as the
            // one before it, the case in which a difference is short.
            changed.body[rng() % changed.body.size()] = static_cast<char>('A' + rng() % 26);
            changed.trailer = static_cast<uint32_t>(step);
            commitThings(*store, things);
            written[store->currentGeneration()] = things;
            wholeBytes += 2000;
        }
        ASSERT_TRUE(store->hasRevisions());
        // Checked after each step, including the failed commits and the trims, so an error is
        // reported at the step that caused it and not at a later one.
        const std::vector<Thing> current = loadThings(*store->currentLoader());
        const std::vector<Thing>& expected = written.at(store->currentGeneration());
        ASSERT_EQ(current.size(), expected.size());
        for (size_t i = 0; i < current.size(); ++i) {
            ASSERT_EQ(current[i].body, expected[i].body) << "step " << step << ", thing " << i;
            ASSERT_EQ(current[i].trailer, expected[i].trailer) << "step " << step;
        }
    }
    // Each commit changed 1 of 30 things: far less than the whole snapshots and bodies is kept.
    EXPECT_LT(store->storedBytes(), wholeBytes / 4);
}

TEST(SaverLoaderBinManager, MakesBinarySaversAndLoaders)
{
    Sl::SaverLoaderBinManager manager;
    auto saver = manager.createSaver();
    auto nested = manager.createNestedSaver();
    EXPECT_NE(saver.get(), nested.get());
    saver->writeUInt8("v", 3);

    // Longer than the result, so bytes left over from the old content would show.
    std::vector<uint8_t> out{9, 9, 9, 9, 9};
    manager.takeBytes(saver.get(), out);
    EXPECT_EQ(toHex(out), "04 03");

    auto target = manager.createSaver();
    // A nested stream goes into its parent as a blob. The nested saver is empty and so consists of
    // its flags byte 04, stored with the length 01 in front.
    manager.writeNested(*target, nested.get());
    std::vector<uint8_t> targetBytes;
    manager.takeBytes(target.get(), targetBytes);
    EXPECT_EQ(toHex(targetBytes), "04 01 04");

    auto loader = manager.createLoaderFor(out);
    uint8_t v = 0;
    loader->readUInt8(&v);
    EXPECT_EQ(v, 3);
    // Bytes without a flags byte are refused when the loader is made. A loader made without any
    // bytes, as below, can be created and fails at its first read.
    EXPECT_THROW(manager.createLoaderFor({}), Sl::EndOfBufferException);

    auto empty = manager.createLoader();
    EXPECT_THROW(empty->readUInt8(&v), Sl::EndOfBufferException);
}

} // namespace RevisionTests

} // namespace
