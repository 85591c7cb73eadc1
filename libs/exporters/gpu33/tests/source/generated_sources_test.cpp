// Written effect sources run for real: glslangValidator compiles and links every stage of the
// sample effects, every function kind stands in generated effects that Mesa links and runs, and
// the GPU33 runtime runs the effects and the library on Mesa.
//
// Sections and their suites:
//   1. Every stage of the sample effects compiles  GlslValidation
//   2. Every function kind in generated effects    FuncEffects, FuncSweep, FuncSweepOnMesa, OnMesa
//   3. Effects and the library on Mesa             ProgramsOnMesa, Gpu33OnMesa

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/library/library_texts.h"
#include "exporters/gpu33/testing/func_effects.h"
#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/testing/particle_words.h"
#include "exporters/gpu33/testing/sample_effects.h"
#include "exporters/gpu33/testing/stage_programs.h"

#include "gl/helpers/material.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/testing/export_kinds.h"

#include "particle_system/enums.h"
#include "particle_system/gen/generation_helpers.h"


#include "utils/area/area.h"
#include "utils/curves/plot.h"

#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include <GL/glew.h>

namespace {

// ---- Every stage of the sample effects compiles ----
// Every stage of every sample effect, compiled and linked by glslangValidator under both version
// lines the runtime uses: unminified with the plain stage macros, and cleaned and minified through
// the runtime's own stage texts.

namespace GlslValidationTests {

class GlslValidation : public testing::TestWithParam<Gpu33Test::SampleEffect> {};

TEST_P(GlslValidation, EveryStageCompilesAndLinks)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
}

INSTANTIATE_TEST_SUITE_P(SampleEffects, GlslValidation, testing::ValuesIn(Gpu33Test::sampleEffects()),
                         [](const testing::TestParamInfo<Gpu33Test::SampleEffect>& info) { return info.param.name; });

} // namespace GlslValidationTests

// ---- Every function kind in generated effects ----
// Every function block kind in generated effects: the target takes them, glslangValidator compiles
// and links every stage under both version lines, the runtime reads each text back, and Mesa links
// and runs every program.

namespace FuncSweepTests {

using Gpu33Test::SampleEffect;

std::string effectName(const testing::TestParamInfo<SampleEffect>& info)
{
    return info.param.name;
}

TEST(FuncEffects, EveryFunctionKindStands)
{
    std::set<std::type_index> present;
    for (const SampleEffect& effect : Gpu33Test::funcEffects()) {
        PlmTest::EffectBuilder builder;
        effect.make(builder);
        for (const Plm::Emitter& emitter : builder.effect().emitters()) {
            for (const Plm::Block& block : emitter.allBlocks()) {
                present.insert(typeid(block));
            }
        }
    }
    for (const PlmTest::KindEntry& kind : Gpu33Test::funcKinds()) {
        EXPECT_TRUE(present.count(kind.type)) << kind.name << " stands in no generated effect";
    }
}

class FuncSweep : public testing::TestWithParam<SampleEffect> {};

TEST_P(FuncSweep, TheTargetTakesEveryEmitterAndTheTextReadsBack)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    for (const auto& failed : compiler->failedEmitterCompilers()) {
        ADD_FAILURE() << "refused: " << failed->emitter().name() << " " << testing::PrintToString(failed->messages());
    }
    for (const bool minified : {false, true}) {
        const std::string source = Gpu33Test::effectSource(builder.effect(), !minified, !minified);
        EXPECT_EQ(source.find("_export_error"), std::string::npos) << source;
        const std::shared_ptr<::GPU33::EffectSource> parsed = ::GPU33::EffectSource::fromText(source);
        ASSERT_TRUE(parsed) << source;
        EXPECT_EQ(parsed->desc().emitters.size(), builder.effect().emitters().size());
    }
}

TEST_P(FuncSweep, EveryStageCompilesAndLinks)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
}

INSTANTIATE_TEST_SUITE_P(FuncEffects, FuncSweep, testing::ValuesIn(Gpu33Test::funcEffects()), effectName);

