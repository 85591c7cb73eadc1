#include "gpu33/v1.0/runtime/renderer/render_no_sort.h"

#include "gpu33/v1.0/runtime/renderer/context.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace GPU33 {

void EffectInst::RenderNoSort::initGL()
{
    runs_ = drawRuns(owner_->model(), Numbering::VertexId);
}

void EffectInst::RenderNoSort::draw()
{
    glBindVertexArray(owner_->context().vertexArray());
    GL_CHECK();
    for (const DrawRun& run : runs_) {
        drawRun(run);
    }
    glBindVertexArray(0);
    GL_CHECK();
}

} // namespace GPU33
