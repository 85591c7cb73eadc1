// The GPU33 text layer, from hashed names up: unique identifiers, the GLSL minifier, unused-function
// removal, the stage texts, and the effect source reader.
//
// Sections and their suites:
//   1. Hashed unique identifiers              UniqueIdentifier
//   2. The GLSL minifier and its word tables  GlslWordTables, GlslMinifier
//   3. Unused GLSL functions removed          GlslUnusedFunctions
//   4. Stage texts                            StageTexts
//   5. Reading effect sources                 EffectSource

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_word_tables.h"
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Hashed unique identifiers ----

namespace UniqueIdentifierTests {

using Plm::GPU33::komihash;
using Plm::GPU33::makeUniqueIdentifier;

// A name is an underscore followed by the komihash of the word. The spellings are pinned because a
// minified text and the code that writes defines for it work them out separately; a different hash
// or seed would no longer match texts minified before.
TEST(UniqueIdentifier, HashedNamesOfTheRuntimesNames)
{
    EXPECT_EQ(makeUniqueIdentifier("abc", 0), "_33F7B6A16CD47B30");
    EXPECT_EQ(makeUniqueIdentifier("uniDt", 0), "_B29D96F4CC68440F");
    EXPECT_EQ(makeUniqueIdentifier("RENDER_FRAGMENT_SHADER", 0), "_DC66F57E96C6C75C");
    // Must equal the seed 0 spelling, since the stage texts put this function's names next to
    // those the minifier wrote.
    EXPECT_EQ(GPU33::hashedName("uniDt"), "_B29D96F4CC68440F");
}

// Digits are written from the lowest four bits upward. The hash of "abc" ends in 7F33, so its name
// begins _33F7, and the zero at the top of the number becomes the last character.
TEST(UniqueIdentifier, LeastSignificantDigitFirst)
{
    const uint64_t hash = komihash("abc", 0);
    EXPECT_EQ(hash, 0x03B74DC61A6B7F33ull);
    const std::string name = makeUniqueIdentifier("", 7);
    // One underscore and sixteen digits; zeros at the top of a hash are written too, so the length
    // does not vary. The underscore is needed because a GLSL identifier cannot start with a digit.
    EXPECT_EQ(name.size(), 17u);
    EXPECT_EQ(name[0], '_');
    // The seed takes part in the hash, so names made with different seeds cannot be looked up in
    // place of each other.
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
    // The texts are 32, 25, 16, 14 and 7 bytes long. Each is hashed with two seeds, and the last
    // row gives the 16-byte one a third.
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

    // Byte i holds the value i, so reading a byte from the wrong place changes the hash.
    std::string bulk(256, '\0');
    for (int i = 0; i < 256; ++i) {
        bulk[static_cast<size_t>(i)] = static_cast<char>(i);
    }
    struct Bulk {
        size_t size;
        uint64_t seed;
        uint64_t hash;
    };
    // The sizes lie on both sides of the path limits, as 31 and 32 do, and on whole and broken
    // multiples of the 64-byte block: 256 is four blocks, 132 is two blocks and 4 bytes more.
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
        // The view carries its length. A C string would end at once, because the buffer starts
        // with a zero byte.
        EXPECT_EQ(komihash(std::string_view(bulk).substr(0, b.size), b.seed), b.hash);
    }
}

} // namespace UniqueIdentifierTests

// ---- The GLSL minifier and its word tables ----