class OnMesa : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        ::GPU33::Testing::resetGlState();
        GlTest::TearDown();
    }

    // The effect built from its minified, cleaned text (every program linked by the runtime's
    // materials), started at the origin and run for the time at 60 steps a second.
    static std::unique_ptr<::GPU33::EffectInst> run(Plm::System& system, float seconds)
    {
        // The same particles every run: the approximate rate draws when its first particle comes.
        system.setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
        const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(
            Gpu33Test::effectSource(system, false, false));
        if (!source) {
            ADD_FAILURE() << "the reader refuses the text";
            return nullptr;
        }
        const std::shared_ptr<::GPU33::Context> context = ::GPU33::Testing::sharedGpuContext();
        ::GPU33::EffectModel::Created created = ::GPU33::EffectModel::create(context, source);
        if (!created.model) {
            ADD_FAILURE() << created.error;
            return nullptr;
        }
        auto effect = std::make_unique<::GPU33::EffectInst>(created.model);
        const glm::vec3 noVelocity(std::nanf(""));
        const glm::quat noRotation(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
        effect->restart(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), noVelocity);
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame) {
            context->bindTurbulenceTexture();
            effect->update(1.0f / 60.0f, noVelocity, noRotation);
        }
        return effect;
    }
};

class FuncSweepOnMesa : public OnMesa, public testing::WithParamInterface<SampleEffect> {};

// The programs are built through the runtime's materials and run for a second; the fixture fails
// on a GL error left behind.
TEST_P(FuncSweepOnMesa, EveryProgramLinksAndRuns)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    EXPECT_TRUE(run(builder.effect(), 1.0f));
}

INSTANTIATE_TEST_SUITE_P(FuncEffects, FuncSweepOnMesa, testing::ValuesIn(Gpu33Test::funcEffects()), effectName);

