/*
 * Checks how a single chain of block operations is collected. The walk starts at a root block,
 * goes back through the connected inputs and adds a block after the ones that feed it, so the
 * result can be run from front to back. A stack of blocks being visited detects cycles, and
 * problems go to the emitter compiler, which several builders can share. The tests call the
 * blocks' own compile functions instead of compiling the emitter, so that each chain can be looked
 * at alone.
 */
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system.h"

#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;

namespace {

// Refuses the camera direction.
class CameraDirRefusingCompiler : public TestEmitterCompiler {
public:
    using TestEmitterCompiler::TestEmitterCompiler;
    // Lets a test see what happens to a global block that the compiler turns down, without
    // changing the block itself.
    bool checkGlobCameraDir(const BlockGlobCameraDir&) override { return false; }
};

// An emitter of an effect with a compiler and one chain builder over it.
struct ChainFixture : testing::Test {
    ChainFixture()
    {
        // Bare, so that the chains contain only blocks the test has added itself.
        emitter = &effect.addEmitter(true);
        systemCompiler = std::make_shared<TestSystemCompiler>(effect.effect());
        compiler = std::make_shared<CameraDirRefusingCompiler>(*systemCompiler, *emitter);
        // The builder does not keep the compiler alive; the fixture's shared_ptr does.
        builder = std::make_unique<ExportChainBuilder>(compiler);
    }

    // The generator with its rate input.
    BlockGenPeriodic& generator()
    {
        auto block = BlockGenPeriodic::create();
        block->fixedRateProp().setExternal(true);
        return add(*emitter, std::move(block));
    }

    // Expected operations under number 0. Operations with another number have to be written out.
    std::vector<ExportOperation> ops(std::initializer_list<const Block*> blocks)
    {
        std::vector<ExportOperation> result;
        for (const Block* block : blocks) {
            result.emplace_back(block, 0);
        }
        return result;
    }

    // The output end comes first, as in the links the compiler records.
    Link link(const Block& from, int32_t fromKey, const Block& to, int32_t toKey)
    {
        return {from.connectorRefByKey(fromKey), to.connectorRefByKey(toKey)};
    }

    EffectBuilder effect;
    Emitter* emitter = nullptr;
    std::shared_ptr<TestSystemCompiler> systemCompiler;
    std::shared_ptr<CameraDirRefusingCompiler> compiler;
    std::unique_ptr<ExportChainBuilder> builder;
};

} // namespace

TEST_F(ChainFixture, ACycleIsReportedOnceAtTheLinkThatClosesIt)
{
    BlockGenPeriodic& g = generator();
    TestFunc& f = add<TestFunc>(*emitter);
    TestFunc& h = add<TestFunc>(*emitter);
    emitter->connectBlocks(f, TestFunc::OutputKey, g, BlockGenPeriodic::FixedRateKey);
    emitter->connectBlocks(h, TestFunc::OutputKey, f, 0);
    emitter->connectBlocks(f, TestFunc::OutputKey, h, 0);

    // The walk goes from g to f to h, where h asks for f while f is still being visited. It stops
    // there, so h is added first, then f, then g.
    g.compileChainRoot(*builder);
    EXPECT_EQ(builder->operations(), ops({&h, &f, &g}));
    EXPECT_EQ(builder->usedOutputs(), ops({&h, &f})); // the root is not a used output
    EXPECT_EQ(compiler->circularLinks(), std::vector<Link>{link(f, TestFunc::OutputKey, h, 0)});
    EXPECT_FALSE(builder->isVisiting(g, 0)); // every push has its pop
}

