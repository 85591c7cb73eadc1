/*
 * Builds the projection and view matrices for a flat scene seen orthographically or in
 * perspective. Both variants choose a camera distance first, then hand it to the shared
 * viewMatrix, which applies the axis signs and the centre. Flipping Z moves the camera to the
 * negative side and turns it round, so the plane z = 0 stays in front of it.
 */
#include "preview/window/view/view2_projection.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace Ple::Preview {

namespace {

// Degrees to radians in single precision.
constexpr float DegToRad = 0.017453292f;

} // namespace

View2Projection::View2Projection(bool flippedY, bool flippedZ)
    : flippedY_(flippedY)
    , flippedZ_(flippedZ)
{
}

glm::mat4 View2Projection::viewMatrix(const glm::vec2& centre, float zCam) const
{
    const float sY = flippedY_ ? -1.0f : 1.0f;
    const float sZ = flippedZ_ ? -1.0f : 1.0f;
    const glm::mat4 camera(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, sY, 0.0f, 0.0f),
                           glm::vec4(0.0f, 0.0f, sZ, 0.0f), glm::vec4(centre.x, centre.y, zCam, 1.0f));
    // Inverting the camera's placement gives scene to view: with Y flipped and centre (10, 20),
    // the point (10, 25) lands at view y = -5.
    return glm::inverse(camera);
}

View2ProjOrtho::View2ProjOrtho(bool flippedY, bool flippedZ)
    : View2Projection(flippedY, flippedZ)
{
}

void View2ProjOrtho::projectionMatrix(float width, float height, const glm::vec2& centre, glm::mat4& projection,
                                      glm::mat4& view) const
{
    projection = glm::ortho(-width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, ZNear, ZFar);
    const float sZ = flippedZ() ? -1.0f : 1.0f;
    // Half of ZFar puts the plane z = 0 midway to the far plane, well beyond ZNear.
    view = viewMatrix(centre, sZ * (ZFar / 2.0f));
}

View2ProjPerspective::View2ProjPerspective(bool flippedY, bool flippedZ, bool horizontal, float angle,
                                           float nearFactor)
    : View2Projection(flippedY, flippedZ)
    , horizontal_(horizontal)
    , angle_(angle)
    , nearFactor_(nearFactor)
{
}

void View2ProjPerspective::projectionMatrix(float width, float height, const glm::vec2& centre,
                                            glm::mat4& projection, glm::mat4& view) const
{
    const float aspect = width / height;
    const float fov = horizontal_ ? angle_ / aspect : angle_;
    const float t = std::tan(fov * DegToRad * 0.5f);
    const float sZ = flippedZ() ? -1.0f : 1.0f;
    // At this distance the visible height, 2 * |d| * t, equals height: 200 units at a vertical 90
    // degrees give t = 1 and |d| = 100.
    const float d = (height * 0.5f * sZ) / t;
    // d is negative when Z is flipped, while the clip distances must be positive.
    const float zNear = std::abs(d * nearFactor_);
    const float zFar = std::abs(d) * 10.0f;

    projection = glm::mat4(0.0f);
    projection[0][0] = 1.0f / (aspect * t);
    projection[1][1] = 1.0f / t;
    projection[2][2] = -(zFar + zNear) / (zFar - zNear);
    projection[2][3] = -1.0f;
    projection[3][2] = -(2.0f * zFar * zNear) / (zFar - zNear);
    view = viewMatrix(centre, d);
}

} // namespace Ple::Preview
