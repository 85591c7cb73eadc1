/*
 * Draws a textured quad through the Normal material. The setters only store values and mark the
 * vertices as stale; GL work waits for render, which makes the buffers on first use, uploads stale
 * vertices, binds the texture and draws. Size and texture direction are in the vertices, while
 * position and rotation go into the model matrix. The share group recorded with the buffers tells
 * the destructor whether it may delete them.
 */
#include "preview/render/texture_rect.h"

#include "preview/render/particle_materials.h"
#include "preview/render/render_params.h"
#include "preview/render/texture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <QOpenGLFunctions_3_3_Core>

#include <cstring>
#include <utility>

namespace Ple::Preview {

namespace {

constexpr uint32_t ColourOffset = 12;
constexpr uint32_t TexCoordOffset = 16;

// Packs 12 bytes of position, 4 of colour and 8 of texture coordinate, 24 in all; the attribute
// offsets in render must match. Copying bytes puts no alignment demand on out.
void writeVertex(uint8_t* out, float x, float y, float u, float v)
{
    const float position[3] = {x, y, 0.0f};
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const float texCoord[2] = {u, v};
    std::memcpy(out, position, sizeof(position));
    std::memcpy(out + ColourOffset, white, sizeof(white));
    std::memcpy(out + TexCoordOffset, texCoord, sizeof(texCoord));
}

} // namespace

TextureRect::TextureRect() = default;

TextureRect::TextureRect(std::shared_ptr<Texture> texture, const glm::vec3& position, const glm::quat& rotation,
                         const glm::vec2& size)
    : texture_(std::move(texture))
    , position_(position)
    , rotation_(rotation)
    , size_(size)
{
}

TextureRect::~TextureRect()
{
    // The buffer's name has meaning only in the share group it was made in; elsewhere the same
    // number could name another object.
    if (!group_.isCurrent()) {
        return;
    }
    if (QOpenGLFunctions_3_3_Core* gl = currentGl33()) {
        if (vao_) {
            gl->glDeleteVertexArrays(1, &vao_);
        }
        if (vbo_) {
            gl->glDeleteBuffers(1, &vbo_);
        }
    }
}

void TextureRect::setPosition(const glm::vec3& position)
{
    if (position != position_) {
        position_ = position;
        dirty_ = true;
    }
}

void TextureRect::setRotation(const glm::quat& rotation)
{
    if (rotation != rotation_) {
        rotation_ = rotation;
        dirty_ = true;
    }
}

void TextureRect::setSize(const glm::vec2& size)
{
    if (size != size_) {
        size_ = size;
        dirty_ = true;
    }
}

void TextureRect::setMirrored(bool mirrored)
{
    if (mirrored != mirrored_) {
        mirrored_ = mirrored;
        dirty_ = true;
    }
}

void TextureRect::setTexture(std::shared_ptr<Texture> texture)
{
    texture_ = std::move(texture);
}

void TextureRect::setTextureId(uint32_t textureId)
{
    textureId_ = textureId;
}

void TextureRect::fillVertices(uint8_t* out, const glm::vec2& size, bool flippedY, bool mirrored)
{
    const float hw = size.x / 2.0f;
    const float hh = size.y / 2.0f;
    float vTop = 1.0f;
    float vBottom = 0.0f;
    // Two flips cancel out: with both set, v = 1 stays at the top edge, as with neither.
    if (flippedY != mirrored) {
        std::swap(vTop, vBottom);
    }
    // Two triangles share the diagonal from bottom left to top right, both counter-clockwise with
    // Y up. A size of 4 by 2 gives corners from (-2, -1) to (2, 1).
    writeVertex(out + 0 * VertexBytes, -hw, +hh, 0.0f, vTop);
    writeVertex(out + 1 * VertexBytes, -hw, -hh, 0.0f, vBottom);
    writeVertex(out + 2 * VertexBytes, +hw, +hh, 1.0f, vTop);
    writeVertex(out + 3 * VertexBytes, +hw, +hh, 1.0f, vTop);
    writeVertex(out + 4 * VertexBytes, -hw, -hh, 0.0f, vBottom);
    writeVertex(out + 5 * VertexBytes, +hw, -hh, 1.0f, vBottom);
}

void TextureRect::render(const RenderParams& params)
{
    if ((!texture_ && !textureId_) || !params.materials) {
        return;
    }
    QOpenGLFunctions_3_3_Core* gl = currentGl33();
    if (!gl) {
        return;
    }
    // Done here because the constructor may run with no context current.
    if (!vbo_ || !vao_) {
        group_ = GlShareGroup();
        if (!vbo_) {
            gl->glGenBuffers(1, &vbo_);
        }
        if (!vao_) {
            gl->glGenVertexArrays(1, &vao_);
        }
        gl->glBindVertexArray(vao_);
        gl->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl->glBufferData(GL_ARRAY_BUFFER, BufferBytes, nullptr, GL_DYNAMIC_DRAW);
        // The vertex array remembers this layout and the buffer bound now, so drawing later needs
        // only the vertex array.
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, VertexBytes, nullptr);
        gl->glEnableVertexAttribArray(0);
        // Normalized: a byte of 0xFF reaches the program as 1.0.
        gl->glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, VertexBytes,
                                  reinterpret_cast<const void*>(uintptr_t{ColourOffset}));
        gl->glEnableVertexAttribArray(1);
        gl->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, VertexBytes,
                                  reinterpret_cast<const void*>(uintptr_t{TexCoordOffset}));
        gl->glEnableVertexAttribArray(2);
        gl->glBindVertexArray(0);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        // The new storage has no contents yet, so the vertices must be uploaded before the first
        // draw.
        dirty_ = true;
        if (!vbo_ || !vao_) {
            return;
        }
    }
    if (dirty_ || uploadedFlippedY_ != params.flippedY) {
        dirty_ = false;
        uploadedFlippedY_ = params.flippedY;
        uint8_t vertices[BufferBytes];
        fillVertices(vertices, size_, params.flippedY, mirrored_);
        gl->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, BufferBytes, vertices);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (textureId_) {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, textureId_);
    } else {
        // Leaves unit 0 active, as the branch above does; the wrap settings below go to the
        // texture bound there.
        texture_->bind(0);
    }
    // Wrapping belongs to the texture object, which can be replaced between frames, so it is set
    // at each draw. Clamping keeps linear filtering from blending in the opposite edge.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The rotation applies first, so the quad turns about its own centre. With a quarter turn
    // about Z and position (10, 0, 0), corner (2, 1) turns to (-1, 2) and lands at (9, 2).
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), position_) * glm::mat4_cast(rotation_);
    const Materials::Normal& material = params.materials->normal;
    material.bind(params, model);
    gl->glBindVertexArray(vao_);
    gl->glDrawArrays(GL_TRIANGLES, 0, VertexCount);
    gl->glBindVertexArray(0);
    material.unbind();
}

} // namespace Ple::Preview
