#pragma once

namespace GPU33 {

// Loads the OpenGL entry points beyond OpenGL 1.1 for the current context through GLEW; true when
// they loaded. Called once with a context current, before any other GL work of the renderer.
bool initGLFunctions();

} // namespace GPU33
