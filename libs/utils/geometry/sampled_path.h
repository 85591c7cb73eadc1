#pragma once

#include <glm/vec2.hpp>

#include <vector>

// One segment of a sampled path: its range along the path and its points in path order.
struct SampledPathSegment {
    float startLength = 0.0f;
    float endLength = 0.0f;
    std::vector<glm::vec2> points;
};

// A path sampled into polylines, one per path segment, with the path's total length.
struct SampledPath {
    float totalLength = 0.0f;
    std::vector<SampledPathSegment> segments;
};
