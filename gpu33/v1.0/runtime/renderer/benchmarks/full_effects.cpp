/*
 * Sets up GL without a visible scene and keeps a cache of fully populated effects for timing. The
 * constructor makes the contexts; effect() builds an instance on first request and runs it through
 * step() once, so callers receive it already filled.
 */
#include "gpu33/v1.0/runtime/renderer/benchmarks/full_effects.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include <GL/glew.h>

#include <glm/ext/quaternion_float.hpp>

#include <cmath>
#include <stdexcept>

namespace GPU33Bench {

namespace {

constexpr float FrameTime = 1.0f / 60.0f;

} // namespace

FullEffects::FullEffects()
{
    if (!gl_.isValid()) {
        throw std::runtime_error(gl_.error());
    }
    context_ = std::make_shared<GPU33::Context>();
    if (context_->init(GPU33::Context::OpenGL33Core, false)) {
        throw std::runtime_error("the context could not be made");
    }
}

// Members are destroyed in reverse order, so the effects go before the GL context they were made
// in.
FullEffects::~FullEffects() = default;

GPU33::EffectInst& FullEffects::effect(int particles, uint32_t sortingMode)
{
    // A failed creation leaves a null entry here, so the next call with the same key tries again.
    std::unique_ptr<GPU33::EffectInst>& effect = effects_[{particles, sortingMode}];
    if (!effect) {
        GPU33::Testing::FixtureEffect plan;
        plan.sortingMode = sortingMode;
        plan.emitters[0].capacity = particles;
        // Twice the slots per step: 10,000 particles give 1,200,000 a second, or 20,000 in 1/60 s.
        plan.emitters[0].rate = static_cast<float>(particles) * 120.0f;
        plan.emitters[0].lifetime = 1.0e6f;
        plan.emitters[0].jitter = 1.0f;
        const GPU33::Testing::EffectFixture fixture(plan);
        GPU33::EffectModel::Created created = GPU33::EffectModel::create(context_, fixture.source());
        if (!created.model) {
            throw std::runtime_error(created.error);
        }
        effect = std::make_unique<GPU33::EffectInst>(created.model);
        effect->restart(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), glm::vec3(0.0f));
        step(*effect);
    }
    return *effect;
}

void FullEffects::step(GPU33::EffectInst& effect)
{
    const glm::vec3 noPosition{std::nanf("")};
    const glm::quat noRotation{std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")};
    context_->bindTurbulenceTexture();
    effect.update(FrameTime, noPosition, noRotation);
    // Waits until the GPU has finished, so a timed step includes its work and not just the
    // submission.
    glFinish();
}

} // namespace GPU33Bench
