#pragma once

#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"

#include <cstdint>
#include <map>
#include <string>

namespace GPU33 {

// One emitter of a running effect: the transform feedback buffer that receives one record per
// particle slot, the transform feedback object bound to it and an attribute-less vertex array.
// Each step it draws one point per slot through the emitter's update program and copies the buffer
// into the emitter's rows of the particle data image, on the GPU. Before the step, the same program
// may mark the emitter's free slots, for the owner to count their ranks.
class EffectInst::EmitterInst {
public:
    // Where a property lies in the emitter's state record.
    struct Property {
        uint32_t offset = 0;
        uint32_t count = 0;
    };

    // Makes a buffer of max(particleSlots, capacity) records, which holds every word of the
    // emitter's rows.
    EmitterInst(EffectInst* owner, uint32_t index, uint32_t particleSlots, uint32_t firstDataRow, uint32_t rowCount);
    // Deletes the GL objects still alive; a GL error there is logged, never thrown.
    virtual ~EmitterInst();

    EmitterInst(const EmitterInst&) = delete;
    EmitterInst& operator=(const EmitterInst&) = delete;

    // Runs the update pass of one step (counting its samples into `query` unless it is 0), then
    // copies the records into the data image being written. The owner has bound the pass's textures
    // and its activity target; the program reads the free slots' ranks from `rankImage` (0: none).
    void update(float prevDt, float dt, uint32_t randomBase, uint32_t query, uint32_t rankImage);
    // Draws the step's slots into the bound image of flags (`width` by `height` texels, a slot's
    // texel at its place in the effect) where they are free, as the update pass of the step will
    // find them: a particle that waited for its emitters and may go frees its slot. `rankImage` is
    // bound as the update pass binds it, unread: a driver that compiles a program for each set of
    // bound textures (Mesa's llvmpipe) compiles it once for both passes.
    void markFreeSlots(float prevDt, float dt, uint32_t randomBase, uint32_t width, uint32_t height,
                       uint32_t rankImage);
    // Copies the buffer into the emitter's rows of the data image being written.
    void copyToDataImage();
    // Deletes the GL objects that exist; a second call deletes nothing.
    void releaseGL();
    void restart() {}

    // The property of this name, if the emitter has one.
    const Property* findProperty(const std::string& name) const;

    uint32_t feedbackBuffer() const { return feedbackBuffer_; }
    uint32_t index() const { return index_; }
    uint32_t firstDataRow() const { return firstDataRow_; }
    uint32_t rowCount() const { return rowCount_; }
    const EffectModel::Emitter& model() const { return *emitterModel_; }
    // Bytes of the feedback buffer.
    uint32_t bufferSize() const { return bufferSize_; }
    bool renderHappened() const { return renderHappened_; }
    // Set by the sorted strategy after it drew the emitter's particles.
    void setRenderHappened() { renderHappened_ = true; }

private:
    // Binds the vertex array and the update program with the step's values.
    void bindProgram(float prevDt, float dt, uint32_t randomBase);

    EffectInst* owner_;
    EffectModel::Emitter* emitterModel_;
    uint32_t index_;
    uint32_t firstDataRow_;
    uint32_t rowCount_;
    uint32_t bufferSize_;
    uint32_t feedbackBuffer_ = 0;
    uint32_t vertexArray_ = 0;
    uint32_t transformFeedback_ = 0;
    std::map<std::string, Property> propertyMap_;
    bool renderHappened_ = false;
};

} // namespace GPU33
