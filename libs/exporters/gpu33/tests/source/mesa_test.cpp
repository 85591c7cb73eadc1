// Effect sources run by the GPU33 runtime on Mesa (Xvfb, xcb): every update, layer and render
// program of the sample effects links, particles of written effects are born and die as their
// blocks say, and the library's edge cases hold on the GPU.
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/library/library_texts.h"
#include "exporters/gpu33/tests/gpu33_effects.h"
#include "exporters/gpu33/tests/source/particle_words.h"
#include "exporters/gpu33/tests/source/sample_effects.h"

#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gl/helpers/material.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const glm::vec3 NoVelocity{std::nanf(""), std::nanf(""), std::nanf("")};
using Gpu33Test::Identity;
using Gpu33Test::NoRotation;

// Tests in the GPU33 context that every test of the process shares; the state a step leaves
// behind is put back after each test.
class Gpu33OnMesa : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        ::GPU33::Testing::resetGlState();
        GlTest::TearDown();
    }

    static std::shared_ptr<::GPU33::Context> gpuContext() { return ::GPU33::Testing::sharedGpuContext(); }

    // The effect's model from its minified, cleaned source; the test fails when there is none.
    static std::shared_ptr<::GPU33::EffectModel> model(Plm::System& effect)
    {
        const std::string text = Gpu33Test::effectSource(effect, false, false);
        const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(text);
        if (!source) {
            ADD_FAILURE() << "the reader refuses:\n" << text;
            return nullptr;
        }
        ::GPU33::EffectModel::Created created = ::GPU33::EffectModel::create(gpuContext(), source);
        EXPECT_TRUE(created.model) << created.error;
        return created.model;
    }

    // The effect started at the origin and run for the time in steps of its fixed rate.
    static std::unique_ptr<::GPU33::EffectInst> run(const std::shared_ptr<::GPU33::EffectModel>& model, float seconds)
    {
        auto effect = std::make_unique<::GPU33::EffectInst>(model);
        effect->restart(glm::vec3(0.0f), Identity, NoVelocity);
        const float step = model->fixedTimeStep() > 0.0f ? model->fixedTimeStep() : 1.0f / 60.0f;
        for (int frame = 0; frame < static_cast<int>(std::lround(seconds / step)); ++frame) {
            gpuContext()->bindTurbulenceTexture();
            effect->update(step, NoVelocity, NoRotation);
        }
        return effect;
    }

    static uint32_t liveParticles(::GPU33::EffectInst& effect, uint32_t emitter)
    {
        uint32_t live = 0;
        for (const uint32_t flags : Gpu33Test::attributeWords(effect, emitter, "flags")) {
            live += (flags & 3u) == 2u ? 1 : 0;
        }
        return live;
    }
};

class ProgramsOnMesa : public Gpu33OnMesa, public testing::WithParamInterface<Gpu33Test::SampleEffect> {};

TEST_P(ProgramsOnMesa, EveryProgramOfTheEffectLinks)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    const std::shared_ptr<::GPU33::EffectModel> made = model(builder.effect());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->emitterCount(), made->desc().emitters.size());
    const bool drawn = !made->source().textureNames().empty();
    EXPECT_EQ(made->renderMaterial() != nullptr, drawn);
    const uint32_t sorting = made->desc().sortingMode;
    EXPECT_EQ(made->depthLayersMaterial() != nullptr, drawn && (sorting == 1 || sorting == 4));
    EXPECT_EQ(made->ageLayersMaterial() != nullptr, drawn && (sorting == 5 || sorting == 6));
}

INSTANTIATE_TEST_SUITE_P(SampleEffects, ProgramsOnMesa, testing::ValuesIn(Gpu33Test::sampleEffects()),
                         [](const testing::TestParamInfo<Gpu33Test::SampleEffect>& info) { return info.param.name; });

TEST_F(Gpu33OnMesa, ParticlesAreBornAndEndAtTheirLifetime)
{
    PlmTest::EffectBuilder builder;
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(60.0f);
    Plm::Emitter& emitter = Gpu33Test::addEmitter(builder);
    emitter.setMaxNumParticles(200);
    auto& lifetime = Gpu33Test::add<Plm::BlockParamLifetime>(emitter);
    auto& less = Gpu33Test::add<Plm::BlockTermLess>(emitter);
    emitter.connectBlocks(lifetime, Plm::BlockParamLifetime::OutputKey, less, Plm::BlockTermLess::LesserKey);
    less.setGreater(0.25f);
    const std::shared_ptr<::GPU33::EffectModel> made = model(builder.effect());
    ASSERT_TRUE(made);
    const std::unique_ptr<::GPU33::EffectInst> effect = run(made, 1.0f);

    // Half the capacity a second, each living a quarter of a second: about 25 at a time.
    const uint32_t live = liveParticles(*effect, 0);
    EXPECT_GT(live, 5u);
    EXPECT_LT(live, 60u);
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(*effect, 0, "flags");
    const std::vector<uint32_t> ages = Gpu33Test::attributeWords(*effect, 0, "Lifetime");
    // An age equal to the bound still lives: only a greater one ends, as in the runtime.
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if ((flags[slot] & 3u) == 2u) {
            EXPECT_LE(::GPU33::Testing::asFloat(ages[slot]), 0.25f) << slot;
            EXPECT_GE(::GPU33::Testing::asFloat(ages[slot]), 0.0f) << slot;
        }
    }
}