namespace GlslMinifierTests {

using Plm::GPU33::GlslMinifier;
using Plm::GPU33::makeUniqueIdentifier;

// For tests in which names must survive from one text to the next: the caller owns the minifier
// and with it the names given so far.
std::string minify(GlslMinifier& minifier, const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    minifier.minify(input, output);
    return output.str();
}

// For tests of a single text; no name given in one call shows up in the next.
std::string minify(const std::string& text)
{
    return GPU33::Testing::minifyAsExporter(text);
}

std::string uniqueId(const char* name)
{
    // Seed 0 is the one the minifier uses for its hashed names, so expected texts can be built
    // with it.
    return makeUniqueIdentifier(name, 0);
}

// Pins the word tables by content. A word missing from the reserved ones could be renamed in a
// shader, which would break a built-in or a keyword; an added one would shift the short names that
// follow.
TEST(GlslWordTables, Contents)
{
    using namespace Plm::GPU33;
    const std::set<std::string_view> distinct(glslReservedWords.begin(), glslReservedWords.end());
    EXPECT_EQ(distinct.size(), 256u);
    std::map<std::string_view, int> counts;
    for (std::string_view word : glslReservedWords) {
        ++counts[word];
    }
    std::vector<std::string_view> twice;
    // Counting in an ordered map gives the repeated words in sorted order, ready to compare as a
    // list.
    for (const auto& [word, count] : counts) {
        if (count > 1) {
            twice.push_back(word);
        }
    }
    EXPECT_EQ(twice, (std::vector<std::string_view>{"abs", "gl_VertexID", "int", "mix"}));
    EXPECT_EQ(glslReservedWords.front(), "abs");
    EXPECT_EQ(glslReservedWords.back(), "while");
    // Declaration words are themselves reserved, so they stay as written in the output.
    for (std::string_view word : glslDeclarationWords) {
        EXPECT_TRUE(distinct.count(word)) << word;
    }
    for (std::string_view word : {"lowp", "inout", "discard", "#version", "#undef", "location"}) {
        EXPECT_FALSE(distinct.count(word)) << word;
    }
    // 26 small letters, 26 capitals and the underscore. Digits are left out, so a short name can
    // never start with one.
    EXPECT_EQ(glslShortNameAlphabet.size(), 53u);
    EXPECT_EQ(glslSwizzleSets[0], "xyzw");
    EXPECT_EQ(glslSwizzleSets[1], "rgba");
}

// Each case goes through the whole minifier, so an expected text shows both how the input is split
// into words and which kind of name each word receives.
TEST(GlslMinifier, Scanning)
{
    const std::string uniDt = uniqueId("uniDt");
    struct Case {
        std::string name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"line comment", "float x = 1.0; // note\nx += 2.0;", "float a = 1.0; \na += 2.0;"},
        {"block comment over lines", "x /* one\ntwo */ y", "a  b"},
        {"star slash right after the opener", "/*/ x */y", "a"},
        {"stars before the closer", "/** x **/y", "a"},
        {"unterminated block comment ends the text", "x /* y", "a "},
        {"slash at the end is dropped", "x /", "a "},
        {"division", "x / y", "a / b"},
        {"hashed after uniform", "uniform float uniDt;\nfloat t = uniDt * 2.0;",
         "uniform float " + uniDt + ";\nfloat a = " + uniDt + " * 2.0;"},
        {"define", "#define PDI_WIDTH 1024u", "#define " + uniqueId("PDI_WIDTH") + " 1024u"},
        {"ifndef gives short names", "#ifndef X\n#endif // X", "#ifndef a\n#endif "},
        {"if defined", "#if defined(A) || defined(B)",
         "#if defined(" + uniqueId("A") + ") || defined(" + uniqueId("B") + ")"},
        {"parameter after in", "void f(in float v)", "void a(in float " + uniqueId("v") + ")"},
        {"whole words only", "float inside; float output;", "float a; float b;"},
        {"a line break ends hashed names", "out float o;\nfloat p;", "out float " + uniqueId("o") + ";\nfloat a;"},
        {"a line break inside a comment does not", "in float p; /*\n*/ float q;\nfloat r;",
         "in float " + uniqueId("p") + ";  float " + uniqueId("q") + ";\nfloat a;"},
        {"swizzles", "p.xyz c.rgba v.xxyy w.w", "a.xyz b.rgba c.xxyy d.w"},
        {"mixed swizzle and members", "v.xg s.pos pos", "a.b c.d d"},
        {"numbers", "1.0e-5 0x1F 2u 1.5f", "1.0e-5 0x1F 2u 1.5f"},
        {"reserved words", "gl_Position texture #define main", "gl_Position texture #define main"},
        {"kept word", "in makeFragColor()", "in makeFragColor()"},
        {"carriage returns", "float x;\r\nfloat y;\r\n", "float a;\r\nfloat b;\r\n"},
        {"bytes above 127", "x\xC3\xA9y", "a\xC3\xA9" "b"},
        // A number written with its point first keeps its digits.
        {"point before a digit", "float x = .5 + .25e2;", "float a = .5 + .25e2;"},
        // A point before anything but a word is copied alone.
        {"point before a blank", "x . y", "a . b"},
        {"point before a bracket", "s.)", "a.)"},
        {"point at the end", "s.", "a."},
        // A member named like a built-in keeps its name, as its declaration does.
        {"reserved member", "struct S { float length; }; S s; s.length; a.length()",
         "struct a { float length; }; a b; b.length; c.length()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(minify(c.input), c.output);
    }
}

// x is met in the second line, where no declaration word precedes it, and receives "a". The third
// line would hash a new name but finds x already named, so the text stays consistent within
// itself.
TEST(GlslMinifier, FirstMeetingDecidesTheName)
{
    // Hashed where first met on a declaration line, short where first met elsewhere.
    EXPECT_EQ(minify("uniform float u;\nfloat x = u;\nin float x;"),
              "uniform float " + uniqueId("u") + ";\nfloat a = " + uniqueId("u") + ";\nin float a;");
}

// Short names are numbers in base 53 with the lowest digit first: number 53 is "ab" and 54 is
// "bb". A number that spells a reserved word is passed over, or a variable could end up being
// called "if".
TEST(GlslMinifier, ShortNamesSkipReservedWords)
{
    std::string text;
    for (int i = 0; i < 2811; ++i) {
        text += 'v';
        text += std::to_string(i);
        text += ' ';
    }
    // No declaration word occurs in the text, so every identifier takes a short name; blanks are
    // kept and separate the results.
    std::istringstream names(minify(text));
    std::vector<std::string> got{std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
    // The indexing below needs the full count, so a wrong one ends the test here.
    ASSERT_EQ(got.size(), 2811u);
    // Identifier i takes number i, plus one for every reserved word passed over before it.
    const std::map<size_t, std::string> expected = {
        {0, "a"},    {25, "z"},    {26, "A"},    {52, "_"},    {53, "ab"},    {54, "bb"},    {272, "hf"},
        {273, "jf"}, {274, "kf"}, {695, "hn"}, {696, "jn"}, {743, "eo"},    {2805, "__"}, {2806, "aab"},
    };
    // Number 697 would be "in", so index 695 takes 696, "hn", and index 696 takes 698, "jn".
    // Number 745 would be "do"; from then on the shift is three, and index 2805 gets 2808, "__",
    // the last name with two characters.
    for (const auto& [index, name] : expected) {
        EXPECT_EQ(got[index], name) << index;
    }
    // Two identifiers with one short name would merge two variables, so the names must all differ.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

// The second text still knows x as "a" and u by its hash although it declares neither; y is new
// and continues with "b". This is what lets several texts refer to the same things.
TEST(GlslMinifier, NamesLastForTheMinifiersLife)
{
    GlslMinifier minifier;
    EXPECT_EQ(minify(minifier, "uniform float u;\nfloat x;"), "uniform float " + uniqueId("u") + ";\nfloat a;");
    EXPECT_EQ(minify(minifier, "float y = x + u;"), "float b = a + " + uniqueId("u") + ";");
    EXPECT_EQ(minifier.uniqueIdentifier("u"), uniqueId("u"));
    // Reserving works on a word that already has a name: y is written as itself from here on. The
    // names "a" and "b" stay taken, so z becomes "c".
    minifier.addReservedWord("y");
    EXPECT_EQ(minify(minifier, "y z"), "y c");
}

// Shaders that use what the exporter writes: structs, swizzles, uniforms and a uniform block,
// inputs and outputs, macros, arrays; a member named like a built-in and a number with its
// point first.
const char* const VertexShader = R"(precision highp float;
precision highp int;
#define SCALE 2.0
#define USE_OFFSET
#if defined(USE_OFFSET) || defined(OTHER)
#define OFFSET vec2(0.5, .25)
#endif
// A particle as the update reads it.
struct Particle
{
    vec3 position;
    float distance; /* named like a built-in */
};
uniform float uniDt;
uniform vec4 uniColor;
layout (std140) uniform ContextBlock
{
    mat4 viewProj;
    vec3 cameraDir;
};
in vec3 inPosition;
out vec4 vsoutColor;
out float vsoutSize;
flat out uint vsoutTexIndex;

Particle makeParticle(vec3 p, float s)
{
    Particle r;
    r.position = p * SCALE;
    r.distance = s;
    return r;
}

void main()
{
    float sizes[3] = float[3](1.0, 2.0, 3.0);
    Particle part = makeParticle(inPosition.xyz, uniDt);
#ifdef USE_OFFSET
    part.position.xy += OFFSET;
#endif
    vsoutColor = uniColor.rgba * part.distance;
    vsoutSize = part.distance * float(sizes.length()) + dot(cameraDir, part.position.zyx);
    vsoutTexIndex = uint(gl_VertexID) % 2u;
    gl_Position = viewProj * vec4(part.position, 1.0);
}
)";

// Pairs with the vertex stage through vsoutColor, vsoutSize and vsoutTexIndex, which have to match
// by name and type at linking. The integer input is flat because GLSL does not interpolate
// integers.
const char* const FragmentShader = R"(precision highp float;
in vec4 vsoutColor;
in float vsoutSize;
flat in uint vsoutTexIndex;
uniform sampler2D uniTexture;
out vec4 fragColor;

vec4 makeFragColor(sampler2D tex, mat3x2 mapping)
{
    vec2 uv = mapping * vec3(gl_FragCoord.xy / 256.0, 1.0);
    return texture(tex, uv) * vsoutColor;
}

void main()
{
    vec4 c = makeFragColor(uniTexture, mat3x2(1.0));
    fragColor = vec4(c.rgb * vsoutSize, vsoutTexIndex == 0u ? c.a : 1.0);
}
)";

TEST(GlslMinifier, MinifiedShadersCompileAndLink)
{
    GlslMinifier minifier;
    // Has to come before the first text, so that the function appears under its own name wherever
    // it is written.
    minifier.addReservedWord("makeFragColor");
    const std::string vertex = minify(minifier, VertexShader);
    const std::string fragment = minify(minifier, FragmentShader);
    // Hashes are often longer than the words they replace, so this holds only if dropped comments
    // and short names save more than the hashes add.
    EXPECT_LT(vertex.size(), std::string(VertexShader).size());
    EXPECT_NE(vertex.find(uniqueId("uniDt")), std::string::npos);
    EXPECT_NE(vertex.find(uniqueId("ContextBlock")), std::string::npos);
    EXPECT_NE(fragment.find(uniqueId("vsoutTexIndex")), std::string::npos);
    for (std::string_view version : GPU33::Testing::GlslVersions) {
        SCOPED_TRACE(version);
        // Added after minifying, since the version line must be the first thing in the text and
        // "#version" is not among the reserved words.
        const std::string header = std::string(version) + "\n";
        // The original shaders go first as a control: if they fail too, the samples or the
        // validator are to blame. Naming the pair type in the first element lets the second one be
        // given as plain braces.
        for (const auto& [v, f] : {std::pair<std::string, std::string>(VertexShader, FragmentShader), {vertex, fragment}}) {
            // Linking both stages, not just compiling them, is what shows that the outputs and
            // inputs still carry equal names.
            const GPU33::Testing::GlslCheck check = GPU33::Testing::linkGlsl({{"vert", header + v}, {"frag", header + f}});
            EXPECT_TRUE(check.compiled) << check.log << "\n" << v << "\n" << f;
        }
    }
}

} // namespace GlslMinifierTests

