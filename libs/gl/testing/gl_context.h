#pragma once

#include <memory>
#include <string>

namespace QtExt {
class OffscreenContext;
}

namespace gl::testing {

// An OpenGL 3.3 core context of its own on an off-screen surface, current after construction,
// with GLEW's entry points loaded. It makes the program's QGuiApplication when there is none;
// run on the xcb platform under Xvfb.
class GlContext {
public:
    GlContext();
    ~GlContext();

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Whether the context is current with 3.3 core and the entry points loaded.
    bool isValid() const { return error_.empty(); }
    // Why it is not valid.
    const std::string& error() const { return error_; }

    bool makeCurrent();

private:
    std::unique_ptr<QtExt::OffscreenContext> context_;
    std::string error_;
};

// Loads GLEW's entry points for the current context; false when they could not be loaded.
bool loadGlew();

} // namespace gl::testing
