/*
 * Pins the bytes-to-name path from both ends: whole identifiers for known names, and raw 64-bit
 * hashes underneath them. A failure in the hash tables points at komihash, while a failure in the
 * name tests alone points at the digit order or the fixed seed. The tests share no state and can
 * run in any order.
 */
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Plm::GPU33::komihash;
using Plm::GPU33::makeUniqueIdentifier;

TEST(UniqueIdentifier, HashedNamesOfTheRuntimesNames)
{
    EXPECT_EQ(makeUniqueIdentifier("abc", 0), "_33F7B6A16CD47B30");
    EXPECT_EQ(makeUniqueIdentifier("uniDt", 0), "_B29D96F4CC68440F");
    EXPECT_EQ(makeUniqueIdentifier("RENDER_FRAGMENT_SHADER", 0), "_DC66F57E96C6C75C");
    EXPECT_EQ(GPU33::hashedName("uniDt"), "_B29D96F4CC68440F");
}

TEST(UniqueIdentifier, LeastSignificantDigitFirst)
{
    // The name of "abc" shows the order: the hash ends in ...7F33, so its digits are written 3, 3,
    // F, 7 and so on, with the top digit 0 last.
    const uint64_t hash = komihash("abc", 0);
    EXPECT_EQ(hash, 0x03B74DC61A6B7F33ull);
    const std::string name = makeUniqueIdentifier("", 7);
    EXPECT_EQ(name.size(), 17u);
    EXPECT_EQ(name[0], '_');
    EXPECT_NE(makeUniqueIdentifier("abc", 1), makeUniqueIdentifier("abc", 0));
}

// The published vectors of komihash 5, over every path of the function (short, 16 to 31 bytes,
// 32 to 63 and the 64-byte loop).
TEST(UniqueIdentifier, KomihashPublishedVectors)
{
    struct Text {
        const char* text;
        uint64_t seed;
        uint64_t hash;
    };
    // Seed 256 has only bit 8 set, so it reaches only one of the two starting seeds; the long seed
    // reaches both.
    const Text texts[] = {
        {"This is a 32-byte testing string", 0, 0x05ad960802903a9dull},
        {"The cat is out of the bag", 0, 0xd15723521d3c37b1ull},
        {"A 16-byte string", 0, 0x467caa28ea3da7a6ull},
        {"The new string", 0, 0xf18e67bc90c43233ull},
        {"7 chars", 0, 0x2c514f6e5dcb11cbull},
        {"This is a 32-byte testing string", 0x0123456789abcdefull, 0x6ce66a2e8d4979a5ull},
        {"The cat is out of the bag", 0x0123456789abcdefull, 0x5b1da0b43545d196ull},
        {"A 16-byte string", 0x0123456789abcdefull, 0x26af914213d0c915ull},
        {"The new string", 0x0123456789abcdefull, 0x62d9ca1b73250cb5ull},
        {"7 chars", 0x0123456789abcdefull, 0x90ab7c9f831cd940ull},
        {"A 16-byte string", 256, 0x11c31ccabaa524f1ull},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(komihash(t.text, t.seed), t.hash);
    }

    // The bytes count up from zero, so the view below must carry its length: read as a C string,
    // this buffer would be empty.
    std::string bulk(256, '\0');
    for (int i = 0; i < 256; ++i) {
        bulk[static_cast<size_t>(i)] = static_cast<char>(i);
    }
    struct Bulk {
        size_t size;
        uint64_t seed;
        uint64_t hash;
    };
    // The sizes sit on and around the branch limits. For example, 132 bytes run the 64-byte loop
    // twice and leave a 4-byte tail, while 256 leave none.
    const Bulk bulks[] = {
        {3, 0, 0x7a9717e9eea4be8bull},   {6, 0, 0xa56469564c2ea0ffull},   {8, 0, 0x00b4313a24431306ull},
        {12, 0, 0x64c2ad96013f70feull},  {20, 0, 0x7a3888bc95545364ull},  {31, 0, 0xc77e02ed4b201b9aull},
        {32, 0, 0x256d74350303a1baull},  {40, 0, 0x59609c71697bb9dfull},  {47, 0, 0x36eb9e6a4c2c5e4bull},
        {48, 0, 0x8dd56c332850baa6ull},  {56, 0, 0xcbb722192b353999ull},  {64, 0, 0x90b07e2158f88cc0ull},
        {72, 0, 0x24c9621701603741ull},  {80, 0, 0x1d4c1d97ca684334ull},  {112, 0, 0xd1a425d530652287ull},
        {132, 0, 0x72623be342c20ab5ull}, {256, 0, 0x94c3dbdca59ddf57ull},
        {64, 0x0123456789abcdefull, 0x765490569ccd77f2ull},
    };
    for (const Bulk& b : bulks) {
        SCOPED_TRACE(b.size);
        EXPECT_EQ(komihash(std::string_view(bulk).substr(0, b.size), b.seed), b.hash);
    }
}

} // namespace
