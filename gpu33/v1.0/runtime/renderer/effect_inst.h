#pragma once

#include <glm/ext/quaternion_float.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace gl::postprocess {
class FBO;
}

namespace GPU33 {

class Context;
class EffectModel;
class FreeRanks;
struct EffectDesc;

// One running copy of an effect model on the GPU. Two particle data images (GL_R32UI, one word per
// texel: the global state rows, then each emitter's particle records) and two activity targets
// (live particles per chunk of slots) are written and read in turn, one emitter instance per emitter
// runs its update program through transform feedback, and a render strategy draws the particles.
// When update programs take free slots by their rank, the ranks are counted at the start of each
// step for all emitters at once (FreeRanks).
// The CPU keeps the global state rows, the effect's motion, the step timing and the property
// changes waiting for the next update. Every operation needs the model's OpenGL context current;
// GL errors throw gl::helpers::GLCommandException.
class EffectInst {
public:
    class EmitterInst;
    class Render;
    class RenderNoSort;
    class RenderIndexed;
    class RenderIndexedNoSort;
    class RenderDepthSort;

    // A change of one emitter property, waiting for the next update.
    struct PropertyChange {
        uint32_t offset = 0; // word in the global state rows
        uint32_t count = 0;  // components, 1 to 4
        std::array<float, 4> target{};
        std::array<float, 4> start{};
    };

    // A particle count query of one emitter, not read yet, and the step it counts: its serial, the
    // time the steps of its update took and whether it was a step of a presimulation.
    struct PendingCount {
        uint32_t emitter = 0;
        uint32_t query = 0;
        uint64_t step = 0;
        float elapsed = 0.0f;
        bool presimulation = false;
    };

    // The particles alive (or waiting for their emitters) after a counted step, read once every
    // emitter's count of it was; the time the steps of its update took, summed as the CPU runtime
    // sums the steps it runs (a variable step: its time); and the step's serial among the counted
    // ones (countedSteps after it). The last step of every update and of every part of a
    // presimulation is counted.
    struct StepCount {
        uint32_t particles = 0;
        float elapsed = 0.0f;
        bool presimulation = false;
        uint64_t step = 0;
    };

    // Makes the images, targets, emitter instances and the render strategy of the model's sorting.
    explicit EffectInst(std::shared_ptr<EffectModel> model);
    // Releases the GL objects still alive; a GL error there is logged, never thrown.
    virtual ~EffectInst();

    EffectInst(const EffectInst&) = delete;
    EffectInst& operator=(const EffectInst&) = delete;

    // An update (or the presimulation of a restart) that held more whole fixed steps than one
    // update may run: it ran the most it may and skipped the time of the others.
    struct BoundedUpdate {
        uint64_t neededSteps = 0;
        bool presimulation = false;
    };

    // Fixed steps one update, or the presimulation of a restart, runs at most: as many as the CPU
    // runtime lets a presimulation run (ten minutes at 60 steps a second).
    static constexpr uint32_t DefaultMaxStepsPerUpdate = 36000;

    // Fixed steps the presimulation of a restart takes, counted as the CPU runtime counts them for
    // the same effect (which refuses an effect whose count is above its limit): whole steps of the
    // presimulation rate while more than one step of time is left, then, at a fixed rate, the steps
    // in which the first update simulates what is left. 0 without a presimulation.
    static uint64_t presimulationSteps(const EffectDesc& desc);

    // How a restart runs the presimulation: all of it at once, or only prepared, for presimulate to
    // run it a part at a time (a host that must not stop for long).
    enum class Presimulation { AtOnce, Deferred };

    // Starts the effect again: no particles, time 0, a new random engine (the fixed seed when the
    // effect has one), queued property changes applied, then the presimulation. A value whose first
    // component is NaN keeps the stored one.
    void restart(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                 Presimulation presimulation = Presimulation::AtOnce);
    // Runs the next steps of a deferred presimulation, at most `steps` (at least one), as the
    // presimulation at once runs them; its last step leaves what it leaves.
    void presimulate(uint32_t steps);
    // Steps of a deferred presimulation not run yet: until there are none, an update only collects
    // particle counts and simulates nothing (the frame time is dropped).
    uint32_t presimulationStepsLeft() const { return presimStepsLeft_; }
    // Collects the finished particle counts, then simulates the frame time in fixed steps or in one
    // step, moving the effect to the position and rotation (NaN first component: not reported).
    // Does nothing before the first restart; only collects counts while paused. Leaves the last
    // activity target bound as framebuffer with its viewport; expects the turbulence texture bound.
    // Fixed steps beyond maxStepsPerUpdate are not run: their time is skipped (lastBoundedUpdate).
    void update(float dt, const glm::vec3& position, const glm::quat& rotation);
    // Stores the model matrix and lets the strategy prepare the frame; nothing without a strategy.
    // Sorting by depth leaves its 1 x 1 range target bound: the host binds its own target again.
    void setTransform(const glm::mat4& transform);
    // Draws the particles with the latest data; nothing without a strategy or before setTransform.
    // The host binds the effect's textures to units 0 to n-1 and the context block first.
    void render();
    // Deletes the GL objects that exist; a second call deletes nothing.
    void releaseGL();

