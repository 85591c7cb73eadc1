/*
 * Turns a 2D path into polylines whose length ranges follow one another along the path. samplePath
 * walks the segments, takes the two keys of a straight one and hands a curved one to sampleCurve,
 * which measures the curve first and then picks points by distance. The running start length links
 * the segments, and a last pass scales the ranges once the total is known.
 */
#include "particle_layout_model/export/psbin/path_sampling.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace Plm {

namespace {

// Entries of the arc-length table of a curved segment.
constexpr size_t TableSize = 200;

struct ArcEntry {
    float length;
    float t;
};

std::vector<glm::vec2> sampleCurve(const Path<glm::vec2>& path, size_t segment, unsigned int samples)
{
    // Entry 0 stays {0, 0} from the value initialisation, which the running sum below builds on.
    // Lengths never decrease, as the binary search needs.
    std::array<ArcEntry, TableSize> table{};
    glm::vec2 previous = path.segmentPoint(segment, 0.0f);
    for (size_t m = 1; m < TableSize; ++m) {
        const float t = static_cast<float>(m) * (1.0f / static_cast<float>(TableSize - 1));
        const glm::vec2 point = path.segmentPoint(segment, t);
        table[m] = {table[m - 1].length + glm::distance(previous, point), t};
        previous = point;
    }

    const float step = table.back().length / static_cast<float>(samples);
    std::vector<glm::vec2> points;
    points.reserve(samples + 1);
    for (unsigned int k = 0; k <= samples; ++k) {
        const float target = step * static_cast<float>(k);
        const auto found = std::lower_bound(table.begin(), table.end(), target,
                                            [](const ArcEntry& entry, float length) { return entry.length < length; });
        size_t upper = static_cast<size_t>(found - table.begin());
        // Target 0 finds entry 0, and rounding can push the last target past the table; the clamp
        // keeps both neighbours valid.
        upper = std::clamp<size_t>(upper, 1, TableSize - 1);
        const ArcEntry& a = table[upper - 1];
        const ArcEntry& b = table[upper];
        const float span = b.length - a.length;
        // With a.length 2, b.length 4 and target 3, f is 0.5, halfway between the two t values.
        // Coincident entries would divide by zero, so they use a.t.
        const float f = span > 0.0f ? (target - a.length) / span : 0.0f;
        points.push_back(path.segmentPoint(segment, a.t + (b.t - a.t) * f));
    }
    return points;
}

float polylineLength(const std::vector<glm::vec2>& points)
{
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        length += glm::distance(points[i - 1], points[i]);
    }
    return length;
}

} // namespace

SampledPath samplePath(const Path<glm::vec2>& path, unsigned int samples)
{
    // Fewer than one step per curve has no points to interpolate between.
    samples = std::max(samples, 1u);
    SampledPath result;
    float start = 0.0f;
    for (size_t i = 0; i < path.numSegments(); ++i) {
        std::vector<glm::vec2> points;
        switch (path.segment(i).type) {
        case PathSegmentType::Linear:
            points = {path.key(i).value, path.key(i + 1).value};
            break;
        case PathSegmentType::Bezier:
            points = sampleCurve(path, i, samples);
            break;
        case PathSegmentType::Broken:
            // Adds no length, so the next segment starts where the previous one ended.
            continue;
        }
        // Must be measured before the points are moved away.
        const float length = polylineLength(points);
        result.segments.push_back({start, start + length, std::move(points)});
        start += length;
    }
    if (result.segments.empty()) {
        const glm::vec2 point = path.numKeys() == 1 ? path.key(0).value : glm::vec2(0.0f);
        result.segments.push_back({0.0f, 1.0f, {point, point}});
        return result;
    }
    result.totalLength = start;
    // Lengths 3 and 1 give [0, 0.75] and [0.75, 1]. A path without length keeps its zero ranges
    // instead of dividing by zero.
    if (start > std::numeric_limits<float>::min()) {
        for (SampledPathSegment& segment : result.segments) {
            segment.startLength /= start;
            segment.endLength /= start;
        }
    }
    return result;
}

} // namespace Plm
