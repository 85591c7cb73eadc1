// Every function block kind in generated effects: the target takes them, glslangValidator compiles
// and links every stage under both version lines, the runtime reads each text back, and Mesa links
// and runs every program.
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/tests/gpu33_effects.h"
#include "exporters/gpu33/tests/source/func_effects.h"
#include "exporters/gpu33/tests/source/particle_words.h"
#include "exporters/gpu33/testing/stage_programs.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/system.h"
#include "particle_system/enums.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"

#include "gl/testing/gl_test.h"

#include "utils/area/area.h"
#include "utils/curves/plot.h"

#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using Gpu33Test::SampleEffect;

// Names each instance after its effect, for both sweeps below. gtest takes only letters, digits
// and underscores here, and no name twice, so the names in funcEffects() must keep to that.
std::string effectName(const testing::TestParamInfo<SampleEffect>& info)
{
    return info.param.name;
}

// Guards the sweeps: they exercise a kind only if some generated effect holds it. The comparison
// runs one way, so a kind that stands in an effect but is not listed in funcKinds() goes
// unreported.
TEST(FuncEffects, EveryFunctionKindStands)
{
    std::set<std::type_index> present;
    for (const SampleEffect& effect : Gpu33Test::funcEffects()) {
        PlmTest::EffectBuilder builder;
        effect.make(builder);
        for (const Plm::Emitter& emitter : builder.effect().emitters()) {
            for (const Plm::Block& block : emitter.allBlocks()) {
                // typeid on a reference gives the most derived class, so each value type of a
                // block template counts apart: BlockFuncDistrib<float> does not stand in for the
                // same block over vectors.
                present.insert(typeid(block));
            }
        }
    }
    for (const std::type_index& kind : Gpu33Test::funcKinds()) {
        EXPECT_TRUE(present.count(kind)) << kind.name();
    }
}

// Has no GL fixture behind it: these tests work on the text and the external validator, while
// running the programs is left to FuncSweepOnMesa.
class FuncSweep : public testing::TestWithParam<SampleEffect> {};

TEST_P(FuncSweep, TheTargetTakesEveryEmitterAndTheTextReadsBack)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    // A refusal is recorded without ending the test, so one run lists every refused emitter with
    // its messages and still checks the text.
    for (const auto& failed : compiler->failedEmitterCompilers()) {
        ADD_FAILURE() << "refused: " << failed->emitter().name() << " " << testing::PrintToString(failed->messages());
    }
    // Both flags of effectSource turn together: first both true, then both false, which is the
    // form OnMesa::run loads. The mixed pairs are not tried here.
    for (const bool minified : {false, true}) {
        const std::string source = Gpu33Test::effectSource(builder.effect(), !minified, !minified);
        EXPECT_EQ(source.find("_export_error"), std::string::npos) << source;
        const std::shared_ptr<::GPU33::EffectSource> parsed = ::GPU33::EffectSource::fromText(source);
        // Fatal, as the next line dereferences the result; a failure in the first form also keeps
        // the second from being tried.
        ASSERT_TRUE(parsed) << source;
        // An emitter lost in writing or in reading shows up as a smaller count.
        EXPECT_EQ(parsed->desc().emitters.size(), builder.effect().emitters().size());
    }
}

TEST_P(FuncSweep, EveryStageCompilesAndLinks)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
}

// The instances are named FuncEffects/FuncSweep.<test>/<effect>, so the filter FuncEffects* takes
// them together with the coverage test above.
INSTANTIATE_TEST_SUITE_P(FuncEffects, FuncSweep, testing::ValuesIn(Gpu33Test::funcEffects()), effectName);

// Shared by the parameterised sweep and the single value test, which both build and step their
// effects through run().
class OnMesa : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        ::GPU33::Testing::resetGlState();
        // gtest calls only the most derived TearDown, so the base's has to be called from here.
        GlTest::TearDown();
    }

    // The effect built from its minified, cleaned text (every program linked by the runtime's
    // materials), started at the origin and run for the time at 60 steps a second.
    static std::unique_ptr<::GPU33::EffectInst> run(Plm::System& system, float seconds)
    {
        // The same particles every run: the approximate rate draws when its first particle comes.
        system.setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
        // The text is written from the system as it stands now, so the seed override has to come
        // first. It stays set on the caller's effect afterwards.
        const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(
            Gpu33Test::effectSource(system, false, false));
        if (!source) {
            // The ASSERT macros return void and cannot be used in a function with a result, so
            // failures are recorded by hand and null tells the caller to stop.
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
        // All-NaN values stand for arguments the test does not give. The vector serves twice: as
        // the third argument of restart, and as the second of update, where the differential test
        // passes the origin.
        const glm::vec3 noVelocity(std::nanf(""));
        const glm::quat noRotation(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
        effect->restart(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), noVelocity);
        // The product is cut to whole steps: 1.0 s gives 60 and 0.5 s gives 30, while a time below
        // 1/60 s would give none.
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame) {
            context->bindTurbulenceTexture();
            effect->update(1.0f / 60.0f, noVelocity, noRotation);
        }
        return effect;
    }
};

