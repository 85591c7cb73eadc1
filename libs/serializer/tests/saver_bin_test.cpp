/*
 * Checks the binary stream format byte for byte and holds the saver back ends (array, deque, flex,
 * output stream) against each other. A stream starts with a flags byte for byte order, tags and
 * the form of group headers; a group's header holds twice the content size, plus one if a version
 * is stored. The table tests compare with written-out hex, while the random ones replay one list
 * of operations into the flex and the deque saver. Flex gives out its bytes only while no group is
 * open, so the generated streams close what they open. Further tests cover chunk ends and reuse in
 * flex and the capacity limits of the array saver.
 */
#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_array.h"
#include "serializer/saver_bin_deque.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"

#include "serializer/testing/stream_program.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using namespace SlTest;
using Sl::EnumByteOrder;
using Sl::EnumIntEncoding;

namespace {

// One group with version 3 and five values. Without tags its content is 12 bytes: 1 for the
// version, then 2, 1, 4, 1 and 3 for the values. The header is thus 2 * 12 + 1 = 25, hex 19.
void workedExample(Sl::Saver& s)
{
    s.beginGroup("group", 3);
    // As a varint, 300 becomes AC 02: its low seven bits, 2C, with the continuation bit set, then
    // the remaining 2.
    s.writeUInt32("count", 300, EnumIntEncoding::Varint);
    // Signed varints are zigzag coded, so -3 is stored as 5 and small negative numbers stay short.
    s.writeInt16("delta", -3, EnumIntEncoding::Varint);
    s.writeFloat("scale", 1.0f);
    s.writeBool("on", true);
    Sl::saveString("name", s, "ab");
    s.endGroup();
}

} // namespace

TEST(SaverBin, WorkedExampleInEveryBackEndAndFlagCombination)
{
    struct Case {
        Backend backend;
        EnumByteOrder order;
        bool noTags;
        const char* bytes;
    };
    // The flags 06 are 2 for tags plus 4 for variable-length group headers. C8 tags the group, and
    // the five values have a tag each, so the content grows from 12 to 17 bytes and the header
    // from 19 to 23.
    const char* varTags = "06 C8 23 03 D3 AC 02 CD 05 D8 00 00 80 3F C9 01 DA 02 61 62";
    const char* varNoTags = "04 19 03 AC 02 05 00 00 80 3F 01 02 61 62";
    const char* varBigTags = "07 C8 23 03 D3 AC 02 CD 05 D8 3F 80 00 00 C9 01 DA 02 61 62";
    const char* varBigNoTags = "05 19 03 AC 02 05 3F 80 00 00 01 02 61 62";
    // The array and stream back ends write the group header as a four-byte integer, so the 4 is
    // missing from the flags and 23 becomes 23 00 00 00.
    const char* fixTags = "02 C8 23 00 00 00 03 D3 AC 02 CD 05 D8 00 00 80 3F C9 01 DA 02 61 62";
    const char* fixNoTags = "00 19 00 00 00 03 AC 02 05 00 00 80 3F 01 02 61 62";
    // Big order adds 1 to the flags and turns round the fixed header and the float; AC 02 and the
    // blob length stay as they are.
    const char* fixBigTags = "03 C8 00 00 00 23 03 D3 AC 02 CD 05 D8 3F 80 00 00 C9 01 DA 02 61 62";
    const char* fixBigNoTags = "01 00 00 00 19 03 AC 02 05 3F 80 00 00 01 02 61 62";
    std::vector<Case> cases;
    // Host is expected to give the same bytes as Little, so the table assumes a little-endian
    // machine.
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
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(saveWith(c.backend, c.order, c.noTags, workedExample)), c.bytes)
            << backendName(c.backend) << " order " << int(c.order) << " noTags " << c.noTags;
    }
}