// The baked lookups and a formula give on the GPU what their blocks say.
TEST_F(OnMesa, LookupsAndFormulasGiveTheirValues)
{
    using Gpu33Test::add;
    using Plm::Block;
    using Plm::BlockFuncArea;
    using Plm::BlockFuncCurves;
    using Plm::BlockFuncDistrib;
    using Plm::BlockFuncExpression;
    using Plm::BlockFuncPath;
    using Plm::BlockFuncRandom;
    using Plm::BlockGlobParam;
    using Plm::BlockParamUser;
    using Plm::BlockParamUserTyped;
    PlmTest::EffectBuilder builder;
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(60.0f);
    Plm::Emitter& e = Gpu33Test::addEmitter(builder);
    e.setMaxNumParticles(20);
    const auto readAtBirth = [&](const Block& source, int32_t key, const std::string& name) {
        auto& param = add<BlockParamUserTyped<glm::vec2>>(e);
        param.setName(name);
        e.connectBlocks(source, key, param, BlockParamUser::InitKey);
    };
    const auto readFloatAtBirth = [&](const Block& source, int32_t key, const std::string& name) {
        auto& param = add<BlockParamUserTyped<float>>(e);
        param.setName(name);
        e.connectBlocks(source, key, param, BlockParamUser::InitKey);
    };
    auto& time = add<Plm::BlockGlobParamTyped<float>>(e);
    time.setName(std::string("t"));
    time.setDefaultValue(1.5f);

    auto& curve = Gpu33Test::addCurves(e, {Gpu33Test::linearCurve({{0.0f, 1.0f}, {1.0f, 3.0f}, {2.0f, 2.0f}})});
    e.connectBlocks(time, BlockGlobParam::OutputKey, curve, BlockFuncCurves::InputKey);
    readFloatAtBirth(curve, BlockFuncCurves::OutputKey, "c");

    auto& formula = add(e, PlmTest::expressionBlock("a * 2 + 1", {{"a", Plm::EnumConnectorType::Float}}));
    e.connectBlocks(time, BlockGlobParam::OutputKey, formula, 1);
    readFloatAtBirth(formula, BlockFuncExpression::OutputKey, "f");

    auto& along = add<BlockFuncDistrib<float>>(e);
    along.component(0).setExternal(false);
    along.setValue(0, 0.75f);
    auto& path = add<BlockFuncPath>(e);
    Path<glm::vec2> corner;
    for (const glm::vec2 point : {glm::vec2(0.0f, 0.0f), glm::vec2(10.0f, 0.0f), glm::vec2(10.0f, 10.0f)}) {
        corner.pushBackLinear({false, point});
    }
    path.setPath(corner);
    e.connectBlocks(along, BlockFuncDistrib<float>::OutputKey, path, BlockFuncPath::PositionKey);
    readAtBirth(path, BlockFuncPath::PointKey, "p");
    readAtBirth(path, BlockFuncPath::DirectionKey, "d");

    // Painted only in its right half.
    std::vector<uint8_t> pixels(8 * 8, 0);
    for (size_t y = 0; y < 8; ++y) {
        for (size_t x = 4; x < 8; ++x) {
            pixels[y * 8 + x] = 255;
        }
    }
    auto& area = add<BlockFuncArea>(e);
    area.setArea(Plm::Area(100, 200, 8, 8, pixels.data()));
    area.setOptPixSize(1u);
    auto& random = add<BlockFuncRandom>(e);
    random.startProp().setExternal(false);
    random.endProp().setExternal(false);
    random.updateConnectors();
    e.connectBlocks(random, BlockFuncRandom::OutputKey, area, BlockFuncArea::InputKey);
    readAtBirth(area, BlockFuncArea::PointKey, "a");

    const std::unique_ptr<::GPU33::EffectInst> effect = run(builder.effect(), 0.5f);
    ASSERT_TRUE(effect);
    const auto values = [&](const char* name, uint32_t component) {
        std::vector<float> result;
        for (const uint32_t word : Gpu33Test::attributeWords(*effect, 0, name, component)) {
            result.push_back(::GPU33::Testing::asFloat(word));
        }
        return result;
    };
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(*effect, 0, "flags");
    size_t live = 0;
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (!::GPU33::Testing::isLive(flags[slot])) {
            continue;
        }
        ++live;
        SCOPED_TRACE(slot);
        EXPECT_FLOAT_EQ(values("c", 0)[slot], 2.5f);
        EXPECT_FLOAT_EQ(values("f", 0)[slot], 4.0f);
        EXPECT_NEAR(values("p", 0)[slot], 10.0f, 1e-4f);
        EXPECT_NEAR(values("p", 1)[slot], 5.0f, 1e-4f);
        EXPECT_NEAR(values("d", 0)[slot], 0.0f, 1e-6f);
        EXPECT_NEAR(values("d", 1)[slot], 1.0f, 1e-6f);
        // Within the painted half, give or take the reduction's cells.
        EXPECT_GE(values("a", 0)[slot], 103.0f);
        EXPECT_LE(values("a", 0)[slot], 108.0f);
        EXPECT_GE(values("a", 1)[slot], 200.0f);
        EXPECT_LE(values("a", 1)[slot], 208.0f);
    }
    EXPECT_GT(live, 0u);
}

} // namespace FuncSweepTests

// ---- Effects and the library on Mesa ----
// Effect sources run by the GPU33 runtime on Mesa (Xvfb, xcb): every update, layer and render
// program of the sample effects links, particles of written effects are born and die as their
// blocks say, and the library's edge cases hold on the GPU.

namespace MesaTests {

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
    const uint32_t live = Gpu33Test::liveParticles(*effect, 0);
    EXPECT_GT(live, 5u);
    EXPECT_LT(live, 60u);
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(*effect, 0, "flags");
    const std::vector<uint32_t> ages = Gpu33Test::attributeWords(*effect, 0, "Lifetime");
    // An age equal to the bound still lives: only a greater one ends, as in the runtime.
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (::GPU33::Testing::isLive(flags[slot])) {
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
        EXPECT_EQ(Gpu33Test::liveParticles(*effect, 0), 5u);
    }
}

