/*
 * Draws a full-screen pass from two triangles without any vertex buffer: init joins the shader
 * texts, builds the program and then makes a vertex array, and draw uses that array. Since draw
 * does not bind the program, the caller does so first, after an init that succeeded.
 */
#include "gl/postprocess/full_screen_quad.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"

#include <GL/glew.h>

namespace gl::postprocess {

namespace {

// Vertices 0 to 5 give (x, y) = (0,0), (1,0), (1,1), (1,1), (0,1), (0,0): two counter-clockwise
// triangles over the viewport.
constexpr const char* QuadVertexBody = R"(smooth out vec2 uv;

void main()
{
    uint id = uint(gl_VertexID);
    float x = float(((id + 2u) / 3u) % 2u);
    float y = float(((id + 1u) / 3u) % 2u);
    gl_Position = vec4(-1.0 + 2.0 * x, -1.0 + 2.0 * y, 0.0, 1.0);
    )";

} // namespace

FullScreenQuad::FullScreenQuad()
    : material_(std::make_unique<helpers::Material>())
{
    // GL keeps an error until it is read, so one left by earlier calls would otherwise surface at
    // a later check in this class.
    helpers::clearGLErrors();
}

FullScreenQuad::~FullScreenQuad()
{
    // Deleting a name that was never made is ignored by OpenGL.
    glDeleteVertexArrays(1, &vertexArray_);
}

std::string FullScreenQuad::vertexText(const char* versionHeader, bool flipY)
{
    // QuadVertexBody stops inside main, so the last piece both sets uv and closes the brace.
    return std::string(versionHeader) + "\n\n" + QuadVertexBody
           + (flipY ? "uv = vec2(x, 1.0 - y);\n}\n" : "uv = vec2(x, y);\n}\n");
}

std::string FullScreenQuad::fragmentText(const char* versionHeader, const char* body)
{
    return std::string(versionHeader) + "\n\n" + body;
}

helpers::ErrorResult FullScreenQuad::init(const char* versionHeader, const char* fragment, bool flipY)
{
    helpers::ErrorResult built = material_->build(vertexText(versionHeader, flipY), {},
                                                  fragmentText(versionHeader, fragment), {});
    if (built.failed) {
        return built;
    }
    glGenVertexArrays(1, &vertexArray_);
    GL_CHECK();
    glBindVertexArray(0);
    GL_CHECK();
    return helpers::ErrorResult::success();
}

void FullScreenQuad::draw()
{
    // The triangles read no attributes, but a core profile still needs a vertex array bound to
    // draw.
    glBindVertexArray(vertexArray_);
    GL_CHECK();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    GL_CHECK();
    glBindVertexArray(0);
    GL_CHECK();
}

} // namespace gl::postprocess