TEST(SaverBin, SmallStreamsByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(Sl::Saver&)> write;
        const char* bytes;
    };
    // Version 0 is not written, so an empty group is just 00; version 1 adds a content byte and
    // sets the low bit, 2 * 1 + 1 = 03. Zigzag maps INT32_MIN to FFFFFFFF, hence the same bytes as
    // for the largest uint32. A uuid is a group of 16 single bytes, with header 2 * 16, hex 20.
    const Case cases[] = {
        {"nothing", [](Sl::Saver&) {}, "04"},
        {"empty group", [](Sl::Saver& s) { s.beginGroup("g", 0); s.endGroup(); }, "04 00"},
        {"empty group version 1", [](Sl::Saver& s) { s.beginGroup("g", 1); s.endGroup(); }, "04 03 01"},
        {"nested empty group",
         [](Sl::Saver& s) {
             // The outer content is just the inner header byte 00, so the outer header is 2 * 1 =
             // 02.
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
    EXPECT_EQ(toHex(bytesOf([](Sl::Saver&) {}, Tags::On)), "06");
    EXPECT_EQ(toHex(bytesOf([](Sl::Saver& s) { s.writeBlob("b", nullptr, 0); }, Tags::On)), "06 DA 00");
    const Bytes uuidTagged = bytesOf([](Sl::Saver& s) { Sl::saveUuid("id", s, boost::uuids::uuid{}); }, Tags::On);
    // Flags, group tag and header make three bytes; then come 16 bytes with a tag each. That is 32
    // bytes of content, so the header is 64, hex 40.
    ASSERT_EQ(uuidTagged.size(), 3u + 32u);
    EXPECT_EQ(uuidTagged[2], 0x40);
}

TEST(SaverBin, ByteOrderSwapsEveryFixedWidthValueAndNothingElse)
{
    struct Case {
        const char* what;
        std::function<void(Sl::Saver&)> write;
        // Returns the value as a uint64_t so that one table fits all types. Signed 16- and 32-bit
        // values pass through the unsigned type of their own width, which prevents sign extension:
        // -30000 gives hex 8AD0 without leading F digits.
        std::function<uint64_t(Sl::Loader&)> read;
        const char* little;
        const char* big;
    };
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
             // The content is 6 bytes: version 300 as AC 02, -3 as 05 and the blob as 02 61 62.
             // The header is 2 * 6 + 1 = 13, hex 0D.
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
    // Runs parallel to cases, so a new case needs its entry at the same position. The last three
    // are results of comparisons made inside the readers.
    const uint64_t expected[] = {uint16_t(-30000), 0x1234, 0xFFFFFFFE, 0x01020304, uint64_t(-2), 0x0102030405060708ull,
                                 1, 1, 1};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(toHex(bytesOf(c.write, Tags::Off, EnumByteOrder::Little)), std::string("04 ") + c.little) << c.what;
        const Bytes big = bytesOf(c.write, Tags::Off, EnumByteOrder::Big);
        EXPECT_EQ(toHex(big), std::string("05 ") + c.big) << c.what;
        // The loader is given no byte order; it has to take it from the flags byte.
        Sl::LoaderBinArray loader(big.data(), static_cast<uint32_t>(big.size()));
        EXPECT_EQ(c.read(loader), expected[i]) << c.what;
        EXPECT_EQ(loader.remaining(), 0u) << c.what;
    }
}

TEST(SaverBin, GroupHeaderGrowsWithContentAndOuterCountsEncodedSize)
{
    struct Case {
        uint32_t content;
        size_t headerBytes;
    };
    // The sizes lie on both sides of each varint step. Doubled, 63 gives 126, which fits seven
    // bits, and 64 gives 128, which needs a second byte; the other pairs do the same at 16384 and
    // 2097152.
    for (const Case c : {Case{63, 1}, Case{64, 2}, Case{8191, 2}, Case{8192, 3}, Case{(1u << 20) - 1, 3}, Case{1u << 20, 4}}) {
        // A blob whose length prefix and bytes fill exactly c.content bytes.
        uint32_t length = c.content - 1;
        uint8_t scratch[5];
        // Shrinks the payload until its own prefix fits too: for 8192 it starts at 8191, whose
        // two-byte prefix makes 8193, and stops at 8190. Some sizes cannot be hit, such as 129,
        // because 127 gives 128 and 128 gives 130; the size check below would fail for them.
        while (length + Sl::encodeVarint32(length, scratch) > c.content) {
            --length;
        }
        const std::string payload(length, 'p');
        const Bytes inner = bytesOf([&](Sl::Saver& s) {
            s.beginGroup("g", 0);
            Sl::saveString("p", s, payload);
            s.endGroup();
        });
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
        // For content 63 the outer group holds 1 + 63 = 64 bytes, so its header encodes 128 and
        // takes two bytes where the inner one takes one.
        const uint32_t n = Sl::encodeVarint32(static_cast<uint32_t>(2 * (c.headerBytes + c.content)), expectedOuter.data());
        ASSERT_EQ(nested.size(), 1 + n + c.headerBytes + c.content);
        EXPECT_TRUE(std::equal(expectedOuter.begin(), expectedOuter.begin() + n, nested.begin() + 1));
    }
}

TEST(SaverBin, FlexAndDequeAgreeOnRandomStreams)
{
    // Random nestings and sizes exercise reserves split over chunk boundaries.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // Drawn before anything is written, so that both back ends replay the same operations;
        // drawing inside write would give each its own stream.
        std::vector<uint32_t> ops;
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            ops.push_back(rng());
        }
        const auto write = [&](Sl::Saver& s) {
            int depth = 0;
            for (const uint32_t op : ops) {
                // One remainder picks the operation, and others of the same number set version,
                // length and value. An end without an open group is ignored.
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
    // The content is version 5 and value 1, two bytes, so the header is 2 * 2 + 1 = 5: the first
    // 05 is the header, the second the version.
    EXPECT_EQ(toHex(Bytes(bytes.end() - 3, bytes.end())), "05 05 01");
}

TEST(SaverBin, FlexMatchesDequeAcrossChunkEndsAndLargeGroups)
{
    // Small first chunks put chunk ends everywhere; long blobs make groups that are compacted
    // only when the bytes are taken, also in the middle of a stream that goes on afterwards.
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> ops;
        const int count = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < count; ++i) {
            ops.push_back(rng());
        }
        const uint32_t firstChunk = 16 + rng() % 48;
        const bool noTags = round % 2 == 0;
        // betweenGroups is called only at depth 0, because bytes() throws while a group is open.
        const auto write = [&](Sl::Saver& s, const std::function<void()>& betweenGroups) {
            int depth = 0;
            for (const uint32_t op : ops) {
                switch (op % 6) {
                case 0: s.beginGroup("g", op % 3 == 0 ? op % 70000 : 0); ++depth; break;
                case 1: if (depth > 0) { s.endGroup(); --depth; } break;
                case 2: s.writeUInt64("u", uint64_t{op} << (op % 40)); break;
                // Lengths divisible by neither rule out nor fix a chunk end: a number divisible by
                // 7 gives a long blob of 3000 to 11999 bytes, far over the first chunk, and the
                // others stay under 40.
                case 3: { const std::string b(op % 7 == 0 ? 3000 + op % 9000 : op % 40, 'b'); Sl::saveString("b", s, b); break; }
                case 4: s.writeDouble("d", op * 0.25); break;
                case 5: if (depth == 0) { betweenGroups(); } break;
                }
            }
            while (depth-- > 0) {
                s.endGroup();
            }
        };
        const Bytes expected = saveWith(Backend::Deque, EnumByteOrder::Host, noTags, [&](Sl::Saver& s) { write(s, [] {}); });
        Sl::SaverBinFlex saver(EnumByteOrder::Host, noTags, firstChunk);
        write(saver, [&] {
            // With no group open no header is pending, so the bytes so far have to be the start of
            // the finished stream.
            const Bytes sofar = saver.bytes();
            // An ASSERT inside a lambda returns from the lambda alone, so after a failure here the
            // round still goes on.
            ASSERT_EQ(sofar.size(), saver.size());
            ASSERT_TRUE(std::equal(sofar.begin(), sofar.end(), expected.begin())) << "round " << round;
        });
        // Also shows that taking bytes midway has not altered what was written afterwards.
        ASSERT_EQ(saver.bytes(), expected) << "round " << round << " first chunk " << firstChunk;
        std::ostringstream out;
        saver.writeTo(out);
        ASSERT_EQ(out.str(), std::string(expected.begin(), expected.end())) << "round " << round;
    }
}

