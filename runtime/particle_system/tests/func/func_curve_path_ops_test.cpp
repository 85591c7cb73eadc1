/*
 * Builds small particle systems from curve and path records, runs them through the harness and
 * compares the outputs with values worked out by hand. A case usually makes a constant operation
 * the input at index 0 and links the tested record to it, so changing the constant moves the
 * sample point. Outputs come either from evaluating one operation directly or from stepping the
 * system with the operation in its chains. The last test turns to loading: malformed records must
 * throw, while empty but well-formed ones must load and give defined values.
 */
#include "particle_system/testing/func_harness.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"

#include <cmath>
#include <limits>

using namespace PsTest;

namespace {

// One row of eleven samples over 0 to 1, so inside that span the value is ten times x.
const op::Curve ramp{{{0.0f, 1.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}};

op::Curve looped(bool left, bool right)
{
    op::Curve c = ramp;
    c.leftLooped = left;
    c.rightLooped = right;
    return c;
}

} // namespace

TEST(FuncCurves, EvaluatesStoredRowsThroughTheInput)
{
    // Without looping x is held at the curve's ends. Looping wraps it by the curve's length
    // instead: 1.25 becomes 0.25 and gives 2.5, -0.25 becomes 0.75 and gives 7.5. NaN takes the
    // end value.
    const struct {
        op::Curve curve;
        float x, expected;
    } cases[] = {
        {ramp, 0.25f, 2.5f},
        {ramp, -3.0f, 0.0f},
        {ramp, 4.0f, 10.0f},
        {looped(false, true), 1.25f, 2.5f},
        {looped(true, false), -0.25f, 7.5f},
        {ramp, std::numeric_limits<float>::quiet_NaN(), 10.0f},
    };
    for (const auto& c : cases) {
        FuncRun run({op::constant(c.x), op::curves({0}, {c.curve})});
        EXPECT_NEAR(run.evaluated<float>(1), c.expected, 1e-5f) << c.x;
    }
}

TEST(FuncCurves, EveryComponentHasItsOwnCurve)
{
    // The rows meet at x = 2 with the same value 4. At x = 1 the first row is half way from 0 to 4
    // and gives 2; at x = 3 the second row is exactly on its middle sample, 4.
    const op::Curve two{{{0.0f, 2.0f, {0, 4}}, {2.0f, 4.0f, {4, 4, 0}}}};
    const op::Curve flat{{{-1.0f, 1.0f, {7}}}};
    FuncRun run({op::constant(1.0f), op::curves({0}, {ramp, two, flat}), op::curves({0}, {flat, ramp})});
    expectNear(run.evaluated<glm::vec3>(1), glm::vec3(10, 2, 7), 1e-5f);
    expectNear(run.evaluated<glm::vec2>(2), glm::vec2(7, 10), 1e-5f);

    // x = 3 lies past the ends of ramp and flat, so they hold 10 and 7 while the middle curve is
    // still inside its second row.
    FuncRun at3({op::constant(3.0f), op::curves({0}, {ramp, two, flat})});
    expectNear(at3.evaluated<glm::vec3>(1), glm::vec3(10, 4, 7), 1e-5f);
}

TEST(FuncCurves, RunsInItsChain)
{
    // A curve of the random selector: every step gives a new value inside the curve's range.
    const op::Curve scale{{{0.0f, 1.0f, {10, 20}}}};
    // The list {0, 1} puts both operations in the chain, selector first, so a step draws a new x
    // before the curve reads it. With x in [0, 1) the result is 10 + 10x, which never reaches 20.
    FuncRun run({op::random(0.0f, 1.0f), op::curves({0}, {scale})}, {0, 1});
    // Lies outside the curve's range, so the first comparison with the previous value cannot fail
    // by chance.
    float previous = -1.0f;
    for (int i = 0; i < 5; ++i) {
        run.running.step(0.1f);
        const float v = run.value<float>(1);
        EXPECT_GE(v, 10.0f);
        EXPECT_LT(v, 20.0f);
        EXPECT_NE(v, previous);
        previous = v;
    }
}

TEST(FuncPath, GivesPointAndDirectionOfTravel)
{
    // Three points share one segment evenly, which puts the corner at u = 0.5.
    const std::vector<op::PathSegment> corner = {{0.0f, 1.0f, {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1)}}};
    // The direction is blended between points like the position and is not normalised: at u = 0.25
    // it is the mean of (1, 0) and (0, 1). Outside 0 to 1 both outputs hold their end values.
    const struct {
        float u;
        glm::vec2 position, direction;
    } cases[] = {
        {0.25f, {0.5f, 0}, {0.5f, 0.5f}},
        {0.5f, {1, 0}, {0, 1}},
        {1.0f, {1, 1}, {0, 1}},
        {2.0f, {1, 1}, {0, 1}},
        {-1.0f, {0, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        FuncRun run({op::constant(c.u), op::path({0}, corner, 2.0f)});
        // One evaluation fills both outputs, position at 0 and direction at 1, so they are read
        // with value and not evaluated again.
        run.evaluate(1);
        expectNear(run.value<glm::vec2>(1, 0), c.position, 1e-6f, "position");
        expectNear(run.value<glm::vec2>(1, 1), c.direction, 1e-6f, "direction");
    }

    // The vec3 form, over two segments whose last end rounds below 1.
    const std::vector<op::PathSegment> bent = {{0.0f, 0.5f, {glm::vec3(0, 0, 0), glm::vec3(0, 0, 2)}},
        {0.5f, 0.9999f, {glm::vec3(0, 0, 2), glm::vec3(0, 3, 2)}}};
    FuncRun run({op::constant(1.0f), op::path({0}, bent)});
    run.evaluate(1);
    expectNear(run.value<glm::vec3>(1, 0), glm::vec3(0, 3, 2), 1e-6f, "end");
    expectNear(run.value<glm::vec3>(1, 1), glm::vec3(0, 1, 0), 1e-6f, "end direction");
}

TEST(FuncCurvesAndPath, DamagedRecordsAreRefused)
{
    // The constant takes index 0, so the record under test can link to {0} and a throw comes from
    // the record itself, not from a dangling input.
    const auto loads = [](const Op& op) {
        System sys;
        Emitter& e = sys.addEmitter(4);
        e.add(op::constant(0.5f));
        e.add(op);
        e.generator(op::periodic().rate(0.0f));
        return load(sys);
    };
    // A row that exists must have samples, and a path segment must have points. This differs from
    // a curve with no rows at all, which is accepted below.
    EXPECT_THROW(loads(op::curves({0}, {op::Curve{{{0.0f, 1.0f, {}}}}})), Sl::CorruptedDataException);
    EXPECT_THROW(loads(op::path({0}, {{0.0f, 1.0f, {}}})), Sl::CorruptedDataException);
    // A row count far beyond the data ends the read.
    EXPECT_THROW(loads(op::raw(48,
                     [](Sl::Saver& s) {
                         writeLink(s, "input", {0});
                         Sl::SaverGroup curve("curve", s, 0);
                         s.writeFloat("time_start", 0.0f);
                         s.writeFloat("time_end", 1.0f);
                         s.writeBool("left_looped", false);
                         s.writeBool("right_looped", false);
                         // The count promises rows but the record stops here, so the reader has to
                         // fail on missing data.
                         s.writeUInt32("num_segs", 0xFFFFFFF0u);
                     })),
        Sl::Exception);
    // The input must be a float output.
    EXPECT_THROW(FuncRun({op::constant(glm::vec2(0.5f)), op::curves({0}, {ramp})}), Sl::CorruptedDataException);

    // Curves without rows and degenerate paths load and evaluate inside their tables.
    FuncRun empty({op::constant(0.5f), op::curves({0}, {op::Curve{}}), op::path({0}, {{0.0f, 1.0f, {glm::vec2(4, 4)}}}),
        op::path({0}, {})});
    // No rows give 0, a single point gives that point for any u, and a path with no segments gives
    // the zero vector.
    EXPECT_EQ(empty.evaluated<float>(1), 0.0f);
    EXPECT_EQ(empty.evaluated<glm::vec2>(2), glm::vec2(4, 4));
    EXPECT_EQ(empty.evaluated<glm::vec2>(3), glm::vec2(0, 0));
}
