#pragma once

#include "gl/helpers/error_result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gl::helpers {
class Material;
}

namespace gl::postprocess {

// A pass that covers the whole viewport with two triangles made from the vertex index, running a
// fragment shader that reads the varying `uv` (0 to 1 across the viewport).
class FullScreenQuad {
public:
    // The vertex array's name until `init` succeeds.
    static constexpr uint32_t NoVertexArray = 0xFFFFFFFF;

    // Clears pending GL errors and makes the empty program object.
    FullScreenQuad();
    // Deletes the vertex array and the program; no GL error leaves it.
    virtual ~FullScreenQuad();

    FullScreenQuad(const FullScreenQuad&) = delete;
    FullScreenQuad& operator=(const FullScreenQuad&) = delete;

    // Builds the program from the version header and the fragment text (uv flipped vertically on
    // request) and makes the vertex array. A compile or link failure comes back unchanged and leaves
    // the vertex array unmade.
    helpers::ErrorResult init(const char* versionHeader, const char* fragmentText, bool flipY);
    // Draws the two triangles; the caller binds the program, its textures and uniforms around it.
    void draw();

    helpers::Material& material() { return *material_; }
    uint32_t vertexArray() const { return vertexArray_; }

    // The vertex stage `init` builds.
    static std::string vertexText(const char* versionHeader, bool flipY);
    // The fragment stage `init` builds from a fragment text.
    static std::string fragmentText(const char* versionHeader, const char* body);

private:
    std::unique_ptr<helpers::Material> material_;
    uint32_t vertexArray_ = NoVertexArray;
};

} // namespace gl::postprocess