TEST(SaverBin, FlexResetStartsANewStreamInTheMemoryItHolds)
{
    const auto program = mixedProgram();
    for (const bool noTags : {true, false}) {
        const Bytes expected = saveWith(Backend::Flex, EnumByteOrder::Host, noTags, [&](Sl::Saver& s) { writeProgram(s, program); });
        Sl::SaverBinFlex saver(EnumByteOrder::Host, noTags, 16);
        // A first stream, left with an open group, is dropped whole.
        saver.writeBlob("b", std::string(500, 'x').data(), 500);
        // reset() has to forget this open group along with the data: had it stayed, bytes() below
        // would throw.
        saver.beginGroup("open", 2);
        saver.writeUInt32("v", 7);
        saver.reset();
        // An empty stream still has its flags byte, the same one that expected starts with.
        EXPECT_EQ(saver.bytes(), Bytes{expected.front()});
        EXPECT_EQ(saver.size(), 1u);
        for (int i = 0; i < 3; ++i) {
            writeProgram(saver, program);
            EXPECT_EQ(saver.bytes(), expected) << i;
            saver.reset();
        }
    }
}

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
    // Without tags a uint8 adds exactly one byte.
    EXPECT_EQ(saver.bytes().size(), first.size() + 1);
}

TEST(SaverBin, FlexRefusesToHandOutAStreamWithAnOpenGroup)
{
    Sl::SaverBinFlex saver(EnumByteOrder::Host, true);
    saver.beginGroup("g", 0);
    // The group's header depends on its content size, which is not settled before endGroup().
    EXPECT_THROW(saver.bytes(), std::logic_error);
}

