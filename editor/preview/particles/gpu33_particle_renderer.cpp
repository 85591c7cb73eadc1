#include "preview/particles/gpu33_particle_renderer.h"

#include "preview/particles/gpu33_stats_renderer.h"
#include "preview/render/render_params.h"
#include "preview/render/texture.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/save_restore_render_target.h"

#include "particle_system/load_limits.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat4x4.hpp>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Ple::Preview {

namespace {

// The instance starts at rest, as the runtime's own presimulation does.
const glm::vec3 StartVelocity(0.0f);

// A presimulation's steps run in slices between looks at the clock, each slice waiting for the GPU.
constexpr uint32_t PresimulationSlice = 8;

} // namespace

GPU33ParticleRenderer::GPU33ParticleRenderer(std::shared_ptr<GPU33::Context> context,
                                             std::shared_ptr<GPU33::EffectSource> effectSource,
                                             std::shared_ptr<Ps::MemManagedSystemShell> systemShell,
                                             const std::vector<std::shared_ptr<Texture>>& textures,
                                             const glm::vec3& position, const glm::quat& rotation)
    : context_(std::move(context))
    , effectSource_(std::move(effectSource))
    , systemShell_(std::move(systemShell))
    , textures_(textures)
    , position_(position)
    , rotation_(rotation)
    , statsRenderer_(std::make_unique<GPU33StatsRenderer>(*this))
{
}

GPU33ParticleRenderer::~GPU33ParticleRenderer()
{
    if (instance_) {
        gl::helpers::runDroppingErrors("GPU33ParticleRenderer", [this] { instance_->releaseGL(); });
        instance_.reset();
    }
    model_.reset();
}

void GPU33ParticleRenderer::initialise()
{
    if (initialised_ || !error_.empty()) {
        return;
    }
    if (!context_ || !effectSource_) {
        error_ = "GPU33 context or effect source is null";
        return;
    }
    if (std::string exceeded = exceededLimit(); !exceeded.empty()) {
        error_ = std::move(exceeded);
        return;
    }
    GPU33::EffectModel::Created created = GPU33::EffectModel::create(context_, effectSource_);
    if (!created.model) {
        error_ = created.error;
        return;
    }
    model_ = std::move(created.model);
    instance_ = std::make_unique<GPU33::EffectInst>(model_);
    initialised_ = true;
    resetWorkingStats();
    restartInstance();
}

std::string GPU33ParticleRenderer::exceededLimit() const
{
    // The CPU runtime's own limits and its judgement of them (Ps::MemManagedSystemShell).
    const Ps::LoadLimits limits;
    const GPU33::EffectDesc& desc = effectSource_->desc();
    if (const uint64_t steps = GPU33::EffectInst::presimulationSteps(desc); steps > limits.maxPresimSteps) {
        return "the presimulation of the effect takes " + std::to_string(steps) + " steps, more than "
               + std::to_string(limits.maxPresimSteps);
    }
    if (desc.fixedUpdateRate > 0) {
        const float step = 1.0f / static_cast<float>(desc.fixedUpdateRate);
        if (1.0 / step > limits.maxFixedStepRate) {
            return "the fixed rate of the effect, " + std::to_string(static_cast<uint64_t>(std::ceil(1.0 / step)))
                   + " steps per second, is above " + std::to_string(static_cast<uint64_t>(limits.maxFixedStepRate));
        }
    }
    return {};
}

void GPU33ParticleRenderer::restartInstance()
{
    instance_->restart(position_, rotation_, StartVelocity, GPU33::EffectInst::Presimulation::Deferred);
    // The counts of the steps before the restart never come in.
    uncountedClocks_.clear();
}

void GPU33ParticleRenderer::presimulate()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    QOpenGLFunctions* gl = current ? current->functions() : nullptr;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    do {
        instance_->presimulate(PresimulationSlice);
        if (gl) {
            gl->glFinish();
        }
    } while (instance_->presimulationStepsLeft() > 0
             && std::chrono::steady_clock::now() - start < presimulationBudget_);
}

bool GPU33ParticleRenderer::presimulating() const
{
    return instance_ && instance_->presimulationStepsLeft() > 0;
}

void GPU33ParticleRenderer::resetWorkingStats()
{
    workingParticles_ = ParticleStat();
    statsTime_ = 0.0f;
}

void GPU33ParticleRenderer::restart()
{
    clock_ = 0.0f;
    if (initialised_ && instance_) {
        restartRequested_ = true;
    }
}

