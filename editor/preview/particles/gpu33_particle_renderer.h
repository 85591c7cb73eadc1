#pragma once

#include "preview/particles/particle_renderer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace GPU33 {
class Context;
class EffectInst;
class EffectModel;
} // namespace GPU33

namespace Ple::Preview {

class GPU33StatsRenderer;
class Texture;

// Runs an effect on the GPU33 runtime: the effect model and its one instance are made from the
// effect source at the first update. A failure to make them is final for this renderer: its text is
// thrown by every later render. An effect the CPU runtime refuses to load for its presimulation or
// its fixed rate (above the limits of Ps::LoadLimits) fails so too, before anything is built. The
// presimulation runs over as many updates as it needs, a budget of time in each. An update that
// builds or restarts the instance says so once (takeStarted). Statistics hold the particle count
// only: the particles alive after each update that ran steps, as the CPU renderer counts them, read
// from queries as the GPU finishes them (a frame or more later, never waiting; updates and renders
// take those that finished), and published once the counts of more than a second of simulated
// time since the last publication are in, with the clock of the update the last of them counted.
// Needs the view's GL context current for update, render and destruction.
class GPU33ParticleRenderer : public IParticleRenderer {
public:
    // Stores everything; nothing of the runtime is touched yet. The textures are the effect's in its
    // texture order, an empty one where the effect's texture is missing.
    GPU33ParticleRenderer(std::shared_ptr<GPU33::Context> context, std::shared_ptr<GPU33::EffectSource> effectSource,
                          std::shared_ptr<Ps::MemManagedSystemShell> systemShell,
                          const std::vector<std::shared_ptr<Texture>>& textures, const glm::vec3& position,
                          const glm::quat& rotation);
    ~GPU33ParticleRenderer() override;

    // The next update starts the instance again; nothing before the first successful update. The
    // clock starts again at once.
    void restart() override;
    void update(float dt) override;
    glm::vec3 position() const override { return position_; }
    void setPosition(const glm::vec3& position) override { position_ = position; }
    void setRotation(const glm::quat& rotation) override { rotation_ = rotation; }
    // Throws std::runtime_error with the runtime's error text once the effect failed to start.
    void render(const RenderParams& params) override;
    void renderDebug(const RenderParams&) override {}
    void setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config) override;
    const boost::optional<ParticleStat>& particleCounts() const override { return particleCounts_; }
    const boost::optional<ParticleStat>& triangleCounts() const override { return triangleCounts_; }
    const boost::optional<std::vector<EmitterStats>>& emitterStats() const override { return emitterStats_; }
    const boost::optional<float>& statsClock() const override { return statsClock_; }
    IStatsRenderer* statsRenderer() override;
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell() const override { return systemShell_; }
    std::shared_ptr<GPU33::EffectSource> effectSource() const override { return effectSource_; }
    // The first time the instance skips simulated time (more fixed steps than one update runs).
    std::string takeNotice() override;
    bool takeStarted() override;
    bool presimulating() const override;

    // The time one update gives a presimulation, 40 ms unless set; at least one slice of its steps
    // runs in every update.
    void setPresimulationBudget(std::chrono::nanoseconds budget) { presimulationBudget_ = budget; }

    // The runtime's error text; empty while there is none.
    const std::string& error() const { return error_; }
    bool initialised() const { return initialised_; }
    // The running instance; null before the first successful update.
    GPU33::EffectInst* instance() const { return instance_.get(); }
    const boost::optional<std::vector<EmitterRenderConfig>>& emittersRenderConfig() const { return renderConfig_; }

private:
    void initialise();
    // The limit of the CPU runtime that the effect exceeds, as the error text; empty when none.
    std::string exceededLimit() const;
    // The instance restarts with its presimulation deferred: each update runs the part of it that
    // fits in a budget of time, and simulates nothing else until it is done.
    void restartInstance();
    void presimulate();
    void resetWorkingStats();
    // Samples the counts of the steps that finished since they were last taken.
    void sampleStepCounts();
    void noticeSkippedTime();

    std::shared_ptr<GPU33::Context> context_;
    std::shared_ptr<GPU33::EffectSource> effectSource_;
    std::shared_ptr<GPU33::EffectModel> model_;
    std::unique_ptr<GPU33::EffectInst> instance_;
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell_;
    std::vector<std::shared_ptr<Texture>> textures_;
    glm::vec3 position_;
    glm::quat rotation_;
    boost::optional<std::vector<EmitterRenderConfig>> renderConfig_;
    boost::optional<ParticleStat> particleCounts_;
    boost::optional<float> statsClock_;
    ParticleStat workingParticles_;
    float statsTime_ = 0.0f;
    // Seconds of frame time given since the renderer was made or restarted, and the clock after
    // each update whose count has not come in, by the serial of the step it counted.
    float clock_ = 0.0f;
    std::deque<std::pair<uint64_t, float>> uncountedClocks_;
    boost::optional<ParticleStat> triangleCounts_;
    boost::optional<std::vector<EmitterStats>> emitterStats_;
    std::string error_;
    bool initialised_ = false;
    bool restartRequested_ = false;
    std::string notice_;
    bool skippedTimeNoticed_ = false;
    std::unique_ptr<GPU33StatsRenderer> statsRenderer_;
    bool started_ = false;
    std::chrono::nanoseconds presimulationBudget_ = std::chrono::milliseconds(40);
};

} // namespace Ple::Preview
