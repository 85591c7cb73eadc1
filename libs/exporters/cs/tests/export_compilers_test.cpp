/*
 * Checks the C# export compilers with the same typed tests run against format versions V1_0 and
 * V1_1. The tests build emitters with an effect builder and then take one of two paths. Some ask
 * blocks directly for their export check against the fixture's checker, while others have a system
 * compiler create emitter compilers and read the resulting chains, errors and invalid blocks. The
 * two versions are expected to differ only in the generator kinds they accept, so
 * version-dependent expectations branch on the version constant of the type parameter.
 */
#include "exporters/cs/emitter_export_compiler.h"
#include "exporters/cs/system_export_compiler.h"
#include "exporters/expression/testing/script_block_checks.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Plm;

namespace {

using PlmTest::add;
using PlmTest::TestConstruct;
using PlmTest::TestFunc;
using PlmTest::TestParam;
using PlmTest::TestTerminator;
using Uuid = boost::uuids::uuid;

constexpr auto F = EnumConnectorType::Float;

constexpr Cs::FormatVersion V1_0 = Cs::FormatVersion::V1_0;

// The generator kinds that version 1.0 refuses, with their codes and messages.
struct RefusedGenerator {
    // Used only to label failures in the trace; the block itself comes from the create function.
    const char* kind;
    // A function rather than a finished block, because the table is shared by both version runs
    // and each run needs new blocks to hand to its own emitter.
    std::unique_ptr<Block> (*create)();
    int32_t code;
    const char* message;
};
// Wraps a kind's own create so that its result converts to a pointer to Block. The table needs
// this because a pointer to a function returning a derived unique_ptr does not convert to one
// returning the base unique_ptr.
template <class Kind>
std::unique_ptr<Block> make()
{
    return Kind::create();
}
const RefusedGenerator RefusedGenerators[] = {
    {"gen_approx_rate", make<BlockGenApproxRate>, 0, "C# v1.2: 'Approx Rate' generator is not supported. Use C# v1.3 or change generator type."},
    {"gen_approx_distance", make<BlockGenApproxDistance>, 1,
     "C# v1.2: 'Approx Distance' generator is not supported. Use C# v1.3 or change generator type."},
    {"gen_even_periodic", make<BlockGenEvenPeriodic>, 2,
     "C# v1.2: 'Even Periodic' generator is not supported. Use C# v1.3 or change generator type."},
    {"gen_approx_manual", make<BlockGenApproxManual>, 3,
     "C# v1.2: 'Approx Manual' generator is not supported. Use C# v1.3 or change generator type."},
};

// Fixture for one version. The emitter compiler type takes its version from the system compiler,
// so the two cannot get out of step.
template <class SystemCompiler>
struct CsCompilers : ::testing::Test {
    using EmitterCompiler = Cs::BasicEmitterExportCompiler<SystemCompiler::Version>;

    // Passing true to addEmitter gives an emitter without generator or positioner; tests that pass
    // false find one of each already at index 0.
    CsCompilers()
        : emitter(builder.addEmitter(true))
        , system(std::make_shared<SystemCompiler>(builder.effect()))
        , checker(std::make_shared<EmitterCompiler>(*system, emitter))
    {
    }

    // A compiled emitter compiler of the version, as the effect's compile makes it.
    std::shared_ptr<EmitterCompiler> compile(Emitter& target)
    {
        // The system compiler hands back a more general pointer, so the cast also proves that it
        // created an emitter compiler of its own version. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        auto compiler = std::dynamic_pointer_cast<EmitterCompiler>(system->createEmitterCompiler(target));
        EXPECT_TRUE(compiler);
        return compiler;
    }

