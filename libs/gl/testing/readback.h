#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

// What tests read back from OpenGL, and the inputs they make for it. Every function checks for
// GL errors and throws gl::helpers::GLCommandException.
namespace gl::testing {

// The texels of one level of a 3D texture as RGBA8, four bytes each, x fastest, then y, then z.
std::vector<uint8_t> readTexture3DRGBA8(uint32_t texture, int level);

// The pixels of a colour attachment of a framebuffer as RGBA floats, bottom row first.
std::vector<float> readPixelsRGBA32F(uint32_t framebuffer, int width, int height, int attachment = 0);
// The pixels of a framebuffer's first colour attachment as RGBA8, bottom row first.
std::vector<uint8_t> readPixelsRGBA8(uint32_t framebuffer, int width, int height);

// The first `count` words (or floats) of a buffer object.
std::vector<uint32_t> readBufferWords(uint32_t buffer, size_t count);
std::vector<float> readBufferFloats(uint32_t buffer, size_t count);

// A 2D texture of RGBA floats (width x height texels, bottom row first), GL_RGBA32F, nearest
// filtering, clamped to its edges; left bound to GL_TEXTURE_2D of the active unit.
uint32_t makeTextureRGBA32F(int width, int height, const std::vector<float>& texels);

// A buffer object of `bytes` zero bytes, for transform feedback to capture into.
uint32_t makeCaptureBuffer(size_t bytes);
// A transform feedback object whose first binding is the buffer.
uint32_t makeTransformFeedback(uint32_t buffer);

// The integer glGetIntegerv reports for a state (the first of several).
int32_t glInteger(uint32_t state);

// The names below 1,000 of live framebuffers (textures), to see what a step left behind.
std::set<uint32_t> liveFramebuffers();
std::set<uint32_t> liveTextures();

} // namespace gl::testing
