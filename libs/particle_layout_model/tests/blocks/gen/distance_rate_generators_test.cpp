/*
 * Checks three generator blocks, two driven by a distance and one by a rate, from creation to
 * export. Each test builds its own blocks, so no state passes between them. Property flags decide
 * which connectors exist, stored bodies are accepted or refused by revision, and reflection copies
 * values from source blocks into a target. The last test builds a whole emitter inside an effect,
 * because compiling an init chain needs real links between blocks.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// The defaults are fixed here as numbers, so changing one in a block breaks this test. The
// approximate distance block has no connectors until its distance is external, while the other two
// have outputs 1 and 2 from the start.
TEST(DistanceRateGenerators, ConnectorsAndDefaults)
{
    auto approxDistance = BlockGenApproxDistance::create();
    EXPECT_TRUE(approxDistance->connectors().empty());
    EXPECT_EQ(approxDistance->distance(), 1000.0f);
    approxDistance->distanceProp().setExternal(true);
    EXPECT_EQ(approxDistance->connectors(), floats({{In, 0}}));
    approxDistance->distanceProp().setExternal(false);
    EXPECT_TRUE(approxDistance->connectors().empty());

    auto distance = BlockGenDistance::create();
    EXPECT_EQ(distance->connectors(), floats({{Out, 1}, {Out, 2}}));
    distance->distanceProp().setExternal(true);
    EXPECT_EQ(distance->connectors(), floats({{Out, 1}, {Out, 2}, {In, 0}}));
    EXPECT_EQ(distance->distance(), 10.0f);
    EXPECT_EQ(distance->startPhase(), 1.0f);
    EXPECT_EQ(distance->burst(), 1u);

    auto rate = BlockGenApproxRate::create();
    EXPECT_EQ(rate->connectors(), floats({{Out, 1}, {Out, 2}}));
    EXPECT_FALSE(rate->fixedTimeEnabled());
    EXPECT_EQ(rate->fixedTime(), 2.0f);
    EXPECT_EQ(rate->fixedRate(), 50.0f);
}

// Covers both directions of storage: hand-written bodies with chosen revisions, then blocks saved
// and loaded by their own code.
TEST(DistanceRateGenerators, StoredRevisions)
{
    for (const uint32_t revision : {0u, 1u, 2u}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup g("gen_approx_rate", s, revision);
            writeProp(s, "fixed_time_enabled", true);
            writeProp(s, "fixed_time", 3.0f);
            writeProp(s, "fixed_rate", 7.0f);
        });
        BlockGenApproxRate block{Block::LoadTag{}};
        readAll(bytes, [&](Sl::Loader& l) { block.loadBody(l); });
        EXPECT_TRUE(block.fixedTimeEnabled());
        EXPECT_EQ(block.fixedRate(), 7.0f);
    }
    // An empty group is enough here, since the revision has to be refused before a field is
    // needed.
    BlockGenApproxRate rate{Block::LoadTag{}};
    EXPECT_THROW(rate.loadBody(*revisionLoaderOver(bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("x", s, 3); }))),
                 Sl::OldLoaderVersionException);
    BlockGenDistance distance{Block::LoadTag{}};
    EXPECT_THROW(distance.loadBody(*revisionLoaderOver(bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("x", s, 1); }))),
                 Sl::OldLoaderVersionException);

    auto block = BlockGenDistance::create();
    block->setBurst(4u);
    block->setStartPhase(0.25f);
    const auto back = loadBlockFromBytes(blockToBytes(*block));
    auto& loaded = dynamic_cast<BlockGenDistance&>(*back);
    EXPECT_EQ(loaded.burst(), 4u);
    EXPECT_EQ(loaded.startPhase(), 0.25f);
    auto approx = BlockGenApproxDistance::create();
    approx->setDistance(5.0f);
    EXPECT_EQ(dynamic_cast<const BlockGenApproxDistance&>(*loadBlockFromBytes(blockToBytes(*approx))).distance(), 5.0f);
}

// The source differs from the target in three values, but two arrive. The switch keeps the
// target's own state, false.
TEST(DistanceRateGenerators, ReflectionKeepsTheRateSwitch)
{
    auto target = BlockGenApproxRate::create();
    auto source = BlockGenApproxRate::create();
    source->setFixedTimeEnabled(true);
    source->setFixedTime(9.0f);
    source->setFixedRate(11.0f);
    // Target first, then its sources; the two null slots show that a missing source is allowed.
    target->syncReflection({target.get(), source.get(), nullptr, nullptr});
    EXPECT_FALSE(target->fixedTimeEnabled());
    EXPECT_EQ(target->fixedTime(), 9.0f);
    EXPECT_EQ(target->fixedRate(), 11.0f);
}

// Operations are collected in call order, one for each link that leaves the compiled block.
TEST(DistanceRateGenerators, InitChainsReadTheBurstOutputs)
{
    System effect("fx");
    auto owned = std::make_unique<Emitter>("e");
    Emitter& emitter = *owned;
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    auto& rate = add(emitter, BlockGenApproxRate::create());
    auto& distance = add(emitter, BlockGenDistance::create());
    TestFunc& reader = add<TestFunc>(emitter, 2);
    TestFunc& feeder = add<TestFunc>(emitter, 0);
    // Without the external flag the rate block has no input for the feeder's link to end at.
    rate.fixedRateProp().setExternal(true);
    emitter.connectBlocks(rate, BlockGenApproxRate::BurstSizeKey, reader, 0);
    emitter.connectBlocks(distance, BlockGenDistance::BurstPositionKey, reader, 1);
    emitter.connectBlocks(feeder, TestFunc::OutputKey, rate, BlockGenApproxRate::FixedRateKey);

    auto systemCompiler = std::make_shared<TestSystemCompiler>(effect);
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, emitter);
    ExportChainBuilder init(compiler);
    // Link indices follow the order of the connectBlocks calls above, so reordering those calls
    // would change which link is compiled here.
    rate.compileForInit(init, emitter.linkAt(0));
    distance.compileForInit(init, emitter.linkAt(1));
    rate.compileForInit(init, emitter.linkAt(2)); // its input end: nothing
    // Three calls leave two operations: the rate block with 1 and the distance block with 0.
    EXPECT_EQ(init.operations(), (std::vector<ExportOperation>{{&rate, 1}, {&distance, 0}}));
}
