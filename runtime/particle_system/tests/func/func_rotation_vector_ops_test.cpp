/*
 * Runs the rotation and vector functions as operations of a loaded effect. A FuncRun takes a list
 * of operations, and a link names an earlier one by its index, with a second number for one of
 * several outputs. A link reads the output that operation last left behind, so the tests step or
 * evaluate the source first and the dependent operation after it.
 */
#include "particle_system/testing/func_harness.h"

#include "serializer/exceptions.h"

using namespace PsTest;

TEST(FuncRotationOps, BuildAndTakeApartRotations)
{
    // glm takes w first: w = cos 45 and z = sin 45 degrees, both 0.7071068, a quarter turn about
    // z.
    const glm::quat quarter(0.7071068f, 0, 0, 0.7071068f);
    FuncRun run(
        {op::rotationAxis(glm::vec3(0, 0, 2), 90.0f), op::rotationFromAxes(0, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)),
            op::rotationFromAxes(0, glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0)), op::constant(identity),
            op::axisFromRotation({3}), op::axisFromRotation({0}), op::rotate3(identity, Link{0}),
            op::transfer3(glm::vec3(1, 1, 1), Link{0}, glm::vec3(2, 0, 0)), op::rot2vec(180.0f, 2.0f),
            op::vec2rot(glm::vec2(0, -1)), op::vec2rot(glm::vec2(0, 0)),
            op::rotationFromAxes(5, Link{4, 2}, Link{4, 1})},
        {0});
    run.running.step(0.1f); // the generator chain evaluates the axis rotation
    expectNear(run.value<glm::quat>(0), quarter, 1e-6f, "axis angle");
    expectNear(run.evaluated<glm::quat>(1), identity, 1e-6f, "identity frame");
    expectNear(run.evaluated<glm::quat>(2), quarter, 1e-6f, "quarter frame");
    run.evaluate(4);
    EXPECT_EQ(run.value<glm::vec3>(4, 0), glm::vec3(1, 0, 0));
    EXPECT_EQ(run.value<glm::vec3>(4, 1), glm::vec3(0, 1, 0));
    EXPECT_EQ(run.value<glm::vec3>(4, 2), glm::vec3(0, 0, 1));
    run.evaluate(5);
    expectNear(run.value<glm::vec3>(5, 0), glm::vec3(0, 1, 0), 1e-6f, "x of quarter");
    expectNear(run.value<glm::vec3>(5, 1), glm::vec3(-1, 0, 0), 1e-6f, "y of quarter");
    expectNear(run.evaluated<glm::quat>(6), quarter, 1e-6f, "identity x r");
    expectNear(run.evaluated<glm::vec3>(7), glm::vec3(1, 3, 1), 1e-6f, "transfer");
    expectNear(run.evaluated<glm::vec2>(8), glm::vec2(-2, 0), 1e-6f, "rot2vec");
    EXPECT_NEAR(run.evaluated<float>(9), -90.0f, 1e-5f);
    EXPECT_EQ(run.evaluated<float>(10), 0.0f);
    // Z and Y of the identity give the identity back.
    run.evaluate(4);
    // Type 5 reads its first axis as Z (output 2 of operation 4) and its second as Y (output 1).
    expectNear(run.evaluated<glm::quat>(11), identity, 1e-6f, "from axes of identity");
}

TEST(FuncRotationOps, UnknownAxesTypeIsRefused)
{
    // Types 0 to 5 are the six axis pairs; 6 is the first number past them. The constructor itself
    // throws, before anything is evaluated.
    EXPECT_THROW(
        FuncRun({op::rotationFromAxes(6, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0))}), Sl::CorruptedDataException);
    EXPECT_THROW(
        FuncRun({op::rotationFromAxes(255, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0))}), Sl::CorruptedDataException);
}

TEST(FuncVectorOps, SplitJoinWidenAndTransform)
{
    glm::mat3 shift(1.0f);
    shift[2] = glm::vec3(3, 4, 1);
    // Operation 3 joins the split's z with 7 to (3, 7); operation 5 appends the split's x, giving
    // (3, 7, 1).
    FuncRun run({op::constant(glm::vec3(1, 2, 3)), op::splitVec(3, {0}),
        op::joinVec({Link{1, 0}, Link{1, 1}, Link{1, 2}}), op::joinVec({Link{1, 2}, 7.0f}), op::splitVec(2, {3}),
        op::conv2to3({3}, Link{1, 0}), op::transform({3}, glm::mat3(1.0f)), op::transform({3}, shift)});
    run.evaluate(1);
    EXPECT_EQ(run.value<float>(1, 0), 1.0f);
    EXPECT_EQ(run.value<float>(1, 2), 3.0f);
    EXPECT_EQ(run.evaluated<glm::vec3>(2), glm::vec3(1, 2, 3));
    EXPECT_EQ(run.evaluated<glm::vec2>(3), glm::vec2(3, 7));
    run.evaluate(4);
    EXPECT_EQ(run.value<float>(4, 1), 7.0f);
    EXPECT_EQ(run.evaluated<glm::vec3>(5), glm::vec3(3, 7, 1));
    EXPECT_EQ(run.evaluated<glm::vec2>(6), glm::vec2(3, 7));
    EXPECT_EQ(run.evaluated<glm::vec2>(7), glm::vec2(6, 11));
}
