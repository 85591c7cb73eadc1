/*
 * Checks that GLSL text comes out of the minifier shorter but still meaning the same. Names first
 * met on a declaration line turn into hashes that depend only on the word, so stages minified
 * apart agree on them; other names get short ones in order of first meeting. The one-argument
 * minify uses the shared exporter helper, while the two-argument one feeds a minifier the test
 * holds, so names carry over from text to text. The tests go from the word tables through single
 * texts to a shader pair that must compile and link.
 */
#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_word_tables.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using Plm::GPU33::GlslMinifier;
using Plm::GPU33::makeUniqueIdentifier;

// The names stay in the caller's minifier, so the order of calls decides which short names later
// texts receive.
std::string minify(GlslMinifier& minifier, const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    minifier.minify(input, output);
    return output.str();
}

std::string minify(const std::string& text)
{
    // Expected texts start again at "a", so each call has to begin with no names given; the
    // kept-word case also needs makeFragColor to come through as written.
    return GPU33::Testing::minifyAsExporter(text);
}

std::string uniqueId(const char* name)
{
    return makeUniqueIdentifier(name, 0);
}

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
    // The map is ordered, so the repeated words come out sorted and can be compared as one list.
    for (const auto& [word, count] : counts) {
        if (count > 1) {
            twice.push_back(word);
        }
    }
    EXPECT_EQ(twice, (std::vector<std::string_view>{"abs", "gl_VertexID", "int", "mix"}));
    EXPECT_EQ(glslReservedWords.front(), "abs");
    EXPECT_EQ(glslReservedWords.back(), "while");
    for (std::string_view word : glslDeclarationWords) {
        EXPECT_TRUE(distinct.count(word)) << word;
    }
    for (std::string_view word : {"lowp", "inout", "discard", "#version", "#undef", "location"}) {
        EXPECT_FALSE(distinct.count(word)) << word;
    }
    EXPECT_EQ(glslShortNameAlphabet.size(), 53u);
    EXPECT_EQ(glslSwizzleSets[0], "xyzw");
    EXPECT_EQ(glslSwizzleSets[1], "rgba");
}

TEST(GlslMinifier, Scanning)
{
    const std::string uniDt = uniqueId("uniDt");
    // The texts are std::string because some expected outputs are joined from hashed names at run
    // time.
    struct Case {
        std::string name;
        std::string input;
        std::string output;
    };
    // Hashing starts at a declaration word and lasts to the next line break outside a comment: in
    // "out float o;\nfloat p;" o is hashed and p becomes "a". A member counts as a swizzle only if
    // its letters come from one set, so .xyz stays but .xg is renamed. The expected text for high
    // bytes is split before "b" because a hex escape would otherwise take that letter as another
    // digit.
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

// An input or uniform that is first met on an ordinary line keeps its short name for good, even
// when a later line declares it. Another stage could then spell it differently, since short names
// depend on the order of meeting.
TEST(GlslMinifier, FirstMeetingDecidesTheName)
{
    // Hashed where first met on a declaration line, short where first met elsewhere.
    EXPECT_EQ(minify("uniform float u;\nfloat x = u;\nin float x;"),
              "uniform float " + uniqueId("u") + ";\nfloat a = " + uniqueId("u") + ";\nin float a;");
}

// Names count in base 53, lowest digit first, so 53 * 53 = 2809 is the first number with three
// characters. 2811 identifiers are enough to get past it.
TEST(GlslMinifier, ShortNamesSkipReservedWords)
{
    std::string text;
    for (int i = 0; i < 2811; ++i) {
        text += 'v';
        text += std::to_string(i);
        text += ' ';
    }
    std::istringstream names(minify(text));
    std::vector<std::string> got{std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
    // Stops here on a wrong count, because the lookups below index up to 2806.
    ASSERT_EQ(got.size(), 2811u);
    // Identifier i takes number i, plus one for every reserved word passed over before it.
    const std::map<size_t, std::string> expected = {
        {0, "a"},    {25, "z"},    {26, "A"},    {52, "_"},    {53, "ab"},    {54, "bb"},    {272, "hf"},
        {273, "jf"}, {274, "kf"}, {695, "hn"}, {696, "jn"}, {743, "eo"},    {2805, "__"}, {2806, "aab"},
    };
    // Index 272 is 7 + 5 * 53, "hf". Number 273 would spell "if" and is passed over, so index 273
    // takes 274, "jf". After "in" and "do" the shift is three, and index 2806 gets number 2809,
    // "aab".
    for (const auto& [index, name] : expected) {
        EXPECT_EQ(got[index], name) << index;
    }
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

TEST(GlslMinifier, NamesLastForTheMinifiersLife)
{
    GlslMinifier minifier;
    EXPECT_EQ(minify(minifier, "uniform float u;\nfloat x;"), "uniform float " + uniqueId("u") + ";\nfloat a;");
    EXPECT_EQ(minify(minifier, "float y = x + u;"), "float b = a + " + uniqueId("u") + ";");
    EXPECT_EQ(minifier.uniqueIdentifier("u"), uniqueId("u"));
    // The word already has the short name "b", yet reserving it wins from now on. Its old name is
    // not given out again, so z gets "c".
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

// The inputs repeat the vertex stage's outputs by name and type. GLSL requires flat on the integer
// one.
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
    // One minifier serves both texts, so a name shared by the stages has one spelling in both.
    GlslMinifier minifier;
    minifier.addReservedWord("makeFragColor");
    const std::string vertex = minify(minifier, VertexShader);
    const std::string fragment = minify(minifier, FragmentShader);
    // A hashed name has 17 characters and is longer than uniDt, so the saving must come from
    // dropped comments and short names.
    EXPECT_LT(vertex.size(), std::string(VertexShader).size());
    EXPECT_NE(vertex.find(uniqueId("uniDt")), std::string::npos);
    EXPECT_NE(vertex.find(uniqueId("ContextBlock")), std::string::npos);
    EXPECT_NE(fragment.find(uniqueId("vsoutTexIndex")), std::string::npos);
    for (std::string_view version : GPU33::Testing::GlslVersions) {
        SCOPED_TRACE(version);
        // GLSL wants the version line first, so it is put in front after minifying.
        const std::string header = std::string(version) + "\n";
        // The untouched pair runs first, which tells a fault in the samples from one the minifier
        // made. Its type is spelled out so that the second braced pair can convert to it.
        for (const auto& [v, f] : {std::pair<std::string, std::string>(VertexShader, FragmentShader), {vertex, fragment}}) {
            const GPU33::Testing::GlslCheck check = GPU33::Testing::linkGlsl({{"vert", header + v}, {"frag", header + f}});
            EXPECT_TRUE(check.compiled) << check.log << "\n" << v << "\n" << f;
        }
    }
}

} // namespace
