// The GPU33 target from its GLSL words up: names, literals, the cleanup of a text, formulas
// converted to GLSL, the text pipeline of an effect source, and the export handler in a project.
//
// Sections and their suites:
//   1. GLSL names                  GlslNames
//   2. GLSL literals               GlslLiterals
//   3. GLSL cleanup                GlslCleanup
//   4. Formulas converted to GLSL  ExpressionConverter
//   5. The text pipeline           TextPipeline
//   6. The export handler          Gpu33ExportHandler

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/export_handler.h"
#include "exporters/gpu33/expression_converter.h"
#include "exporters/gpu33/glsl_cleanup.h"
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/glsl_names.h"
#include "exporters/gpu33/name_scope.h"
#include "exporters/gpu33/testing/sample_effects.h"
#include "exporters/registry/standard_exporters.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_project.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// ---- GLSL names ----

namespace GlslNameTests {

using namespace Plm::GPU33;

// Each byte that is not an ASCII letter or digit becomes a 0, the underscore included, and a
// leading digit gets an underscore in front. An empty name stays empty, so the result is not an
// identifier for every input.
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

// A scope hands out a name unchanged the first time and with a growing suffix when it is asked for
// again. Each base name counts by itself, so "b" is unaffected by the three requests for "a".
TEST(GlslNames, NameScope)
{
    NameScope scope;
    EXPECT_EQ(scope.uniqueName("a"), "a");
    EXPECT_EQ(scope.uniqueName("a"), "aa");
    EXPECT_EQ(scope.uniqueName("a"), "ab");
    EXPECT_EQ(scope.uniqueName("b"), "b");
    // Clearing forgets the names handed out, so the next "a" comes without a suffix again. Names
    // from before and after must therefore not meet in one GLSL scope.
    scope.clear();
    EXPECT_EQ(scope.uniqueName("a"), "a");

    // The prefix goes in front of the name and the suffix behind it.
    NameScope prefixed("p_");
    EXPECT_EQ(prefixed.uniqueName("x"), "p_x");
    EXPECT_EQ(prefixed.uniqueName("x"), "p_xa");
}

// The suffixes count in base 50: a to y, then A to Y, then two digits.
TEST(GlslNames, NameScopeSuffixes)
{
    NameScope scope;
    std::vector<std::string> names;
    // 53 requests cover the name without a suffix, the 50 suffixes of one letter and the first two
    // of two letters.
    for (int i = 0; i < 53; ++i) {
        names.push_back(scope.uniqueName("v"));
    }
    EXPECT_EQ(names[0], "v");
    EXPECT_EQ(names[1], "va");
    // Entry n carries suffix number n - 1, so entry 25 has number 24, which is y, and z is
    // skipped.
    EXPECT_EQ(names[25], "vy");
    EXPECT_EQ(names[26], "vA");
    EXPECT_EQ(names[50], "vY");
    // Number 50 is 1 * 50 + 0. The letter a stands for zero and b for one, so the suffix is "ba"
    // and not "aa".
    EXPECT_EQ(names[51], "vba");
    EXPECT_EQ(names[52], "vbb");
}

TEST(GlslNames, WriteIndented)
{
    struct Case {
        const char* text;
        const char* indented;
    };
    // An empty line gets no indent, so no trailing blanks arise, and nothing is added after a
    // final line break. A carriage return stays in its place before the line feed.
    const Case cases[] = {
        {"a\nb\n\nc", "\ta\n\tb\n\n\tc"},
        {"", ""},
        {"a\r\nb\r\n", "\ta\r\n\tb\r\n"},
        {"\n\nx", "\n\n\tx"}, // leading line breaks: one indent on the first line with content
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new stream for each row keeps the output of earlier rows out of the comparison.
        std::ostringstream out;
        writeIndented(out, c.text, "\t");
        EXPECT_EQ(out.str(), c.indented);
    }
}

} // namespace GlslNameTests

// ---- GLSL literals ----