// The program and the 2D textures of units 0 to 5 (those the update programs read) at each draw.
class DrawRecorder : public ::GPU33::GLRenderStateChanger {
public:
    void beforeDraw() override
    {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        std::vector<GLint> textures;
        for (GLenum unit = 0; unit < 6; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            GLint texture = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            textures.push_back(texture);
        }
        glActiveTexture(static_cast<GLenum>(active));
        draws.push_back({static_cast<uint32_t>(program), textures});
        GLRenderStateChanger::beforeDraw();
    }

    std::vector<std::pair<uint32_t, std::vector<GLint>>> draws;
};

// A carrier's update program draws twice a step, marking the free slots and updating them, with the
// same textures bound: a driver that compiles a program for each set of bound textures (Mesa's
// llvmpipe) compiles it once, not once for each pass.
TEST_F(Gpu33OnMesa, ACarriersTwoPassesOfAStepBindTheSameTextures)
{
    PlmTest::EffectBuilder builder;
    const auto& samples = Gpu33Test::sampleEffects();
    const auto attached = std::find_if(samples.begin(), samples.end(),
                                       [](const Gpu33Test::SampleEffect& e) { return e.name == "AttachedEmitters"; });
    ASSERT_NE(attached, samples.end());
    attached->make(builder);
    DrawRecorder recorder;
    const auto context = std::make_shared<::GPU33::Context>(&recorder);
    ASSERT_FALSE(context->init(::GPU33::Context::OpenGL33Core, false));
    const std::shared_ptr<::GPU33::EffectSource> source =
        ::GPU33::EffectSource::fromText(Gpu33Test::effectSource(builder.effect(), false, false));
    ASSERT_TRUE(source);
    ::GPU33::EffectModel::Created created = ::GPU33::EffectModel::create(context, source);
    ASSERT_TRUE(created.model) << created.error;
    std::set<uint32_t> updatePrograms;
    for (uint32_t i = 0; i < created.model->emitterCount(); ++i) {
        updatePrograms.insert(created.model->emitter(i).updateMaterial()->material().program());
    }
    {
        ::GPU33::EffectInst effect(created.model);
        effect.restart(glm::vec3(0.0f), Identity, NoVelocity);
        size_t twice = 0;
        for (int step = 0; step < 40; ++step) {
            recorder.draws.clear();
            context->bindTurbulenceTexture();
            effect.update(1.0f / 60.0f, NoVelocity, NoRotation);
            std::map<uint32_t, std::vector<std::vector<GLint>>> byProgram;
            for (const auto& [program, textures] : recorder.draws) {
                if (updatePrograms.count(program) != 0) {
                    byProgram[program].push_back(textures);
                }
            }
            for (const auto& [program, bound] : byProgram) {
                twice += bound.size() > 1;
                for (const std::vector<GLint>& textures : bound) {
                    EXPECT_EQ(textures, bound.front()) << "step " << step << ", program " << program;
                }
            }
        }
        EXPECT_GT(twice, 0u) << "a carrier marks its free slots";
    }
    created.model.reset();
    context->releaseGL();
    ::GPU33::Testing::resetGlState();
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
        EXPECT_EQ(Gpu33Test::liveParticles(*effect, i), i % 5 + 1) << "emitter " << i;
    }
}

