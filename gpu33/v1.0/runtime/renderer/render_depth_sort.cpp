/*
 * Keeps a ring of three GPU captures of sort keys and turns the newest finished one into the order
 * of the index buffer. prepare polls fences from the slot after readSlot_, hands the newest
 * finished slot to readBack, then submits a new capture if a slot is free; draw uses the
 * indexCount_ and runs_ that readBack left. The slots in flight follow readSlot_ and end at
 * writeSlot_. initGL must run first, because the size of keys_ is the slot count of the later
 * steps.
 */
#include "gpu33/v1.0/runtime/renderer/render_depth_sort.h"

#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/render_state_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/postprocess/fbo.h"

#include <GL/glew.h>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <cstring>
#include <limits>

namespace GPU33 {

namespace {

// Bytes of the captured keys: two 16-bit keys a word, the last word half used for an odd count.
uint32_t captureBytes(uint32_t slots)
{
    // The count is rounded up before it is scaled: 5 slots take 3 words, so 12 bytes, and 4 slots
    // take 8.
    return (slots + 1) / 2 * 4;
}

GLsync asSync(void* fence)
{
    return static_cast<GLsync>(fence);
}

} // namespace

EffectInst::RenderDepthSort::RenderDepthSort(int32_t keyKind, bool perEmitter)
    : keyKind_(keyKind)
    , perEmitter_(perEmitter)
{
}

EffectInst::RenderDepthSort::~RenderDepthSort()
{
    gl::helpers::runDroppingErrors("GPU33::EffectInst::RenderDepthSort", [this] {
        deleteFences();
        deleteSlotObjects();
    });
    // A second guard of its own, so an error while deleting the slot objects does not keep the
    // range targets from being freed.
    gl::helpers::runDroppingErrors("GPU33::EffectInst::RenderDepthSort", [this] {
        for (std::unique_ptr<gl::postprocess::FBO>& target : minMax_) {
            target.reset();
        }
    });
}

void EffectInst::RenderDepthSort::initGL()
{
    RenderIndexed::initGL();
    const EffectModel& model = owner_->model();
    const uint32_t slots = model.totalCapacity();
    keys_.assign(slots, 0);
    emitters_.clear();
    lifetimeDisps_.clear();
    for (uint32_t e = 0; e < model.emitterCount(); ++e) {
        const EffectModel::Emitter& emitter = model.emitter(e);
        const uint32_t vertices = model.pointSprites() ? 1 : static_cast<uint32_t>(emitter.verticesPerParticle());
        emitters_.push_back(
            {model.emitterOffsets()[e], static_cast<uint32_t>(emitter.capacity()), vertices, emitter.blendMode()});
        // A negative offset, which stands for no lifetime, is passed on as 0 because the list is
        // unsigned.
        lifetimeDisps_.push_back(static_cast<uint32_t>(std::max(emitter.lifetimeOffset(), 0)));
    }

    const uint32_t bytes = captureBytes(slots);
    for (RingSlot& slot : slots_) {
        slot.captureBuffer = owner_->createBuffer(bytes, GL_STREAM_COPY);
        slot.readBuffer = owner_->createBuffer(bytes, GL_STREAM_READ);
        glGenTransformFeedbacks(1, &slot.transformFeedback);
        GL_CHECK();
        // The indexed buffer binding is part of the transform feedback object's state, so binding
        // this object later also selects the slot's capture buffer.
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, slot.transformFeedback);
        GL_CHECK();
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, slot.captureBuffer);
        GL_CHECK();
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
        GL_CHECK();
    }
    if (keyKind_ == DepthKeys) {
        for (uint32_t i = 0; i < minMax_.size(); ++i) {
            minMax_[i] = std::make_unique<gl::postprocess::FBO>(
                1, 1, std::vector<gl::postprocess::FBO::ColorFormat>{{GL_RG, GL_RG32F}}, GL_NEAREST, GL_FLOAT, false);
            // The first submission reads target 0 before anything was drawn to it, so both start
            // from a defined value.
            resetMinMax(i);
        }
    }
}

