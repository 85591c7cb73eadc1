#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

namespace Ple::Preview {

// The camera of the preview's view: a projection and a view matrix for a view of width x height
// scene units centred on a scene point, with the project's axes settings.
class View2Projection {
public:
    View2Projection(bool flippedY, bool flippedZ);
    virtual ~View2Projection() = default;

    View2Projection(const View2Projection&) = delete;
    View2Projection& operator=(const View2Projection&) = delete;

    // Fills both column-major matrices; the plane z = 0 shows width x height scene units.
    virtual void projectionMatrix(float width, float height, const glm::vec2& centre, glm::mat4& projection,
                                  glm::mat4& view) const = 0;

    // "Y points down" and "Z points forward".
    bool flippedY() const { return flippedY_; }
    bool flippedZ() const { return flippedZ_; }

protected:
    // The inverse of the camera placed at (centre, zCam) with the axes' signs.
    glm::mat4 viewMatrix(const glm::vec2& centre, float zCam) const;

private:
    bool flippedY_;
    bool flippedZ_;
};

// An orthographic camera with a very deep depth range.
class View2ProjOrtho final : public View2Projection {
public:
    // The far plane: a hundredth of the largest float; the near one a thousandth of that.
    static constexpr float ZFar = 0.01f * 3.40282347e38f;
    static constexpr float ZNear = ZFar / 1000.0f;

    View2ProjOrtho(bool flippedY, bool flippedZ);

    void projectionMatrix(float width, float height, const glm::vec2& centre, glm::mat4& projection,
                          glm::mat4& view) const override;
};

// A perspective camera placed so that the plane z = 0 shows at the orthographic scale.
class View2ProjPerspective final : public View2Projection {
public:
    // angle in degrees; horizontal: the angle spans the width (divided by the aspect ratio).
    View2ProjPerspective(bool flippedY, bool flippedZ, bool horizontal, float angle, float nearFactor);

    void projectionMatrix(float width, float height, const glm::vec2& centre, glm::mat4& projection,
                          glm::mat4& view) const override;

    bool horizontal() const { return horizontal_; }
    float angle() const { return angle_; }
    float nearFactor() const { return nearFactor_; }

private:
    bool horizontal_;
    float angle_;
    float nearFactor_;
};

} // namespace Ple::Preview