// Takes WithParamInterface rather than TestWithParam, which would bring in a second testing::Test
// base beside the one from GlTest.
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
    // Pins the effect's own rate to the 60 steps a second that run() takes.
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(60.0f);
    Plm::Emitter& e = Gpu33Test::addEmitter(builder);
    e.setMaxNumParticles(20);
    // Links a block's output to the init input of a new particle parameter, so the value is stored
    // with the particle and can be read back after the run under the given name.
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
    // Nothing in run() sets this parameter, so its default of 1.5 feeds both the curve and the
    // formula.
    auto& time = add<Plm::BlockGlobParamTyped<float>>(e);
    time.setName(std::string("t"));
    time.setDefaultValue(1.5f);

    // 1.5 lies halfway between the keys (1, 3) and (2, 2), so the lookup has to interpolate on the
    // second segment: 2.5.
    auto& curve = Gpu33Test::addCurves(e, {Gpu33Test::linearCurve({{0.0f, 1.0f}, {1.0f, 3.0f}, {2.0f, 2.0f}})});
    e.connectBlocks(time, BlockGlobParam::OutputKey, curve, BlockFuncCurves::InputKey);
    readFloatAtBirth(curve, BlockFuncCurves::OutputKey, "c");

    // With a = 1.5 the formula gives 1.5 * 2 + 1 = 4.
    auto& formula = add(e, PlmTest::expressionBlock("a * 2 + 1", {{"a", Plm::EnumConnectorType::Float}}));
    e.connectBlocks(time, BlockGlobParam::OutputKey, formula, 1);
    readFloatAtBirth(formula, BlockFuncExpression::OutputKey, "f");

    auto& along = add<BlockFuncDistrib<float>>(e);
    along.component(0).setExternal(false);
    along.setValue(0, 0.75f);
    auto& path = add<BlockFuncPath>(e);
    // Two legs of length 10. The position 0.75 is 15 of 20 along, halfway up the second leg: point
    // (10, 5), direction (0, 1).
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
    // The area's corner is at (100, 200), so the painted columns 4 to 7 cover x from 104 to 108,
    // and y runs from 200 to 208.
    area.setArea(Plm::Area(100, 200, 8, 8, pixels.data()));
    area.setOptPixSize(1u);
    auto& random = add<BlockFuncRandom>(e);
    random.startProp().setExternal(false);
    random.endProp().setExternal(false);
    // Comes after both properties are switched to their own values and before the block is linked,
    // so that the link is made on up-to-date connectors.
    random.updateConnectors();
    e.connectBlocks(random, BlockFuncRandom::OutputKey, area, BlockFuncArea::InputKey);
    readAtBirth(area, BlockFuncArea::PointKey, "a");

    const std::unique_ptr<::GPU33::EffectInst> effect = run(builder.effect(), 0.5f);
    ASSERT_TRUE(effect);
    // Reads one component for all slots, dead ones included, so that the result can be indexed by
    // slot like the flags.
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
        // A slot is live when its two lowest flag bits equal 2; higher bits are ignored, so 6
        // passes and 3 does not. Other slots hold no values worth checking.
        if ((flags[slot] & 3u) != 2u) {
            continue;
        }
        ++live;
        SCOPED_TRACE(slot);
        EXPECT_FLOAT_EQ(values("c", 0)[slot], 2.5f);
        EXPECT_FLOAT_EQ(values("f", 0)[slot], 4.0f);
        EXPECT_NEAR(values("p", 0)[slot], 10.0f, 1e-4f);
        EXPECT_NEAR(values("p", 1)[slot], 5.0f, 1e-4f);
        // A relative comparison is of little use around zero, hence the absolute tolerance.
        EXPECT_NEAR(values("d", 0)[slot], 0.0f, 1e-6f);
        EXPECT_NEAR(values("d", 1)[slot], 1.0f, 1e-6f);
        // Within the painted half, give or take the reduction's cells.
        EXPECT_GE(values("a", 0)[slot], 103.0f);
        // Only the low edge has slack: painting starts at 104 and 103 is let through, while 108 is
        // the outer edge itself. The input is random, so the point is bounded rather than
        // compared.
        EXPECT_LE(values("a", 0)[slot], 108.0f);
        EXPECT_GE(values("a", 1)[slot], 200.0f);
        EXPECT_LE(values("a", 1)[slot], 208.0f);
    }
    // Without a live particle the loop would skip every slot and the test would pass with nothing
    // checked.
    EXPECT_GT(live, 0u);
}

} // namespace
