/*
 * Checks the value helpers and the vector serializers by saving through a saver into bytes and
 * loading those bytes back. Round trips show that save and load agree with each other, while the
 * comparisons with literal bytes pin the stored layout, which a round trip alone would not notice
 * changing. The last test covers projectOntoSegment, which involves no stream.
 */
#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <cmath>
#include <cstring>

using namespace SlTest;

TEST(ValueHelpers, StringsRoundTrip)
{
    // The explicit length 10 keeps the zero byte and what follows it; without it the std::string
    // would end after "nul". The case shows that length, not a terminator, delimits stored text.
    for (const std::string& text : {std::string(), std::string("plain"), std::string("nul\0inside", 10),
                                   std::string("\xC3\xA9t\xC3\xA9")}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveString("t", s, text); });
        readAll(bytes, [&](Sl::Loader& l) { EXPECT_EQ(Sl::loadString(l), text); });
    }
}

TEST(ValueHelpers, PathsAreStoredWithForwardSlashes)
{
    struct Case {
        const char* stored;
        const char* loaded;
    };
    const Case cases[] = {{"a\\b\\c.png", "a/b/c.png"}, {"textures/\xC3\xA9t\xC3\xA9.png", "textures/\xC3\xA9t\xC3\xA9.png"},
                          {"", ""}};
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveWString("p", s, boost::filesystem::path(c.stored)); });
        // The text starts after two bytes: the flags byte of the stream and a length that takes
        // one byte for texts this short.
        EXPECT_EQ(std::string(bytes.begin() + 2, bytes.end()), c.loaded);
        readAll(bytes, [&](Sl::Loader& l) {
            // Starts non-empty so that the empty case proves that loading replaces the old path.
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
    // All bytes differ, so a swapped or shifted byte cannot go unnoticed.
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
    // The first byte holds the flags. In the untagged vec2 the next one is the group's content
    // size shifted left by one: 8 bytes give 0x10. With tags each float takes one byte more, so 10
    // content bytes give 0x14.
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
    // One flags byte, one header byte for the matrix, and three columns of one header byte plus 12
    // bytes of floats: 1 + 1 + 39 = 41.
    ASSERT_EQ(mat.size(), 1u + 40u);
    // 39 content bytes shifted left by one give 78; each column's 12 bytes give 24.
    EXPECT_EQ(mat[1], 78);
    EXPECT_EQ(mat[2], 24);
}

TEST(VectorSerializers, ValuesRoundTripBitForBit)
{
    // These values expose any conversion on the way: a negative zero, the float just above 1, and
    // 1e-40, which is subnormal.
    const glm::vec2 v2(-0.0f, std::nextafter(1.0f, 2.0f));
    const glm::vec3 v3(1e-40f, -3.5f, 1e30f);
    const glm::quat q(0.5f, -0.25f, 0.125f, -0.0f); // w, x, y, z
    glm::mat3 m;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // Gives nine different values from -4.5 to 3.5, so that exchanged rows and columns
            // would show.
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
            // Compares memory because == would accept 0.0f in place of -0.0f.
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
    // The segment is 4 long. The distances along it are 8 (past b), -3 (before a) and 2 (inside,
    // giving x = 3); the last call has no length to divide by.
    EXPECT_EQ(projectOntoSegment({9, 3, 0}, a, b), b);
    EXPECT_EQ(projectOntoSegment({-2, 0, 7}, a, b), a);
    EXPECT_EQ(projectOntoSegment({3, 4, 0}, a, b), glm::vec3(3, 1, 0));
    EXPECT_EQ(projectOntoSegment({3, 4, 0}, a, a), a);
}