void EffectInst::RenderDepthSort::resetMinMax(uint32_t index)
{
    RenderStateChanger& changer = *owner_->context().renderStateChanger();
    const uint32_t texture = minMax_[index]->texture(0);
    changer.beforeBindTexture(TextureKind2D, texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GL_CHECK();
    // With minus the nearest distance in red and the farthest in green, this stands for an empty
    // range: the nearest is hugely positive and the farthest hugely negative.
    const float lowest[2] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RG, GL_FLOAT, lowest);
    GL_CHECK();
    changer.beforeBindTexture(TextureKind2D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL_CHECK();
}

uint32_t EffectInst::RenderDepthSort::rangeTexture(uint32_t index) const
{
    return minMax_[index] ? minMax_[index]->texture(0) : 0;
}

void EffectInst::RenderDepthSort::prepare(const glm::mat4& transform)
{
    // Released, or never made.
    if (slots_[0].transformFeedback == 0) {
        return;
    }
    // There is no older order to draw on the first call, so slot 0 is read straight after its
    // submission; mapping its buffer makes GL wait for the copy, and no fence is needed. Nothing
    // is in flight afterwards, and the ring goes on at slot 1.
    if (writeSlot_ < 0 || readSlot_ < 0) {
        submit(transform, 0, false);
        readBack(0);
        writeSlot_ = 0;
        readSlot_ = 0;
        invalidated_ = false;
        return;
    }

    int32_t finished = -1;
    uint32_t s = (static_cast<uint32_t>(readSlot_) + 1) % RingSize;
    // Fences signal in the order of submission, so the first unfinished one ends the poll. With
    // readSlot_ 0 and slots 1, 2 and 0 in flight, finished captures in 1 and 2 make slot 2 the one
    // to read and leave only slot 0 in flight.
    while (inFlight_ > 0) {
        RingSlot& slot = slots_[s];
        if (!captureFinished(slot)) {
            break;
        }
        glDeleteSync(asSync(slot.fence));
        GL_CHECK();
        slot.fence = nullptr;
        finished = static_cast<int32_t>(s);
        --inFlight_;
        // Takes back the increment made when this slot was submitted, also for a capture that is
        // dropped unread.
        if (slot.afterStep) {
            --updateProcessDelay_;
        }
        s = (s + 1) % RingSize;
    }
    // Older captures of this poll are dropped: the newest holds the latest order.
    if (finished >= 0) {
        readBack(static_cast<uint32_t>(finished));
        readSlot_ = finished;
    }

    // With all three slots in flight this frame submits nothing and the last order stays in use.
    // The slot named by readSlot_ may be written again, since its keys were already copied to
    // keys_.
    if (inFlight_ < RingSize) {
        const uint32_t next = (static_cast<uint32_t>(writeSlot_) + 1) % RingSize;
        submit(transform, next, true);
        writeSlot_ = static_cast<int32_t>(next);
        slots_[next].afterStep = invalidated_;
        if (invalidated_) {
            ++updateProcessDelay_;
        }
        ++inFlight_;
    }
}

bool EffectInst::RenderDepthSort::captureFinished(const RingSlot& slot)
{
    GLint status = GL_UNSIGNALED;
    glGetSynciv(asSync(slot.fence), GL_SYNC_STATUS, 1, nullptr, &status);
    GL_CHECK();
    return status == GL_SIGNALED;
}

void EffectInst::RenderDepthSort::submit(const glm::mat4& transform, uint32_t s, bool withFence)
{
    RingSlot& slot = slots_[s];
    const EffectModel& model = owner_->model();
    const Context& context = owner_->context();
    const uint32_t slots = slotCount();
    uint32_t range = 0;
    if (keyKind_ == DepthKeys) {
        // The pass reads the range of the previous submission and draws into the other target, so
        // it never samples the texture it renders to.
        range = (currentMinMax_ + 1) % 2;
        minMax_[range]->bind();
        // Done before the material is bound, because the reset leaves no 2D texture on the active
        // unit.
        resetMinMax(range);
        // The camera direction in the effect's space; a zero-length one stays as it is.
        const glm::vec3 cameraDir = context.contextBlock().cameraDir;
        // The w of 0 keeps the translation out. Scale does change the length, which is why it is
        // normalised: under a uniform scale of 2, (0, 0, 1) becomes (0, 0, 0.5) and then (0, 0, 1)
        // again.
        glm::vec3 dir(glm::inverse(transform) * glm::vec4(cameraDir, 0.0f));
        const float length = glm::length(dir);
        if (length > 0.0f) {
            dir /= length;
        }
        model.depthLayersMaterial()->bind(slot.transformFeedback, owner_->latestDataImage(),
                                          minMax_[currentMinMax_]->texture(0), &dir.x, slots);
    } else {
        model.ageLayersMaterial()->bind(slot.transformFeedback, owner_->latestDataImage(), model.desc().maxSortingAge,
                                        slots, lifetimeDisps_);
    }

    glBindVertexArray(context.vertexArray());
    GL_CHECK();
    context.renderStateChanger()->beforeDraw();
    // One point yields one word of two keys, so 5 slots draw 3 points; readBack copies only 10 of
    // those 12 bytes and leaves out the spare key.
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>((slots + 1) / 2));
    GL_CHECK();
    glBindVertexArray(0);
    GL_CHECK();
    if (keyKind_ == DepthKeys) {
        model.depthLayersMaterial()->unbind();
    } else {
        model.ageLayersMaterial()->unbind();
    }

    glBindBuffer(GL_COPY_READ_BUFFER, slot.captureBuffer);
    GL_CHECK();
    glBindBuffer(GL_COPY_WRITE_BUFFER, slot.readBuffer);
    GL_CHECK();
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, captureBytes(slots));
    GL_CHECK();
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    GL_CHECK();
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    GL_CHECK();
    // The fence follows the copy, so once it signals the read buffer is filled, not just the
    // capture buffer.
    if (withFence) {
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        GL_CHECK();
        slot.fence = fence;
    }
    // Switched only after the draw, so the next submission reads the range drawn here.
    if (keyKind_ == DepthKeys) {
        currentMinMax_ = range;
    }
    for (uint32_t e = 0; e < owner_->emitterCount(); ++e) {
        owner_->emitter(e).setRenderHappened();
    }
}

