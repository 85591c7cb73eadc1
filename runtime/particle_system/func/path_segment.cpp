/*
 * Fills in the travel directions of sampled polylines and looks up position and direction at a
 * path parameter. evaluatePath blends the stored directions as they are, so buildPathDirections
 * has to fill them beforehand. The lookup finds a segment by binary search, turns u into a
 * fractional point index and interpolates between the two neighbouring points.
 */
#include "particle_system/func/path_segment.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace Ps {

template <class T>
void buildPathDirections(PathSegment<T>& segment)
{
    const uint32_t n = segment.pointCount;
    segment.points[n] = segment.points[n - 1];
    // Defined directions first; a zero step is marked with a zero vector.
    bool anyDefined = false;
    for (uint32_t j = 0; j + 1 < n; ++j) {
        const T step = segment.points[j + 1] - segment.points[j];
        const float length = glm::length(step);
        // A NaN length fails the first test and an overflowed one the second, so the division
        // cannot store a NaN.
        if (length > 0.0f && std::isfinite(length)) {
            segment.directions[j] = step / length;
            anyDefined = true;
        } else {
            segment.directions[j] = T(0.0f);
        }
    }
    if (!anyDefined) {
        for (uint32_t j = 0; j <= n; ++j) {
            segment.directions[j] = T(0.0f);
        }
        return;
    }
    // A unit direction can't equal the zero vector, so zero marks undefined entries without
    // ambiguity.
    const auto isZero = [](const T& v) { return v == T(0.0f); };
    uint32_t firstDefined = 0;
    while (isZero(segment.directions[firstDefined])) {
        ++firstDefined;
    }
    for (uint32_t j = 0; j < firstDefined; ++j) {
        segment.directions[j] = segment.directions[firstDefined];
    }
    // Going forward lets a run of zero steps copy one direction along. With n = 5 and steps 0, a,
    // 0, b the entries end as a, a, a, b, b, b.
    for (uint32_t j = firstDefined + 1; j + 1 < n; ++j) {
        if (isZero(segment.directions[j])) {
            segment.directions[j] = segment.directions[j - 1];
        }
    }
    // The last point has no step of its own. n is at least 2 here, since a defined direction needs
    // two points.
    segment.directions[n - 1] = segment.directions[n - 2];
    segment.directions[n] = segment.directions[n - 2];
}

template <class T>
void evaluatePath(const PathSegment<T>* segments, uint32_t segmentCount, float u, T& position, T& direction)
{
    if (segmentCount == 0) {
        position = T(0.0f);
        direction = T(0.0f);
        return;
    }
    if (!(u <= 1.0f)) {
        u = 1.0f;
    } else if (u < 0.0f) {
        u = 0.0f;
    }
    // Finds the first segment with normEnd not below u, which needs the segments in ascending
    // order.
    uint32_t lo = 0, hi = segmentCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (u <= segments[mid].normEnd) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const PathSegment<T>& seg = segments[lo < segmentCount ? lo : segmentCount - 1];
    const uint32_t last = seg.pointCount - 1;
    const float t = (u - seg.normStart) / (seg.normEnd - seg.normStart) * static_cast<float>(last);
    // Also catches the NaN of a zero-width segment and the single-point case, so i + 1 below stays
    // within last.
    if (!(t < static_cast<float>(last))) {
        position = seg.points[last];
        direction = seg.directions[last];
        return;
    }
    uint32_t i = 0;
    float f = 0.0f;
    if (t > 0.0f) {
        i = static_cast<uint32_t>(t);
        f = t - static_cast<float>(i);
    }
    // With 5 points over [0, 0.5], u = 0.3125 gives t = 2.5, halfway between points 2 and 3. The
    // blended direction is not normalised again, so it can be shorter than 1.
    position = (1.0f - f) * seg.points[i] + f * seg.points[i + 1];
    direction = (1.0f - f) * seg.directions[i] + f * seg.directions[i + 1];
}

template void buildPathDirections(PathSegment<glm::vec2>&);
template void buildPathDirections(PathSegment<glm::vec3>&);
template void evaluatePath(const PathSegment<glm::vec2>*, uint32_t, float, glm::vec2&, glm::vec2&);
template void evaluatePath(const PathSegment<glm::vec3>*, uint32_t, float, glm::vec3&, glm::vec3&);

} // namespace Ps
