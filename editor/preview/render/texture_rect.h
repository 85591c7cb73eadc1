#pragma once

#include "preview/render/gl_functions.h"
#include "preview/render/renderable.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace Ple::Preview {

class Texture;

// A flat textured rectangle of the scene (a picture, a sequence frame, a video frame), centred on
// its position and rotated about its centre. Its texture is a shared Texture or a GL texture
// name owned by someone else, which wins while it is not 0. Without a texture, a current context
// or OpenGL 3.3 core functions it draws nothing.
class TextureRect : public Renderable {
public:
    // Bytes of one vertex: position (3 floats), colour (4 bytes), texture coordinate (2 floats).
    static constexpr uint32_t VertexBytes = 24;
    static constexpr uint32_t VertexCount = 6;
    static constexpr uint32_t BufferBytes = VertexBytes * VertexCount;

    TextureRect();
    TextureRect(std::shared_ptr<Texture> texture, const glm::vec3& position, const glm::quat& rotation,
                const glm::vec2& size);
    ~TextureRect() override;

    glm::vec3 position() const override { return position_; }
    void setPosition(const glm::vec3& position) override;
    void setRotation(const glm::quat& rotation);
    // Full width and height in scene units.
    void setSize(const glm::vec2& size);
    // Swaps the top and bottom texture rows (video and sequence frames arrive top row first).
    void setMirrored(bool mirrored);
    void setTexture(std::shared_ptr<Texture> texture);
    void setTextureId(uint32_t textureId);
    void render(const RenderParams& params) override;

    const glm::quat& rotation() const { return rotation_; }
    const glm::vec2& size() const { return size_; }
    bool isMirrored() const { return mirrored_; }
    // The vertices must be rebuilt and uploaded before the next draw (they are also rebuilt when
    // the frame's "Y points down" setting differs from the one they were built for).
    bool isDirty() const { return dirty_; }
    uint32_t vbo() const { return vbo_; }

    // The six vertices (two triangles) of a rectangle of the size: the texture row v = 1 at the
    // top edge, unless exactly one of flippedY and mirrored is set.
    static void fillVertices(uint8_t* out, const glm::vec2& size, bool flippedY, bool mirrored);

private:
    std::shared_ptr<Texture> texture_;
    GlShareGroup group_;
    uint32_t vbo_ = 0;
    uint32_t vao_ = 0;
    glm::vec3 position_{0.0f};
    glm::quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec2 size_{0.0f};
    bool dirty_ = true;
    // The "Y points down" setting the uploaded vertices were built for.
    bool uploadedFlippedY_ = false;
    bool mirrored_ = false;
    uint32_t textureId_ = 0;
};

} // namespace Ple::Preview