    // The order of these members matters: they are initialised as declared, and each later one is
    // built from those before it.
    PlmTest::EffectBuilder builder;
    Emitter& emitter;
    std::shared_ptr<SystemCompiler> system;
    // Answers direct export checks without a compile of its own in the tests written out here, so
    // records found in it come from those checks.
    std::shared_ptr<EmitterCompiler> checker;
};

// Typed tests receive types, not values, so this carries the version as a constant that the
// fixture and the tests can read. The inherited constructors let it be built from an effect just
// like its base.
template <Cs::FormatVersion V>
struct VersionedSystemCompiler : Cs::BasicSystemExportCompiler<V> {
    static constexpr Cs::FormatVersion Version = V;
    using Cs::BasicSystemExportCompiler<V>::BasicSystemExportCompiler;
};

using Versions = ::testing::Types<VersionedSystemCompiler<Cs::FormatVersion::V1_0>,
                                  VersionedSystemCompiler<Cs::FormatVersion::V1_1>>;
// Each typed test below runs once per version. Fixture members need this-> there, because the
// fixture is a base class that depends on the type parameter.
TYPED_TEST_SUITE(CsCompilers, Versions);

// A block of the kind as loading makes one (no identity of its own yet).
std::unique_ptr<Block> createKind(const char* name)
{
    return BlockRegistry::instance().create(utils::HashedString(name));
}

// Bundles an expression's text with its named, typed inputs so that a test can write both as one
// braced value, such as "vec3(a % 2, 0, 0)" with a single Float input a.
struct ExpressionSpec {
    const char* text;
    std::vector<std::pair<const char*, EnumConnectorType>> inputs;
};

std::unique_ptr<BlockFuncExpression> expression(const ExpressionSpec& plan)
{
    return PlmTest::expressionBlock(plan.text, plan.inputs);
}

// Every kind but those the target decides on is accepted as it is.
TYPED_TEST(CsCompilers, EveryOtherKindIsAccepted)
{
    // The kinds whose answers the target decides on.
    const std::set<std::string> decided = {
        "construct_strip", "func_area", "param_emitter", "func_expression", "gen_approx_manual",
        "gen_even_periodic", "gen_approx_distance", "gen_approx_rate",
    };
    // Pins the size of the list, so adding a kind fails here until someone settles whether it
    // belongs in the decided set. With the eight decided names in the list, 52 kinds go through
    // the check below.
    EXPECT_EQ(PlmTest::exportKindNames().size(), 60u);
    for (const char* name : PlmTest::exportKindNames()) {
        if (decided.count(name)) {
            continue;
        }
        const std::unique_ptr<Block> block = createKind(name);
        // Stops before the dereference if the registry does not know the name.
        ASSERT_TRUE(block) << name;
        EXPECT_TRUE(block->checkExport(*this->checker)) << name;
    }
    // The fixture's emitter has no generator or positioner and still passes this check; that lack
    // only shows when an emitter is compiled.
    EXPECT_TRUE(this->checker->checkEmitter(this->emitter));
    EXPECT_FALSE(this->checker->hasErrors());
}

TYPED_TEST(CsCompilers, StripConstructorsAreRefusedWithoutARecord)
{
    // The refusal must hold both for a block made by its own create function and for one made
    // through the registry. It is only a false answer and leaves no error behind.
    EXPECT_FALSE(BlockConstructStrip::create()->checkExport(*this->checker));
    EXPECT_FALSE(createKind("construct_strip")->checkExport(*this->checker));
    EXPECT_FALSE(this->checker->hasErrors());
}

TYPED_TEST(CsCompilers, AreasAreAcceptedWhilePainted)
{
    ScriptTest::expectAreasAcceptedWhilePainted(this->emitter, *this->checker);
}

TYPED_TEST(CsCompilers, AttachedEmittersMustBeEnabledEmittersOfTheEffect)
{
    ScriptTest::expectAttachedEmittersOfTheEffect(this->builder, this->emitter, *this->checker);
}

TYPED_TEST(CsCompilers, ExpressionsMustCompileAndConvertToTheirOutputType)
{
    ScriptTest::expectExpressionsConvertedToTheirOutputType(*this->checker, "C#");
    EXPECT_FALSE(this->checker->hasErrors());
}

// Version 1.0 refuses four generator kinds with a record every time it is asked, the block
// listed once; version 1.1 takes them.
TYPED_TEST(CsCompilers, ApproximateAndEvenPeriodicGeneratorsAreAVersionMatter)
{
    const bool refused = TypeParam::Version == V1_0;
    size_t asked = 0;
    for (const RefusedGenerator& generator : RefusedGenerators) {
        SCOPED_TRACE(generator.kind);
        // The block joins the emitter before it is checked, since the record is expected to carry
        // the ids of both.
        Block& block = add(this->emitter, generator.create());
        // Asking twice separates the two lists: the errors grow with each refusal, while the
        // invalid blocks keep a single entry for the block.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(block.checkExport(*this->checker), !refused);
            ++asked;
        }
        // An accepted generator adds no record, so calling back() on the empty error list below
        // would be undefined.
        if (!refused) {
            continue;
        }
        // The last record belongs to the second request for the current generator.
        const ExportError& error = this->checker->errors().back();
        EXPECT_EQ(error.kind, ExportErrorKind::TargetOwn);
        EXPECT_EQ(error.code, generator.code);
        EXPECT_EQ(error.target, "C#");
        EXPECT_EQ(error.message, generator.message);
        EXPECT_EQ(error.emitterId, this->emitter.id());
        EXPECT_EQ(error.blockId, block.id());
        EXPECT_EQ(this->checker->invalidBlocks().back(), &block);
    }
    // For version 1.0, four generators asked twice give 8 errors but 4 invalid blocks; for version
    // 1.1 both lists stay empty.
    EXPECT_EQ(this->checker->errors().size(), refused ? asked : 0u);
    EXPECT_EQ(this->checker->invalidBlocks().size(), refused ? std::size(RefusedGenerators) : 0u);
}