void EffectInst::RenderDepthSort::readBack(uint32_t s)
{
    const uint32_t slots = slotCount();
    if (slots > 0) {
        // Mapped, not read with glGetBufferSubData: OpenGL ES 3.0 has no such call.
        glBindBuffer(GL_COPY_READ_BUFFER, slots_[s].readBuffer);
        GL_CHECK();
        const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(slots) * 2,
                                              GL_MAP_READ_BIT);
        GL_CHECK();
        if (mapped) {
            std::memcpy(keys_.data(), mapped, static_cast<size_t>(slots) * 2);
        }
        const GLboolean intact = glUnmapBuffer(GL_COPY_READ_BUFFER);
        GL_CHECK();
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        GL_CHECK();
        // Contents lost while mapped (a mode change on some systems) draw nothing this frame.
        if (!mapped || intact == GL_FALSE) {
            std::fill(keys_.begin(), keys_.end(), NotDrawnKey);
        }
    }
    // Depth keys and oldest-first age keys share one direction; only the youngest-first kind
    // reverses it.
    const LayerOrder order = keyKind_ == AgeKeysYoungestFirst ? LayerOrder::LowestFirst : LayerOrder::HighestFirst;
    if (perEmitter_) {
        indexCount_ = sorter_.sortPerEmitter(keys_, emitters_, order, indices_, runs_);
    } else {
        indexCount_ = sorter_.sortGlobal(keys_, emitters_, order, indices_);
    }
    // Each entry takes 4 bytes, so 100 indices upload 400. Entries past indexCount_ keep old
    // values, but draw does not reach them.
    uploadRange(0, indexCount_ * 4);
}

void EffectInst::RenderDepthSort::draw()
{
    if (slots_[0].transformFeedback == 0) {
        return;
    }
    MaterialRender& material = *owner_->model().renderMaterial();
    // The clamp keeps a negative count from wrapping: -1 would become 4294967295.
    material.setUpdateProcessDelay(static_cast<uint32_t>(std::max(updateProcessDelay_, 0)));
    if (perEmitter_) {
        for (const SortedRun& run : LayerSorter::mergedRuns(runs_)) {
            applyBlendMode(run.blendMode);
            drawRange(run.first, run.count);
        }
        return;
    }
    // A global order mixes the particles of all emitters in one call, so a single blend mode, the
    // first emitter's, has to serve them all.
    const EffectDesc& desc = owner_->model().desc();
    applyBlendMode(desc.emitters.empty() ? 0 : desc.emitters.front().blendMode);
    drawRange(0, indexCount_);
}

void EffectInst::RenderDepthSort::deleteFences()
{
    for (RingSlot& slot : slots_) {
        if (slot.fence) {
            glDeleteSync(asSync(slot.fence));
            // Cleared before the check, so the destructor does not delete the fence again if the
            // check throws.
            slot.fence = nullptr;
            GL_CHECK();
        }
    }
}

void EffectInst::RenderDepthSort::deleteSlotObjects()
{
    for (RingSlot& slot : slots_) {
        for (uint32_t* buffer : {&slot.captureBuffer, &slot.readBuffer}) {
            if (*buffer != 0) {
                glDeleteBuffers(1, buffer);
                *buffer = 0;
                GL_CHECK();
            }
        }
        if (slot.transformFeedback != 0) {
            glDeleteTransformFeedbacks(1, &slot.transformFeedback);
            slot.transformFeedback = 0;
            GL_CHECK();
        }
    }
}

// The zeroed transform feedback handles make later prepare and draw calls return at once, and the
// destructor then finds nothing left to delete.
void EffectInst::RenderDepthSort::releaseGL()
{
    deleteFences();
    deleteSlotObjects();
    for (std::unique_ptr<gl::postprocess::FBO>& target : minMax_) {
        target.reset();
    }
    RenderIndexed::releaseGL();
}

} // namespace GPU33