// ---- Unused GLSL functions removed ----

namespace GlslUnusedFunctionsTests {

using GPU33::removeUnusedGlslFunctions;

// Inputs and outputs are compared as whole texts, so the cases also fix which blanks and line
// breaks a removal takes with it.
TEST(GlslUnusedFunctions, Cases)
{
    struct Case {
        const char* name;
        const char* input;
        const char* output;
    };
    // A "[" among the parameters breaks the recognised shape, so sum stays although nothing calls
    // it. Braces are counted, so fnA ends at its second closing brace, not at the one of the if.
    // In the last nested case innerFn is cut out of outerFn first; the end of outerFn has to move
    // back by the same length, or the later cut would eat into callerFn or main.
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
        // The unwanted and wanted definitions alternate, so each removal lies between two kept
        // pieces of text. Because a longer word counts as a use, unused1 is held by unused10, that
        // by unused100 and so on up to unused10000.
        text += "float unused" + std::to_string(i) + "(float x) { return x; }\n";
        const std::string used = "float used" + std::to_string(i) + "(float x) { return x; }\n";
        text += used;
        kept += used;
    }
    // The calls stand behind all definitions, as only later text keeps a function.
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
    // The two searches bound the result from both sides: something unused has gone, something
    // needed is still there.
    EXPECT_EQ(reduced.find("unused0"), std::string::npos);
    EXPECT_NE(reduced.find("helper0"), std::string::npos);
    // Compiling catches what the searches miss, such as a cut that leaves a brace behind or
    // removes a called function.
    for (std::string_view version : GPU33::Testing::GlslVersions) {
        const GPU33::Testing::GlslCheck check = GPU33::Testing::compileGlsl(std::string(version) + "\n" + reduced, "vert");
        EXPECT_TRUE(check.compiled) << version << "\n" << check.log << reduced;
    }
}

} // namespace GlslUnusedFunctionsTests

// ---- Stage texts ----