// The compile asks each generator for its check, so version 1.0's refusals are reachable.
TYPED_TEST(CsCompilers, CompilingAnApproximateGeneratorFollowsTheVersion)
{
    Emitter& target = this->builder.addEmitter(true, "approx");
    BlockGenApproxRate& generator = add(target, BlockGenApproxRate::create());
    // With a positioner present, the generator's refusal is the only thing that can fail this
    // compile.
    add(target, PlmTest::EffectBuilder::fixedPositioner());
    const auto compiler = this->compile(target);
    if (TypeParam::Version == V1_0) {
        EXPECT_TRUE(compiler->hasErrors());
        EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&generator});
        // Since each request leaves a record, a single one shows that the compile asked the
        // generator just once.
        ASSERT_EQ(compiler->errors().size(), 1u);
        EXPECT_EQ(compiler->errors().front().code, 0);
        EXPECT_EQ(compiler->errors().front().blockId, generator.id());
        // A refused generator gets no operation, though the chain object itself still exists.
        EXPECT_FALSE(compiler->generatorChain()->hasOperation(generator, 0));
    } else {
        EXPECT_FALSE(compiler->hasErrors());
        EXPECT_TRUE(compiler->errors().empty());
        EXPECT_TRUE(compiler->generatorChain()->hasOperation(generator, 0));
    }
}

TYPED_TEST(CsCompilers, ChainsFollowTheFixedOrder)
{
    Emitter& target = this->builder.addEmitter(false, "chains");
    // The emitter already has a positioner at index 0, so this one comes second and must stay out
    // of the chains.
    BlockPositioner& extra = add(target, PlmTest::EffectBuilder::fixedPositioner());
    BlockGlobTime& time = add(target, BlockGlobTime::create());
    TestFunc& f = add<TestFunc>(target);
    TestParam& param = add<TestParam>(target);
    TestTerminator& terminator = add<TestTerminator>(target);
    TestConstruct& construct = add<TestConstruct>(target, 0, "t", true, true);
    // The time feeds the function, which feeds three consumers, so several chains reach both
    // blocks and repeats have to be dropped from the combined list.
    target.connectBlocks(time, 0, f, 0);
    target.connectBlocks(f, TestFunc::OutputKey, param, 0);
    target.connectBlocks(f, TestFunc::OutputKey, terminator, 0);
    target.connectBlocks(f, TestFunc::OutputKey, construct, 0);

    const auto compiler = this->compile(target);
    EXPECT_FALSE(compiler->hasErrors());
    const Block& generator = target.generatorBlocks().get(0);
    const Block& positioner = target.positionerBlocks().get(0);
    // Globals and generators, then init, init burst and update with terminators and
    // constructors; the function and the time, reached from every chain, stand at their first place.
    const std::vector<ExportOperation> expected{{&time, 0},       {&generator, 0},  {&f, 0},       {&param, 0},
                                                {&positioner, 0}, {&terminator, 0}, {&construct, 0}};
    // Laid end to end, the four chains hold 2 + 4 + 4 + 6 = 16 entries; keeping only the first
    // appearance of each leaves these 7.
    EXPECT_EQ(compiler->operations(), expected);
    EXPECT_EQ(compiler->generatorChain()->operations(), (std::vector<ExportOperation>{{&time, 0}, {&generator, 0}}));
    const std::vector<ExportOperation> init{{&time, 0}, {&f, 0}, {&param, 0}, {&positioner, 0}};
    EXPECT_EQ(compiler->initChain()->operations(), init);
    EXPECT_EQ(compiler->initBurstChain()->operations(), init);
    // The terminator and the constructor appear in the update chain only; the entries before them
    // match the init chain.
    const std::vector<ExportOperation> update{{&time, 0},       {&f, 0},          {&param, 0},
                                              {&positioner, 0}, {&terminator, 0}, {&construct, 0}};
    EXPECT_EQ(compiler->updateChain()->operations(), update);
    EXPECT_FALSE(compiler->initChain()->hasOperation(extra, 0)); // only the first positioner

    // A new compile starts over.
    EXPECT_TRUE(compiler->compile());
    // If the second run appended to the first, the list would no longer equal the seven expected
    // entries.
    EXPECT_EQ(compiler->operations(), expected);
}

