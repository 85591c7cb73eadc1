// Every function block kind in generated effects: the target takes them, glslangValidator compiles
// and links every stage under both version lines, the runtime reads each text back, and Mesa links
// and runs every program.
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/tests/source/func_effects.h"
#include "exporters/gpu33/tests/source/stage_programs.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"

#include "gl/testing/gl_test.h"

#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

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
    for (const std::type_index& kind : Gpu33Test::funcKinds()) {
        EXPECT_TRUE(present.count(kind)) << kind.name();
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
        const std::shared_ptr<GPU33::EffectSource> parsed = GPU33::EffectSource::fromText(source);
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

class FuncSweepOnMesa : public gl::testing::GlTest, public testing::WithParamInterface<SampleEffect> {
protected:
    void TearDown() override
    {
        GPU33::Testing::resetGlState();
        GlTest::TearDown();
    }
};

// The models are built through the runtime's materials from the minified, cleaned text and run
// for a second; the fixture fails on a GL error left behind.
TEST_P(FuncSweepOnMesa, EveryProgramLinksAndRuns)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    const std::shared_ptr<GPU33::EffectSource> source =
        GPU33::EffectSource::fromText(Gpu33Test::effectSource(builder.effect(), false, false));
    ASSERT_TRUE(source);
    const std::shared_ptr<GPU33::Context> context = GPU33::Testing::sharedGpuContext();
    GPU33::EffectModel::Created created = GPU33::EffectModel::create(context, source);
    ASSERT_TRUE(created.model) << created.error;
    EXPECT_TRUE(created.model->renderMaterial());
    GPU33::EffectInst effect(created.model);
    const glm::vec3 noVelocity(std::nanf(""));
    const glm::quat noRotation(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
    effect.restart(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), noVelocity);
    for (int frame = 0; frame < 60; ++frame) {
        context->bindTurbulenceTexture();
        effect.update(1.0f / 60.0f, noVelocity, noRotation);
    }
}

INSTANTIATE_TEST_SUITE_P(FuncEffects, FuncSweepOnMesa, testing::ValuesIn(Gpu33Test::funcEffects()), effectName);

} // namespace
