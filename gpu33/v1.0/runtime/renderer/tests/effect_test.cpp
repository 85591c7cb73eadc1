/*
 * Runs particle effects on the GPU for tests and reads the results back as raw words. A source
 * becomes a model, the model an instance, and update() steps that instance before latestWords() or
 * previousWords() fetches a data image. Models are built in the shared context, so TearDown()
 * resets the GL state between tests.
 */
#include "effect_test.h"

#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace GPU33::Testing {

void EffectTest::SetUp()
{
    GlTest::SetUp();
    ASSERT_TRUE(gpuContext());
}

void EffectTest::TearDown()
{
    resetGlState();
    GlTest::TearDown();
}

std::shared_ptr<Context> EffectTest::gpuContext()
{
    return sharedGpuContext();
}

std::shared_ptr<EffectModel> EffectTest::makeModel(std::shared_ptr<const EffectSource> source)
{
    EffectModel::Created created = EffectModel::create(gpuContext(), std::move(source));
    // ASSERT_TRUE needs a function returning void, so a failed build is recorded here and the
    // caller gets a null model to check.
    EXPECT_TRUE(created.model) << created.error;
    return created.model;
}

std::unique_ptr<EffectInst> EffectTest::startEffect(const EffectFixture& fixture)
{
    std::shared_ptr<EffectModel> model = makeModel(fixture.source());
    if (!model) {
        throw std::runtime_error("no model");
    }
    auto effect = std::make_unique<EffectInst>(std::move(model));
    effect->restart(glm::vec3(0.0f), Identity, NoPosition);
    return effect;
}

void EffectTest::update(EffectInst& effect, float dt, const glm::vec3& position, const glm::quat& rotation)
{
    gpuContext()->bindTurbulenceTexture();
    effect.update(dt, position, rotation);
}

std::vector<uint32_t> EffectTest::latestWords(const EffectInst& effect)
{
    return readDataImage(effect.latestDataImage(), effect.particleDataWidth(), effect.particleDataHeight());
}

std::vector<uint32_t> EffectTest::previousWords(const EffectInst& effect)
{
    return readDataImage(effect.previousDataImage(), effect.particleDataWidth(), effect.particleDataHeight());
}

uint32_t EffectTest::settledParticleCount(EffectInst& effect)
{
    glFinish();
    const bool paused = effect.isPaused();
    // The update is there to collect counts, so it runs paused with a zero time step. An instance
    // that was running is resumed afterwards.
    effect.pause();
    update(effect, 0.0f);
    if (!paused) {
        effect.resume();
    }
    return effect.particleCount();
}

std::set<uint32_t> livePrograms()
{
    std::set<uint32_t> names;
    // Zero is skipped because it never names a program.
    for (GLuint name = 1; name < 1000; ++name) {
        if (glIsProgram(name) == GL_TRUE) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace GPU33::Testing
