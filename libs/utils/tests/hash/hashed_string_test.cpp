/*
 * Checks the CRC-32 functions and the string type that carries such a hash, in one pass from raw
 * bytes to saved data. The checksum is first compared with zlib's, so the later tests can use it
 * as the reference for the hash of a string. The string tests then cover equality, map order and a
 * round trip through a saver and a loader.
 */
#include "utils/hash/crc32.h"
#include "utils/hash/hashed_string.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>

TEST(Crc32, AgreesWithZlib)
{
    EXPECT_EQ(utils::crc32("", 0), 0u);
    EXPECT_EQ(utils::crc32("123456789", 9), 0xCBF43926u);
    // The fixed seed gives the same lengths and bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 100; ++round) {
        std::string bytes(rng() % 300, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(rng());
        }
        const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
        const auto n = static_cast<uInt>(bytes.size());
        EXPECT_EQ(utils::crc32(bytes.data(), n), ::crc32(0, p, n));
        // Split over several updates.
        const size_t cut = bytes.empty() ? 0 : rng() % bytes.size();
        // The register is passed on raw: it starts as all ones and is inverted once, after the
        // last part. A cut of 0 makes the first update an empty one, which must leave the register
        // as it was.
        const uint32_t reg = utils::crc32Update(0xFFFFFFFF, bytes.data(), cut);
        EXPECT_EQ(~utils::crc32Update(reg, bytes.data() + cut, bytes.size() - cut), ::crc32(0, p, n));
    }
}

TEST(HashedString, ComparesAndOrdersByUnsignedHash)
{
    EXPECT_EQ(utils::HashedString(), utils::HashedString(""));
    EXPECT_EQ(utils::HashedString().hash(), 0u);
    const utils::HashedString name("param_lifetime");
    EXPECT_EQ(name.hash(), utils::crc32("param_lifetime", 14));
    EXPECT_TRUE(name == "param_lifetime");
    EXPECT_TRUE(name != "param_lifetimes");
    EXPECT_EQ(name, utils::HashedString(std::string("param_lifetime")));

    // "plumless" and "buckeroo" are a known CRC-32 collision: one key in a map.
    const utils::HashedString a("plumless"), b("buckeroo");
    ASSERT_EQ(a.hash(), b.hash());
    std::map<utils::HashedString, int> map;
    map[a] = 1;
    map[b] = 2;
    // Neither key orders before the other, so the second assignment finds the first entry and
    // replaces its 1 with 2.
    EXPECT_EQ(map.size(), 1u);

    // Find names on both sides of bit 31 and check the order is unsigned.
    utils::HashedString high, low;
    // A default string hashes to 0, so 0 marks a side for which no name has been found yet.
    for (int i = 0; high.hash() == 0 || low.hash() == 0; ++i) {
        const utils::HashedString s("name" + std::to_string(i));
        ((s.hash() & 0x80000000u) ? high : low) = s;
    }
    // Compared as signed numbers, the hash with bit 31 set would be negative and come first.
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
}

TEST(HashedString, StoresOnlyTheText)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    Sl::saveHashedString("name", saver, utils::HashedString("glob_time"));
    const auto bytes = saver.bytes();
    // The text starts after two leading bytes, the second of which is its length, 9. A stored hash
    // would show up here as extra bytes.
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.end()), "glob_time");
    EXPECT_EQ(bytes[1], 9);

    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Starting from another text shows that loading replaces both the text and the hash computed
    // from it.
    utils::HashedString back("old");
    Sl::loadHashedString(loader, back);
    EXPECT_EQ(back.text(), "glob_time");
    EXPECT_EQ(back.hash(), utils::HashedString("glob_time").hash());
}
