/*
 * Checks which blocks the JavaScript target accepts for export and what a compile reports about
 * the refused ones. The earlier tests hand block checks an emitter compiler on which the fixture
 * has not called compile; some of these checks live in ScriptTest. The last test adds three
 * emitters to one effect, compiles it whole and reads back the compiled and the failed emitter
 * compilers.
 */
#include "exporters/js/emitter_export_compiler.h"
#include "exporters/js/system_export_compiler.h"

#include "exporters/expression/testing/script_block_checks.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Plm;

namespace {

using Js::V1_0::EmitterExportCompiler;
using Js::V1_0::SystemExportCompiler;
using PlmTest::add;

constexpr auto F = EnumConnectorType::Float;
constexpr auto V2 = EnumConnectorType::Vec2;

struct JsCompilers : ::testing::Test {
    JsCompilers()
        : emitter(builder.addEmitter(true))
        , system(std::make_shared<SystemExportCompiler>(builder.effect()))
        , checker(std::make_shared<EmitterExportCompiler>(*system, emitter))
    {
    }

    // An emitter that exports as it is: a periodic generator and a positioner whose position is
    // the output of the block.
    template <typename T>
    T& positionFrom(Emitter& target, std::unique_ptr<T> block, int32_t outputKey)
    {
        // The emitter gets the generator and positioner that an export needs, so a refusal can
        // come only from the block under test or what feeds it.
        target.addBlock(BlockGenPeriodic::create());
        BlockPositioner& positioner = add(target, BlockPositioner::create());
        T& added = add(target, std::move(block));
        target.connectBlocks(added, outputKey, positioner, BlockPositioner::PositionKey);
        return added;
    }

    // Initialization follows this order and has to: emitter and system take from the builder, and
    // the checker takes the system compiler and the emitter.
    PlmTest::EffectBuilder builder;
    Emitter& emitter;
    std::shared_ptr<SystemExportCompiler> system;
    std::shared_ptr<EmitterExportCompiler> checker;
};

struct ExpressionSpec {
    const char* text;
    std::vector<std::pair<const char*, EnumConnectorType>> inputs;
};

std::unique_ptr<BlockFuncExpression> expression(const ExpressionSpec& plan)
{
    return PlmTest::expressionBlock(plan.text, plan.inputs);
}

// Every kind but the four that the target decides on is accepted as it is.
TEST_F(JsCompilers, EveryOtherKindIsAccepted)
{
    // The kinds whose answers the target decides on.
    const std::set<std::string> decided = {
        "construct_strip", "func_area", "param_emitter", "func_expression",
    };
    for (const char* name : PlmTest::exportKindNames()) {
        // The four kinds skipped here have tests of their own below.
        if (decided.count(name)) {
            continue;
        }
        const std::unique_ptr<Block> block = BlockRegistry::instance().create(utils::HashedString(name));
        // A kind missing from the registry ends the test here, before the null block is used.
        ASSERT_TRUE(block) << name;
        EXPECT_TRUE(block->checkExport(*checker)) << name;
    }
    EXPECT_TRUE(checker->checkEmitter(emitter));
}

TEST_F(JsCompilers, StripConstructorsAreRefused)
{
    auto strip = BlockConstructStrip::create();
    EXPECT_FALSE(strip->checkExport(*checker));
    // A strip made by the registry from its name must be refused like one made directly.
    EXPECT_FALSE(BlockRegistry::instance().create(utils::HashedString("construct_strip"))->checkExport(*checker));
}

TEST_F(JsCompilers, AreasAreAcceptedWhilePainted)
{
    ScriptTest::expectAreasAcceptedWhilePainted(emitter, *checker);
}

TEST_F(JsCompilers, AttachedEmittersMustBeEnabledEmittersOfTheEffect)
{
    ScriptTest::expectAttachedEmittersOfTheEffect(builder, emitter, *checker);
}

TEST_F(JsCompilers, ExpressionsMustCompileAndConvertToTheirOutputType)
{
    ScriptTest::expectExpressionsConvertedToTheirOutputType(*checker, "JavaScript");
}

// The compile leaves refused blocks out of the chains and records them as invalid.
TEST_F(JsCompilers, CompiledEffectsListTheRefusedBlocks)
{
    Emitter& good = builder.addEmitter(true, "good");
    // No input is declared here, so dt has to resolve by itself.
    positionFrom(good, expression({"vec3(dt, 1 / dt, 0)", {}}), BlockFuncExpression::OutputKey);
    Emitter& bad = builder.addEmitter(true, "bad");
    // The % operator does not convert, so this block is the one expected in the invalid list of
    // its emitter.
    BlockFuncExpression& refused =
        positionFrom(bad, expression({"vec3(a % 2, 0, 0)", {{"a", F}}}), BlockFuncExpression::OutputKey);
    Emitter& unpainted = builder.addEmitter(true, "unpainted");
    // The expression lift converts; its input p hangs on an area with nothing painted. The list
    // below must name the area alone, not the block that depends on it.
    BlockFuncExpression& lift =
        positionFrom(unpainted, expression({"vec3(x(p), y(p), 0)", {{"p", V2}}}), BlockFuncExpression::OutputKey);
    BlockFuncArea& area = add(unpainted, BlockFuncArea::create());
    area.setArea(Area());
    unpainted.connectBlocks(area, BlockFuncArea::PointKey, lift, 1);

    // This compiler is made after the three emitters were added; the fixture's own was made before
    // them and is not compiled here.
    auto compiler = std::make_shared<SystemExportCompiler>(builder.effect());
    compiler->compile();
    // The index lookup below needs an emitter that compiled, so the test stops here otherwise.
    ASSERT_TRUE(compiler->isEmitterCompiled(&good));
    const EmitterExportCompilerBase* goodCompiler = compiler->emitterCompiler(compiler->emitterIndex(&good));
    EXPECT_TRUE(dynamic_cast<const EmitterExportCompiler*>(goodCompiler));
    EXPECT_FALSE(goodCompiler->hasErrors());
    // Compiled emitters are reached by index, failed ones by emitter id.
    const EmitterExportCompilerBase* badCompiler = compiler->failedEmitterCompiler(bad.id());
    ASSERT_TRUE(badCompiler);
    EXPECT_EQ(badCompiler->invalidBlocks(), std::vector<const Block*>{&refused});
    const EmitterExportCompilerBase* areaCompiler = compiler->failedEmitterCompiler(unpainted.id());
    ASSERT_TRUE(areaCompiler);
    EXPECT_EQ(areaCompiler->invalidBlocks(), std::vector<const Block*>{&area});

    // Each call of the target's emitter compiler gives a new, compiled one.
    const auto first = compiler->createEmitterCompiler(bad);
    const auto second = compiler->createEmitterCompiler(bad);
    // Both pointers are alive, so different addresses prove two objects. The filled list of the
    // first, with no compile call in between, shows that it came compiled.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->invalidBlocks(), std::vector<const Block*>{&refused});
}

} // namespace