namespace GlslLiteralTests {

using namespace Plm::GPU33;

TEST(GlslLiterals, Floats)
{
    struct Case {
        float value;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The ".0" is added when the digits hold neither a point nor an exponent, since GLSL would
    // read "100000" as an int. An exponent appears from 1e+06 at six digits and below 0.0001. Both
    // signs of NaN share one literal, while the two infinities differ in the sign bit.
    const Case cases[] = {
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {-2.0f, "-2.0"},
        // The fewest digits from six up that read back as the same float.
        {3.14159265f, "3.1415927"},
        {1234567.0f, "1234567.0"},
        {16777216.0f, "16777216.0"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {3e38f, "3e+38"},
        {1e-45f, "1.4013e-45"},
        {0.00001f, "1e-05"},
        {100000.0f, "100000.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1000000.0f, "1e+06"},
        {0.0001f, "0.0001"},
        {0.25f, "0.25"},
        {inf, "uintBitsToFloat(0x7F800000u)"},
        {-inf, "uintBitsToFloat(0xFF800000u)"},
        {std::numeric_limits<float>::quiet_NaN(), "uintBitsToFloat(0x7FC00000u)"},
        {-std::numeric_limits<float>::quiet_NaN(), "uintBitsToFloat(0x7FC00000u)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(floatLiteral(c.value), c.text);
    }
}

// Every float's literal reads back as that float.
TEST(GlslLiterals, FloatsReadBackExactly)
{
    uint32_t bits = 0x3F800000u;
    for (int i = 0; i < 100000; ++i) {
        // Unsigned arithmetic wraps, so this steps through many bit patterns of either sign and of
        // widely differing exponents, the same ones on every run.
        bits = bits * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(bits);
        // Values that are not finite have no decimal form, so there is nothing for from_chars to
        // read back.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = floatLiteral(value);
        float back = 0.0f;
        // The parser does not depend on the locale, so a point in the literal is read as a point
        // whatever the program has set.
        std::from_chars(text.data(), text.data() + text.size(), back);
        // The bits are compared instead of the values because 0.0 == -0.0 would hide a lost sign.
        ASSERT_EQ(std::bit_cast<uint32_t>(back), bits) << text;
    }
}

TEST(GlslLiterals, Unsigned)
{
    EXPECT_EQ(uintLiteral(uint32_t{0}), "0u");
    EXPECT_EQ(uintLiteral(uint32_t{4294967295u}), "4294967295u");
    // A signed value has to be cast by the caller: -1 wraps to 2^32 - 1.
    EXPECT_EQ(uintLiteral(static_cast<uint32_t>(int32_t{-1})), "4294967295u");
    // The narrow types must be printed as numbers, as a uint8_t sent to a stream would come out as
    // a character.
    EXPECT_EQ(uintLiteral(uint8_t{255}), "255u");
    EXPECT_EQ(uintLiteral(uint16_t{65535}), "65535u");
    EXPECT_EQ(uintLiteral(std::numeric_limits<uint64_t>::max()), "18446744073709551615u");
}

TEST(GlslLiterals, Vectors)
{
    // Components are written as float literals, so whole numbers carry their ".0" inside a vector
    // too.
    EXPECT_EQ(vec2Literal(glm::vec2(1.0f, -0.5f)), "vec2(1.0, -0.5)");
    EXPECT_EQ(vec3Literal(glm::vec3(1.0f, 0.5f, 0.0f)), "vec3(1.0, 0.5, 0.0)");
    EXPECT_EQ(vec4Literal(glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)), "vec4(1.0, 2.0, 3.0, 4.0)");
    // A quaternion's components in the order x, y, z, w.
    EXPECT_EQ(vec4Literal(glm::quat(4.0f, 1.0f, 2.0f, 3.0f)), "vec4(1.0, 2.0, 3.0, 4.0)");
}

// A decimal comma and digit grouping in the program's locale change nothing.
TEST(GlslLiterals, GlobalLocaleChangesNothing)
{
    // Declared before the checks so that the comma locale is in force while both literals are
    // written.
    const ::GPU33::Testing::CommaDecimalLocale commaLocale;
    EXPECT_EQ(floatLiteral(1234.5f), "1234.5");
    // Digit grouping would put separators into the seven digits, which GLSL could not read.
    EXPECT_EQ(uintLiteral(uint32_t{1234567}), "1234567u");
}

} // namespace GlslLiteralTests

// ---- GLSL cleanup ----

namespace GlslCleanupTests {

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
    // Blanks and carriage returns between and around the line feeds belong to the run. With three
    // or more line feeds the whole run becomes "\n\n", so the indent of the next line goes as
    // well. With fewer, nothing in it changes, not even the "\r\n" pairs.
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
    // 1 << 20 is 1048576 characters, enough to exhaust the stack of a matcher that recurses once
    // per character.
    const std::string body(1 << 20, 'x');
    EXPECT_EQ(stripGlslComments("a /*" + body + "*/ b"), "a  b");
    EXPECT_EQ(stripGlslComments("a //" + body + "\nb"), "a \nb");
    EXPECT_EQ(collapseBlankLines("a" + std::string(1 << 20, '\n') + "b"), "a\n\nb");
    // With no closer in the text, each opener is a failed match. The result must equal the input,
    // and looking for a closer afresh from each of the 100000 openers would be very slow.
    std::string openers;
    for (int i = 0; i < 100000; ++i) {
        openers += "/* ";
    }
    EXPECT_EQ(stripGlslComments(openers), openers);
}

} // namespace GlslCleanupTests

// ---- Formulas converted to GLSL ----

namespace ExpressionConverterTests {

using Plm::GPU33::ExpressionConverter;
using Type = Ps::ExpressionValueType;

// Each entry gives the name used in formulas, its type, and the GLSL put in its place. The GLSL
// names are also declared as uniforms in the shader of ConvertedFormulasCompile, so the two have
// to change together.
const std::vector<ExpressionConverter::InputDesc> Inputs = {
    {"p", Type::Float, "inP"},
    {"v", Type::Vec2, "inV"},
    {"w", Type::Vec3, "inW"},
    {"q", Type::Quat, "inQ"},
};

struct Case {
    const char* formula;
    const char* glsl; // null when refused
    // Rows that yield a float leave this out.
    Type type = Type::Float;
};

// The formulas that convert, with their GLSL and type.
const Case Converted[] = {
    {"p*2 + 1", "((inP * 2.0) + 1.0)"},
    {"2*w", "(inW * 2.0)", Type::Vec3},
    {"1 - v", "_Math_subscalarv(inV, 1.0)", Type::Vec2},
    {"v - 1", "_Math_subvscalar(inV, 1.0)", Type::Vec2},
    {"v + p", "_Math_addvscalar(inV, inP)", Type::Vec2},
    {"p + w", "_Math_addvscalar(inW, inP)", Type::Vec3},
    {"-(w)", "(-inW)", Type::Vec3},
    {"x(norm(w))", "normalize(inW).x"},
    {"length2(w - w)", "dot((inW - inW), (inW - inW))"},
    {"lerp(v, v, 0.25)", "_Math_lerp(inV, inV, 0.25)", Type::Vec2},
    {"q", "inQ", Type::Quat},
    {"p - p - p", "((inP - inP) - inP)"},
    {"p + p * p", "(inP + (inP * inP))"},
    {"(p)", "inP"},
    {"((p))", "inP"},
    {"+p", "inP"},
    {"-3", "-3.0"},
    {"- 3", "(-3.0)"},
    {"p - -3", "(inP - -3.0)"},
    {"2 * v", "(inV * 2.0)", Type::Vec2},
    {"v * 2", "(inV * 2.0)", Type::Vec2},
    {"v * v", "(inV * inV)", Type::Vec2},
    {"v / v", "(inV / inV)", Type::Vec2},
    {"v / 2", "(inV / 2.0)", Type::Vec2},
    {"p / 4", "(inP / 4.0)"},
    {"yx(v)", "inV.yx", Type::Vec2},
    {"xy(w)", "inW.xy", Type::Vec2},
    {"zyx(w) + w", "(inW.zyx + inW)", Type::Vec3},
    {"x(v) + y(w) + z(w)", "((inV.x + inW.y) + inW.z)"},
    {"length2(v)", "dot(inV, inV)"},
    {"length(w)", "length(inW)"},
    {"norm(v)", "normalize(inV)", Type::Vec2},
    {"vec2(1, p)", "vec2(1.0, inP)", Type::Vec2},
    {"vec3(p, p, 0.5)", "vec3(inP, inP, 0.5)", Type::Vec3},
    {"cross(w, w)", "cross(inW, inW)", Type::Vec3},
    {"dot(v, v) + dot(w, w)", "(dot(inV, inV) + dot(inW, inW))"},
    // Halves go up and NaN has the sign 0, whatever the driver's round and sign do.
    {"abs(p) + round(p) + floor(p) + ceil(p) + sign(p)",
     "((((abs(inP) + floor((inP + 0.5))) + floor(inP)) + ceil(inP)) + _Math_sign(inP))"},
    {"lerp(p, 1, 0.5)", "_Math_lerp(inP, 1.0, 0.5)"},
    {"lerp(w, w, p)", "_Math_lerp(inW, inW, inP)", Type::Vec3},
    {"p   ", "inP"},
    {"1e5 * p", "(100000.0 * inP)"},
    // Numbers beyond the float range as valid GLSL.
    {"1e39", "uintBitsToFloat(0x7F800000u)"},
    {"-1e39", "uintBitsToFloat(0xFF800000u)"},
    {"- 1e39", "(-uintBitsToFloat(0x7F800000u))"},
    // A minus sign takes everything up to the next unmatched ")" or "," or the end.
    {"-p + 1", "(-(inP + 1.0))"},
    {"-1 + 2", "(-(1.0 + 2.0))"},
    {"p * -p + 1", "(inP * (-(inP + 1.0)))"},
    {"p / -p / 2", "(inP / ((-inP) / 2.0))"},
    {"-v + v", "(-(inV + inV))", Type::Vec2},
    {"-p * 2", "((-inP) * 2.0)"},
    // Each constant with the digits its float needs to read back as itself.
    {"1234567 - 1234566", "(1234567.0 - 1234566.0)"},
    {"3.14159265 * p", "(3.1415927 * inP)"},
    // A negated negative number never writes two adjacent minus signs.
    {"- -3", "(- -3.0)"},
    {"-(-3)", "(- -3.0)"},
    {"- -0", "(- -0.0)"},
    {"- - p", "(-(-inP))"},
};

// The formulas that do not convert.
const char* const Refused[] = {
    "1 / v",     "v + w",       "-q",   "q * 2", "q + q", "abs(v)",  "xy(v)",     "xyz(w)",     "z(v)",
    "vec2(p)",   "vec2()",      "p(1)", "p )",   "",      "   ",     "sin(p)",    "max(p, p)",  "lerp(v, w, p)",
    "dot(v, w)", "cross(v, v)", "inf",  "p +",   "x(p)",  "norm(p)", "length(p)", "-p + v * w",
};

TEST(ExpressionConverter, Conversions)
{
    for (const Case& c : Converted) {
        SCOPED_TRACE(c.formula);
        const auto result = ExpressionConverter::convert(c.formula, Inputs);
        // Stops the test here on a refusal, because the next lines dereference the result.
        ASSERT_TRUE(result);
        // The result is a pair with the type first and the GLSL second.
        EXPECT_EQ(result->second, c.glsl);
        EXPECT_EQ(result->first, c.type);
    }
    // A refused formula gives an empty result. The list mixes syntax errors with formulas that
    // parse but whose types do not fit, such as "v + w".
    for (const char* formula : Refused) {
        SCOPED_TRACE(formula);
        EXPECT_FALSE(ExpressionConverter::convert(formula, Inputs));
    }
}

TEST(ExpressionConverter, RepeatedInputNames)
{
    // When two inputs share a name, the first in the list decides both the text and the type. The
    // unnamed input must not get in the way of the lookup.
    const std::vector<ExpressionConverter::InputDesc> inputs = {
        {"a", Type::Float, "first"}, {"a", Type::Vec3, "second"}, {"", Type::Float, "empty"}};
    const auto result = ExpressionConverter::convert("a", inputs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->second, "first");
    EXPECT_EQ(result->first, Type::Float);
}

// Where reading stops when a formula is not one expression.
TEST(ExpressionConverter, StopOffsets)
{
    struct Stop {
        const char* formula;
        std::vector<ExpressionConverter::InputDesc> inputs;
        long offset;
    };
    const std::vector<ExpressionConverter::InputDesc> pos = {{"pos", Type::Float, "P"}};
    // Offsets count characters from the start. "1 + 2 3" reads a whole expression, skips the blank
    // and stops at the 3, at offset 6. In "pos +" and "pos * (1 + 2" the operator at offset 4 has
    // no complete right side, so reading goes back to before it. When nothing was read at all,
    // leading blanks are not consumed either.
    const Stop stops[] = {
        {"1 + 2 3", {}, 6},
        {"pos +", pos, 4},
        {"posx", pos, 3},
        {"p os", pos, 0},
        {"", {}, 0},
        {"   ", {}, 0},
        {"1 2", {}, 2},
        {"pos * (1 + 2", pos, 4},
        {"2x(1)", {}, 1},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.formula);
        // The iterators point into this copy, so it has to outlive the parse.
        const std::string text = s.formula;
        std::string::const_iterator first = text.begin();
        std::ostringstream out;
        // The parser moves the iterator it is given, which is how the caller learns where reading
        // stopped.
        EXPECT_FALSE(ExpressionConverter::parseExpression(first, text.end(), out, s.inputs));
        EXPECT_EQ(first - text.begin(), s.offset);
        // A failed parse writes nothing, so a caller's stream holds no half-written formula.
        EXPECT_TRUE(out.str().empty());
    }
    // With the inputs pos and posx, posx is the longer one.
    const std::vector<ExpressionConverter::InputDesc> both = {{"pos", Type::Float, "P"}, {"posx", Type::Vec2, "PX"}};
    // With pos alone, "posx" stopped at offset 3. The longest matching name wins here, although
    // the shorter one comes first in the list.
    EXPECT_EQ(ExpressionConverter::convert("posx", both)->second, "PX");
}

// Calls the functions that build the operation tree directly, without a formula text. A
// combination of types that has no GLSL form gives a null pointer instead of an operation, so a
// caller has to test the result before using it.
TEST(ExpressionConverter, Actions)
{
    using Ptr = ExpressionConverter::OperationPtr;
    const Ptr f = ExpressionConverter::makeConstant(1.0f);
    const Ptr q = std::make_shared<ExpressionConverter::OperationInput>(Type::Quat, "q");
    EXPECT_EQ(f->type, Type::Float);
    // A quaternion can be passed through as an input, but it cannot be negated, added or
    // multiplied.
    EXPECT_FALSE(ExpressionConverter::makeNegation(q));
    EXPECT_FALSE(ExpressionConverter::makeBinary(Plm::Expression::BinaryOperator::Add, q, q));
    EXPECT_FALSE(ExpressionConverter::makeBinary(Plm::Expression::BinaryOperator::Multiply, f, q));
    // A call is described by its name and its arguments, and the argument types take part in
    // deciding whether it is accepted.
    ExpressionConverter::FuncDesc call{"abs", {f}};
    const Ptr abs = ExpressionConverter::makeCall(call);
    ASSERT_TRUE(abs);
    std::ostringstream out;
    abs->write(out);
    EXPECT_EQ(out.str(), "abs(1.0)");
    call.name = "Abs"; // names are case-sensitive
    EXPECT_FALSE(ExpressionConverter::makeCall(call));
}

TEST(ExpressionConverter, GlobalLocaleChangesNothing)
{
    const ::GPU33::Testing::CommaDecimalLocale commaLocale;
    // Covers both directions: the 2.5 has to be read up to its last digit and written with a
    // point, whatever the locale's decimal sign.
    const auto result = ExpressionConverter::convert("p * 2.5", Inputs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->second, "(inP * 2.5)");
}

// Gives the type used to declare a formula's result in the test shader. A quaternion is carried in
// a vec4.
const char* glslType(Type type)
{
    switch (type) {
    case Type::Float: return "float";
    case Type::Vec2: return "vec2";
    case Type::Vec3: return "vec3";
    case Type::Quat: return "vec4";
    }
    // Reached only by a value outside the listed types. The text is no GLSL type, so the shader
    // would fail to compile instead of passing with a wrong one.
    return "?";
}

// Every converted formula compiles inside a small shader with the Math helpers and the inputs.
TEST(ExpressionConverter, ConvertedFormulasCompile)
{
    // The helpers come in overloads for each operand size, because the converter writes one name
    // whatever the size. A formula row that needs another helper or overload has to have it added
    // here, or the shader does not compile.
    std::string shader = R"(precision highp float;
vec2 _Math_addvscalar(vec2 a, float b) { return a + vec2(b); }
vec3 _Math_addvscalar(vec3 a, float b) { return a + vec3(b); }
vec2 _Math_subvscalar(vec2 a, float b) { return a - vec2(b); }
vec3 _Math_subvscalar(vec3 a, float b) { return a - vec3(b); }
vec2 _Math_subscalarv(vec2 a, float b) { return vec2(b) - a; }
vec3 _Math_subscalarv(vec3 a, float b) { return vec3(b) - a; }
float _Math_sign(float x) { return float(x > 0.0) - float(x < 0.0); }
float _Math_lerp(float a, float b, float t) { return (1.0 - t) * a + t * b; }
vec2 _Math_lerp(vec2 a, vec2 b, float t) { return (1.0 - t) * a + t * b; }
vec3 _Math_lerp(vec3 a, vec3 b, float t) { return (1.0 - t) * a + t * b; }
uniform float inP;
uniform vec2 inV;
uniform vec3 inW;
uniform vec4 inQ;
out float result;
void main()
{
    float sum = 0.0;
)";
    // Numbers the result variables r0, r1 and so on, as they all live in the same main().
    int index = 0;
    for (const Case& c : Converted) {
        const auto converted = ExpressionConverter::convert(c.formula, Inputs);
        ASSERT_TRUE(converted) << c.formula;
        std::string name = "r";
        name += std::to_string(index++);
        shader += "    ";
        shader += glslType(converted->first);
        shader += " " + name + " = " + converted->second + ";\n";
        // Every result goes into the sum, a vector by its x component, so the shader's output
        // depends on each formula.
        shader += "    sum += " + (converted->first == Type::Float ? name : name + ".x") + ";\n";
    }
    // The shader is compiled as a vertex shader, which is why it writes gl_Position.
    shader += "    result = sum;\n    gl_Position = vec4(sum);\n}\n";
    for (std::string_view version : ::GPU33::Testing::GlslVersions) {
        // The version goes in front of everything, because GLSL accepts a #version directive only
        // before other code.
        const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(std::string(version) + "\n" + shader,
                                                                                "vert");
        EXPECT_TRUE(check.compiled) << version << "\n" << check.log << shader;
    }
}

} // namespace ExpressionConverterTests

// ---- The text pipeline ----
// The body of an effect source on its way out of the exporter: comments stripped, unused
// functions removed, blank lines collapsed, then minified.

namespace TextPipelineTests {

TEST(TextPipeline, CleanedAndMinifiedBodyCompiles)
{
    // The sample contains comments, a function nobody calls and a helper in use, so each step has
    // something to remove and something to keep.
    const std::string body = ::GPU33::Testing::syntheticGlsl(3000);
    // The calls run from the inside out. Blank lines are collapsed last, since taking out a
    // comment that stands alone between line breaks can leave a longer run of them.
    const std::string cleaned = Plm::GPU33::collapseBlankLines(
        ::GPU33::removeUnusedGlslFunctions(Plm::GPU33::stripGlslComments(body)));
    EXPECT_EQ(cleaned.find("//"), std::string::npos);
    EXPECT_EQ(cleaned.find("/*"), std::string::npos);
    EXPECT_EQ(cleaned.find("\n\n\n"), std::string::npos);
    // Both directions are checked: the unused function has to go and the one in use has to stay.
    EXPECT_EQ(cleaned.find("unused0"), std::string::npos);
    EXPECT_NE(cleaned.find("helper0"), std::string::npos);

    const std::string minified = ::GPU33::Testing::minifyAsExporter(cleaned);
    EXPECT_LT(minified.size(), cleaned.size());
    // The minifier renames the uniform, and the new name must be the one hashedName gives. If the
    // two disagreed, code looking the uniform up by its hash would not find it.
    EXPECT_NE(minified.find(::GPU33::hashedName("uniSpeed0")), std::string::npos);

    for (std::string_view version : ::GPU33::Testing::GlslVersions) {
        // The untouched body is compiled too, which tells a fault in the sample from one brought
        // in by cleaning or minifying.
        for (const std::string* text : {&body, &cleaned, &minified}) {
            const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(std::string(version) + "\n" + *text,
                                                                                    "vert");
            EXPECT_TRUE(check.compiled) << version << "\n" << check.log << *text;
        }
    }
}

} // namespace TextPipelineTests

// ---- The export handler ----
// The project's GPU33 target: its names, its folder, the files it writes into a real project.

namespace ExportHandlerTests {

namespace fs = boost::filesystem;
using Plm::GPU33::V1_0::ExportHandler;
using Plm::GPU33::V1_0::ExportSettings;
using PlmTest::readFile;
using PlmTest::writeFile;

// The handler takes an effect's text as bytes. Here the braces select the vector's range
// constructor, because string iterators cannot be elements of type uint8_t.
std::vector<uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Every file under the folder, relative to it.
std::set<fs::path> filesUnder(const fs::path& root)
{
    std::set<fs::path> files;
    // A default-constructed iterator marks the end of the walk.
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        // Folders are passed over, so an empty one leaves no trace in the result.
        if (fs::is_regular_file(it->status())) {
            files.insert(fs::relative(it->path(), root));
        }
    }
    return files;
}

// Each test gets a temporary project of its own with the standard exporters registered, and
// reaches the GPU33 target through the two pointers below. The tests change real settings and
// files, which go with that project.
class Gpu33ExportHandler : public ::testing::Test, protected PlmTest::TempProject {
protected:
    Gpu33ExportHandler()
        : TempProject(Plm::registerStandardExportFactories)
    {
        // A missing target throws in at(), while a handler of another type leaves the pointer
        // null.
        handler = dynamic_cast<ExportHandler*>(project->exportHandlers().at("GPU33.v1_0").get());
        settings = project->settings().findExportSettingsOfType<ExportSettings>();
    }

