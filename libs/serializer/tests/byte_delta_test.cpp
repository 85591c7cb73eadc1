/*
 * Checks that a difference computed between two byte strings rebuilds the target from its base,
 * and that it is only produced when it pays off. Damaged differences and a base that is too short
 * must end in CorruptedDataException, not in wrong bytes.
 */
#include "serializer/byte_delta.h"
#include "serializer/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(ByteDelta, TargetsComeBackFromTheirBases)
{
    // 610 bytes: two long even runs around ten distinct ones, so that edits can fall at the start,
    // in the middle or at the end.
    const std::string base = std::string(300, 'a') + "0123456789" + std::string(300, 'b');
    struct Case {
        const char* name;
        std::string target;
        bool shorter; // whether a difference is kept at all
    };
    std::string scattered = base;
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
        // An absent result is the expected answer for a target that shares nothing with the base,
        // and for an empty one.
        ASSERT_EQ(delta.has_value(), c.shorter) << c.name;
        if (delta) {
            // The difference may take at most half of the target: for the 400 bytes of the cut
            // case its size must stay below 201.
            EXPECT_LT(delta->size(), c.target.size() / 2 + 1) << c.name;
            EXPECT_EQ(Sl::applyDelta(bytesOf(base), *delta), bytesOf(c.target)) << c.name;
        }
    }
}

TEST(ByteDelta, DifferencesThatDoNotFitTheirBaseAreRefused)
{
    const Bytes base = bytesOf(std::string(100, 'a') + "middle" + std::string(100, 'b'));
    Bytes target = base;
    // Index 103 lies inside "middle", which starts at 100, so equal bytes surround the change on
    // both sides.
    target[103] = 'X';
    const auto delta = Sl::encodeDelta(base, target);
    ASSERT_TRUE(delta);
    // Cut short anywhere, or read over a shorter base, the difference fails as damaged data.
    for (size_t n = 0; n < delta->size(); ++n) {
        EXPECT_THROW(Sl::applyDelta(base, Bytes(delta->begin(), delta->begin() + static_cast<std::ptrdiff_t>(n))),
            Sl::CorruptedDataException)
            << n << " bytes";
    }
    EXPECT_THROW(Sl::applyDelta(Bytes(base.begin(), base.begin() + 50), *delta), Sl::CorruptedDataException);
    Bytes trailing = *delta;
    // One surplus byte after a complete difference must be refused as well, even a zero.
    trailing.push_back(0);
    EXPECT_THROW(Sl::applyDelta(base, trailing), Sl::CorruptedDataException);
}
