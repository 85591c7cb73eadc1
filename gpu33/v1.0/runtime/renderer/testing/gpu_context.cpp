/*
 * Builds one GPU33 context on first use for the whole test process, and resets the GL bindings and
 * switches that effect work changes.
 */
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gpu33/v1.0/runtime/renderer/context.h"

#include <GL/glew.h>

#include <stdexcept>

namespace GPU33::Testing {

std::shared_ptr<Context> sharedGpuContext()
{
    static std::shared_ptr<Context>* shared = [] {
        auto context = std::make_shared<Context>();
        if (const std::optional<std::string> error = context->init(Context::OpenGL33Core, false)) {
            throw std::runtime_error("the GPU33 context could not be made: " + *error);
        }
        // This heap-held pointer is never deleted, so the context's destructor makes no GL calls
        // at process exit.
        return new std::shared_ptr<Context>(std::move(context));
    }();
    return *shared;
}

void resetGlState()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDisable(GL_PROGRAM_POINT_SIZE);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace GPU33::Testing