// The remainder and the whole count of the library as the runtime's: fmod of a cycle that is 0,
// negative, infinite or not a number (the manual generator's cycle); a count cut toward zero, 0 for
// none, a negative one or one not a number, held within 32 bits. The inputs reach the shader as
// uniforms, which it cannot fold.
TEST_F(Gpu33OnMesa, RemainderAndWholeCountAsTheRuntime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, float>> remainders = {
        {2.5f, 1.0f}, {2.5f, -1.0f}, {2.5f, 0.0f}, {2.5f, inf}, {2.5f, nan}, {inf, 1.5f}, {0.0f, 0.75f}, {1.5f, 1.5f}};
    const std::vector<float> counts = {2.9f, 0.0f, -3.0f, nan, inf, 4294967296.0f, 1e30f, 16777216.0f};
    ASSERT_EQ(remainders.size(), counts.size());
    const std::string size = std::to_string(counts.size());
    const std::string vertex = "#version 330 core\n" + Plm::GPU33::libraryText(Plm::GPU33::LibraryText::RandomTauss88)
                               + Plm::GPU33::libraryText(Plm::GPU33::LibraryText::Math) + "uniform vec2 uniRemainders["
                               + size + "];\nuniform float uniCounts[" + size + "];\n" + R"(flat out float remainder;
flat out uint count;
void main()
{
    remainder = _Math_fmod(uniRemainders[gl_VertexID].x, uniRemainders[gl_VertexID].y);
    count = _wholeCount(uniCounts[gl_VertexID]);
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
    const std::string fragment = "#version 330 core\nout vec4 color;\nvoid main()\n{\n    color = vec4(1.0);\n}\n";
    gl::helpers::Material material;
    const gl::helpers::ErrorResult built = material.build(vertex, "", fragment, {"remainder", "count"});
    ASSERT_FALSE(built.failed) << built.message;
    material.setRasterizerDiscard(true);
    std::vector<float> pairs;
    for (const auto& [x, y] : remainders) {
        pairs.push_back(x);
        pairs.push_back(y);
    }
    const GLuint buffer = gl::testing::makeCaptureBuffer(counts.size() * 8);
    const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    material.bindTransformFeedback(feedback, GL_POINTS);
    glUniform2fv(material.uniformLocation("uniRemainders"), static_cast<GLsizei>(remainders.size()), pairs.data());
    glUniform1fv(material.uniformLocation("uniCounts"), static_cast<GLsizei>(counts.size()), counts.data());
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(counts.size()));
    material.unbindTransformFeedback();
    glBindVertexArray(0);
    const std::vector<uint32_t> words = gl::testing::readBufferWords(buffer, counts.size() * 2);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);
    for (size_t i = 0; i < counts.size(); ++i) {
        const auto [x, y] = remainders[i];
        const float expected = std::fmod(x, y);
        const float remainder = ::GPU33::Testing::asFloat(words[2 * i]);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(remainder)) << x << " mod " << y << ": " << remainder;
        } else {
            EXPECT_FLOAT_EQ(remainder, expected) << x << " mod " << y;
        }
        const float c = counts[i];
        const uint32_t whole = !(c > 0.0f) ? 0u : c >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
        EXPECT_EQ(words[2 * i + 1], whole) << c;
    }
}

