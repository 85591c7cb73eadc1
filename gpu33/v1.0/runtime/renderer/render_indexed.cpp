/*
 * Owns the vertex buffer of packed particle indices and its CPU copy, and draws ranges of it.
 * initGL sizes both for full capacity; a subclass then fills indices_, sends the changed bytes
 * with uploadRange and draws entries with drawRange.
 */
#include "gpu33/v1.0/runtime/renderer/render_indexed.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace GPU33 {

EffectInst::RenderIndexed::~RenderIndexed() = default;

void EffectInst::RenderIndexed::initGL()
{
    const EffectModel& model = owner_->model();
    uint64_t size = 0;
    for (uint32_t i = 0; i < model.emitterCount(); ++i) {
        const EffectModel::Emitter& emitter = model.emitter(i);
        const uint64_t vertices = model.pointSprites() ? 1 : static_cast<uint64_t>(emitter.verticesPerParticle());
        // Summed in 64 bits so the product cannot wrap. A capacity of 100 with 4 vertices adds
        // 1600 bytes, which is 400 entries.
        size += 4 * static_cast<uint64_t>(emitter.capacity()) * vertices;
    }
    // The model made sure the size fits.
    indexBuffer_ = owner_->createBuffer(static_cast<uint32_t>(size), GL_STREAM_DRAW);
    indices_.assign(size / 4, 0);

    glGenVertexArrays(1, &vertexArray_);
    GL_CHECK();
    glBindVertexArray(vertexArray_);
    GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, indexBuffer_);
    GL_CHECK();
    const int32_t location = model.renderMaterial()->attribLocation(hashedName("inPartIndex").c_str());
    if (location >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        GL_CHECK();
        // The attribute takes its source from the array buffer bound now, so draws need only the
        // vertex array. The integer form matters: as floats, values above 2^24 would lose low
        // bits, and slot 65536 shifted by 8 already reaches that.
        glVertexAttribIPointer(static_cast<GLuint>(location), 1, GL_UNSIGNED_INT, 0, nullptr);
        GL_CHECK();
    }
    glBindVertexArray(0);
    GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL_CHECK();
}

void EffectInst::RenderIndexed::releaseGL()
{
    if (indexBuffer_ != 0) {
        glDeleteBuffers(1, &indexBuffer_);
        indexBuffer_ = 0;
        GL_CHECK();
    }
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
        vertexArray_ = 0;
        GL_CHECK();
    }
}

// The whole range is one primitive sequence: triangle strips are not restarted between particles.
void EffectInst::RenderIndexed::drawRange(uint32_t first, uint32_t count)
{
    glBindVertexArray(vertexArray_);
    GL_CHECK();
    owner_->context().renderStateChanger()->beforeDraw();
    glDrawArrays(owner_->model().pointSprites() ? GL_POINTS : GL_TRIANGLE_STRIP, static_cast<GLint>(first),
                 static_cast<GLsizei>(count));
    GL_CHECK();
    glBindVertexArray(0);
    GL_CHECK();
}

// Both arguments count bytes, not entries, hence the byte pointer: entry 10 starts at offset 40.
void EffectInst::RenderIndexed::uploadRange(uint32_t offset, uint32_t size)
{
    glBindBuffer(GL_ARRAY_BUFFER, indexBuffer_);
    GL_CHECK();
    glBufferSubData(GL_ARRAY_BUFFER, offset, size, reinterpret_cast<const uint8_t*>(indices_.data()) + offset);
    GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL_CHECK();
}

} // namespace GPU33
