#pragma once

#include "gpu33/v1.0/runtime/renderer/effect_inst.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <vector>

namespace GPU33 {

class EffectModel;

// How an instance draws its particles with the model's render program: the order of the particles
// and how the draw calls are split. Made from the sorting mode, owned by the instance.
class EffectInst::Render {
public:
    // Vertices of neighbouring emitters of one blend mode, drawn by one call.
    struct DrawRun {
        int32_t blendMode = 0;
        // (first vertex, vertex count) of each emitter's range, neighbours joined.
        std::vector<std::pair<uint32_t, uint32_t>> ranges;

        bool operator==(const DrawRun&) const = default;
    };

    virtual ~Render();

    // Makes the GL objects, once the owner is set.
    virtual void initGL() {}
    // Gets the frame's drawing ready for the effect's transform (column-major).
    virtual void prepare(const glm::mat4& transform) = 0;
    // Draws between the render program's bind and unbind.
    virtual void draw() {}
    virtual void releaseGL() {}
    // Told after every simulation step.
    virtual void invalidate() {}

    void setOwner(EffectInst* owner) { owner_ = owner; }
    EffectInst* owner() const { return owner_; }

    // How the render program numbers the vertices of the particles.
    enum class Numbering {
        // By vertex number: an emitter drawn with 0 vertices still takes one number per particle.
        VertexId,
        // By place in an index buffer: an emitter drawn with 0 vertices takes none (but one per
        // particle when the effect draws point sprites).
        IndexBuffer,
    };

    // The draw runs of the model: each particle takes one vertex when the effect draws point
    // sprites and its emitter's vertices otherwise; an emitter drawn with 0 vertices is passed over.
    // Runs change with the blend mode; neighbouring ranges join.
    static std::vector<DrawRun> drawRuns(const EffectModel& model, Numbering numbering);

protected:
    // Sets the blend function of the emitter blend mode: 1 add, 2 multiply, any other normal.
    void applyBlendMode(int32_t blendMode);
    // Draws one run from the bound vertex array: points for point sprites, else triangle strips.
    void drawRun(const DrawRun& run);
    // Draws the runs from the vertex array, bound for them and unbound after.
    void drawFrom(uint32_t vertexArray, const std::vector<DrawRun>& runs);

    EffectInst* owner_ = nullptr;
};

} // namespace GPU33
