/*
 * Checks the conversion of formula text into GLSL at three levels: whole formulas through convert,
 * the reading position through parseExpression, and single operations through the make functions.
 * Two tables drive most of it: Converted holds formulas with their exact GLSL and type, Refused
 * those that must give no result. The Converted table is used twice, first compared as text and
 * then put into one vertex shader that a GLSL compiler must accept for each listed version. A new
 * row in it is therefore tested both ways, and may use only the inputs and helper functions which
 * that shader declares.
 */
#include "exporters/gpu33/expression_converter.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Plm::GPU33::ExpressionConverter;
using Type = Ps::ExpressionValueType;

// Each entry gives the name used in formulas, its type and the GLSL text written for it. The
// compile test declares these same GLSL names as uniforms, so a new input needs a uniform there
// too.
const std::vector<ExpressionConverter::InputDesc> Inputs = {
    {"p", Type::Float, "inP"},
    {"v", Type::Vec2, "inV"},
    {"w", Type::Vec3, "inW"},
    {"q", Type::Quat, "inQ"},
};

// One row of the conversion table. The type defaults to Float, so only rows with a vector or
// quaternion result name it.
struct Case {
    const char* formula;
    const char* glsl; // null when refused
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
        // A refusal ends the whole test, since the result is read next; the trace names the
        // formula. In the loop over the refused formulas a failure lets the rest go on.
        ASSERT_TRUE(result);
        // The result is a pair with the type first and the GLSL second. The text is compared
        // exactly, so brackets and the ".0" of whole numbers count.
        EXPECT_EQ(result->second, c.glsl);
        EXPECT_EQ(result->first, c.type);
    }
    for (const char* formula : Refused) {
        SCOPED_TRACE(formula);
        EXPECT_FALSE(ExpressionConverter::convert(formula, Inputs));
    }
}

TEST(ExpressionConverter, RepeatedInputNames)
{
    // Two inputs share the name "a" but differ in type and text, so both checks tell which was
    // taken: the first. The input with the empty name must not match in its place.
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
    // The offset counts characters from the start of the formula to where the iterator is left.
    struct Stop {
        const char* formula;
        std::vector<ExpressionConverter::InputDesc> inputs;
        long offset;
    };
    const std::vector<ExpressionConverter::InputDesc> pos = {{"pos", Type::Float, "P"}};
    // Blanks after a complete part are passed over: "1 + 2 3" stops at the 3, offset 6. An
    // operator without a complete right side is given back: "pos +" and "pos * (1 + 2" both stop
    // at the operator, offset 4. When nothing matches the iterator stays at 0, even for a formula
    // of blanks.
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
        const std::string text = s.formula;
        // parseExpression moves this iterator, so the text needs a named string that outlives the
        // call.
        std::string::const_iterator first = text.begin();
        std::ostringstream out;
        EXPECT_FALSE(ExpressionConverter::parseExpression(first, text.end(), out, s.inputs));
        EXPECT_EQ(first - text.begin(), s.offset);
        // A failed parse must leave the stream untouched, even when a valid part such as "1 + 2"
        // was read before the stop.
        EXPECT_TRUE(out.str().empty());
    }
    // With the inputs pos and posx, posx is the longer one.
    const std::vector<ExpressionConverter::InputDesc> both = {{"pos", Type::Float, "P"}, {"posx", Type::Vec2, "PX"}};
    // "pos" is listed first, so this shows that the longest name wins and not the first match.
    // With "pos" alone the same formula stopped at offset 3.
    EXPECT_EQ(ExpressionConverter::convert("posx", both)->second, "PX");
}

TEST(ExpressionConverter, Actions)
{
    using Ptr = ExpressionConverter::OperationPtr;
    const Ptr f = ExpressionConverter::makeConstant(1.0f);
    // A quaternion can be passed through as an input, but the three operations tried on it below
    // all give null.
    const Ptr q = std::make_shared<ExpressionConverter::OperationInput>(Type::Quat, "q");
    EXPECT_EQ(f->type, Type::Float);
    EXPECT_FALSE(ExpressionConverter::makeNegation(q));
    EXPECT_FALSE(ExpressionConverter::makeBinary(Plm::Expression::BinaryOperator::Add, q, q));
    EXPECT_FALSE(ExpressionConverter::makeBinary(Plm::Expression::BinaryOperator::Multiply, f, q));
    ExpressionConverter::FuncDesc call{"abs", {f}};
    const Ptr abs = ExpressionConverter::makeCall(call);
    ASSERT_TRUE(abs);
    std::ostringstream out;
    abs->write(out);
    EXPECT_EQ(out.str(), "abs(1.0)");
    // Only the name differs from the call that succeeded, so the refusal comes from its capital
    // letter.
    call.name = "Abs"; // names are case-sensitive
    EXPECT_FALSE(ExpressionConverter::makeCall(call));
}

TEST(ExpressionConverter, GlobalLocaleChangesNothing)
{
    // The object is named so that it lives until the end of the test. Under it 2.5 must still be
    // read whole and written with a point, since "2,5" is not one number in GLSL.
    const ::GPU33::Testing::CommaDecimalLocale commaLocale;
    const auto result = ExpressionConverter::convert("p * 2.5", Inputs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->second, "(inP * 2.5)");
}

// Gives the GLSL declaration type of a result. Quaternions are held in a vec4. A value outside the
// cases gives "?", which no GLSL compiler accepts, so a forgotten type would show up as a failed
// compile.
const char* glslType(Type type)
{
    switch (type) {
    case Type::Float: return "float";
    case Type::Vec2: return "vec2";
    case Type::Vec3: return "vec3";
    case Type::Quat: return "vec4";
    }
    return "?";
}

// Every converted formula compiles inside a small shader with the Math helpers and the inputs.
TEST(ExpressionConverter, ConvertedFormulasCompile)
{
    // The literal ends inside main, and the loop adds the formulas there. It has no version line,
    // because that must come first in a shader and differs from pass to pass. The helpers are
    // overloaded by vector size, so the converter can write one name for vec2 and vec3.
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
    int index = 0;
    for (const Case& c : Converted) {
        const auto converted = ExpressionConverter::convert(c.formula, Inputs);
        ASSERT_TRUE(converted) << c.formula;
        // The counter gives each formula its own variable, r0, r1 and so on, as all of them stand
        // in one scope.
        std::string name = "r";
        name += std::to_string(index++);
        shader += "    ";
        shader += glslType(converted->first);
        shader += " " + name + " = " + converted->second + ";\n";
        // Each value goes into the sum, vectors by their x, so that every variable is read and
        // reaches the output. A vec2 as r3 adds "sum += r3.x;".
        shader += "    sum += " + (converted->first == Type::Float ? name : name + ".x") + ";\n";
    }
    shader += "    result = sum;\n    gl_Position = vec4(sum);\n}\n";
    for (std::string_view version : ::GPU33::Testing::GlslVersions) {
        // gl_Position is written above, so the text must be checked as a vertex shader.
        const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::compileGlsl(std::string(version) + "\n" + shader,
                                                                                "vert");
        EXPECT_TRUE(check.compiled) << version << "\n" << check.log << shader;
    }
}

} // namespace
