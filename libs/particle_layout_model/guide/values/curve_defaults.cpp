/*
 * Builds default curves and paths from two end keys each; linearCurve(0, 1), for example, goes
 * from 0 at position 0 to 1 at position 1.
 */
#include "particle_layout_model/guide/values/curve_defaults.h"

namespace Plm::Eg {

Plot linearCurve(float v0, float v1)
{
    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, v0));
    curve.addKey(PlotKeySmooth(1.0f, v1));
    return curve;
}

std::array<Plot, 3> threeCurves(const Plot& curve)
{
    return {curve, curve, curve};
}

Path<glm::vec2> horizontalPath()
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(-100.0f, 0.0f)});
    path.pushBackLinear({false, glm::vec2(100.0f, 0.0f)});
    return path;
}

} // namespace Plm::Eg