namespace StageTextsTests {

using namespace GPU33;

// Has no line break at its end; the stage functions add the breaks between it and their defines.
const std::string Header = "#version 330 core";
// Three columns of two numbers, the last being the offset: multiplied by (u, v, 1) it gives (u, v)
// back. The six decimals are how the glue prints a float.
const std::string Identity =
    "mat3x2(vec2(1.000000, 0.000000), vec2(0.000000, 1.000000), vec2(0.000000, 0.000000))";

// The macros and uniforms of a minified source carry hashed names, so expected texts must name
// them in this form.
std::string hashedId(std::string_view name)
{
    return hashedName(name);
}

// A minified source's render fragment section around its code "B".
std::string fragmentSource()
{
    // The line "in makeFragColor()" is the marker that the glue replaces with a main function. The
    // macro after #ifdef is hashed, for that is how the section is found.
    return "A\n#ifdef " + hashedId("RENDER_FRAGMENT_SHADER")
           + "\n\nB\nin makeFragColor()\n#endif // RENDER_FRAGMENT_SHADER\n";
}

// The body of fragmentSource with the glue lines in place of the marker's main.
std::string expectedBody(const std::string& mappings, const std::string& samplers, const std::string& main)
{
    // The mapping and sampler arrays go in front of the first text after the section's line, here
    // B, behind the blank line already there. The new main takes the place of the marker only, so
    // the marker's own line break remains and leaves an empty line before #endif. The mapping
    // array is sized by the hashed macro, the sampler array by a plain number.
    const std::string n = hashedId("_NUM_TEXTURES");
    return "A\n#ifdef " + hashedId("RENDER_FRAGMENT_SHADER") + "\n\n" + "\n" + "mat3x2[" + n + "] _mapping_ = mat3x2["
           + n + "](" + mappings + ");\n" + "uniform sampler2D " + hashedId("uniTextures") + "[" + samplers + "];\n\n"
           + "B\n" + "void main()\n{\n" + main + "}\n" + "\n#endif // RENDER_FRAGMENT_SHADER\n";
}

// The sampler and the mapping are indexed separately because given sampler indices move only the
// first. makeFragColor and _mapping_ keep their plain names; the uniform is hashed.
std::string call(const std::string& sampler, const std::string& mapping)
{
    return "makeFragColor(" + hashedId("uniTextures") + "[" + sampler + "], _mapping_[" + mapping + "]); ";
}

// These are the plain names. They are hashed when written into a define, so a change here silently
// switches off the matching section of an effect source.
TEST(StageTexts, StageMacros)
{
    EXPECT_EQ(stageMacro(Stage::UpdateVertex), "UPDATE_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::UpdateFragment), "UPDATE_FRAGMENT_SHADER");
    EXPECT_EQ(stageMacro(Stage::RenderVertex), "RENDER_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::RenderFragment), "RENDER_FRAGMENT_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcDepthLayersVertex), "CALC_DEPTH_LAYERS_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcDepthLayersFragment), "CALC_DEPTH_LAYERS_FRAGMENT_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcAgeLayersVertex), "CALC_AGE_LAYERS_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcAgeLayersFragment), "CALC_AGE_LAYERS_FRAGMENT_SHADER");
}

// A define is useful only before the text it controls and after the version line, so these checks
// pin the order, the hashed names and the number of line breaks.
TEST(StageTexts, Defines)
{
    // This text carries no version line; it is meant to be handed on to updateStageText, which
    // puts one in front.
    EXPECT_EQ(emitterSourceText(2, "S"), "#define " + hashedId("_EMITTER_INDEX") + " 2\nS");
    // Update stages leave an empty line after the define, while the other stages below have a
    // single break.
    EXPECT_EQ(updateStageText(Header, Stage::UpdateVertex, "T"),
              Header + "\n\n#define " + hashedId("UPDATE_VERTEX_SHADER") + "\n\nT");
    EXPECT_EQ(updateStageText(Header, Stage::UpdateFragment, "T"),
              Header + "\n\n#define " + hashedId("UPDATE_FRAGMENT_SHADER") + "\n\nT");
    EXPECT_EQ(stageText(Header, Stage::CalcDepthLayersVertex, "S"),
              Header + "\n\n#define " + hashedId("CALC_DEPTH_LAYERS_VERTEX_SHADER") + "\nS");
    EXPECT_EQ(stageText(Header, Stage::RenderVertex, "S"),
              Header + "\n\n#define " + hashedId("RENDER_VERTEX_SHADER") + "\nS");
    EXPECT_EQ(renderFragmentStageText(Header, false, "B"),
              Header + "\n\n#define " + hashedId("RENDER_FRAGMENT_SHADER") + "\nB");
    // The second define appears only when the flag is set, because the shader tests with #ifdef
    // whether it exists, not what its value is.
    EXPECT_EQ(renderFragmentStageText(Header, true, "B"), Header + "\n\n#define " + hashedId("RENDER_FRAGMENT_SHADER")
                                                              + "\n#define " + hashedId("TEX_PREMULTIPLIED_ALPHA")
                                                              + "\nB");
}

// No mappings means the identity for each texture, and a sampler count of 0 means one sampler per
// texture. With a single texture the call stands alone, without a switch.
TEST(StageTexts, FragmentBodyWithOneTexture)
{
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 1, {}, 0, {}),
              expectedBody(Identity, "1", "\t" + call("0", "0") + "\n"));
}

// Two textures need a choice at run time. The switch writes a literal index in each case, since
// GLSL 3.30 accepts only constant indices into a sampler array.
TEST(StageTexts, FragmentBodyWithTwoTextures)
{
    // The labels end in "u" because vsoutTexIndex is unsigned and the label types must agree with
    // it.
    const std::string cases = "\tswitch (" + hashedId("vsoutTexIndex") + ")\n\t{\n" + "\tcase 0u: " + call("0", "0")
                              + "break; \n" + "\tcase 1u: " + call("1", "1") + "break; \n" + "\t}\n";
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 2, {}, 0, {}), expectedBody(Identity + ", " + Identity, "2", cases));
}

// Given indices say which sampler each texture reads, and the array is then sized by the sampler
// count, not the texture count.
TEST(StageTexts, FragmentBodyWithGivenSamplers)
{
    // Texture 0 reads sampler 2 and texture 1 reads sampler 0, but each keeps the mapping of its
    // own number.
    const std::vector<int32_t> indices = {2, 0};
    const std::string cases = "\tswitch (" + hashedId("vsoutTexIndex") + ")\n\t{\n" + "\tcase 0u: " + call("2", "0")
                              + "break; \n" + "\tcase 1u: " + call("0", "1") + "break; \n" + "\t}\n";
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 2, {}, 3, indices), expectedBody(Identity + ", " + Identity, "3", cases));
    // With one texture its given sampler is the one sampled.
    const std::vector<int32_t> one = {1};
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 1, {}, 2, one), expectedBody(Identity, "2", "\t" + call("1", "0") + "\n"));
}

// The six numbers are written in the order given, two to a column. Here (1, 1) would map to 0.5 +
// 0.25 = 0.75 and 0.5 + 0.125 = 0.625.
TEST(StageTexts, FragmentBodyMappings)
{
    const std::vector<TextureMapping> mappings = {{{0.5f, 0, 0, 0.5f, 0.25f, 0.125f}}};
    const std::string mapping = "mat3x2(vec2(0.500000, 0.000000), vec2(0.000000, 0.500000), vec2(0.250000, 0.125000))";
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 1, mappings, 0, {}),
              expectedBody(mapping, "1", "\t" + call("0", "0") + "\n"));

    // A decimal comma in the program's locale changes nothing.
    const Testing::CommaDecimalLocale commaLocale;
    // Printed with a decimal comma, 0.500000 would become two arguments of vec2 and the shader
    // would not compile. The same call is repeated so that the locale is the only difference.
    const std::optional<std::string> body = renderFragmentBody(fragmentSource(), 1, mappings, 0, {});
    EXPECT_EQ(body, expectedBody(mapping, "1", "\t" + call("0", "0") + "\n"));
}

