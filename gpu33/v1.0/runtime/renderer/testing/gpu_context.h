#pragma once

#include <memory>

namespace GPU33 {
class Context;
}

namespace GPU33::Testing {

// The OpenGL 3.3 core GPU33 context made at the first call with the process's GL context current,
// kept as long as the process; throws std::runtime_error when it cannot be made.
std::shared_ptr<Context> sharedGpuContext();

// Puts back the GL state that steps and draws of effects leave behind: no framebuffer, program or
// vertex array bound, blending and program point size off, texture unit 0 active.
void resetGlState();

} // namespace GPU33::Testing
