#include "particle_layout_model/guide/values/value_defaults.h"

namespace Plm::Eg {

Plot linearCurve(float from, float to)
{
    Plot plot;
    plot.addKey(PlotKeySmooth(0.0f, from));
    plot.addKey(PlotKeySmooth(1.0f, to));
    return plot;
}

Path<glm::vec2> straightPath()
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(-100.0f, 0.0f)});
    path.pushBackLinear({false, glm::vec2(100.0f, 0.0f)});
    return path;
}

} // namespace Plm::Eg
