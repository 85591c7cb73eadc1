/*
 * Turns a cubic Bezier into a polyline by halving all intervals together until a whole pass finds
 * no midpoint too far off. Each point is stored at the slot of its parameter, so later passes
 * reuse it, and the used slots are packed to the front at the end.
 */
#include "utils/curves/flatten_bezier.h"

#include "utils/curves/bezier.h"

#include <glm/geometric.hpp>

uint32_t flattenBezier(const glm::vec2& p0, const glm::vec2& c0, const glm::vec2& c1, const glm::vec2& p1,
                       BezierPolyline& out, float tolerance)
{
    // Position k of the buffer stands for the parameter k / 256 until the final compaction.
    constexpr uint32_t Last = 256;
    const float limit = tolerance * tolerance;
    const auto at = [&](uint32_t position) {
        return bezierPoint(p0, c0, c1, p1, static_cast<float>(position) / static_cast<float>(Last));
    };
    for (uint32_t k = 0; k <= Last; k += Last / 4) {
        out[k] = at(k);
    }
    uint32_t intervals = 4;
    for (;;) {
        const uint32_t step = Last / intervals;
        bool deviates = false;
        for (uint32_t start = 0; start < Last; start += step) {
            const uint32_t mid = start + step / 2;
            const glm::vec2& a = out[start];
            const glm::vec2& b = out[start + step];
            const glm::vec2 m = at(mid);
            out[mid] = m;
            const float toA = glm::length(m - a);
            const float toB = glm::length(b - m);
            // The midpoint is compared with the chord point that divides a-b in the ratio of its
            // distances to both ends; coinciding points would give 0 / 0, hence the 0.5.
            const float t = toA + toB > 0.0f ? toA / (toA + toB) : 0.5f;
            const glm::vec2 deviation = m - (a * (1.0f - t) + b * t);
            if (glm::dot(deviation, deviation) > limit) {
                deviates = true;
            }
        }
        // The midpoints of this pass are already stored, so the count doubles even when the pass
        // is the last one.
        intervals *= 2;
        if (!deviates || intervals == Last) {
            break;
        }
    }
    const uint32_t step = Last / intervals;
    // Copying forwards is correct because j * step is never below j: with 8 intervals, slot 32
    // moves to slot 1.
    for (uint32_t j = 0; j <= intervals; ++j) {
        out[j] = out[j * step];
    }
    return intervals + 1;
}