void GPU33ParticleRenderer::update(float dt)
{
    // Frame time as the CPU renderer counts it: a time that is not a finite number of at least 0
    // is none.
    clock_ += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    // The frame's update runs outside any handler of the layout: a GL error of the runtime becomes
    // this renderer's final error, thrown by the next render, which the layout reports.
    if (!error_.empty()) {
        return;
    }
    if (!context_ || !effectSource_) {
        initialise();
        return;
    }
    try {
        // Making the instance and restarting it draw into its own targets too.
        gl::helpers::clearGLErrors();
        gl::helpers::SaveRestoreRenderTarget target;
        if (!initialised_) {
            initialise();
            if (!initialised_) {
                return;
            }
            started_ = true;
        }
        if (restartRequested_) {
            restartRequested_ = false;
            restartInstance();
            started_ = true;
        }
        context_->bindTurbulenceTexture();
        if (instance_->presimulationStepsLeft() > 0) {
            presimulate();
        }
        const uint64_t counted = instance_->countedSteps();
        instance_->update(dt, position_, rotation_);
        if (instance_->countedSteps() != counted) {
            uncountedClocks_.emplace_back(instance_->countedSteps(), clock_);
        }
        context_->unbindTurbulenceTexture();
        noticeSkippedTime();
    } catch (const std::exception& e) {
        error_ = e.what();
        if (error_.empty()) {
            error_ = "GPU33 runtime error";
        }
        return;
    }
    sampleStepCounts();
}

void GPU33ParticleRenderer::sampleStepCounts()
{
    // The counts of the steps whose queries finished, each the particles alive after an update,
    // as the CPU renderer samples them, and over the time its steps took, summed as the CPU
    // renderer sums them: the statistics are those of the CPU renderer, published once the counts
    // of their second are in, with the clock of the update that counted the last of them, as the
    // CPU renderer published them then.
    for (const GPU33::EffectInst::StepCount& count : instance_->takeStepCounts()) {
        // The CPU runtime's presimulation is not sampled either.
        if (count.presimulation) {
            continue;
        }
        while (!uncountedClocks_.empty() && uncountedClocks_.front().first < count.step) {
            uncountedClocks_.pop_front();
        }
        // Every update that counted a step left its clock.
        float clock = clock_;
        if (!uncountedClocks_.empty() && uncountedClocks_.front().first == count.step) {
            clock = uncountedClocks_.front().second;
            uncountedClocks_.pop_front();
        }
        workingParticles_.sample(count.particles);
        statsTime_ += count.elapsed;
        if (statsTime_ > StatsPeriod) {
            particleCounts_ = workingParticles_;
            statsClock_ = clock;
            resetWorkingStats();
        }
    }
}

void GPU33ParticleRenderer::noticeSkippedTime()
{
    const std::optional<GPU33::EffectInst::BoundedUpdate>& bounded = instance_->lastBoundedUpdate();
    if (skippedTimeNoticed_ || !bounded) {
        return;
    }
    skippedTimeNoticed_ = true;
    const std::string steps = std::to_string(bounded->neededSteps);
    const std::string limit = std::to_string(instance_->maxStepsPerUpdate());
    notice_ = bounded->presimulation
                  ? "the presimulation of the effect takes " + steps + " steps, more than " + limit
                        + "; the time of the others is skipped"
                  : "one update of the effect takes " + steps + " fixed steps, more than " + limit
                        + "; the time of the others is skipped";
}

bool GPU33ParticleRenderer::takeStarted()
{
    return std::exchange(started_, false);
}

std::string GPU33ParticleRenderer::takeNotice()
{
    return std::exchange(notice_, std::string());
}

void GPU33ParticleRenderer::render(const RenderParams& params)
{
    if (!error_.empty()) {
        throw std::runtime_error(error_);
    }
    if (!initialised_ || !instance_) {
        return;
    }
    gl::helpers::clearGLErrors();
    gl::helpers::SaveRestoreRenderTarget target;
    // The statistics drawn over the frame take the counts finished since the update.
    instance_->collectParticleCounts();
    sampleStepCounts();
    const glm::mat4 camera = glm::inverse(*params.view);
    const glm::vec3 right(camera[0]);
    const glm::vec3 up(camera[1]);
    const glm::vec3 direction = -glm::vec3(camera[2]);
    const glm::vec3 position(camera[3]);
    context_->setCamera(position, direction, up, right, *params.projection * *params.view,
                        static_cast<uint32_t>(params.viewportWidth), static_cast<uint32_t>(params.viewportHeight));
    // The effect's own position and rotation reach the instance through update.
    instance_->setTransform(glm::mat4(1.0f));
    for (size_t i = 0; i < textures_.size(); ++i) {
        // A texture the preview could not make is left unbound.
        if (textures_[i]) {
            textures_[i]->bind(static_cast<unsigned>(i));
        }
    }
    // A sorting pass draws into targets of its own: the view's comes back before the particles are
    // drawn, and again after the draw, which may move the viewport.
    target.restore();
    context_->bindContextBlock();
    instance_->render();
}

void GPU33ParticleRenderer::setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&& config)
{
    renderConfig_ = std::move(config);
    config.reset();
}

IStatsRenderer* GPU33ParticleRenderer::statsRenderer()
{
    return statsRenderer_.get();
}

} // namespace Ple::Preview