// The sums of the even periodic generator's clock, made in a few steps on the GPU, as the
// runtime's loop makes them one addition at a time: from a place in a binade and across binades,
// through zero both ways, on ties to even from even and odd units, additions too small to move
// the sum, one larger than the sum, up to infinity, and many drawn at random; then the first sum
// past a bound, where they stop. And the whole shots of a share rounded by a draw, as the runtime
// rounds them. Compared bit for bit; no value is subnormal, which Mesa flushes to zero.
TEST_F(Gpu33OnMesa, RepeatedAdditionsAsTheRuntimesLoop)
{
    struct Sum {
        float x;
        float d;
        uint32_t n;
    };
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Sum> sums = {
        {0.0f, 1.0f / 1460.0f, 800},
        {0.5f, 0.001f, 5000},
        {1.0f, 3.0f * 0x1p-24f, 1000},
        {1.0f + 0x1p-23f, 3.0f * 0x1p-24f, 1000},
        {1.0f, 3.0f * 0x1p-24f, 2},
        {1.0f, 3.0f * 0x1p-24f, 3},
        {2.9f, 1.0f / 60.0f, 2},
        {2.9f, 0.037f, 3},
        {3.0f, -3.0f * 0x1p-23f, 1000},
        {3.0f - 0x1p-22f, -3.0f * 0x1p-23f, 1000},
        {1.0f, 0x1p-24f, 100},
        {1.0f + 0x1p-23f, 0x1p-24f, 100},
        {1.0f, 0x1p-25f, 100000},
        {0.25f, -1.0f / 1460.0f, 400},
        {-0.3f, 0.001f, 700},
        {1e6f, 0.1f, 100000},
        {16777206.0f, 1.0f, 30},
        {0.001f, 10.0f, 50},
        {3.0e38f, 1e37f, 40},
        {2.0f, 0.0f, 1000},
        {2.0f, 1.0f / 3.0f, 0},
        {2.0f, 1.0f / 3.0f, 1},
        {2.0f, 1.0f / 3.0f, 17},
        {0.0173f, -0.0173f / 27.68f, 27},
        {inf, 1.0f, 100},
        {1.0f, inf, 100},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 100},
    };
    std::mt19937 draw(108u);
    while (sums.size() < 64) {
        const auto exponent = [&draw](int low, int high) {
            return std::ldexp(1.0f + std::uniform_real_distribution<float>(0.0f, 1.0f)(draw),
                              std::uniform_int_distribution<int>(low, high)(draw));
        };
        const float sign = draw() % 2 == 0 ? 1.0f : -1.0f;
        const float x = sign * exponent(-20, 20);
        const float d = (draw() % 4 == 0 ? -1.0f : 1.0f) * std::abs(x) * exponent(-30, 2);
        sums.push_back({x, d, std::uniform_int_distribution<uint32_t>(0, 60000)(draw)});
    }
    // (first, step, n, bound): the sums first, first + step, ... (n of them) up to the first past the bound.
    const std::vector<std::array<float, 4>> searches = {
        {0.0f, 1.0f / 1460.0f, 700.0f, 0.2003f}, {0.2f, 0.001f, 100.0f, 0.2f},  {0.5f, 0.1f, 1.0f, 0.4f},
        {1.0f, 3.0f * 0x1p-24f, 60000.0f, 1.001f}, {-0.5f, 0.01f, 200.0f, 0.0f}, {0.0f, 0.25f, 9.0f, 1.99f},
        {0.0f, 0.001f, 50.0f, 10.0f}, {0.0f, 0.001f, 3000.0f, std::numeric_limits<float>::quiet_NaN()},
        {100.0f, 1.0f / 1460.0f, 50000.0f, 120.0f},
    };
    // (share, draw, limit): none, not a number, whole shares, fractions above, at and below the
    // draw, the limit and beyond.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::array<float, 3>> shares = {
        {0.0f, 0.5f, 65.0f},     {-1.0f, 0.1f, 65.0f},    {nan, 0.5f, 65.0f},       {16.0f, 0.0f, 65.0f},
        {16.0f, 0.999f, 65.0f},  {16.25f, 0.2f, 65.0f},   {16.25f, 0.25f, 65.0f},   {16.25f, 0.3f, 65.0f},
        {1e-30f, 0.0f, 65.0f},   {64.5f, 0.1f, 65.0f},    {65.0f, 0.1f, 65.0f},     {1e30f, 0.5f, 65.0f},
        {inf, 0.5f, 65.0f},      {4095.9f, 0.95f, 4097.0f}, {-inf, 0.5f, 65.0f},
    };
    const std::string size = std::to_string(sums.size());
    const std::string uniforms = "uniform vec2 uniSums[" + size + "];\nuniform uint uniCounts[" + size
                                 + "];\nuniform vec4 uniSearches[" + std::to_string(searches.size())
                                 + "];\nuniform vec3 uniShares[" + std::to_string(shares.size()) + "];\n";
    const std::string vertex = "#version 330 core\n"
                               + Plm::GPU33::libraryText(Plm::GPU33::LibraryText::UpdateVertexHeader) + uniforms
                               + R"(flat out uint sum;
