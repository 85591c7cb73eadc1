// The view's cameras, entry by entry.
#include "preview/window/view/view2_projection.h"

#include <glm/glm.hpp>

#include <gtest/gtest.h>

#include <cmath>

using Ple::Preview::View2ProjOrtho;
using Ple::Preview::View2ProjPerspective;

namespace {

// The point in normalised device coordinates.
glm::vec3 ndc(const glm::mat4& p, const glm::mat4& v, const glm::vec3& point)
{
    // Read from right to left: the view matrix places the point relative to the camera, then the
    // projection takes it to clip space.
    const glm::vec4 clip = p * v * glm::vec4(point, 1.0f);
    // The division matters for the perspective camera, whose w grows with distance; for the
    // orthographic one w is 1.
    return glm::vec3(clip) / clip.w;
}

} // namespace

TEST(View2Projection, OrthographicEntries)
{
    const View2ProjOrtho ortho(false, false);
    glm::mat4 p, v;
    ortho.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    // glm indexes by column and then row, so p[3][2] below is the depth offset in the last column.
    // The scales are 2 over the view size because the visible range runs from -1 to 1.
    EXPECT_FLOAT_EQ(p[0][0], 2.0f / 400.0f);
    EXPECT_FLOAT_EQ(p[1][1], 2.0f / 200.0f);
    // The depth scale is this small because the depth range is about 3.4e36. EXPECT_NEAR compares
    // as double, so a tolerance of 1e-42 still has an effect.
    EXPECT_NEAR(p[2][2], -5.8833554e-37f, 1e-42f);
    EXPECT_NEAR(p[3][2], -1.0020019f, 1e-6f);
    EXPECT_EQ(p[3][0], 0.0f);
    EXPECT_EQ(p[3][1], 0.0f);
    EXPECT_EQ(p[3][3], 1.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    EXPECT_EQ(p[2][3], 0.0f);
    // The camera sits half the depth range in front of the plane.
    EXPECT_FLOAT_EQ(glm::inverse(v)[3][2], 1.7014116e36f);
    // The second flag puts the camera on the other side of the plane: the same distance with the
    // opposite sign.
    const View2ProjOrtho forward(false, true);
    forward.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    EXPECT_FLOAT_EQ(glm::inverse(v)[3][2], -1.7014116e36f);
}

TEST(View2Projection, OrthographicEdgesFollowYDown)
{
    glm::mat4 p, v;
    const View2ProjOrtho up(false, false);
    up.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    // The view is centred on (10, -5) and is 400 by 200, so its right edge is at 10 + 200 = 210
    // and its top at -5 + 100 = 95.
    EXPECT_NEAR(ndc(p, v, {210.0f, -5.0f, 0.0f}).x, 1.0f, 1e-5f) << "right edge";
    EXPECT_NEAR(ndc(p, v, {10.0f, 95.0f, 0.0f}).y, 1.0f, 1e-5f) << "top edge";

    // Only the vertical direction flips: the same point at y = 95 moves from 1 to -1, while the
    // right edge stays at 1.
    const View2ProjOrtho down(true, false);
    down.projectionMatrix(400.0f, 200.0f, {10.0f, -5.0f}, p, v);
    EXPECT_NEAR(ndc(p, v, {10.0f, 95.0f, 0.0f}).y, -1.0f, 1e-5f) << "bottom edge when Y points down";
    EXPECT_NEAR(ndc(p, v, {210.0f, -5.0f, 0.0f}).x, 1.0f, 1e-5f);
}

TEST(View2Projection, PerspectiveFieldOfView)
{
    struct Case {
        bool horizontal;
        float expectedFov;
    };
    // A 2:1 view with 60 degrees: horizontal divides by the aspect ratio.
    for (const Case& c : {Case{true, 30.0f}, Case{false, 60.0f}}) {
        const View2ProjPerspective persp(false, false, c.horizontal, 60.0f, 0.01f);
        glm::mat4 p, v;
        persp.projectionMatrix(400.0f, 200.0f, {0.0f, 0.0f}, p, v);
        // The factor turns degrees into radians, and half the angle gives the half height of the
        // view per unit of distance.
        const float t = std::tan(c.expectedFov * 0.017453292f * 0.5f);
        EXPECT_FLOAT_EQ(p[1][1], 1.0f / t) << c.horizontal;
        EXPECT_FLOAT_EQ(p[0][0], 1.0f / (2.0f * t));
        EXPECT_EQ(p[2][3], -1.0f);
        EXPECT_EQ(p[3][3], 0.0f);
        // The distance at which the 200 high view exactly fills the field of view. For 60 degrees
        // t is about 0.577, so d is about 173; the near and far planes scale with it.
        const float d = 100.0f / t;
        const float n = 0.01f * d;
        const float f = 10.0f * d;
        EXPECT_FLOAT_EQ(p[2][2], -(f + n) / (f - n));
        EXPECT_FLOAT_EQ(p[3][2], -(2.0f * f * n) / (f - n));
        EXPECT_FLOAT_EQ(glm::inverse(v)[3][2], d);
    }
}

TEST(View2Projection, PerspectiveAndOrthographicAgreeOnThePlaneZZero)
{
    for (bool flippedY : {false, true}) {
        for (bool flippedZ : {false, true}) {
            const View2ProjOrtho ortho(flippedY, flippedZ);
            const View2ProjPerspective persp(flippedY, flippedZ, true, 45.0f, 0.01f);
            glm::mat4 po, vo, pp, vp;
            ortho.projectionMatrix(640.0f, 480.0f, {30.0f, 20.0f}, po, vo);
            persp.projectionMatrix(640.0f, 480.0f, {30.0f, 20.0f}, pp, vp);
            // The view's centre and one point on either side of it. Only x and y are compared,
            // since the two cameras spread depth differently.
            for (const glm::vec3 point : {glm::vec3(30, 20, 0), glm::vec3(-100, 150, 0), glm::vec3(300, -200, 0)}) {
                const glm::vec3 a = ndc(po, vo, point);
                const glm::vec3 b = ndc(pp, vp, point);
                EXPECT_NEAR(a.x, b.x, 1e-4f) << flippedY << flippedZ;
                EXPECT_NEAR(a.y, b.y, 1e-4f) << flippedY << flippedZ;
            }
        }
    }
}
