#pragma once

#include "preview/particles/particle_renderer.h"

#include "particle_system/render_types.h"

#include <memory>
#include <vector>

namespace Ps {
class MemManagedSystemInstShell;
class System;
class SystemInst;
} // namespace Ps

namespace Ple::Preview {

class DebugMesh;
class ParticleMesh;
class PSBinStatsRenderer;
class Texture;

// Runs an effect on the CPU particle runtime and draws it with the preview's meshes and
// materials. An effect at a fixed rate advances in whole steps, each with the transform
// interpolated between the one the instance last applied and the current one, so that a moving
// effect emits along its path. Statistics (the particles alive after each update that ran steps,
// as the GPU33 renderer counts them) are published once more than a second of simulated time has
// passed since the last publication, with the clock of that update. Needs the view's GL context
// current for construction, restart, drawing and destruction.
class PSBinParticleRenderer : public IParticleRenderer {
public:
    // Starts a running instance of the loaded system at the transform; the textures are the
    // effect's in its texture order. std::invalid_argument without a system.
    PSBinParticleRenderer(std::shared_ptr<Ps::MemManagedSystemShell> systemShell,
                          const std::vector<std::shared_ptr<Texture>>& textures, const glm::vec3& position,
                          const glm::quat& rotation);
    ~PSBinParticleRenderer() override;

    // A new instance with new meshes, the clock at 0; the step remainder and the statistics stay.
    void restart() override;
    void update(float dt) override;
    glm::vec3 position() const override { return position_; }
    void setPosition(const glm::vec3& position) override { position_ = position; }
    void setRotation(const glm::quat& rotation) override { rotation_ = rotation; }
    // Builds the geometry for the frame's camera and draws every render call with the material
    // its render style names; calls that name no mesh or render style of the effect are left out.
    void render(const RenderParams& params) override;
    // The debug lines and points of the last geometry build.
    void renderDebug(const RenderParams& params) override;
    void setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config) override;
    const boost::optional<ParticleStat>& particleCounts() const override { return particleCounts_; }
    const boost::optional<ParticleStat>& triangleCounts() const override { return triangleCounts_; }
    const boost::optional<std::vector<EmitterStats>>& emitterStats() const override { return emitterStats_; }
    const boost::optional<float>& statsClock() const override { return statsClock_; }
    IStatsRenderer* statsRenderer() override;
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell() const override { return systemShell_; }
    std::shared_ptr<GPU33::EffectSource> effectSource() const override { return nullptr; }

    // The running instance.
    Ps::SystemInst* instance() const;
    // Frame time not yet consumed by fixed steps, in seconds.
    float stepRemainder() const { return stepRemainder_; }
    const boost::optional<std::vector<EmitterRenderConfig>>& emittersRenderConfig() const { return renderConfig_; }

    // The rotation a fixed step f of the way from `from` to `to` takes: spherical along the
    // shorter arc, linear per component where the two are nearly equal.
    static glm::quat interpolateRotation(const glm::quat& from, const glm::quat& to, float f);
    // The runtime's display settings of the configuration, one per emitter of the system: an
    // emitter the configuration does not reach is drawn plainly.
    static void toRenderSettings(const std::vector<EmitterRenderConfig>& config, uint32_t emitterCount,
                                 std::vector<Ps::EmitterRenderSettings>& settings);

private:
    const Ps::System& system() const;
    // Samples the particles alive after an update that ran steps of `elapsed` seconds in all.
    void sampleUpdate(float elapsed);
    void publish();
    void resetWorkingStats();

    glm::vec3 position_;
    glm::quat rotation_;
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell_;
    std::unique_ptr<Ps::MemManagedSystemInstShell> instance_;
    std::vector<std::unique_ptr<ParticleMesh>> particleMeshes_;
    std::vector<std::shared_ptr<Texture>> textures_;
    boost::optional<std::vector<EmitterRenderConfig>> renderConfig_;
    std::vector<Ps::EmitterRenderSettings> renderSettings_;
    std::unique_ptr<DebugMesh> lineMesh_;
    std::unique_ptr<DebugMesh> pointMesh_;
    float stepRemainder_ = 0.0f;
    boost::optional<ParticleStat> particleCounts_;
    ParticleStat workingParticles_;
    boost::optional<ParticleStat> triangleCounts_;
    ParticleStat workingTriangles_;
    boost::optional<std::vector<EmitterStats>> emitterStats_;
    std::vector<EmitterStats> workingEmitters_;
    float statsTime_ = 0.0f;
    // Seconds of frame time given since the renderer was made or restarted, and its value at the
    // last publication.
    float clock_ = 0.0f;
    boost::optional<float> statsClock_;
    std::unique_ptr<PSBinStatsRenderer> statsRenderer_;
};

} // namespace Ple::Preview
