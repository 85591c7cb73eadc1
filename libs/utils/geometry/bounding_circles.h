#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

struct SampledPath;

namespace utils {

// An axis-aligned box written as centre, unit axis towards its maximum corner and half diagonal:
// center ± radius × axis are its maximum and minimum corners.
struct BoundingCircle {
    // The path segment running from the minimum to the maximum corner (x and y grow together).
    static constexpr int32_t RisingSegment = 1;
    // The path segment along the other diagonal (x grows while y falls).
    static constexpr int32_t FallingSegment = 2;
    // A bound of two child records.
    static constexpr int32_t Bound = 0;

    int32_t type = Bound;
    glm::vec2 center{0.0f, 0.0f};
    glm::vec2 axis{0.0f, 0.0f};
    float radius = 0.0f;
};

// Levels of a binary tree of records, root level first; the children of record n of a level are
// records 2n and 2n + 1 of the next level when they exist. Records without children are segments.
using BoundingCircleLevels = std::vector<std::vector<BoundingCircle>>;

// The record of the box with the given minimum and maximum corners.
BoundingCircle circleFromCorners(int32_t type, const glm::vec2& first, const glm::vec2& second);
// The record of the segment from a to b.
BoundingCircle segmentCircle(const glm::vec2& a, const glm::vec2& b);
// The bound of two records.
BoundingCircle mergeCircles(const BoundingCircle& a, const BoundingCircle& b);

// The tree over every piece of the path's sampled segments, in path order. A path without pieces
// gives one empty level.
std::unique_ptr<BoundingCircleLevels> buildBoundingCircles(const SampledPath& path);

} // namespace utils
