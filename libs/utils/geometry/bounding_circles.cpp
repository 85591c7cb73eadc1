/*
 * Builds a tree of bounding boxes over a sampled path from the bottom up. Pieces between
 * neighbouring points become the leaves; each pass then joins neighbours in pairs and puts the
 * result in front as the new root level, until at most one record is on top. Merging works on
 * corners recomputed from centre, axis and radius.
 */
#include "utils/geometry/bounding_circles.h"

#include "utils/geometry/sampled_path.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <limits>

namespace utils {

namespace {

constexpr float FloatEpsilon = 1.1920929e-7f;

glm::vec2 minCorner(const BoundingCircle& c)
{
    return c.center - c.radius * c.axis;
}

glm::vec2 maxCorner(const BoundingCircle& c)
{
    return c.center + c.radius * c.axis;
}

} // namespace

BoundingCircle circleFromCorners(int32_t type, const glm::vec2& first, const glm::vec2& second)
{
    BoundingCircle circle;
    circle.type = type;
    circle.center = glm::vec2((first.x + second.x) * 0.5f, (first.y + second.y) * 0.5f);
    circle.radius = glm::length(second - circle.center);
    // Coinciding corners leave radius and axis at zero, which avoids dividing by zero and makes
    // both recovered corners equal the centre.
    if (circle.radius < FloatEpsilon) {
        circle.radius = 0.0f;
    }
    if (circle.radius > FloatEpsilon) {
        circle.axis = (second - circle.center) / circle.radius;
    }
    return circle;
}

BoundingCircle segmentCircle(const glm::vec2& a, const glm::vec2& b)
{
    if (b.x >= a.x && b.y >= a.y) {
        return circleFromCorners(BoundingCircle::RisingSegment, a, b);
    }
    if (a.x >= b.x && a.y >= b.y) {
        return circleFromCorners(BoundingCircle::RisingSegment, b, a);
    }
    // Neither end is a box corner here: (0, 3) to (2, 1) gives the corners (0, 1) and (2, 3).
    return circleFromCorners(BoundingCircle::FallingSegment, glm::min(a, b), glm::max(a, b));
}

BoundingCircle mergeCircles(const BoundingCircle& a, const BoundingCircle& b)
{
    return circleFromCorners(BoundingCircle::Bound, glm::min(minCorner(a), minCorner(b)),
                             glm::max(maxCorner(a), maxCorner(b)));
}

std::unique_ptr<BoundingCircleLevels> buildBoundingCircles(const SampledPath& path)
{
    auto levels = std::make_unique<BoundingCircleLevels>(1);
    for (const SampledPathSegment& segment : path.segments) {
        for (size_t j = 1; j < segment.points.size(); ++j) {
            levels->front().push_back(segmentCircle(segment.points[j - 1], segment.points[j]));
        }
    }
    while (levels->front().size() >= 2) {
        std::vector<BoundingCircle>& first = levels->front();
        std::vector<BoundingCircle> next;
        next.reserve((first.size() + 1) / 2);
        for (size_t k = 0; k + 1 < first.size(); k += 2) {
            next.push_back(mergeCircles(first[k], first[k + 1]));
        }
        if (first.size() % 2 == 1) {
            // The unpaired last record moves up a level, and its whole subtree with it.
            const size_t i = first.size() - 1;
            next.push_back(first[i]);
            // i is even and its record lands at i / 2 above, so its children must start at index i
            // here, the place this pop frees. With six segments the second pass has i = 2: the
            // record goes to index 1, segments 4 and 5 to indices 2 and 3.
            first.pop_back();
            for (size_t k = 1; k < levels->size(); ++k) {
                std::vector<BoundingCircle>& deeper = (*levels)[k];
                // Shifting the size right bounds i << k before it is computed, so it cannot
                // overflow.
                if (k >= std::numeric_limits<size_t>::digits || i > (deeper.size() >> k)) {
                    break;
                }
                const size_t start = i << k;
                if (start >= deeper.size()) {
                    break;
                }
                std::vector<BoundingCircle>& upper = (*levels)[k - 1];
                upper.insert(upper.end(), deeper.begin() + static_cast<std::ptrdiff_t>(start), deeper.end());
                deeper.erase(deeper.begin() + static_cast<std::ptrdiff_t>(start), deeper.end());
            }
        }
        // Inserting invalidates the reference first, so each pass takes it anew.
        levels->insert(levels->begin(), std::move(next));
    }
    return levels;
}

} // namespace utils
