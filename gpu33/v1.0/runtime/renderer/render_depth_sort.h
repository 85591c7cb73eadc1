#pragma once

#include "gpu33/v1.0/runtime/renderer/layer_sort.h"
#include "gpu33/v1.0/runtime/renderer/render_indexed.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace gl::postprocess {
class FBO;
}

namespace GPU33 {

// Draws the particles ordered by depth or by age. Once a frame, when a ring slot is free, the
// model's layer pass gives every particle slot a 16-bit key (a layer of 0 to 1023, 1024 for a slot
// not drawn) and captures the keys; the newest capture the GPU has finished is read back without
// waiting for the others, counting-sorted into the index buffer and drawn through it. The order in
// use is thus usually a frame or two old; particles born since are hidden by the render program
// until an order that holds them can be in use, steered by the update process delay.
class EffectInst::RenderDepthSort : public EffectInst::RenderIndexed {
public:
    // Submissions that may be in flight at once.
    static constexpr uint32_t RingSize = 3;

    enum KeyKind : int32_t {
        DepthKeys = 0,
        // Age keys, the highest layer (the oldest) drawn first.
        AgeKeysOldestFirst = 1,
        // Age keys, the lowest layer (the youngest) drawn first.
        AgeKeysYoungestFirst = 2,
    };

    // One capture of the keys: the buffer the layer pass writes, the buffer the CPU reads after a
    // copy on the GPU, and the fence of the submission.
    struct RingSlot {
        uint32_t captureBuffer = 0;
        uint32_t readBuffer = 0;
        uint32_t transformFeedback = 0;
        void* fence = nullptr;
        bool afterStep = false;
    };

    // perEmitter: each emitter ordered and drawn by itself; else one order over all emitters.
    RenderDepthSort(int32_t keyKind, bool perEmitter);
    // Deletes the fences and GL objects still alive; a GL error there is logged, never thrown.
    ~RenderDepthSort() override;

    void initGL() override;
    // Reads the newest finished capture and submits a new one when a slot is free; the first call
    // submits and reads at once. Depth keys leave a range target bound with a 1 x 1 viewport.
    void prepare(const glm::mat4& transform) override;
    void draw() override;
    void releaseGL() override;
    void invalidate() override { invalidated_ = true; }

    int32_t keyKind() const { return keyKind_; }
    bool perEmitter() const { return perEmitter_; }
    int32_t writeSlot() const { return writeSlot_; }
    int32_t readSlot() const { return readSlot_; }
    uint32_t inFlight() const { return inFlight_; }
    int32_t updateProcessDelay() const { return updateProcessDelay_; }
    uint32_t indexCount() const { return indexCount_; }
    const std::vector<uint16_t>& keys() const { return keys_; }
    const std::vector<SortedRun>& runs() const { return runs_; }
    const RingSlot& slot(uint32_t index) const { return slots_[index]; }
    // The texture of a depth range target (red: minus the nearest distance, green: the farthest);
    // 0 without one.
    uint32_t rangeTexture(uint32_t index) const;
    uint32_t currentRange() const { return currentMinMax_; }

protected:
    // Whether the GPU has finished the slot's submission; asks its fence without waiting.
    virtual bool captureFinished(const RingSlot& slot);
    // Reads the slot's keys and sorts them into the index buffer.
    virtual void readBack(uint32_t slot);

private:
    void submit(const glm::mat4& transform, uint32_t slot, bool withFence);
    void resetMinMax(uint32_t index);
    void deleteFences();
    void deleteSlotObjects();
    // Particle slots of the effect.
    uint32_t slotCount() const { return static_cast<uint32_t>(keys_.size()); }

    int32_t keyKind_;
    bool perEmitter_;
    std::array<RingSlot, RingSize> slots_{};
    int32_t writeSlot_ = -1;
    int32_t readSlot_ = -1;
    uint32_t inFlight_ = 0;
    std::vector<uint16_t> keys_;
    std::array<std::unique_ptr<gl::postprocess::FBO>, 2> minMax_;
    uint32_t currentMinMax_ = 0;
    LayerSorter sorter_;
    std::vector<SortedEmitter> emitters_;
    std::vector<uint32_t> lifetimeDisps_;
    uint32_t indexCount_ = 0;
    int32_t updateProcessDelay_ = 0;
    bool invalidated_ = false;
    std::vector<SortedRun> runs_;
};

} // namespace GPU33
