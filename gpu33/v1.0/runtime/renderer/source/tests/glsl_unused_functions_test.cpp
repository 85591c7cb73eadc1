/*
 * Checks the removal of GLSL functions that no later text mentions. A definition is recognised by
 * its shape, two words, plain parameters and a braced body, and a use is a plain occurrence of the
 * name further on. Removing one function can leave another without uses, so the work repeats until
 * nothing more goes. Small texts pin these rules, a large one covers many definitions, and the
 * last test compiles a reduced shader.
 */
#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GPU33::removeUnusedGlslFunctions;

TEST(GlslUnusedFunctions, Cases)
{
    struct Case {
        const char* name;
        const char* input;
        const char* output;
    };
    // In the chain fnA, fnB, fnC nothing after fnC names it, so it goes first, then fnB, then fnA.
    // Only text after the definition counts, which is why later() goes although main calls it. The
    // search does not stop at word ends, so mix2d keeps mix2. The odd "else innerFn(x) { }" has
    // the shape of a definition and so gives a candidate nested in another body.
    const Case cases[] = {
        {"a function called from main after it stays", "float f() { return 1.0; }\nvoid main() { f(); }",
         "float f() { return 1.0; }\nvoid main() { f(); }"},
        {"a function defined after main goes", "void main() { later(); }\nfloat later() { return 1.0; }\n",
         "void main() { later(); }\n"},
        {"one pass per link of a chain", "void fnA() { }\nvoid fnB() { fnA(); }\nvoid fnC() { fnB(); }\n", ""},
        {"a name inside a longer word counts", "float mix2(float x) { return x; }\nvoid main() { mix2d(); }",
         "float mix2(float x) { return x; }\nvoid main() { mix2d(); }"},
        {"the blank lines after the body go with it", "float unusedFn() { return 1.0; }\n\n\n\t void main() { }",
         "void main() { }"},
        {"a bracket in the parameters is no definition", "float sum(float v[2]) { return v[0]; }\nvoid main() { }",
         "float sum(float v[2]) { return v[0]; }\nvoid main() { }"},
        {"an unclosed body runs to the end", "void main() { }\nfloat open() { return 1.0;", "void main() { }\n"},
        {"no definitions", "uniform float x;\n", "uniform float x;\n"},
        {"nested bodies are counted", "void fnA() { if (x) { y(); } }\nvoid main() { }", "void main() { }"},
        {"parameters of words, blanks and commas", "vec2 pair(float a, float b)\n{\n\treturn vec2(a, b);\n}\n", ""},
        // Blocks of control words are never taken for definitions.
        {"else if stays", "void main() { if (a) { x(); } else if (b) { y(); } }",
         "void main() { if (a) { x(); } else if (b) { y(); } }"},
        {"else while stays", "void main() { if (a) { } else while (b) { } }",
         "void main() { if (a) { } else while (b) { } }"},
        // Candidates inside a removed range go with it.
        {"a candidate inside a removed definition", "void outerFn() { else innerFn(x) { } }\nvoid main() { }",
         "void main() { }"},
        // A kept definition around a removed one shrinks, so that removing it later cuts only itself.
        {"a removed candidate inside a kept definition", "void outerFn() { else innerFn(x) { } }\nvoid main() { outerFn(); }",
         "void outerFn() { }\nvoid main() { outerFn(); }"},
        {"removed in a later pass after shrinking",
         "void outerFn() { else innerFn(x) { } }\nvoid callerFn() { outerFn(); }\nvoid main() { }", "void main() { }"},
        {"main is never removed", "void main() { }", "void main() { }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeUnusedGlslFunctions(c.input), c.output);
    }
}

// Every definition that nothing calls goes, however many there are, in time that grows with the
// text.
TEST(GlslUnusedFunctions, ManyDefinitions)
{
    std::string text;
    std::string kept;
    for (int i = 0; i < 20000; ++i) {
        // Numbered names contain one another: unused1 occurs in unused10, and that in unused100.
        // Since a name inside a longer word counts as a use, the shorter ones can go only after
        // the longer ones have gone.
        text += "float unused" + std::to_string(i) + "(float x) { return x; }\n";
        const std::string used = "float used" + std::to_string(i) + "(float x) { return x; }\n";
        text += used;
        kept += used;
    }
    // main comes last, because only calls after a definition keep it.
    std::string main = "void main() {";
    for (int i = 0; i < 20000; ++i) {
        main += " used" + std::to_string(i) + "(1.0);";
    }
    main += " }\n";
    EXPECT_EQ(removeUnusedGlslFunctions(text + main), kept + main);
}

TEST(GlslUnusedFunctions, ResultCompiles)
{
    const std::string body = GPU33::Testing::syntheticGlsl(2000);
    const std::string reduced = removeUnusedGlslFunctions(body);
    EXPECT_EQ(reduced.find("unused0"), std::string::npos);
    // Guards the other direction: a removal that cuts too much would lose this function.
    EXPECT_NE(reduced.find("helper0"), std::string::npos);
    for (std::string_view version : GPU33::Testing::GlslVersions) {
        const GPU33::Testing::GlslCheck check = GPU33::Testing::compileGlsl(std::string(version) + "\n" + reduced, "vert");
        EXPECT_TRUE(check.compiled) << version << "\n" << check.log << reduced;
    }
}

} // namespace
