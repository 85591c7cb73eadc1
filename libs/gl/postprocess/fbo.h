#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace gl::postprocess {

// An off-screen render target: a framebuffer with one colour texture per colour attachment and an
// optional depth texture, all of one size. It owns its GL objects.
class FBO {
public:
    // A colour attachment's (pixel format, internal format), GL enums.
    using ColorFormat = std::pair<uint32_t, uint32_t>;

    // Makes the framebuffer and its textures, attachment i for colour format i, and leaves the
    // framebuffer bound. `filter` serves both minifying and magnifying, `pixelType` every colour
    // texture. A GL error throws gl::helpers::GLCommandException, and what was made is deleted.
    FBO(int32_t width, int32_t height, std::vector<ColorFormat> colorFormats, uint32_t filter, uint32_t pixelType,
        bool withDepth);
    ~FBO();

    FBO(const FBO&) = delete;
    FBO& operator=(const FBO&) = delete;

    // Makes the target the render target with a viewport of its size.
    void bind();
    // The colour texture of attachment `index` (not range-checked).
    uint32_t texture(size_t index) const { return colorTextures_[index]; }
    // Reads the whole target into the buffer the caller bound to GL_PIXEL_PACK_BUFFER.
    void readPixels(uint32_t format, uint32_t type);

    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t depthTexture() const { return depthTexture_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    void deleteObjects();

    uint32_t framebuffer_ = 0;
    std::vector<uint32_t> colorTextures_;
    uint32_t depthTexture_ = 0;
    int32_t width_;
    int32_t height_;
};

} // namespace gl::postprocess
