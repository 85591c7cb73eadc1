/*
 * Compiles expression texts against a fixed set of nine inputs, runs the resulting programs and
 * checks the values they leave. The table cases share one helper that compiles a text, hands over
 * the input values by position and returns the components of the result, so floats, vectors and
 * quaternions fit one table. The other tests drive a stored program directly: they size a memory
 * block from the code, prepare the program in it, then set inputs, run and read the result, in
 * that order. Inputs are addressed by index there, so those tests depend on the order of the
 * standard inputs.
 */
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"

#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ps::CompiledExpression;
using ExprTest::evaluate;
using ExprTest::standardInputs;

namespace {

using Values = std::vector<std::vector<float>>;

// a, b, c, v, w, p, q, r, dt; q and r are the quaternions i and j (x, y, z, w).
const Values StandardValues = {{2}, {3}, {5}, {1, 2, 3}, {4, 5, 6}, {7, 8}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0.25f}};

// The values carry no names and are matched to the inputs by position, so a caller that passes its
// own list must keep the order given above.
std::vector<float> run(const char* text, const Values& values = StandardValues)
{
    const CompiledExpression compiled(text, standardInputs().data(), static_cast<uint32_t>(standardInputs().size()));
    return evaluate(compiled, values);
}

} // namespace

TEST(ExpressionEval, ResultsTable)
{
    struct Case {
        const char* text;
        std::vector<float> result;
    };
    // Two traces: in "a - b + c * 2 / 5 % 3" the right part goes 10, 2, 2 from left to right, and
    // -1 + 2 gives 1. In "a * -b + c" the minus takes b + c, so 2 * -(3 + 5) gives -16. Halves
    // round upwards: 2.5 becomes 3 and -2.5 becomes -2.
    const Case cases[] = {
        // Precedence and associativity.
        {"a + b * c", {17}},
        {"1 - 2 - 3", {-4}},
        {"8 / 2 / 2", {2}},
        {"a - b + c * 2 / 5 % 3", {1}},
        // Unary minus negates everything up to the next unmatched ")" or "," or the end.
        {"-1 + 2", {-3}},
        {"(-1) + 2", {1}},
        {"a * -b + c", {-16}},
        {"vec2(-1, 2)", {-1, 2}},
        {"-p", {-7, -8}},
        {"-v", {-1, -2, -3}},
        // Vector arithmetic, component by component or with a float on either side.
        {"2 * v", {2, 4, 6}},
        {"v * 2", {2, 4, 6}},
        {"v / 2", {0.5f, 1, 1.5f}},
        {"12 / v", {12, 6, 4}},
        {"v - w", {-3, -3, -3}},
        {"v + w", {5, 7, 9}},
        {"p * p", {49, 64}},
        {"1 - p", {-6, -7}},
        {"p - 1", {6, 7}},
        {"p / vec2(7, 2)", {1, 4}},
        // Hamilton product, left operand first: i j = k, j i = -k.
        {"q * r", {0, 0, 1, 0}},
        {"r * q", {0, 0, -1, 0}},
        // Remainder keeps the dividend's sign.
        {"a % b", {2}},
        {"(-7) % 3", {-1}},
        {"7 % -3", {1}},
        {"7.5 % 2", {1.5f}},
        // Numbers and text after the outermost expression.
        {"+5", {5}},
        {"1.5e3", {1500}},
        {"a + b) * c", {5}},
        {"a, b", {2}},
        {"dt * 4", {1}},
        // Functions.
        {"abs(-3)", {3}},
        {"abs (a - c)", {3}},
        {"cross(v, w)", {-3, 6, -3}},
        {"dot(p, p)", {113}},
        {"dot(v, w)", {32}},
        {"norm(vec2(3, 4))", {0.6f, 0.8f}},
        {"norm(vec3(0, 0, 2))", {0, 0, 1}},
        {"length(vec2(3, 4))", {5}},
        {"length(vec3(2, 3, 6))", {7}},
        {"length2(p)", {113}},
        {"length2(v)", {14}},
        {"vec2(a, b)", {2, 3}},
        {"vec3(a, b, c)", {2, 3, 5}},
        {"round(2.5)", {3}},
        {"round(-2.5)", {-2}},
        {"round(-2.6)", {-3}},
        {"floor(-1.5)", {-2}},
        {"ceil(-1.5)", {-1}},
        {"ceil(1.2)", {2}},
        {"sign(-3)", {-1}},
        {"sign(0)", {0}},
        {"sign(a)", {1}},
        {"lerp(a, c, 0.25)", {2.75f}},
        {"lerp(p, vec2(1, 2), 0.5)", {4, 5}},
        {"lerp(v, w, 2)", {7, 8, 9}},
        {"x(vec3(1, 2, 3))", {1}},
        {"x(p)", {7}},
        {"y(p)", {8}},
        {"x(v)", {1}},
        {"y(v)", {2}},
        {"z(v)", {3}},
        {"xy(v)", {1, 2}},
        {"yx(p)", {8, 7}},
        {"yx(v)", {2, 1}},
        {"xz(v)", {1, 3}},
        {"zx(v)", {3, 1}},
        {"yz(v)", {2, 3}},
        {"zy(v)", {3, 2}},
        {"xzy(v)", {1, 3, 2}},
        {"yxz(v)", {2, 1, 3}},
        {"yzx(v)", {2, 3, 1}},
        {"zyx(v)", {3, 2, 1}},
        {"zxy(v)", {3, 1, 2}},
        {"length(cross(xzy(v), w)) * 0 + x(v * -(2))", {-2}},
    };
    for (const Case& c : cases) {
        const std::vector<float> result = run(c.text);
        // The sizes must agree before the loop indexes both vectors. A mismatch also means the
        // expression has another type than the case expects.
        ASSERT_EQ(result.size(), c.result.size()) << c.text;
        for (size_t i = 0; i < result.size(); ++i) {
            EXPECT_FLOAT_EQ(result[i], c.result[i]) << c.text << " component " << i;
        }
    }
}