// A source in which the glue has no place gives an empty result, not an exception, and the caller
// can then report it with textureGlueError.
TEST(StageTexts, NoPlaceForTheGlue)
{
    const std::string section = "#ifdef " + hashedId("RENDER_FRAGMENT_SHADER");
    // The marker is looked for only behind the section's line, so one that comes earlier does not
    // count. Blanks and line breaks after that line are skipped to find where the glue goes; if
    // nothing else follows, there is no such place.
    const std::string cases[] = {
        "void main() { }\nin makeFragColor()\n",           // no section
        section + "\nvoid main() { }\n",                   // no marker
        "in makeFragColor()\n" + section + "\nx\n",        // the marker before the section
        section + " \n\r\n  ",                             // nothing after the section's line
        "#ifdef RENDER_FRAGMENT_SHADER\nx\nin makeFragColor()\n", // the plain macro name
    };
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        EXPECT_FALSE(renderFragmentBody(source, 1, {}, 0, {}));
    }
    EXPECT_EQ(textureGlueError("S"), "Cannot insert texture mapping info for shader: \nS");
}

// Wrong arguments throw, unlike a source without room for the glue. A list may be empty, which
// selects the defaults, but otherwise needs one entry per texture.
TEST(StageTexts, GlueArgumentsPerTexture)
{
    const std::vector<TextureMapping> oneMapping(1);
    const std::vector<int32_t> oneIndex = {0};
    // With three samplers the valid indices are 0 to 2, so 3 is the first one outside.
    const std::vector<int32_t> outside = {0, 3};
    EXPECT_THROW(renderFragmentBody(fragmentSource(), 2, oneMapping, 0, {}), std::invalid_argument);
    EXPECT_THROW(renderFragmentBody(fragmentSource(), 2, {}, 2, oneIndex), std::invalid_argument);
    EXPECT_THROW(renderFragmentBody(fragmentSource(), 2, {}, 3, outside), std::invalid_argument);
}

// A small effect source with the sections of every stage, minified as the exporter does it.
const char* const EffectBody = R"(precision highp float;
precision highp int;
#define _NUM_TEXTURES 2u
#if defined(UPDATE_VERTEX_SHADER) || defined(RENDER_VERTEX_SHADER)
uniform float uniDt;
#endif
#ifdef UPDATE_VERTEX_SHADER
#if (_EMITTER_INDEX == 0)
float emitterScale() { return 1.0; }
#elif (_EMITTER_INDEX == 1)
float emitterScale() { return 2.0; }
#endif
out float vsoutAge;
void main() { vsoutAge = uniDt * emitterScale(); gl_Position = vec4(0.0); }
#endif
#ifdef UPDATE_FRAGMENT_SHADER
out vec4 fragOut;
void main() { fragOut = vec4(0.0); }
#endif
#ifdef RENDER_VERTEX_SHADER
flat out uint vsoutTexIndex;
out vec2 vsoutUv;
void main() { vsoutTexIndex = uint(gl_VertexID) % 2u; vsoutUv = vec2(0.5); gl_Position = vec4(uniDt); }
#endif //RENDER_VERTEX_SHADER
#ifdef RENDER_FRAGMENT_SHADER
flat in uint vsoutTexIndex;
in vec2 vsoutUv;
out vec4 fragColor;
void makeFragColor(sampler2D tex, mat3x2 mapping)
{
    vec4 c = texture(tex, mapping * vec3(vsoutUv, 1.0));
#ifdef TEX_PREMULTIPLIED_ALPHA
    c.rgb *= c.a;
#endif
    fragColor = c;
}
in makeFragColor()
#endif // RENDER_FRAGMENT_SHADER
)";

// Brings the steps together in the order they depend on: minify, put in the glue, add the defines,
// then link. A hashed name that differs between the minifier and the stage texts leaves a section
// switched off, and the stage is then without its main.
TEST(StageTexts, StagesOfAMinifiedSourceCompile)
{
    const std::string source = Testing::minifyAsExporter(EffectBody);
    // The indices are swapped so that sampler and mapping numbers differ in both cases of the
    // switch.
    const std::vector<int32_t> indices = {1, 0};
    const std::optional<std::string> body = renderFragmentBody(source, 2, {}, 2, indices);
    // The body is dereferenced below, so the test must not go on without one.
    ASSERT_TRUE(body) << source;

    using Testing::GlslCheck;
    for (std::string_view versionLine : Testing::GlslVersions) {
        SCOPED_TRACE(versionLine);
        const std::string version(versionLine);
        // Each index selects another branch of the #if in the update section. Without a matching
        // branch emitterScale would be undefined.
        for (uint32_t emitter = 0; emitter < 2; ++emitter) {
            // The emitter define is added first and the stage define in front of it, so the
            // version line ends up at the top.
            const std::string emitterText = emitterSourceText(emitter, source);
            const GlslCheck check = Testing::linkGlsl(
                {{"vert", updateStageText(version, Stage::UpdateVertex, emitterText)},
                 {"frag", updateStageText(version, Stage::UpdateFragment, emitterText)}});
            EXPECT_TRUE(check.compiled) << check.log;
        }
        // Runs the shader with and without the lines that TEX_PREMULTIPLIED_ALPHA turns on.
        for (const bool premultiplied : {false, true}) {
            // The vertex stage can use the source without the glue, because the marker, which is
            // no valid GLSL, lies in a section the preprocessor skips there.
            const GlslCheck check = Testing::linkGlsl({{"vert", stageText(version, Stage::RenderVertex, source)},
                                                       {"frag", renderFragmentStageText(version, premultiplied, *body)}});
            EXPECT_TRUE(check.compiled) << check.log << *body;
        }
    }
}

} // namespace StageTextsTests

// ---- Reading effect sources ----