TEST(SaverBinArray, CapacityAndStackSlots)
{
    uint8_t buffer[64];
    // Under 16 bytes there is no room below the first stack slot.
    for (const uint32_t capacity : {0u, 1u, 7u, 8u, 15u}) {
        // Stack slots of 8 bytes are laid out from the end of the buffer. With 15 bytes the one
        // whole slot is at offset 0, which leaves no place for the flags byte.
        EXPECT_THROW(Sl::SaverBinArray(buffer, capacity, EnumByteOrder::Host, true), Sl::EndOfBufferException)
            << capacity;
    }
    {
        // 16 bytes: the flags byte and 7 more, and no group.
        Sl::SaverBinArray saver(buffer, 16, EnumByteOrder::Host, true);
        // Data has to stay below the first slot at offset 8, and a group would need another slot
        // at 0. The refused call changes nothing, so the blob then fills 1 + 1 + 6 = 8 bytes.
        EXPECT_THROW(saver.beginGroup("g", 0), Sl::EndOfBufferException);
        saver.writeBlob("b", "abcdef", 6);
        EXPECT_EQ(saver.size(), 8u);
        EXPECT_THROW(saver.writeUInt8("x", 1), Sl::EndOfBufferException);
        EXPECT_EQ(saver.size(), 8u);
    }
    {
        // 32 bytes: a group can be opened while the write position is at most 12.
        Sl::SaverBinArray saver(buffer, 32, EnumByteOrder::Host, true);
        saver.writeBlob("b", "abcdefghij", 10); // position 12
        // The first slot lies at 24 and the group needs the next at 16, so its four-byte header
        // just fits at 12 to 15. From position 13 it would run into the slot.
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
        EXPECT_THROW(saver.writeUInt8("x", 1), Sl::EndOfBufferException);
    }
}

TEST(SaverBin, AByteRunIsTheStreamOfItsBytes)
{
    // Runs that fit one item and runs that do not, on every back end, with tags and without.
    std::vector<uint8_t> run(40);
    for (size_t i = 0; i < run.size(); ++i) {
        // The values reach FF at index 15 and wrap to 00 at index 16, so both high and low bytes
        // occur.
        run[i] = static_cast<uint8_t>(0xF0 + i);
    }
    for (const uint32_t count : {0u, 1u, 16u, 17u, 40u}) {
        for (const Backend b : {Backend::Array, Backend::Deque, Backend::Flex, Backend::OStream}) {
            for (const bool noTags : {true, false}) {
                const auto whole = [&](Sl::Saver& s) {
                    // The group puts the size of the run into a header, so a wrong length shows
                    // there as well as in the bytes.
                    Sl::SaverGroup group(s, 0);
                    s.writeUInt8Array("run", run.data(), count);
                };
                const auto single = [&](Sl::Saver& s) {
                    Sl::SaverGroup group(s, 0);
                    // With tags each byte has its own, so 40 bytes make 80 bytes of content. The
                    // run has to match that and, unlike a blob, has no length prefix; a count of 0
                    // leaves the group empty.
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
