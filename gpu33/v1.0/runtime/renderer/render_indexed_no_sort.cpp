/*
 * Fills the index buffer once, in emitter, particle and vertex order, and draws it unchanged in
 * runs of one blend mode. The base initGL must come first, as it sizes indices_.
 */
#include "gpu33/v1.0/runtime/renderer/render_indexed_no_sort.h"

#include "gpu33/v1.0/runtime/renderer/effect_model.h"

namespace GPU33 {

namespace {

constexpr uint32_t VertexBits = 8;

} // namespace

void EffectInst::RenderIndexedNoSort::initGL()
{
    RenderIndexed::initGL();
    const EffectModel& model = owner_->model();
    size_t entry = 0;
    for (uint32_t e = 0; e < model.emitterCount(); ++e) {
        const EffectModel::Emitter& emitter = model.emitter(e);
        const uint32_t vertices = model.pointSprites() ? 1 : static_cast<uint32_t>(emitter.verticesPerParticle());
        const uint32_t firstSlot = model.emitterOffsets()[e];
        for (uint32_t particle = 0; particle < static_cast<uint32_t>(emitter.capacity()); ++particle) {
            for (uint32_t vertex = 0; vertex < vertices; ++vertex) {
                // Slot 3 with vertex 2 gives 3 * 256 + 2 = 770.
                indices_[entry++] = ((firstSlot + particle) << VertexBits) | vertex;
            }
        }
    }
    uploadRange(0, static_cast<uint32_t>(indices_.size() * sizeof(uint32_t)));
    // An emitter with 0 vertices wrote no entries above, which is how this numbering counts it.
    runs_ = drawRuns(model, Numbering::IndexBuffer);
}

void EffectInst::RenderIndexedNoSort::draw()
{
    drawFrom(vertexArray_, runs_);
}

} // namespace GPU33
