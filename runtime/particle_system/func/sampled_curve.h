#pragma once

#include <cstdint>

namespace Ps {

// One row of evenly spaced samples: values[0] at start, values[valueCount - 1] at end.
struct SampleRow {
    float start = 0.0f;
    float end = 0.0f;
    uint32_t valueCount = 0;
    const float* values = nullptr;
};

// A curve in the sampled form the effect writer stores: rows ordered by time that together
// cover [timeStart, timeEnd].
struct SampledCurve {
    float timeStart = 0.0f;
    float timeEnd = 0.0f;
    bool leftLooped = false;
    bool rightLooped = false;
    uint32_t rowCount = 0;
    const SampleRow* rows = nullptr;
};

// The curve at x: wrapped into its range on a looped side, clamped on the other, then
// interpolated linearly in its row. Reads only inside the tables: a time past the last row (or
// NaN) gives the last row's last value; a curve without rows gives 0.
float evaluateSampledCurve(const SampledCurve& curve, float x);

// Linear interpolation over `count` (at least 1) evenly spaced values at position t in
// [0, count - 1]; t below 0 gives the first value, t at or past the end (or NaN) the last.
float interpolateSamples(const float* values, uint32_t count, float t);

} // namespace Ps