    // Builds the expected start of an exported file from the resource's current export revision: a
    // comment line with revision, exporter and version, then an empty line.
    static std::string header(const Plm::ProjectResourceHandler& resource)
    {
        return "// " + boost::uuids::to_string(resource.exportRevision()) + " GPU33 1.0\n\n";
    }

    // Both pointers refer to objects held by the project and dangle once the project is reset.
    ExportHandler* handler = nullptr;
    ExportSettings* settings = nullptr;
};

TEST_F(Gpu33ExportHandler, NamesTheTarget)
{
    ASSERT_TRUE(handler);
    ASSERT_TRUE(settings);
    EXPECT_EQ(handler->exporterKind(), 2);
    EXPECT_EQ(handler->exporterName(), "GPU33");
    EXPECT_EQ(handler->exporterVersion(), "1.0");
    // The id is a C string, so its characters are compared and not its address.
    EXPECT_STREQ(handler->exporterId(), "gpu33.v1_0.exporter");
    EXPECT_EQ(handler->extension(), "shader");
    auto fx = effect("fire", "effects");
    EXPECT_TRUE(handler->exportParameters(*fx).empty());
    // The name is relative and keeps the effect's folder. The full path below puts the target's
    // output folder in front of it.
    EXPECT_EQ(handler->exportedFileName(*fx), "effects/fire.shader");
    EXPECT_EQ(handler->exportFilePathForResource(*fx), dir / "export_gpu33" / "effects" / "fire.shader");
}

// A new project's target is off and exports to its own folder; the handler follows the settings.
TEST_F(Gpu33ExportHandler, FollowsTheProjectsSettings)
{
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_EQ(settings->exportPath(), "export_gpu33");
    EXPECT_FALSE(handler->isEnabled());
    // Changes the settings and not the handler, which has to show the new state without being
    // told.
    settings->setEnabled(true);
    EXPECT_TRUE(handler->isEnabled());
    // Looking the settings up by the target's key gives the same object as looking them up by
    // type.
    EXPECT_EQ(project->settings().findExportSettings("GPU33.v1_0"), settings);
}

TEST_F(Gpu33ExportHandler, OutputPathIsTheExportPathMadeAbsolute)
{
    // A relative path is taken from the project's folder, so an empty one means that folder
    // itself. An absolute path is kept as it is, and backslashes count as separators.
    const std::pair<fs::path, fs::path> cases[] = {
        {"export_gpu33", dir / "export_gpu33"},
        {"", dir.path()},
        {"out/gpu", dir / "out" / "gpu"},
        // Written on Windows.
        {"out\\gpu", dir / "out" / "gpu"},
        {"/data/shaders", "/data/shaders"},
    };
    for (const auto& [exportPath, output] : cases) {
        settings->setExportPath(exportPath);
        EXPECT_EQ(handler->outputPath(), output) << exportPath;
    }
}

// The file is the header line, an empty line and the text returned for the effect, which the
// runtime reads back; nothing else is written.
TEST_F(Gpu33ExportHandler, ExportWritesTheTextBehindTheHeaderLineAndNothingElse)
{
    settings->setEnabled(true);
    auto fx = effect("fire", "effects");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    // The effect has to refer to a texture, or the check that nothing else is written would prove
    // little.
    ASSERT_FALSE(fx->externals().textures.empty());
    // With the texture present on disk, an exporter that copied textures would leave a second file
    // in the output folder.
    writeFile(project->settings().texturesDir() / "default.png", "PNG");
    const std::string text = Gpu33Test::effectSource(system, false, false);

    // An empty string means success; otherwise the result would be shown as the failure text.
    EXPECT_EQ(handler->exportSystem(*fx, bytes(text)), "");
    const fs::path file = dir / "export_gpu33" / "effects" / "fire.shader";
    const std::string written = readFile(file);
    EXPECT_EQ(written, header(*fx) + text);
    EXPECT_EQ(filesUnder(dir / "export_gpu33"), (std::set<fs::path>{"effects/fire.shader"}));
    // The header is cut off by its length before parsing, as the text behind it is what has to
    // form an effect source.
    EXPECT_TRUE(::GPU33::EffectSource::fromText(written.substr(header(*fx).size())));
    // Right after the export, the revision in the file matches the effect's.
    EXPECT_FALSE(handler->isExportOutdated(*fx));
    EXPECT_EQ(handler->readFileHeader(file).exporterName, "GPU33");
}

TEST_F(Gpu33ExportHandler, CleaningRemovesOnlyStaleExportsOfThisTarget)
{
    settings->setEnabled(true);
    auto kept = effect("kept");
    auto gone = effect("gone");
    ASSERT_EQ(handler->exportSystem(*kept, bytes("//DESC 1\n")), "");
    ASSERT_EQ(handler->exportSystem(*gone, bytes("//DESC 2\n")), "");
    // The export of "gone" becomes stale in steps: the effect's file is deleted, the test lets go
    // of its own handle, and the refresh makes the project notice. Cleaning before the refresh
    // would still find the effect in the project.
    TestFiles::remove(gone->path());
    gone.reset();
    Plm::ProjectFolder::ScanReport report;
    project->refresh(report);
    const fs::path out = dir / "export_gpu33";
    // One file has no header and the other names a different exporter. Both carry this target's
    // extension, so the extension alone must not decide what is deleted.
    writeFile(out / "mine.shader", "void main() {}\n");
    writeFile(out / "other.shader", "// 0c6a9d34-5b1e-4a7f-9a51-2f4d8e6b7c10 JS 1.0\n\nx");
    // The return value counts the removed files, and only "gone.shader" qualifies.
    EXPECT_EQ(project->cleanExportDirectories(), 1);
    EXPECT_FALSE(fs::exists(out / "gone.shader"));
    EXPECT_TRUE(fs::exists(out / "kept.shader"));
    EXPECT_TRUE(fs::exists(out / "mine.shader"));
    EXPECT_TRUE(fs::exists(out / "other.shader"));
}

TEST_F(Gpu33ExportHandler, SystemCompilersComeCompiled)
{
    auto fx = effect("fx");
    Plm::System& system = fx->resource()->asSystemResource()->system();
    auto emitter = std::make_unique<Plm::Emitter>("trail");
    // The strip block is what gets this emitter refused.
    emitter->addBlock(Plm::BlockConstructStrip::create());
    // Ownership passes from the test to the resource and from there to the system, so the local
    // pointer is empty afterwards.
    system.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    const auto first = handler->createSystemCompiler(system);
    // A second call for the same system has to build a new compiler and not hand back the first.
    const auto second = handler->createSystemCompiler(system);
    ASSERT_TRUE(std::dynamic_pointer_cast<Plm::GPU33::SystemExportCompiler>(first));
    EXPECT_NE(first, second);
    // The new effect's own emitter is taken; the strip emitter has been refused already.
    EXPECT_EQ(first->failedEmitterCompilers().size(), 1u);
    EXPECT_EQ(second->failedEmitterCompilers().size(), 1u);
}

TEST_F(Gpu33ExportHandler, SettingsComeBackFromTheProjectFile)
{
    settings->setEnabled(true);
    // The blank and the two-byte UTF-8 letters show whether the path survives being written to the
    // project file and read again.
    settings->setExportPath("shaders/gpu33 \xc3\xa9t\xc3\xa9");
    ASSERT_TRUE(project->save());
    // Closes the project, so the values checked below can come only from disk. The fixture's
    // handler and settings pointers are invalid from here on, which is why both are looked up
    // again.
    project.reset();

    project = Plm::Project::open(dir / "p.cvproj");
    ASSERT_TRUE(project);
    const auto* loaded = project->settings().findExportSettingsOfType<ExportSettings>();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEnabled());
    EXPECT_EQ(loaded->exportPath(), "shaders/gpu33 \xc3\xa9t\xc3\xa9");
    // The reopened project has a new handler, and its folder has to follow from the loaded path.
    EXPECT_EQ(project->exportHandlers().at("GPU33.v1_0")->outputPath(), dir / "shaders" / "gpu33 \xc3\xa9t\xc3\xa9");
}

} // namespace ExportHandlerTests

} // namespace
