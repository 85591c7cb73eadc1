#pragma once

#include <cstdint>

namespace Ps {

// One sampled polyline segment of a path over the parameter range [normStart, normEnd].
// points and directions hold pointCount + 1 entries each: the last repeats entry pointCount - 1.
template <class T>
struct PathSegment {
    float normStart = 0.0f;
    float normEnd = 0.0f;
    uint32_t pointCount = 0;
    T* points = nullptr;
    T* directions = nullptr;
};

// Repeats the last point and fills the directions: direction j is the unit step from point j to
// point j + 1; a step of zero length takes the nearest defined direction before it (else after
// it), and a segment without any length gets zero directions. pointCount must be at least 1.
template <class T>
void buildPathDirections(PathSegment<T>& segment);

// The point and the direction of travel at parameter u (clamped to [0, 1]; NaN counts as 1).
// A u past the last segment's end, whose end may round below 1, gives its last point; without
// segments both results are zero.
template <class T>
void evaluatePath(const PathSegment<T>* segments, uint32_t segmentCount, float u, T& position, T& direction);

} // namespace Ps
