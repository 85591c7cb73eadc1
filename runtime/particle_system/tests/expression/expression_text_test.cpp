/*
 * Checks the scanning of expression text: where a token ends, how far blanks are skipped, and how
 * a number is read from a character range. Tables pair inputs with expected results, and the loops
 * pass pointers into the string that the case owns. For numbers, the stop position matters as much
 * as the value, because trailing text must be left unread.
 */
#include "particle_system/expression/expression_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

TEST(ExpressionText, TokenEnds)
{
    struct Case {
        std::string text;
        size_t length;
    };
    // A space counts as a one-character token, so tokenEnd does not skip blanks first. A tab does
    // not end a word: "a\tb c" gives 3, stopping at the space.
    const Case cases[] = {
        {"abc+d", 3}, {"+abc", 1}, {"(", 1},      {" x", 1},  {"a%b", 3},       {"%", 1},
        {"%b c", 2},  {"1.5e3)", 5}, {"a\tb c", 3}, {"name", 4}, {"", 0},        {"x,y", 1},
    };
    for (const Case& c : cases) {
        const char* begin = c.text.data();
        EXPECT_EQ(static_cast<size_t>(Ps::tokenEnd(begin, begin + c.text.size()) - begin), c.length) << c.text;
    }
    // The tab stops skipSpaces after two characters, whereas parseNumber passes over tabs and
    // newlines too.
    const std::string blanks = "  \tx";
    EXPECT_EQ(Ps::skipSpaces(blanks.data(), blanks.data() + blanks.size()), blanks.data() + 2);
}

TEST(ExpressionText, Numbers)
{
    struct Case {
        std::string text;
        double value;
        size_t consumed;
    };
    const Case cases[] = {
        {"5", 5, 1},
        {"+5", 5, 2},
        {"-2.5)", -2.5, 4},
        {"1.5e3", 1500, 5},
        {"2E-2+", 0.02, 4},
        {".5", 0.5, 2},
        {"5.", 5, 2},
        {"1.2.3", 1.2, 3},
        {" \t\n7", 7, 4},
        // An exponent marker without digits is consumed and counts as 0.
        {"1e", 1, 2},
        {"1e+x", 1, 3},
        {"12a", 12, 2},
        // No digits: nothing consumed.
        {".", 0, 0},
        {"-", 0, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"e5", 0, 0},
        // Only the first 18 significant digits count; leading zeros are not significant.
        {"12345678901234567890", 12345678901234567800.0, 20},
        {"0.0000000000000000000000001234567890123456789", 1.23456789012345678e-25, 45},
        {"000000000000000000000042", 42, 24},
        {"0000000000000000000.5", 0.5, 21},
        {"000.000", 0, 7},
        {"1e-400", 0, 6},
    };
    for (const Case& c : cases) {
        const char* begin = c.text.data();
        // parseNumber must set end even when it consumes nothing, as the length check below
        // subtracts begin from it.
        const char* end = nullptr;
        const double value = Ps::parseNumber(begin, begin + c.text.size(), &end);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - begin), c.consumed) << c.text;
    }
}

TEST(ExpressionText, HugeExponentsSaturate)
{
    for (const std::string text : {"1e600", "1e99999999999999999999999", "9e511"}) {
        errno = 0;
        const char* end = nullptr;
        const double value = Ps::parseNumber(text.data(), text.data() + text.size(), &end);
        EXPECT_TRUE(std::isinf(value)) << text;
        EXPECT_EQ(end, text.data() + text.size());
    }
    // A leftover ERANGE would satisfy the last check, so errno is cleared first.
    errno = 0;
    const std::string clamped = "1e-99999999999999999999";
    const char* end = nullptr;
    EXPECT_EQ(Ps::parseNumber(clamped.data(), clamped.data() + clamped.size(), &end), 0.0);
    EXPECT_EQ(errno, ERANGE);
}