namespace EffectSourceTests {

using GPU33::EffectDesc;
using GPU33::EffectSource;

// The description line of the tokens, each followed by ";".
std::string descLine(const std::vector<std::string>& tokens)
{
    // The marker includes its blank, so an empty token list still gives a line that holds it.
    std::string line = "//DESC ";
    for (const std::string& token : tokens) {
        line += token + ";";
    }
    return line + "\n";
}

// One standalone emitter: its rows start at 1 in a 64-texel-wide image; a two-component property.
std::vector<std::string> emitterTokens()
{
    // Other tests change tokens by position. Counting from 0, the capacity is at 3, the offsets at
    // 5 to 7, the property count at 9 with its component count at 11, the attribute count at 14,
    // the attached count at 19 and the lifetime at 20. A token added here moves those positions.
    return {"1",     "4", "1",        "100", "0", "-1", "-1", "-1", "1", // fields
            "1",     "speed", "2", "0.5", "1.5",                         // properties
            "2",     "Position", "3", "flags", "1",                      // attributes
            "0",                                                         // attached
            "-1"};                                                       // lifetime
}

std::vector<std::string> headTokens()
{
    // In order: format version, update rate, presimulation time and rate, seed flag, point
    // sprites, state rotation, image width and height, activity width and height. With the flag at
    // 0 no seed follows it.
    return {"2", "-1", "0.0", "30.0", "0", "1", "0", "64", "4", "1", "1"};
}

std::vector<std::string> oneEmitter()
{
    // Gives 34 tokens: the head at 0 to 10, the emitter count at 11, the emitter at 12 to 32 and
    // the sorting mode at 33.
    std::vector<std::string> tokens = headTokens();
    tokens.push_back("1");
    for (const std::string& t : emitterTokens()) {
        tokens.push_back(t);
    }
    tokens.push_back("0"); // sorting
    return tokens;
}

// A null result means the description was refused, so tests of refusal only look at the pointer.
std::shared_ptr<EffectSource> read(const std::vector<std::string>& tokens, const std::string& rest = "//TEXTURES \n\n")
{
    return EffectSource::fromText(descLine(tokens) + rest);
}

// Neighbouring fields mostly have different values, so a field read one token too early or late
// shows up in the checks.
TEST(EffectSource, ReadsEveryField)
{
    // The seed flag is 1 here, so 1234 is the seed and the later fields stand one place further on
    // than in headTokens. The last token is the emitter count.
    std::vector<std::string> tokens = {"2", "29.97", "1.5", "60.0", "1", "1234", "0", "1", "128", "8", "16", "2", "2"};
    // A standalone emitter with velocity, time and the other emitter attached.
    for (const char* t : {"2", "8", "1", "500", "1", "0", "-1", "3", "4", "2", "tint", "3", "1.0", "0.5", "0.25",
                          "scale", "1", "2.0", "1", "Position", "3", "1", "1", "7"}) {
        tokens.push_back(t);
    }
    // The attached emitter: its state lives in its parent's particles.
    for (const char* t : {"5", "14", "0", "200", "2", "-1", "0", "-1", "0", "0", "0", "0", "-1"}) {
        tokens.push_back(t);
    }
    // Sorting mode 5 is followed by an age, so two tokens close the line.
    tokens.push_back("5");
    tokens.push_back("2.5");
    const std::string text = descLine(tokens) + "//TEXTURES smoke.png;spark.png\n\nvoid main() { }\n";
    const std::shared_ptr<EffectSource> source = EffectSource::fromText(text);
    ASSERT_TRUE(source);
    // The header lines stay in the text; they are comments to GLSL.
    EXPECT_EQ(source->text(), text);
    EXPECT_EQ(source->textureNames(), (std::vector<std::string>{"smoke.png", "spark.png"}));
    const EffectDesc& d = source->desc();
    // The token is 29.97, but the rate is read as an integer, which stops at the point.
    EXPECT_EQ(d.fixedUpdateRate, 29);
    EXPECT_EQ(d.presimTime, 1.5f);
    EXPECT_EQ(d.presimRate, 60.0f);
    EXPECT_TRUE(d.hasFixedSeed);
    EXPECT_EQ(d.fixedSeed, 1234);
    EXPECT_FALSE(d.pointSprites);
    EXPECT_TRUE(d.globalStateRotation);
    EXPECT_EQ(d.particleDataWidth, 128);
    EXPECT_EQ(d.particleDataHeight, 8);
    EXPECT_EQ(d.activityImageWidth, 16);
    EXPECT_EQ(d.activityImageHeight, 2);
    ASSERT_EQ(d.emitters.size(), 2u);
    const EffectDesc::Emitter& e = d.emitters[0];
    EXPECT_EQ(e.firstDataRow, 2);
    EXPECT_EQ(e.stateOffset, 8);
    EXPECT_TRUE(e.isRoot);
    EXPECT_EQ(e.capacity, 500);
    EXPECT_EQ(e.blendMode, 1);
    EXPECT_EQ(e.velocityOffset, 0);
    EXPECT_EQ(e.traveledDistOffset, -1);
    EXPECT_EQ(e.timeOffset, 3);
    EXPECT_EQ(e.verticesPerParticle, 4);
    ASSERT_EQ(e.properties.size(), 2u);
    EXPECT_EQ(e.properties[0].name, "tint");
    EXPECT_EQ(e.properties[0].componentCount, 3);
    // Only as many values are read as the property has components, and the rest of the four are
    // zero.
    EXPECT_EQ(e.properties[0].initialValues, (std::array<float, 4>{1.0f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(e.properties[1].initialValues, (std::array<float, 4>{2.0f, 0, 0, 0}));
    ASSERT_EQ(e.attributes.size(), 1u);
    EXPECT_EQ(e.attributes[0].name, "Position");
    EXPECT_EQ(e.attributes[0].componentCount, 3);
    EXPECT_EQ(e.attachedEmitters, std::vector<int32_t>{1});
    EXPECT_EQ(e.lifetimeOffset, 7);
    EXPECT_EQ(e.stateWords(), 8);
    EXPECT_FALSE(d.emitters[1].isRoot);
    EXPECT_EQ(d.emitters[1].traveledDistOffset, 0);
    EXPECT_EQ(d.sortingMode, 5u);
    EXPECT_EQ(d.maxSortingAge, 2.5f);
}

TEST(EffectSource, HeaderLines)
{
    // Kept with its line break, which the cases below cut off or replace.
    const std::string desc = descLine(oneEmitter());
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // The marker is seven characters, "//DESC" and a blank, and is found in the middle of a line
    // as well; substr(7) removes it to build that case. A marker with no tokens behind it is
    // refused. The final semicolon may be missing, because the end of the line also ends the last
    // token.
    const Case cases[] = {
        {"no marker", "void main() { }", false},
        {"shorter than the marker", "//DES", false},
        {"marker at the line end", "//DESC \n", false},
        {"marker without a blank", "//DESC2;-1", false},
        {"marker inside a line", "// see //DESC " + desc.substr(7), true},
        {"no textures line", desc, true},
        {"carriage return line ends", desc.substr(0, desc.size() - 1) + "\r\n//TEXTURES a.png\r\n", true},
        {"without the last semicolon", desc.substr(0, desc.size() - 2) + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EffectSource::fromText(c.text) != nullptr, c.read);
    }
    // "\r" stays out of the last texture name.
    const auto source = EffectSource::fromText(desc + "//TEXTURES a.png;b.png\r\n");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->textureNames(), (std::vector<std::string>{"a.png", "b.png"}));
    // Without a textures line the list is empty and the source is still accepted.
    EXPECT_TRUE(EffectSource::fromText(desc)->textureNames().empty());
}

// Every token is needed: any shorter line is refused.
TEST(EffectSource, EveryTokenIsNeeded)
{
    // This line ends in sorting mode 0, which takes no age, so its last token is also the last one
    // read.
    const std::vector<std::string> tokens = oneEmitter();
    ASSERT_TRUE(read(tokens));
    for (size_t count = 0; count < tokens.size(); ++count) {
        SCOPED_TRACE(count);
        // Tries every length from 0 to 33, so the line breaks off once within each part, counted
        // lists included.
        EXPECT_FALSE(read(std::vector<std::string>(tokens.begin(), tokens.begin() + static_cast<long>(count))));
    }
    // Tokens after the last one read are ignored.
    std::vector<std::string> longer = tokens;
    longer.push_back("17");
    EXPECT_TRUE(read(longer));
}

TEST(EffectSource, NoEmitter)
{
    EXPECT_FALSE(EffectSource::fromText("//DESC 2;-1;0;30;0;1;0;64;4;1;1;0\n"));
    // This line ends with a sorting mode after the count -3, so it is not refused for being short
    // at that point.
    EXPECT_FALSE(EffectSource::fromText("//DESC 2;-1;0;30;0;1;0;64;4;1;1;-3;0\n"));
}

// The seed is present in the line only if its flag is set, so the flag shifts everything behind it
// by one token.
TEST(EffectSource, SeedFlagTakesOneMoreToken)
{
    std::vector<std::string> tokens = oneEmitter();
    const auto without = read(tokens);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->desc().hasFixedSeed);
    EXPECT_EQ(without->desc().fixedSeed, 0);
    tokens[4] = "1";
    EXPECT_FALSE(read(tokens)); // the seed took the next token, and the line is one short
    // The seed belongs directly behind its flag at index 4; the old tokens move up and regain
    // their meaning.
    tokens.insert(tokens.begin() + 5, "77");
    const auto with = read(tokens);
    ASSERT_TRUE(with);
    EXPECT_TRUE(with->desc().hasFixedSeed);
    EXPECT_EQ(with->desc().fixedSeed, 77);
}

// Modes 5 and 6 read an age after the mode; the others tested leave it at 0.
TEST(EffectSource, SortingModes)
{
    struct Case {
        std::vector<std::string> tail; // sorting mode and what follows
        bool read;
        uint32_t mode;
        float age;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An age of 0, below 0 or not a number is raised to 0.001. NaN compares false with everything,
    // so it needs a test written to catch it. Mode 1 shows that a number behind it is ignored, and
    // mode 5 without an age is refused for lack of a token.
    const Case cases[] = {
        {{"0"}, true, 0, 0},        {{"2"}, true, 2, 0},      {{"3"}, true, 3, 0},
        {{"7"}, false, 0, 0},       {{"-1"}, false, 0, 0},    {{"1", "9.5"}, true, 1, 0},
        {{"5", "0"}, true, 5, 0.001f}, {{"6", "nan"}, true, 6, 0.001f}, {{"5", "-4"}, true, 5, 0.001f},
        {{"6", "12.5"}, true, 6, 12.5f}, {{"5"}, false, 0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.front() + (c.tail.size() > 1 ? " " + c.tail.back() : ""));
        std::vector<std::string> tokens = oneEmitter();
        // Drops the sorting mode that oneEmitter ends with, so the tail of the case takes its
        // place.
        tokens.pop_back();
        tokens.insert(tokens.end(), c.tail.begin(), c.tail.end());
        const auto source = read(tokens);
        ASSERT_EQ(source != nullptr, c.read);
        // A refused line has no description to compare, so the mode and age in those rows play no
        // part.
        if (source) {
            EXPECT_EQ(source->desc().sortingMode, c.mode);
            EXPECT_EQ(source->desc().maxSortingAge, c.age);
        }
    }
}

// Format 1 has no lifetime token in its emitters. Reading one anyway would take the sorting mode
// for a lifetime and leave the line short.
TEST(EffectSource, FormatVersionOneReadsNoLifetime)
{
    std::vector<std::string> tokens = oneEmitter();
    tokens[0] = "1";
    EXPECT_FALSE(read(tokens)); // the lifetime token (-1) is read as the sorting mode
    // 11 + 21 = 32 is the index of the emitter's last token, its lifetime, because the emitter
    // count at 11 comes before it.
    tokens.erase(tokens.begin() + 11 + static_cast<long>(emitterTokens().size()));
    const auto source = read(tokens);
    ASSERT_TRUE(source);
    // -1 stands for an offset that is not there, and format 1 gives this value by default.
    EXPECT_EQ(source->desc().emitters[0].lifetimeOffset, -1);
}

TEST(EffectSource, EmptyTokensReadAsZero)
{
    std::vector<std::string> tokens = oneEmitter();
    // Leaves two semicolons side by side. They must still delimit a token; skipping it would shift
    // all later fields.
    tokens[3] = ""; // presimulation rate
    const auto source = read(tokens);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->desc().presimRate, 0.0f);
}

// Numbers read as atoi and atof read them.
TEST(EffectSource, Numbers)
{
    // Each token is read in both ways, since the two readings stop at different places.
    struct Case {
        const char* token;
        int32_t asInt;
        float asFloat;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The integer reading stops at the first character that is no digit, so "1e3" gives 1 and
    // "0x10" gives 0, while the float reading understands exponents and hexadecimal. Integers out
    // of range stop at the limits of int32_t. 1e39 lies above the largest float, about 3.4e38, and
    // becomes infinity.
    const Case cases[] = {
        {"12", 12, 12.0f},       {" 12", 12, 12.0f},        {"+7", 7, 7.0f},         {"12abc", 12, 12.0f},
        {"abc", 0, 0.0f},        {"29.97", 29, 29.97f},     {"-3", -3, -3.0f},       {".5", 0, 0.5f},
        {"1e3", 1, 1000.0f},     {"0x10", 0, 16.0f},        {"inf", 0, inf},         {"1e39", 1, inf},
        {"99999999999", std::numeric_limits<int32_t>::max(), 99999999999.0f},
        {"-99999999999", std::numeric_limits<int32_t>::min(), -99999999999.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::vector<std::string> tokens = oneEmitter();
        // These two fields take whatever number results, so even infinity and the integer limits
        // leave the line accepted.
        tokens[1] = c.token; // the update rate, an integer
        tokens[2] = c.token; // the presimulation time, a float
        const auto source = read(tokens);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->desc().fixedUpdateRate, c.asInt);
        EXPECT_EQ(source->desc().presimTime, c.asFloat);
    }
}

// A decimal comma in the program's locale changes nothing.
TEST(EffectSource, GlobalLocaleChangesNothing)
{
    const GPU33::Testing::CommaDecimalLocale commaLocale;
    std::vector<std::string> tokens = oneEmitter();
    // The fraction matters: a reader that follows the locale would stop at the point and return 2.
    tokens[2] = "2.5";
    const auto source = read(tokens);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->desc().presimTime, 2.5f);
}

// Numbers that cannot fit together are refused; the exporter never writes them.
TEST(EffectSource, RefusesNumbersThatDoNotFit)
{
    // 11 head tokens and the emitter count make this 12; adding a position within emitterTokens
    // gives the index in the line.
    const size_t e = headTokens().size() + 1; // first token of the emitter
    struct Case {
        const char* name;
        size_t index;
        std::string value;
    };
    // The image has 4 rows, numbered 0 to 3, so row 4 is outside. The particles start at row 1 of
    // a 64-wide image, and a state offset of 63 leaves a single place before them. For the
    // attached count of 5 only two tokens remain in the line. Counts must be held against the
    // tokens left before anything is read or sized by them. Indices 7 and 10 count from the start
    // of the line.
    const Case cases[] = {
        {"five property components", e + 11, "5"},
        {"negative property components", e + 11, "-1"},
        {"five attribute components", e + 16, "5"},
        {"negative attribute components", e + 16, "-2"},
        {"rows outside the image", e, "4"},
        {"negative row", e, "-1"},
        {"state beyond the rows before the particles", e + 1, "63"},
        {"negative state offset", e + 1, "-4"},
        {"velocity outside the state record", e + 5, "3"},
        {"time outside the state record", e + 7, "3"},
        {"negative capacity", e + 3, "-100"},
        {"a property count the line cannot hold", e + 9, "1000000000"},
        {"an attribute count the line cannot hold", e + 14, "2147483647"},
        {"an attached count the line cannot hold", e + 19, "5"},
        {"an emitter count the line cannot hold", e - 1, "2147483647"},
        {"negative image width", 7, "-64"},
        {"negative activity height", 10, "-1"},
    };
    // The unchanged line is accepted, so each refusal below comes from the one token replaced.
    ASSERT_TRUE(read(oneEmitter()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tokens = oneEmitter();
        tokens[c.index] = c.value;
        EXPECT_FALSE(read(tokens));
    }
}

// Two emitters: attached indices inside the list, rows increasing, capacities that do not wrap.
TEST(EffectSource, EmittersFitTogether)
{
    // Builds a line from the usual emitter and a second one, changing only the first one's
    // capacity and attached list, so that each call below tests a single relation between the two.
    const auto twoEmitters = [](const std::vector<std::string>& second, const std::string& attached,
                                const std::string& firstCapacity) {
        std::vector<std::string> tokens = headTokens();
        tokens.push_back("2");
        std::vector<std::string> first = emitterTokens();
        first[3] = firstCapacity;
        if (!attached.empty()) {
            // The count at 19 and the index after it go in together, ahead of the lifetime; one
            // without the other would shift the rest of the line.
            first[19] = "1";
            first.insert(first.begin() + 20, attached);
        }
        tokens.insert(tokens.end(), first.begin(), first.end());
        tokens.insert(tokens.end(), second.begin(), second.end());
        tokens.push_back("0");
        return read(tokens);
    };
    const auto attachedEmitter = [](const std::string& row, const std::string& capacity) {
        // The third token is 0, so this emitter is no root. It has no properties, attributes or
        // attached emitters, which makes it 13 tokens long.
        return std::vector<std::string>{row, "6", "0", capacity, "0", "-1", "-1", "-1", "1", "0", "0", "0", "-1"};
    };
    EXPECT_TRUE(twoEmitters(attachedEmitter("2", "10"), "1", "100"));
    EXPECT_TRUE(twoEmitters(attachedEmitter("3", "10"), "0", "100")); // attached to itself: inside the list
    // With two emitters the valid indices are 0 and 1, so both 2 and -1 point outside the list.
    EXPECT_FALSE(twoEmitters(attachedEmitter("2", "10"), "2", "100"));
    EXPECT_FALSE(twoEmitters(attachedEmitter("2", "10"), "-1", "100"));
    EXPECT_FALSE(twoEmitters(attachedEmitter("1", "10"), "1", "100")); // rows not increasing
    // 100 + 2147483600 = 2147483700, which is more than an int32_t can hold.
    EXPECT_FALSE(twoEmitters(attachedEmitter("2", "2147483600"), "1", "100")); // capacities wrap
    // 100 + 2147483547 is exactly 2147483647, the largest int32_t, so the limit itself is still
    // accepted.
    EXPECT_TRUE(twoEmitters(attachedEmitter("2", "2147483547"), "1", "100"));
}

} // namespace EffectSourceTests

} // namespace