TEST_F(ChainFixture, ABlockReachedTwiceIsWalkedTwiceButAddedOnce)
{
    BlockGenPeriodic& g = generator();
    // Two inputs, both fed by f below, so f is reached along two paths.
    TestFunc& r = add<TestFunc>(*emitter, 2);
    TestFunc& f = add<TestFunc>(*emitter);
    BlockGlobTime& time = add(*emitter, BlockGlobTime::create());
    emitter->connectBlocks(r, TestFunc::OutputKey, g, BlockGenPeriodic::FixedRateKey);
    emitter->connectBlocks(f, TestFunc::OutputKey, r, 0);
    emitter->connectBlocks(f, TestFunc::OutputKey, r, 1);
    emitter->connectBlocks(time, 0, f, 0);

    g.compileChainRoot(*builder);
    EXPECT_EQ(builder->operations(), ops({&time, &f, &r, &g}));
    // Blocks already in the chain are walked again; only adding the operation filters duplicates.
    // A check with side effects would therefore run twice.
    EXPECT_EQ(f.checks, 2);
    // Not a cycle: f has left the visiting stack before it is reached the second time.
    EXPECT_TRUE(compiler->circularLinks().empty());
    EXPECT_TRUE(compiler->unconnectedInputs().empty());
}

TEST_F(ChainFixture, ARefusedBlockIsMarkedAndItsInputsAreNotVisited)
{
    BlockGenPeriodic& g = generator();
    TestFunc& f = add<TestFunc>(*emitter);
    f.accepted = false;
    emitter->connectBlocks(f, TestFunc::OutputKey, g, BlockGenPeriodic::FixedRateKey);

    g.compileChainRoot(*builder);
    // The refusal stops the walk at f only; the root that reads it is still added.
    EXPECT_EQ(builder->operations(), ops({&g}));
    EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&f});
    EXPECT_TRUE(compiler->unconnectedInputs().empty()); // f's own open input is never reached
}

TEST_F(ChainFixture, OpenInputsAndLinksFromMissingBlocksAreUnconnected)
{
    BlockGenPeriodic& g = generator();
    g.compileChainRoot(*builder);
    EXPECT_EQ(builder->operations(), ops({&g}));
    const ConnectorRef rate = g.connectorRefByKey(BlockGenPeriodic::FixedRateKey);
    EXPECT_EQ(compiler->unconnectedInputs(), std::vector<ConnectorRef>{rate});

    // A stored link whose output block is not in the emitter feeds nothing.
    TestFunc& f = add<TestFunc>(*emitter);
    const ConnectorRef ghost{randomUuid(), outputConnector(EnumConnectorType::Float, TestFunc::OutputKey)};
    // The emitter accepts a link whose output block it does not have, so the walk has to cope with
    // one.
    ASSERT_TRUE(emitter->addLink({ghost, f.connectorRefByKey(0)}));
    TestTerminator& t = add<TestTerminator>(*emitter);
    emitter->connectBlocks(f, TestFunc::OutputKey, t, 0);
    // A second builder, since the first already contains g and would mix the two chains.
    ExportChainBuilder terminatorChain(compiler);
    t.compileChain(terminatorChain);
    EXPECT_EQ(terminatorChain.operations(), ops({&f, &t}));
    // The link exists, but nothing can be computed for it, so the input counts as open. f and t
    // are in the chain all the same.
    EXPECT_TRUE(compiler->isUnconnectedInput(f.connectorRefByKey(0)));
}

TEST_F(ChainFixture, GlobalBlocksEnterEachChainOnceOrAreMarkedEverywhere)
{
    TestFunc& f = add<TestFunc>(*emitter, 2);
    BlockGlobTime& time = add(*emitter, BlockGlobTime::create());
    emitter->connectBlocks(time, 0, f, 0);
    emitter->connectBlocks(time, 0, f, 1);
    TestParam& param = add<TestParam>(*emitter);
    emitter->connectBlocks(f, TestFunc::OutputKey, param, 0);

    param.compileUpdate(*builder);
    EXPECT_EQ(builder->operations(), ops({&time, &f, &param}));

    BlockGlobCameraDir& camera = add(*emitter, BlockGlobCameraDir::create());
    TestFunc& g = add<TestFunc>(*emitter);
    // Replaces the default connectors so that the input has the type Vec3 for the camera
    // direction.
    g.setConnectors({inputConnector(EnumConnectorType::Vec3, 0), outputConnector(EnumConnectorType::Float, 100)});
    emitter->connectBlocks(camera, 0, g, 0);
    ExportChainBuilder update(compiler), globals(compiler);
    // The member function passed here decides for which chain the blocks behind the inputs are
    // compiled.
    g.compileWithInputs(update, nullptr, &Block::compileForUpdate);
    camera.compileAsGlobal(globals);
    EXPECT_EQ(update.operations(), ops({&g}));
    EXPECT_TRUE(globals.operations().empty());
    // The camera was refused in both chains, through g's input and as a global, but both builders
    // report to the same compiler, which lists it once.
    EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&camera});
}

