/*
 * Computes the draw runs once in initGL and replays them each draw, with no buffer of its own.
 */
#include "gpu33/v1.0/runtime/renderer/render_no_sort.h"

#include "gpu33/v1.0/runtime/renderer/context.h"

namespace GPU33 {

void EffectInst::RenderNoSort::initGL()
{
    runs_ = drawRuns(owner_->model(), Numbering::VertexId);
}

void EffectInst::RenderNoSort::draw()
{
    drawFrom(owner_->context().vertexArray(), runs_);
}

} // namespace GPU33
