/*
 * Turns a model's emitters into as few draw calls as their order and blend modes allow. drawRuns
 * computes vertex ranges grouped by blend mode, and drawFrom binds a vertex array and passes each
 * run to drawRun, which sets the blending and issues the draw. The render material must already be
 * bound by then, because the blending operations upload a uniform.
 */
#include "gpu33/v1.0/runtime/renderer/render.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"

#include <GL/glew.h>

namespace GPU33 {

namespace {

// Any other blend mode value is drawn as normal blending.
constexpr int32_t BlendAdd = 1;
constexpr int32_t BlendMultiply = 2;

} // namespace

EffectInst::Render::~Render() = default;

std::vector<EffectInst::Render::DrawRun> EffectInst::Render::drawRuns(const EffectModel& model, Numbering numbering)
{
    std::vector<DrawRun> runs;
    const bool points = model.pointSprites();
    uint32_t next = 0;
    for (uint32_t i = 0; i < model.emitterCount(); ++i) {
        const EffectModel::Emitter& emitter = model.emitter(i);
        const auto capacity = static_cast<uint32_t>(emitter.capacity());
        const auto vertices = static_cast<uint32_t>(emitter.verticesPerParticle());
        // Kept before next advances, so that [first, next) is this emitter's vertex range.
        const uint32_t first = next;
        if (points) {
            next += capacity;
        } else if (vertices != 0 || numbering == Numbering::VertexId) {
            // Under VertexId numbering an emitter with no vertices per particle still takes one
            // number per slot, which shifts the emitters after it. Under the other numbering it
            // takes none.
            next += capacity * std::max(vertices, 1u);
        }
        if (vertices == 0 || capacity == 0) {
            continue;
        }
        // Only neighbours share a run, which preserves the emitter order: modes 0, 1, 0 give three
        // runs.
        if (runs.empty() || runs.back().blendMode != emitter.blendMode()) {
            runs.push_back({emitter.blendMode(), {}});
        }
        auto& ranges = runs.back().ranges;
        // Adjacent ranges merge. Point emitters of capacity 100 and 50 in one mode give the range
        // (0, 150); an undrawn one of capacity 10 between them gives (0, 100) and (110, 50).
        if (!ranges.empty() && ranges.back().first + ranges.back().second == first) {
            ranges.back().second += next - first;
        } else {
            ranges.emplace_back(first, next - first);
        }
    }
    return runs;
}

void EffectInst::Render::applyBlendMode(int32_t blendMode)
{
    MaterialRender& material = *owner_->model().renderMaterial();
    if (blendMode == BlendAdd) {
        material.applyBlendAdd();
    } else if (blendMode == BlendMultiply) {
        material.applyBlendMultiply();
    } else {
        material.applyBlendNormal();
    }
}

void EffectInst::Render::drawRun(const DrawRun& run)
{
    applyBlendMode(run.blendMode);
    owner_->context().renderStateChanger()->beforeDraw();
    const GLenum mode = owner_->model().pointSprites() ? GL_POINTS : GL_TRIANGLE_STRIP;
    if (run.ranges.size() == 1) {
        glDrawArrays(mode, static_cast<GLint>(run.ranges[0].first), static_cast<GLsizei>(run.ranges[0].second));
        GL_CHECK();
        return;
    }
    // Several ranges of one mode go out in a single call, in their stored order.
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (const auto& [first, count] : run.ranges) {
        firsts.push_back(static_cast<GLint>(first));
        counts.push_back(static_cast<GLsizei>(count));
    }
    glMultiDrawArrays(mode, firsts.data(), counts.data(), static_cast<GLsizei>(run.ranges.size()));
    GL_CHECK();
}

void EffectInst::Render::drawFrom(uint32_t vertexArray, const std::vector<DrawRun>& runs)
{
    glBindVertexArray(vertexArray);
    GL_CHECK();
    for (const DrawRun& run : runs) {
        drawRun(run);
    }
    glBindVertexArray(0);
    GL_CHECK();
}

} // namespace GPU33