TEST(ExpressionEval, MinusFlipsTheSignBit)
{
    // Zero and negative zero compare equal, so the sign bit has to be read. Computing 0 - x for
    // the minus would give +0 here.
    const std::vector<float> negativeZero = run("-0");
    ASSERT_EQ(negativeZero.size(), 1u);
    EXPECT_TRUE(std::signbit(negativeZero[0]));
    // The argument is -0, which is not less than 0, so an abs that negates only values below zero
    // would leave the sign bit set.
    EXPECT_FALSE(std::signbit(run("abs(-0)")[0]));
}

TEST(ExpressionEval, EveryRunRecomputesFromTheCurrentInputs)
{
    const CompiledExpression compiled("a * v + lerp(w, v, dt)", standardInputs().data(),
                                      static_cast<uint32_t>(standardInputs().size()));
    ASSERT_TRUE(compiled.isValid());
    // The spare 4 bytes let the block start 4 bytes into the buffer while still having its full
    // size from there.
    std::vector<uint8_t> memory(Ps::expressionDataSize(compiled.code()) + 4);
    Ps::ExpressionProgram program;
    program.prepare(memory.data() + 4, compiled.code());
    ASSERT_EQ(program.resultType(), Ps::ExpressionValueType::Vec3);
    // v and w are set once, before the loop, so the later runs also check that running leaves the
    // input values intact.
    const float v[] = {1, 2, 3};
    const float w[] = {5, 6, 7};
    program.setInput(3, v, sizeof(v));
    program.setInput(4, w, sizeof(w));
    // For t = 0.5, a is 5 and the first component is 5 * 1 + 0.5 * 5 + 0.5 * 1 = 8. At t = 0 it is
    // 5, and at t = 1 it is 11, so a result left from the previous run would be noticed.
    for (float t : {0.0f, 1.0f, 0.5f}) {
        const float a = 10 * t;
        program.setInput(0, &a, sizeof(a));
        program.setInput(8, &t, sizeof(t));
        program.run();
        const auto* result = static_cast<const float*>(program.result());
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(result[i], a * v[i] + (1 - t) * w[i] + t * v[i]) << "t " << t << " component " << i;
        }
    }
}

TEST(ExpressionEval, ProgramReportsItsInputs)
{
    // The text uses q alone, yet the program must still report all nine declared inputs, in their
    // order and with their types.
    const CompiledExpression compiled("q", standardInputs().data(), static_cast<uint32_t>(standardInputs().size()));
    std::vector<uint8_t> memory(Ps::expressionDataSize(compiled.code()));
    Ps::ExpressionProgram program;
    program.prepare(memory.data(), compiled.code());
    const std::vector<Ps::ExpressionValueType> expected = {
        Ps::ExpressionValueType::Float, Ps::ExpressionValueType::Float, Ps::ExpressionValueType::Float,
        Ps::ExpressionValueType::Vec3,  Ps::ExpressionValueType::Vec3,  Ps::ExpressionValueType::Vec2,
        Ps::ExpressionValueType::Quat,  Ps::ExpressionValueType::Quat,  Ps::ExpressionValueType::Float};
    ASSERT_EQ(program.numInputs(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(program.inputType(i), expected[i]) << i;
    }
    EXPECT_EQ(program.resultType(), Ps::ExpressionValueType::Quat);
    EXPECT_EQ(program.workingMemorySize(), memory.size());
}
