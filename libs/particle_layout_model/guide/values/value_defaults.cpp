/*
 * Builds the plain curves, ranges and paths used as parameter defaults, with every result returned
 * by value.
 */
#include "particle_layout_model/guide/values/value_defaults.h"

#include "utils/curves/plot_key.h"

namespace Plm::Eg {

Plot linearCurve(float from, float to)
{
    Plot plot;
    // Key positions run from 0 to 1, so linearCurve(-100, 100) passes through 0 at 0.5.
    plot.addKey(PlotKeySmooth(0.0f, from));
    plot.addKey(PlotKeySmooth(1.0f, to));
    return plot;
}

std::array<Plot, 3> sameCurves(const Plot& curve)
{
    return {curve, curve, curve};
}

std::array<std::pair<float, float>, 3> sameRanges(float min, float max)
{
    // The outer braces open the std::array, the next pair its inner C array, and the innermost the
    // pairs.
    return {{{min, max}, {min, max}, {min, max}}};
}

Path<glm::vec2> linearPath(const glm::vec2& start, const glm::vec2& end)
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, start});
    path.pushBackLinear({false, end});
    return path;
}

Path<glm::vec2> straightPath()
{
    return linearPath({-100.0f, 0.0f}, {100.0f, 0.0f});
}

} // namespace Plm::Eg