flat out uvec2 past;
flat out uint shots;
void main()
{
    int i = gl_VertexID;
    uint left = 0u;
    sum = floatBitsToUint(_addRepeatedly(uniSums[i].x, uniSums[i].y, uniCounts[i], 3.4028235e38, left));
    vec4 search = uniSearches[min(i, )" + std::to_string(searches.size() - 1) + R"()];
    float last = _addRepeatedly(search.x, search.y, uint(search.z) - 1u, search.w, left);
    past = uvec2(floatBitsToUint(last), uint(search.z) - left);
    vec3 share = uniShares[min(i, )" + std::to_string(shares.size() - 1) + R"()];
    shots = _roundedCount(share.x, share.y, uint(share.z));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
    const std::string fragment = "#version 330 core\nout vec4 color;\nvoid main()\n{\n    color = vec4(1.0);\n}\n";
    gl::helpers::Material material;
    const gl::helpers::ErrorResult built = material.build(vertex, "", fragment, {"sum", "past", "shots"});
    ASSERT_FALSE(built.failed) << built.message;
    material.setRasterizerDiscard(true);
    std::vector<float> pairs;
    std::vector<uint32_t> counts;
    for (const Sum& sum : sums) {
        pairs.push_back(sum.x);
        pairs.push_back(sum.d);
        counts.push_back(sum.n);
    }
    std::vector<float> searchValues;
    for (const auto& search : searches) {
        searchValues.insert(searchValues.end(), search.begin(), search.end());
    }
    std::vector<float> shareValues;
    for (const auto& share : shares) {
        shareValues.insert(shareValues.end(), share.begin(), share.end());
    }
    const GLuint buffer = gl::testing::makeCaptureBuffer(sums.size() * 16);
    const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    material.bindTransformFeedback(feedback, GL_POINTS);
    glUniform2fv(material.uniformLocation("uniSums"), static_cast<GLsizei>(sums.size()), pairs.data());
    glUniform1uiv(material.uniformLocation("uniCounts"), static_cast<GLsizei>(sums.size()), counts.data());
    glUniform4fv(material.uniformLocation("uniSearches"), static_cast<GLsizei>(searches.size()), searchValues.data());
    glUniform3fv(material.uniformLocation("uniShares"), static_cast<GLsizei>(shares.size()), shareValues.data());
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(sums.size()));
    material.unbindTransformFeedback();
    glBindVertexArray(0);
    const std::vector<uint32_t> words = gl::testing::readBufferWords(buffer, sums.size() * 4);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);
    // One addition at a time, as the runtime's generator adds.
    const auto added = [](float x, float d, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            x += d;
        }
        return x;
    };
    for (size_t i = 0; i < sums.size(); ++i) {
        const auto [x, d, n] = sums[i];
        const float expected = added(x, d, n);
        const float gpu = ::GPU33::Testing::asFloat(words[4 * i]);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(gpu)) << x << " + " << n << " x " << d;
        } else {
            EXPECT_EQ(words[4 * i], std::bit_cast<uint32_t>(expected))
                << std::hexfloat << x << " + " << n << " x " << d << ": " << gpu << ", not " << expected;
        }
    }
    for (size_t i = 0; i < searches.size(); ++i) {
        const auto [first, step, count, bound] = searches[i];
        uint32_t sums = 1;
        float last = first;
        for (; sums < static_cast<uint32_t>(count) && !(last > bound); ++sums) {
            last += step;
        }
        EXPECT_EQ(words[4 * i + 1], std::bit_cast<uint32_t>(last)) << first << " + k x " << step << " past " << bound;
        EXPECT_EQ(words[4 * i + 2], sums) << first << " + k x " << step << " past " << bound;
    }
    for (size_t i = 0; i < shares.size(); ++i) {
        const auto [share, u, limit] = shares[i];
        EXPECT_EQ(words[4 * i + 3], Ps::generation::roundedCount(share, u, static_cast<uint64_t>(limit)))
            << share << " drawn " << u << " within " << limit;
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

} // namespace MesaTests

} // namespace
