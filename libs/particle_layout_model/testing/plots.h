#pragma once

// Curves of two smooth keys for the tests of curve blocks and values.

#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"

namespace PlmTest {

// A curve from (0, a) to (1, b).
inline Plot line(float a, float b)
{
    Plot plot;
    plot.addKey(PlotKeySmooth(0.0f, a));
    plot.addKey(PlotKeySmooth(1.0f, b));
    return plot;
}

// A curve that stays at v.
inline Plot flat(float v)
{
    return line(v, v);
}

} // namespace PlmTest