TEST_F(Gpu33OnMesa, FixedShotsFireExactlyAtAnyDelayAndPhase)
{
    struct Case {
        float delay;
        float phase;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{0.3f, 1.0f}, Case{0.0f, 0.5f}, Case{0.45f, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << ", phase " << c.phase);
        PlmTest::EffectBuilder builder;
        builder.effect().setFixedFpsOverride(true);
        builder.effect().setFpsOverride(60.0f);
        Plm::Emitter& emitter = Gpu33Test::addEmitter(builder);
        emitter.removeBlock(emitter.generatorBlocks().at(0));
        emitter.setMaxNumParticles(20);
        // A shot of one particle every tenth of a second: 20 slots emptied in two seconds.
        auto& periodic = Gpu33Test::add<Plm::BlockGenEvenPeriodic>(emitter);
        periodic.setFixedRate(50.0f);
        periodic.setBurst(1.0f);
        periodic.setStartDelay(c.delay);
        periodic.setStartPhase(c.phase);
        periodic.setFixedShotsEnabled(true);
        periodic.setFixedShots(5.0f);
        const std::shared_ptr<::GPU33::EffectModel> made = model(builder.effect());
        ASSERT_TRUE(made);
        // The particles never end, so every shot stays counted.
        const std::unique_ptr<::GPU33::EffectInst> effect = run(made, 3.0f);
        EXPECT_EQ(liveParticles(*effect, 0), 5u);
    }
}

// Drivers bound how deep conditions nest (Mesa's llvmpipe ignores those past 80 levels, and runs
// each branch): every emitter of an effect of more emitters than that finds its own records.
TEST_F(Gpu33OnMesa, EveryEmitterOfAnEffectOfManyEmittersSimulates)
{
    constexpr uint32_t Emitters = 100;
    PlmTest::EffectBuilder builder;
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(20.0f);
    for (uint32_t i = 0; i < Emitters; ++i) {
        Plm::Emitter& emitter = Gpu33Test::addEmitter(builder, "e" + std::to_string(i));
        emitter.removeBlock(emitter.generatorBlocks().at(0));
        // A shot of one particle every tenth of a second, i % 5 + 1 of them, that never end.
        emitter.setMaxNumParticles(8);
        auto& periodic = Gpu33Test::add<Plm::BlockGenEvenPeriodic>(emitter);
        periodic.setFixedRate(125.0f);
        periodic.setBurst(1.0f);
        periodic.setFixedShotsEnabled(true);
        periodic.setFixedShots(static_cast<float>(i % 5 + 1));
    }
    const std::shared_ptr<::GPU33::EffectModel> made = model(builder.effect());
    ASSERT_TRUE(made);
    ASSERT_EQ(made->emitterCount(), Emitters);
    const std::unique_ptr<::GPU33::EffectInst> effect = run(made, 1.0f);
    for (uint32_t i = 0; i < Emitters; ++i) {
        EXPECT_EQ(liveParticles(*effect, i), i % 5 + 1) << "emitter " << i;
    }
}

TEST_F(Gpu33OnMesa, LibraryEdgeCases)
{
    const std::string vertex = "#version 330 core\n" + Plm::GPU33::libraryText(Plm::GPU33::LibraryText::RandomTauss88)
                               + Plm::GPU33::libraryText(Plm::GPU33::LibraryText::Math) + R"(
flat out uvec3 seeded0;
flat out uvec3 seeded20;
out vec4 slerped;
out vec4 identity;
void main()
{
    RandomTauss88_seed(0u);
    seeded0 = uvec3(RandomTauss88_value0, RandomTauss88_value1, RandomTauss88_value2);
    RandomTauss88_seed(20u);
    seeded20 = uvec3(RandomTauss88_value0, RandomTauss88_value1, RandomTauss88_value2);
    vec4 q = normalize(vec4(0.1, -0.2, 0.3, 0.9));
    slerped = _Math_slerpq(q, -q, 0.5);
    identity = _Math_axes2quat(vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
    const std::string fragment = "#version 330 core\nout vec4 color;\nvoid main()\n{\n    color = vec4(1.0);\n}\n";
    gl::helpers::Material material;
    const gl::helpers::ErrorResult built =
        material.build(vertex, "", fragment, {"seeded0", "seeded20", "slerped", "identity"});
    ASSERT_FALSE(built.failed) << built.message;
    material.setRasterizerDiscard(true);
    constexpr size_t Words = 3 + 3 + 4 + 4;
    const GLuint buffer = gl::testing::makeCaptureBuffer(Words * 4);
    const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    material.bindTransformFeedback(feedback, GL_POINTS);
    glDrawArrays(GL_POINTS, 0, 1);
    material.unbindTransformFeedback();
    glBindVertexArray(0);
    const std::vector<uint32_t> words = gl::testing::readBufferWords(buffer, Words);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);

    // Seeds below the generator's minima are raised above them; others are taken as they are.
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 3), (std::vector<uint32_t>{2, 8, 16}));
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 3, words.begin() + 6), (std::vector<uint32_t>{20, 20, 20}));
    // Opposite quaternions are one rotation: the blend between them is the first.
    const float length = std::sqrt(0.01f + 0.04f + 0.09f + 0.81f);
    const float q[] = {0.1f / length, -0.2f / length, 0.3f / length, 0.9f / length};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(::GPU33::Testing::asFloat(words[6 + i]), q[i], 1e-6f) << i;
    }
    const float identity[] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(::GPU33::Testing::asFloat(words[10 + i]), identity[i], 1e-6f) << i;
    }
}

} // namespace
