#pragma once

#include "gpu33/v1.0/runtime/renderer/render.h"

#include <cstdint>
#include <vector>

namespace GPU33 {

// The base of strategies that draw through a buffer of particle indices: one entry per drawn
// vertex, the global particle slot shifted left by 8 bits with the vertex number in the low 8 bits,
// read by the render program as the attribute "inPartIndex". A CPU copy of the buffer lets a
// subclass rewrite only the range it changed.
class EffectInst::RenderIndexed : public EffectInst::Render {
public:
    // Frees the CPU copy; the GL objects go with releaseGL.
    ~RenderIndexed() override;

    // Makes the index buffer for the effect's total capacity (zero entries) and the vertex array
    // that feeds it to "inPartIndex"; a render program without that attribute leaves it disabled.
    void initGL() override;
    void releaseGL() override;

    uint32_t vertexArray() const { return vertexArray_; }
    uint32_t indexBuffer() const { return indexBuffer_; }
    const std::vector<uint32_t>& indices() const { return indices_; }

protected:
    // Draws `count` entries of the buffer from entry `first`.
    void drawRange(uint32_t first, uint32_t count);
    // Uploads the bytes of the CPU copy at `offset` into the buffer.
    void uploadRange(uint32_t offset, uint32_t size);

    uint32_t vertexArray_ = 0;
    uint32_t indexBuffer_ = 0;
    std::vector<uint32_t> indices_;
};

} // namespace GPU33
