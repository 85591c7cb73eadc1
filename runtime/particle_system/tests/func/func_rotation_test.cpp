/*
 * Checks the rotation and vector math as bare function calls on glm values, with no effect around
 * them. Two helpers compare a quaternion and a vector component by component within a tolerance.
 * Rotations are built from an axis and an angle or from two axes, then taken apart into three
 * axes, so each direction also checks the other. Matrix results and the axes of the identity are
 * compared exactly.
 */
#include "particle_system/func/rotation_math.h"
#include "particle_system/func/vector_math.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes the components as x, y, z, w, whereas the glm::quat constructor takes w first. The sign
// counts: -q is the same turn as q but does not pass.
void expectQuat(const glm::quat& q, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(q.x, x, 1e-6f) << what;
    EXPECT_NEAR(q.y, y, 1e-6f) << what;
    EXPECT_NEAR(q.z, z, 1e-6f) << what;
    EXPECT_NEAR(q.w, w, 1e-6f) << what;
}

void expectVec(const glm::vec3& v, const glm::vec3& expected, float tolerance, const char* what)
{
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(v[c], expected[c], tolerance) << what << " component " << c;
    }
}

} // namespace

TEST(FuncRotationMath, BuildsRotations)
{
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(0, 0, 2), 90.0f), 0, 0, 0.7071068f, 0.7071068f, "axis angle");
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(1, 0, 0), 0.0f), 0, 0, 0, 1, "no angle");
    // An axis without length (zero, or so short its square underflows) turns nothing.
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(0, 0, 0), 90.0f), 0, 0, 0, 1, "zero axis");
    // 1e-30 squared is 1e-60, below the smallest float, so the length comes out as 0.
    expectQuat(Ps::rotationFromAxisAngle(glm::vec3(1e-30f, 0, 0), 90.0f), 0, 0, 0, 1, "underflowing axis");
    expectQuat(Ps::rotationFromAxes(Ps::EnumRotationFromAxesType::XY, glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)), 0, 0, 0,
        1, "identity frame");
    expectQuat(Ps::rotationFromAxes(Ps::EnumRotationFromAxesType::XY, glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0)), 0, 0,
        0.7071068f, 0.7071068f, "quarter turn");
}

TEST(FuncRotationMath, EveryAxesTypeBuildsTheNamedFrame)
{
    // Neither unit length nor perpendicular: the dot product is -0.3 + 0.8 - 1.0 = -0.5, so the
    // second axis has to be bent into place.
    const glm::vec3 first(1, 2, -0.5f), second(-0.3f, 0.4f, 2.0f);
    const glm::vec3 a = glm::normalize(first);
    // For each type: which axis takes `first` and which must lean towards `second`.
    const struct {
        Ps::EnumRotationFromAxesType type;
        int firstAxis, secondAxis;
    } cases[] = {
        {Ps::EnumRotationFromAxesType::XY, 0, 1},
        {Ps::EnumRotationFromAxesType::XZ, 0, 2},
        {Ps::EnumRotationFromAxesType::YX, 1, 0},
        {Ps::EnumRotationFromAxesType::YZ, 1, 2},
        {Ps::EnumRotationFromAxesType::ZX, 2, 0},
        {Ps::EnumRotationFromAxesType::ZY, 2, 1},
    };
    for (const auto& c : cases) {
        glm::vec3 axes[3];
        const glm::quat q = Ps::rotationFromAxes(c.type, first, second);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        Ps::axesOfRotation(q, axes[0], axes[1], axes[2]);
        expectVec(axes[c.firstAxis], a, 1e-5f, "first axis");
        EXPECT_GT(glm::dot(axes[c.secondAxis], second), 0.0f);
        // The axis indices add up to 3, so XZ leaves 3 - 0 - 2 = 1, the y axis.
        const int third = 3 - c.firstAxis - c.secondAxis;
        EXPECT_NEAR(glm::dot(axes[third], second), 0.0f, 1e-5f); // second lies in the plane of the two
        expectVec(glm::cross(axes[0], axes[1]), axes[2], 1e-5f, "right-handed");
    }
}

TEST(FuncRotationMath, TakesRotationsApartAndApplies)
{
    glm::vec3 x, y, z;
    Ps::axesOfRotation(glm::quat(1, 0, 0, 0), x, y, z);
    EXPECT_EQ(x, glm::vec3(1, 0, 0));
    EXPECT_EQ(y, glm::vec3(0, 1, 0));
    EXPECT_EQ(z, glm::vec3(0, 0, 1));

    const glm::quat quarter = Ps::rotationFromAxisAngle(glm::vec3(0, 0, 1), 90.0f);
    Ps::axesOfRotation(quarter, x, y, z);
    expectVec(x, glm::vec3(0, 1, 0), 1e-6f, "x of quarter");
    expectVec(y, glm::vec3(-1, 0, 0), 1e-6f, "y of quarter");
    // The last vector is turned and the first added: (2, 0, 0) becomes (0, 2, 0), plus (1, 1, 1)
    // gives (1, 3, 1).
    expectVec(
        Ps::transferPoint(glm::vec3(1, 1, 1), quarter, glm::vec3(2, 0, 0)), glm::vec3(1, 3, 1), 1e-6f, "transfer");

    const struct {
        glm::vec2 v;
        float degrees;
    } angles[] = {{{0, -1}, -90.0f}, {{0, 0}, 0.0f}, {{1e-39f, -1e-39f}, 0.0f}, {{-1, 0}, 180.0f}, {{1, 1}, 45.0f}};
    for (const auto& c : angles) {
        EXPECT_NEAR(Ps::angleOfVector(c.v), c.degrees, 1e-4f) << c.v.x << " " << c.v.y;
    }
    const glm::vec2 back = Ps::vectorFromAngle(180.0f, 2.0f);
    EXPECT_NEAR(back.x, -2.0f, 1e-6f);
    EXPECT_NEAR(back.y, 0.0f, 1e-6f);
}

TEST(FuncVectorMath, TransformsByTheStoredMatrix)
{
    const glm::vec2 p(1.5f, -2.0f);
    EXPECT_EQ(Ps::transformPoint(glm::mat3(1.0f), p), p);
    glm::mat3 shift(1.0f);
    shift[2] = glm::vec3(3, 4, 1);
    EXPECT_EQ(Ps::transformPoint(shift, p), glm::vec2(4.5f, 2.0f));
    // The third row does not count.
    glm::mat3 m(glm::vec3(0, 1, 7), glm::vec3(-2, 0, 8), glm::vec3(5, 6, 9));
    // The columns count as (0, 1), (-2, 0) and (5, 6): x = 0 - 2 + 5 = 3 and y = 1 + 0 + 6 = 7.
    EXPECT_EQ(Ps::transformPoint(m, glm::vec2(1, 1)), glm::vec2(3, 7));
}