    // Writes the effect's position, rotation and state word, and the root emitters' velocity,
    // traveled distance and time into the global state rows, and uploads them into the image.
    void uploadGlobalState(uint32_t image, const glm::vec3& position, const glm::quat& rotation,
                           const glm::vec3& velocity, float traveledDistance);
    // Fills both particle data images with zero words.
    void clearParticleData();
    // A new GL buffer of `size` bytes with no data.
    uint32_t createBuffer(uint32_t size, uint32_t usage);

    // Queues a change of the property of every root emitter that has it with this many components;
    // others (and attached emitters, whose state lies in their parent's particles) are skipped.
    void setProperty(const std::string& name, float value);
    void setProperty(const std::string& name, const glm::vec2& value);
    void setProperty(const std::string& name, const glm::vec3& value);
    void setProperty(const std::string& name, const std::array<float, 4>& value);
    void queuePropertyChange(const std::string& name, const std::array<float, 4>& values, uint32_t count);

    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    void pauseGenerators() { generatorsPaused_ = true; }
    void resumeGenerators() { generatorsPaused_ = false; }
    bool generatorsPaused() const { return generatorsPaused_; }
    // At least 1.
    void setMaxStepsPerUpdate(uint32_t steps);
    uint32_t maxStepsPerUpdate() const { return maxStepsPerUpdate_; }
    // The free slots' ranks counted at the start of each step; null when no update program reads
    // them.
    const FreeRanks* freeRanks() const { return freeRanks_.get(); }
    // The latest update or presimulation that skipped time since the instance was made; none
    // while every one ran all its steps.
    const std::optional<BoundedUpdate>& lastBoundedUpdate() const { return lastBoundedUpdate_; }
    void setColorMultiplier(float multiplier) { colorMultiplier_ = multiplier; }
    float colorMultiplier() const { return colorMultiplier_; }
    // Moves the effect without motion: velocity and traveled distance stay (NaN first component: keep).
    void resetPosition(const glm::vec3& position, const glm::quat& rotation);

    // Live particles of all emitters, from the latest finished count of each.
    uint32_t particleCount() const { return particleCount_; }
    // The counts of the steps whose queries finished since the last call (as updates collect
    // them, without waiting for the GPU), oldest first; a restart drops those not taken.
    std::vector<StepCount> takeStepCounts() { return std::exchange(stepCounts_, {}); }
    // Collects the finished particle counts without simulating: what an update does first.
    void collectParticleCounts();
    // The steps counted since the instance was made: an update or a part of a presimulation that
    // ran steps adds one, whose count comes in later with this serial.
    uint64_t countedSteps() const { return countedSteps_; }
    uint32_t latestDataImage() const { return dataImages_[1 - currentIndex_]; }
    uint32_t previousDataImage() const { return dataImages_[currentIndex_]; }
    uint32_t latestActivityImage() const;
    uint32_t previousActivityImage() const;
    uint32_t emitterFeedbackBuffer(uint32_t emitter) const;
    uint32_t firstDataRow(uint32_t emitter) const { return firstDataRows_[emitter]; }
    // How the particles are drawn; null when the effect draws nothing.
    Render* renderStrategy() const { return renderStrategy_.get(); }

