/*
 * Builds 2D paths key by key for tests and checks their points, for finite values or for closeness
 * to an expected one.
 */
#include "utils/testing/path_testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace UtilsTesting {

Path2 makePath(const std::vector<glm::vec2>& points, const std::vector<Path2::Segment>& segments)
{
    Path2 path;
    for (size_t i = 0; i < points.size(); ++i) {
        // A segment belongs to the key that ends it: with 3 points and 1 segment, point 1 uses
        // segments[0], while points 0 and 2 fall back to linear.
        const Path2::Segment s = i > 0 && i - 1 < segments.size() ? segments[i - 1] : Path2::Segment::linear();
        if (s.type == PathSegmentType::Bezier) {
            path.pushBackBezier({false, points[i]}, s);
        } else if (s.type == PathSegmentType::Broken) {
            path.pushBackBroken({false, points[i]});
        } else {
            path.pushBackLinear({false, points[i]});
        }
    }
    return path;
}

bool finite(const Path2& path)
{
    const auto ok = [](const glm::vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    for (size_t k = 0; k < path.numKeys(); ++k) {
        if (!ok(path.key(k).value)) {
            return false;
        }
    }
    for (size_t s = 0; s < path.numSegments(); ++s) {
        if (!ok(path.segment(s).inCtrl) || !ok(path.segment(s).outCtrl)) {
            return false;
        }
    }
    return true;
}

void expectNear(const glm::vec2& a, const glm::vec2& b, const char* what, float tolerance)
{
    // Non-fatal checks, so one failure reports both coordinates when both are off.
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

} // namespace UtilsTesting
