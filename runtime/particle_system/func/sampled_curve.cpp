/*
 * Evaluates a curve stored as rows of samples: x is wrapped or clamped into the time range, a
 * binary search picks the row, and interpolateSamples blends two neighbouring values.
 */
#include "particle_system/func/sampled_curve.h"

#include <cmath>

namespace Ps {

float interpolateSamples(const float* values, uint32_t count, float t)
{
    const uint32_t last = count - 1;
    // The negated test sends NaN here too, so i + 1 below never passes last.
    if (!(t < static_cast<float>(last))) {
        return values[last];
    }
    if (!(t > 0.0f)) {
        return values[0];
    }
    const auto i = static_cast<uint32_t>(t);
    const float f = t - static_cast<float>(i);
    return (1.0f - f) * values[i] + f * values[i + 1];
}

float evaluateSampledCurve(const SampledCurve& curve, float x)
{
    if (curve.rowCount == 0) {
        return 0.0f;
    }
    const float s = curve.timeStart;
    const float e = curve.timeEnd;
    if (x < s) {
        // On the range [1, 3], x = 0.5 lies 0.5 before the start and wraps to 2.5.
        x = curve.leftLooped ? e - std::fmod(s - x, e - s) : s;
    }
    if (x > e) {
        x = curve.rightLooped ? s + std::fmod(x - e, e - s) : e;
    }
    // First row whose end is not below x; none (x past the last end, or NaN) means the last row.
    uint32_t lo = 0, hi = curve.rowCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (x <= curve.rows[mid].end) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const SampleRow& row = curve.rows[lo < curve.rowCount ? lo : curve.rowCount - 1];
    // A zero-width row gives NaN here, which interpolateSamples turns into the last value.
    const float t = (x - row.start) / (row.end - row.start) * static_cast<float>(row.valueCount - 1);
    return interpolateSamples(row.values, row.valueCount, t);
}

} // namespace Ps
