/*
 * Checks the two passes that tidy GLSL text, one removing comments and one shortening runs of
 * blank lines. Table rows pair an input with the exact text expected back, and the row's name is
 * put in the trace so that a failure points to it. The passes are called separately here, so white
 * space left by a removed comment stays visible.
 */
#include "exporters/gpu33/glsl_cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Plm::GPU33;

TEST(GlslCleanup, StripComments)
{
    struct Case {
        const char* name;
        const char* text;
        const char* stripped;
    };
    const Case cases[] = {
        {"between two words", "a /* c */ b", "a  b"},
        {"over lines", "a /* one\ntwo */b", "a b"},
        {"line comment", "x = 1; // note\ny", "x = 1; \ny"},
        {"line comment before a carriage return", "x; // note\r\ny", "x; \r\ny"},
        {"line comment at the end", "x; //", "x; "},
        {"line delimiter inside a block", "a /* // */ b", "a  b"},
        {"unterminated opener stays", "a /* b", "a /* b"},
        {"unterminated opener, later line comments go", "a /* b // c\nd", "a /* b \nd"},
        {"nearest closer", "/* a */ b /* c */", " b "},
        {"star slash right after the opener", "/*/ a */b", "b"},
        // The first opener wins: a "/*" inside a line comment opens nothing.
        {"opener inside a line comment", "a // x /* y\nz */ b", "a \nz */ b"},
        {"no comments", "void main() { }\n", "void main() { }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripGlslComments(c.text), c.stripped);
    }
}

TEST(GlslCleanup, CollapseBlankLines)
{
    struct Case {
        const char* name;
        const char* text;
        const char* collapsed;
    };
    // Three line feeds are the threshold: a longer or equal run becomes exactly two, and a shorter
    // one keeps its bytes.
    const Case cases[] = {
        {"three line feeds", "a\n\n\nb", "a\n\nb"},
        {"two line feeds stay", "a\n\nb", "a\n\nb"},
        {"blanks around the run go", "a  \n\n\n    b", "a\n\nb"},
        {"carriage returns in a long run", "a\r\n\r\n\r\nb", "a\n\nb"},
        {"carriage returns in a short run stay", "a\r\n\r\nb", "a\r\n\r\nb"},
        {"leading run", "\n \n\t\nx", "\n\nx"},
        {"blanks without line feeds", "a \t b", "a \t b"},
        {"several runs", "a\n\n\n\nb\n\n\nc\nd", "a\n\nb\n\nc\nd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collapseBlankLines(c.text), c.collapsed);
    }
}

// A megabyte-long comment or run of white space is one scan, with no recursion to run out of stack.
TEST(GlslCleanup, LongTexts)
{
    const std::string body(1 << 20, 'x');
    EXPECT_EQ(stripGlslComments("a /*" + body + "*/ b"), "a  b");
    EXPECT_EQ(stripGlslComments("a //" + body + "\nb"), "a \nb");
    EXPECT_EQ(collapseBlankLines("a" + std::string(1 << 20, '\n') + "b"), "a\n\nb");
    // None of the 100000 openers is ever closed, so the text must come back whole. Searching to
    // the end again for each opener would take quadratic time.
    std::string openers;
    for (int i = 0; i < 100000; ++i) {
        openers += "/* ";
    }
    EXPECT_EQ(stripGlslComments(openers), openers);
}

} // namespace
