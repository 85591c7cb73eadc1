#pragma once

#include <glm/vec3.hpp>

namespace Ple::Preview {

struct RenderParams;

// Something the view draws with OpenGL each frame: first render, then renderDebug, both with the
// view's context current.
class Renderable {
public:
    Renderable() = default;
    virtual ~Renderable() = default;

    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;

    virtual glm::vec3 position() const = 0;
    virtual void setPosition(const glm::vec3& position) = 0;
    virtual void render(const RenderParams& params) = 0;
    // Debug geometry over everything; none by default.
    virtual void renderDebug(const RenderParams& params) { (void)params; }
};

} // namespace Ple::Preview