TYPED_TEST(CsCompilers, WithoutGeneratorOrPositionerTheCompileFailsWithoutARecord)
{
    Emitter& noPositioner = this->builder.addEmitter(true, "no positioner");
    BlockGenPeriodic& generator = add(noPositioner, BlockGenPeriodic::create());
    auto compiler = this->compile(noPositioner);
    // The helper returns a compiler that has already compiled; this further call is there to see
    // the return value.
    EXPECT_FALSE(compiler->compile());
    EXPECT_TRUE(compiler->isFailed());
    // A failed compile counts as having errors even when the error list is empty, so callers
    // cannot judge success by that list alone.
    EXPECT_TRUE(compiler->hasErrors());
    EXPECT_TRUE(compiler->errors().empty());
    EXPECT_TRUE(compiler->invalidBlocks().empty());
    EXPECT_TRUE(compiler->generatorChain()->hasOperation(generator, 0)); // the chains are still built

    Emitter& noGenerator = this->builder.addEmitter(true, "no generator");
    add(noGenerator, PlmTest::EffectBuilder::fixedPositioner());
    compiler = this->compile(noGenerator);
    EXPECT_TRUE(compiler->isFailed());
    EXPECT_TRUE(compiler->errors().empty());

    // The counterpart: an emitter that starts with both a generator and a positioner compiles.
    EXPECT_TRUE(this->compile(this->builder.addEmitter(false, "complete"))->compile());

    // Compiling needs the compiler to be owned by a shared_ptr. This one lives on the stack, so
    // the call throws instead of running.
    typename TestFixture::EmitterCompiler unowned(*this->system, noGenerator);
    EXPECT_THROW(unowned.compile(), std::bad_weak_ptr);
}

// An attaching emitter compiles its parameter-emitter block only when the effect's compile took
// the attached emitter; otherwise the block is left out without a report.
TYPED_TEST(CsCompilers, AttachedEmittersCountOnlyWhenTaken)
{
    Emitter& parent = this->builder.addEmitter(false, "parent");
    Emitter& child = this->builder.addEmitter(false, "child");
    Emitter& broken = this->builder.addEmitter(true, "broken"); // no generator, no positioner
    BlockParamEmitter& attachChild = add(parent, BlockParamEmitter::create());
    // The block names its emitter by id, which the effect's compile then has to match to an
    // emitter it took.
    attachChild.setEmitterId(boost::optional<Uuid>(child.id()));
    BlockParamEmitter& attachBroken = add(parent, BlockParamEmitter::create());
    attachBroken.setEmitterId(boost::optional<Uuid>(broken.id()));

    auto effect = std::make_shared<TypeParam>(this->builder.effect());
    // The effect also holds emitters that cannot compile, namely the broken one and the fixture's
    // own, yet parent and child must still be taken.
    effect->compile();
    // An ASSERT, because the parent's compiler is looked up and dereferenced below.
    ASSERT_TRUE(effect->isEmitterCompiled(&parent));
    EXPECT_TRUE(effect->isEmitterCompiled(&child));
    EXPECT_FALSE(effect->isEmitterCompiled(&broken));
    // A cast to a reference throws on a wrong type, so the checks below cannot run on a compiler
    // of another version.
    const auto& compiler = dynamic_cast<const typename TestFixture::EmitterCompiler&>(
        *effect->emitterCompiler(effect->emitterIndex(&parent)));
    EXPECT_FALSE(compiler.hasErrors());
    using Attached = EmitterExportCompilerBase::AttachedEmitter;
    EXPECT_EQ(compiler.attachedEmitters(), (std::vector<Attached>{{&attachChild, &child}}));
    // Either chain will do; the test does not fix which one runs the attachment.
    EXPECT_TRUE(compiler.initChain()->hasOperation(attachChild, 0) || compiler.updateChain()->hasOperation(attachChild, 0));
    // The combined operation list covers the chains together, so one pass shows that the block was
    // left out of them.
    for (const ExportOperation& operation : compiler.operations()) {
        EXPECT_NE(operation.first, &attachBroken);
    }
}

TYPED_TEST(CsCompilers, EmitterCompilersComeCompiledAndNew)
{
    Emitter& target = this->builder.addEmitter(true, "refused");
    add(target, BlockGenPeriodic::create());
    BlockPositioner& positioner = add(target, BlockPositioner::create());
    BlockFuncExpression& formula = add(target, expression({"vec3(a % 2, 0, 0)", {{"a", F}}}));
    // The connection makes the formula an input of the positioner, which is how the compile gets
    // to it.
    target.connectBlocks(formula, BlockFuncExpression::OutputKey, positioner, BlockPositioner::PositionKey);

    const auto first = this->compile(target);
    const auto second = this->compile(target);
    // Two requests for the same emitter must give separate compilers, not a cached one. Each then
    // lists the refused formula once, so neither carries over results from the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->invalidBlocks(), std::vector<const Block*>{&formula});
    EXPECT_EQ(second->invalidBlocks(), std::vector<const Block*>{&formula});
}

} // namespace