TEST_F(ChainFixture, GeneratorOutputsFeedOnlyTheInitialisationChains)
{
    BlockGenPeriodic& g = generator();
    TestParam& param = add<TestParam>(*emitter);
    emitter->connectBlocks(g, BlockGenPeriodic::BurstSizeKey, param, 0);

    param.compileUpdate(*builder); // nothing added, nothing marked
    EXPECT_EQ(builder->operations(), ops({&param}));
    EXPECT_TRUE(compiler->invalidBlocks().empty());
    EXPECT_TRUE(compiler->circularLinks().empty());

    ExportChainBuilder init(compiler), burst(compiler);
    param.compileInit(init, burst);
    param.compileInit(init, burst); // asked again: nothing new
    // The generator enters under number 1 for its burst size, not under 0 as it does as the root
    // of its own chain.
    const std::vector<ExportOperation> expected{{&g, 1}, {&param, 0}};
    EXPECT_EQ(init.operations(), expected);
    EXPECT_EQ(burst.operations(), expected);
    EXPECT_EQ(init.usedOutputs(), ops({&param})); // the generator's output is a root operation

    // A request through the rate input (not an output) adds nothing.
    ExportChainBuilder other(compiler);
    g.compileForInit(other, link(param, 1, g, BlockGenPeriodic::FixedRateKey));
    EXPECT_TRUE(other.operations().empty());
}

TEST_F(ChainFixture, NonExportableConstructorsAddAndReportNothing)
{
    // Exportable is false and the input is left open; since the block is skipped as a whole, the
    // open input is not reported either.
    TestConstruct& off = add<TestConstruct>(*emitter, 0, "t", false, true);
    off.compileChain(*builder);
    EXPECT_TRUE(builder->operations().empty());
    EXPECT_FALSE(compiler->hasErrors());

    TestConstruct& on = add<TestConstruct>(*emitter, 0, "t", true, true);
    on.compileChain(*builder);
    EXPECT_EQ(builder->operations(), ops({&on}));
    EXPECT_TRUE(compiler->isUnconnectedInput(on.connectorRefByKey(0)));
}

TEST_F(ChainFixture, VisitingStackAndReportsWithoutACompiler)
{
    TestFunc& f = add<TestFunc>(*emitter);
    builder->pushVisiting(f, 0);
    builder->pushVisiting(f, 0);
    // The block was pushed twice, so one pop still leaves it marked as visited. Each push needs a
    // pop of its own.
    builder->popVisiting(f, 0);
    EXPECT_TRUE(builder->isVisiting(f, 0));
    builder->clearVisiting();
    EXPECT_FALSE(builder->isVisiting(f, 0));

    compiler.reset(); // the builder only holds a weak reference
    EXPECT_EQ(builder->compiler(), nullptr);
    // With the compiler gone, reports have no receiver and are dropped without an error, while
    // collecting operations goes on working.
    builder->markInvalid(f);
    builder->reportUnconnectedInput(f.connectorRefByKey(0));
    builder->addOperation(f, 3);
    EXPECT_TRUE(builder->hasOperation(f, 3));
    std::vector<ExportOperation> list{{&f, 3}, {&f, 9}};
    // {f, 3} is already in the list, so appending adds nothing and the size stays 2.
    builder->appendOperationsTo(list);
    EXPECT_EQ(list.size(), 2u);
}
