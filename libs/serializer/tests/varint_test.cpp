/*
 * Writes one fixed sequence of integers with each saver back end, byte order and tagging, then
 * reads every result through array, deque and stream loaders. writeValues fixes the order of
 * types, and readValues and skipValues must follow it exactly, because a call of another type
 * would take the wrong bytes. The final marker byte shows whether the calls before it consumed the
 * right number of bytes.
 */
#include "serializer/loader_bin_array.h"
#include "serializer/loader_bin_deque.h"
#include "serializer/loader_bin_istream.h"

#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace SlTest;
using Sl::EnumByteOrder;

namespace {

// Values whose variable-length form ends in the byte 0x7F: the largest one- and two-byte
// numbers, and their zigzag counterparts (-64 and -8192), each followed by a marker byte.
void writeValues(Sl::Saver& s)
{
    // The zigzag codes give the same endings: -64 becomes 127, stored as 7F, and -8192 becomes
    // 16383, stored as FF 7F.
    s.writeUInt16("a", 127);
    s.writeUInt32("b", 16383);
    s.writeUInt64("c", 127);
    s.writeInt16("d", -64);
    s.writeInt32("e", -64);
    s.writeInt64("f", -8192);
    // 0x7F7F needs three bytes, FF FE 01, so it ends in 01 and not in 7F.
    s.writeUInt32("g", 0x7F7F);
    // A single marker closes the whole sequence; a read that takes a byte too many or too few
    // makes it come out wrong.
    s.writeUInt8("end", 0xAB);
}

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

// Checks no value on the way, so a skip of the wrong length shows only in the marker.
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

// Each block builds a fresh loader over the same bytes, since one pass uses a loader up. Only the
// array loader is also asked whether bytes are left over.
void readEveryWay(const Bytes& bytes, const std::string& where, const Read& read)
{
    {
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        read(loader, where + " array");
        EXPECT_EQ(loader.remaining(), 0u) << where;
    }
    {
        // Declared before the loader so that the deque outlives it.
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
        // The expected bytes are the same for both orders, because every value is either
        // variable-length or a single byte.
        for (const EnumByteOrder order : {EnumByteOrder::Little, EnumByteOrder::Big}) {
            for (const bool noTags : {true, false}) {
                const std::string where = std::string(backendName(backend)) + (order == EnumByteOrder::Big ? " big" : " little")
                    + (noTags ? "" : " tagged");
                const Bytes bytes = saveWith(backend, order, noTags, writeValues);
                if (noTags) {
                    // Leaves out the flags byte, which is not part of the expected sequence.
                    EXPECT_EQ(toHex(Bytes(bytes.begin() + 1, bytes.end())), toHex(expected)) << where;
                }
                // The readers are told neither byte order nor tagging, so the loaders must learn
                // both from the bytes. Sixteen streams, three loaders and two readers make 96
                // passes.
                readEveryWay(bytes, where, readValues);
                readEveryWay(bytes, where, skipValues);
            }
        }
    }
}

} // namespace
