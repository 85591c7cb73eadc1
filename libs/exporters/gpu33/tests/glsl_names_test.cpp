#include "exporters/gpu33/glsl_names.h"
#include "exporters/gpu33/name_scope.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace Plm::GPU33;

TEST(GlslNames, Identifiers)
{
    EXPECT_EQ(toGlslIdentifier("speed"), "speed");
    EXPECT_EQ(toGlslIdentifier("my_value"), "my0value");
    EXPECT_EQ(toGlslIdentifier("9"), "_9");
    EXPECT_EQ(toGlslIdentifier(""), "");
    EXPECT_EQ(toGlslIdentifier("2nd speed"), "_2nd0speed");
    // Only ASCII letters and digits stay, whatever the bytes are.
    EXPECT_EQ(toGlslIdentifier("gr\xC3\xBC\xC3\x9F"), "gr0000");
}

TEST(GlslNames, NameScope)
{
    NameScope scope;
    EXPECT_EQ(scope.uniqueName("a"), "a");
    EXPECT_EQ(scope.uniqueName("a"), "aa");
    EXPECT_EQ(scope.uniqueName("a"), "ab");
    EXPECT_EQ(scope.uniqueName("b"), "b");
    scope.clear();
    EXPECT_EQ(scope.uniqueName("a"), "a");

    NameScope prefixed("p_");
    EXPECT_EQ(prefixed.uniqueName("x"), "p_x");
    EXPECT_EQ(prefixed.uniqueName("x"), "p_xa");
}

// The suffixes count in base 50: a to y, then A to Y, then two digits.
TEST(GlslNames, NameScopeSuffixes)
{
    NameScope scope;
    std::vector<std::string> names;
    for (int i = 0; i < 53; ++i) {
        names.push_back(scope.uniqueName("v"));
    }
    EXPECT_EQ(names[0], "v");
    EXPECT_EQ(names[1], "va");
    EXPECT_EQ(names[25], "vy");
    EXPECT_EQ(names[26], "vA");
    EXPECT_EQ(names[50], "vY");
    EXPECT_EQ(names[51], "vba");
    EXPECT_EQ(names[52], "vbb");
}

TEST(GlslNames, WriteIndented)
{
    struct Case {
        const char* text;
        const char* indented;
    };
    const Case cases[] = {
        {"a\nb\n\nc", "\ta\n\tb\n\n\tc"},
        {"", ""},
        {"a\r\nb\r\n", "\ta\r\n\tb\r\n"},
        {"\n\nx", "\n\n\tx"}, // leading line breaks: one indent on the first line with content
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        writeIndented(out, c.text, "\t");
        EXPECT_EQ(out.str(), c.indented);
    }
}

} // namespace