    const EffectModel& model() const { return *model_; }
    const Context& context() const { return *context_; }
    uint32_t emitterCount() const { return static_cast<uint32_t>(emitters_.size()); }
    EmitterInst& emitter(uint32_t index) { return *emitters_[index]; }
    uint32_t particleDataWidth() const { return particleDataWidth_; }
    uint32_t particleDataHeight() const { return particleDataHeight_; }
    uint32_t queryTarget() const { return queryTarget_; }
    float systemTime() const { return systemTime_; }
    // Fixed-step time not simulated yet.
    float timeAccumulator() const { return timeAccumulator_; }
    const glm::vec3& position() const { return position_; }
    const glm::quat& rotation() const { return rotation_; }
    const glm::vec3& velocity() const { return velocity_; }
    float traveledDistance() const { return traveledDistance_; }
    // The global state rows as the next upload writes them.
    const std::vector<uint32_t>& globalState() const { return globalState_; }

private:
    void createDataImages();
    void createActivityTargets();
    void createRenderStrategy();
    void createFreeRanks();
    // Marks the free slots of the emitters whose programs mark them and counts the ranks; leaves the
    // activity target of the step bound.
    void countFreeSlots(float dt, uint32_t randomBase);
    uint32_t stateWord(uint32_t emitter, int32_t offset) const;
    void writeFloats(uint32_t word, const float* values, uint32_t count);

    // Stepping: the fixed-step loop (also the presimulation), one variable step, one simulation step.
    void updateFixedStep(float dt, const glm::vec3& position, const glm::quat& rotation, float step,
                         bool presimulation = false);
    // Records an update of `total` seconds cut short by the bound and keeps only the time below
    // one step.
    void skipWholeSteps(float total, float step, bool presimulation);
    void updateVariableStep(float dt, const glm::vec3& position, const glm::quat& rotation);
    // The end of a presimulation run in parts: what the fixed-step loop leaves after its last step.
    void finishPresimulation();
    // Counts the particles after the step when `count` (the last step of an update whose steps took
    // `elapsed`), in the queries of a step of a presimulation when `presimulation`.
    void simulateStep(float dt, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity,
                      float traveledDistance, bool count, float elapsed = 0.0f, bool presimulation = false);
    // The velocity and traveled distance of a move to the position (if reported) in `time` seconds:
    // no velocity without time, nor one that is not finite.
    std::pair<glm::vec3, float> motionTo(const glm::vec3& newPosition, float time) const;
    void snapshotPropertyChanges();
    void applyPropertyChanges(float fraction);
    uint32_t takeQuery();

    std::shared_ptr<Context> context_;
    std::shared_ptr<EffectModel> model_;
    uint32_t particleDataWidth_ = 0;
    uint32_t particleDataHeight_ = 0;
    std::array<uint32_t, 2> dataImages_{};
    uint32_t activityImageWidth_ = 0;
    uint32_t activityImageHeight_ = 0;
    std::array<std::unique_ptr<gl::postprocess::FBO>, 2> activityTargets_;
    uint32_t currentIndex_ = 0;
    std::unique_ptr<std::mt19937> random_;
    std::vector<std::unique_ptr<EmitterInst>> emitters_;
    std::vector<uint32_t> globalState_;
    std::vector<uint32_t> firstDataRows_;
    std::vector<uint32_t> stateOffsets_;
    std::unique_ptr<Render> renderStrategy_;
    std::unique_ptr<FreeRanks> freeRanks_;
    // The emitters whose update programs mark their free slots.
    std::vector<uint32_t> markingEmitters_;
    float systemTime_ = 0;
    float timeAccumulator_ = 0;
    glm::vec3 velocity_{0.0f};
    glm::vec3 position_{0.0f};
    glm::quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float prevDt_ = 0;
    float traveledDistance_ = 0;
    float colorMultiplier_;
    bool paused_ = false;
    bool generatorsPaused_ = false;
    std::vector<PropertyChange> propertyChanges_;
    uint32_t queryTarget_;
    std::vector<uint32_t> freeQueries_;
    std::deque<PendingCount> pendingCounts_;
    std::vector<uint32_t> particleCounts_;
    uint32_t particleCount_ = 0;
    // The steps counted so far, the first of the run since the last restart (the queries of the
    // steps before it are read and dropped), the particles of the step being read and the counts
    // of the steps read.
    uint64_t countedSteps_ = 0;
    uint64_t firstStepOfRun_ = 0;
    uint32_t stepParticles_ = 0;
    std::vector<StepCount> stepCounts_;
    std::optional<glm::mat4> transform_;
    uint32_t maxStepsPerUpdate_ = DefaultMaxStepsPerUpdate;
    std::optional<BoundedUpdate> lastBoundedUpdate_;
    // A deferred presimulation: its step, its time, the sum of all its steps and the steps left.
    float presimStep_ = 0;
    float presimTotal_ = 0;
    float presimSum_ = 0;
    uint32_t presimStepsLeft_ = 0;
};

} // namespace GPU33
