/*
 * Checks a positioning block and two periodic generators: defaults, connectors, stored bodies,
 * export chains, reflection and cloning. Connectors are derived from state, as a property marked
 * external may add an input, and in the even generator a switch can hold that input back. Stored
 * bodies are written by hand with nested saver groups and read into blocks made with the load tag,
 * so the order of the writes in those lambdas is part of the format under test. Chain tests need
 * an emitter inside an effect, because the compilers are built from both.
 */
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {




// Also checks that no bytes are left over, so an older field that the loader forgets to consume
// fails here even if every value looks right. The check does not stop the test, and the block is
// returned either way.
std::unique_ptr<BlockGenPeriodic> loadPeriodic(const Bytes& bytes)
{
    auto block = std::make_unique<BlockGenPeriodic>(Block::LoadTag{});
    auto loader = revisionLoaderOver(bytes);
    block->loadBody(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return block;
}

} // namespace

TEST(Positioner, NewBlockIsExternalAndGetsItsInputWhenAttached)
{
    auto block = BlockPositioner::create();
    EXPECT_EQ(block->position(), glm::vec3(0.0f));
    EXPECT_TRUE(block->isPositionExternal());
    EXPECT_EQ(block->numConnectors(), 0u);
    EXPECT_EQ(block->factoryName().text(), "positioner");

    Emitter emitter("e");
    // Ownership moves to the emitter, which leaves the local pointer empty; from here on the block
    // is reached through the returned reference. Only now does the external position get its
    // input.
    BlockPositioner& added = add(emitter, std::move(block));
    EXPECT_EQ(added.connectors(), std::vector<Connector>{inputConnector(EnumConnectorType::Vec3, 0)});

    const auto revision = added.revision();
    added.setPosition(glm::vec3(1, 2, 3));
    EXPECT_EQ(added.position(), glm::vec3(1, 2, 3));
    // Clearing the override brings back the default of zero. The revision must still differ
    // afterwards: returning to an old value counts as a change, not as an undo.
    added.setPosition(boost::none);
    EXPECT_EQ(added.position(), glm::vec3(0.0f));
    EXPECT_NE(added.revision(), revision);
}

TEST(Positioner, StoredBodyAndNewerRevision)
{
    auto block = BlockPositioner::create();
    block->setPosition(glm::vec3(4, 5, 6));
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    // Spells out the expected layout: default, then an override group with a presence flag and the
    // value, then the external flag. Any reordering or renaming in the block's save breaks this
    // comparison.
    EXPECT_EQ(body, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("positioner", s, 0);
        Sl::SaverGroup p("position", s, 0);
        savePropValue("default", s, glm::vec3(0.0f));
        {
            // Lives in its own scope because the group closes in its destructor, and the external
            // flag has to be written after that.
            Sl::SaverGroup o("override", s, 0);
            s.writeBool(nullptr, true);
            savePropValue(nullptr, s, glm::vec3(4, 5, 6));
        }
        s.writeBool("external", true);
    }));
    BlockPositioner blank(Block::LoadTag{});
    blank.loadBody(*revisionLoaderOver(body));
    EXPECT_TRUE(blank.isPositionExternal());
    EXPECT_EQ(blank.position(), glm::vec3(4, 5, 6));

    // Revision 0 is the one written above, so 1 is already too new and must be refused.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("positioner", s, 1); });
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(Positioner, LinkedOperationsPrecedeItInTheThreeChains)
{
    System effect("fx");
    auto owned = std::make_unique<Emitter>("e");
    // Taken before the pointer is moved into the effect. The reference stays valid because the
    // move hands over ownership and leaves the emitter where it is.
    Emitter& emitter = *owned;
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    TestFunc& source = add<TestFunc>(emitter);
    // Gives the source a Vec3 output to match the type of the positioner's only input.
    source.setConnectors({outputConnector(EnumConnectorType::Vec3, TestFunc::OutputKey)});
    emitter.connectBlocks(source, TestFunc::OutputKey, positioner, BlockPositioner::PositionKey);

    auto systemCompiler = std::make_shared<TestSystemCompiler>(effect);
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, emitter);
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    positioner.compileInit(init, burst);
    positioner.compileUpdate(update);
    // The source comes first in each chain, as its value has to exist before the positioner reads
    // it.
    const std::vector<ExportOperation> expected{{&source, 0}, {&positioner, 0}};
    EXPECT_EQ(init.operations(), expected);
    EXPECT_EQ(burst.operations(), expected);
    EXPECT_EQ(update.operations(), expected);

    // Internal again: no input, no link, the positioner alone.
    positioner.positionProp().setExternal(false);
    EXPECT_EQ(emitter.numLinks(), 0u);
    // A new builder is needed, since the earlier ones already hold operations.
    ExportChainBuilder alone(compiler);
    positioner.compileUpdate(alone);
    EXPECT_EQ(alone.operations(), (std::vector<ExportOperation>{{&positioner, 0}}));
}

TEST(GenPeriodic, ConnectorsFollowTheExternalInputs)
{
    auto block = BlockGenPeriodic::create();
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}}));
    // Outputs stay in front and inputs follow. The fixed rate adds input 0, and the start delay
    // then adds input 1.
    block->fixedRateProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}, {In, 0}}));
    block->startDelayProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}, {In, 0}, {In, 1}}));
    // Neither of these two properties has an input, so marking them external must leave the list
    // as it was.
    block->startPhaseProp().setExternal(true);
    block->burstProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}, {In, 0}, {In, 1}}));

    EXPECT_FALSE(block->fixedTimeEnabled());
    // The value can be read even while its switch is off; the switch does not clear it.
    EXPECT_EQ(block->fixedTime(), 2.0f);
    EXPECT_EQ(block->fixedShots(), 5u);
    EXPECT_EQ(block->fixedRate(), 5.0f);
    EXPECT_EQ(block->startPhase(), 1.0f);
    EXPECT_EQ(block->burst(), 1u);
}

TEST(GenEvenPeriodic, SwitchesDecideTheirInputs)
{
    auto block = BlockGenEvenPeriodic::create();
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}}));
    EXPECT_EQ(block->fixedRate(), 49.0f);
    EXPECT_EQ(block->fixedShots(), 50.0f);
    block->fixedTimeProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}})); // the switch is off
    // Input 2 needs both conditions, the external flag set above and this switch.
    block->setFixedTimeEnabled(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}, {In, 2}}));
    // Both new inputs appear without a switch being touched. The list is sorted by input index,
    // which is why 0 lands before the existing 2 and 5 after it.
    block->burstProp().setExternal(true);
    block->fixedRateProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}, {In, 0}, {In, 2}, {In, 5}}));
    // Clearing the override returns the switch to its default, which is off. Input 2 disappears
    // although the time is still marked external.
    block->setFixedTimeEnabled(boost::none);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}, {In, 0}, {In, 5}}));
}

TEST(GenPeriodic, OlderBodies)
{
    struct Case {
        uint32_t revision;
        uint8_t mode;
        bool fixedTime;
        bool fixedShots;
    };
    // Revision 0 stores one mode number where later bodies have two switches. Mode 1 turns on the
    // fixed time, mode 2 the fixed shots, and modes 3 and 0 neither.
    const std::vector<Case> cases{{0, 1, true, false}, {0, 2, false, true}, {0, 3, false, false}, {0, 0, false, false}};
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup g("gen_periodic", s, c.revision);
            {
                Sl::SaverGroup mode("mode", s, 0);
                // The default stays 0 in each case, so the results for modes 1 and 2 are right
                // only if the loader honours the override.
                s.writeUInt8("default", 0);
                s.writeBool("overrided", true);
                s.writeUInt8("override", c.mode);
                s.writeBool("external", false);
            }
            writeProp(s, "fixed_time", 3.0f);
            writeProp(s, "fixed_shots", uint32_t{9});
            writeProp(s, "fixed_rate", 7.0f);
            {
                // The loader has to step over this group: the values behind it must still come out
                // right and no bytes may remain.
                Sl::SaverGroup unused("unused", s, 0);
                s.writeFloat(nullptr, 1.0f);
            }
            writeProp(s, "start_phase", 0.5f);
            writeProp(s, "burst", uint32_t{4});
        });
        const auto block = loadPeriodic(bytes);
        // The mode is cast for the failure message because a uint8_t would be printed as a
        // character.
        EXPECT_EQ(block->fixedTimeEnabled(), c.fixedTime) << int(c.mode);
        EXPECT_EQ(block->fixedShotsEnabled(), c.fixedShots) << int(c.mode);
        // Neither older body holds a start delay, so it must come out as 0 instead of staying
        // without a value.
        EXPECT_EQ(block->startDelay(), 0.0f);
        EXPECT_EQ(block->fixedShots(), 9u);
        EXPECT_EQ(block->burst(), 4u);
    }

    // Here the two switches are stored directly, each in front of its value, and the mode group is
    // gone.
    const Bytes revision1 = bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("gen_periodic", s, 1);
        writeProp(s, "fixed_time_enabled", true);
        writeProp(s, "fixed_time", 3.0f);
        writeProp(s, "fixed_shots_enabled", false);
        writeProp(s, "fixed_shots", uint32_t{9});
        writeProp(s, "fixed_rate", 7.0f);
        writeProp(s, "start_phase", 0.5f);
        writeProp(s, "burst", uint32_t{4});
    });
    const auto block = loadPeriodic(revision1);
    EXPECT_TRUE(block->fixedTimeEnabled());
    EXPECT_EQ(block->startDelay(), 0.0f);
    EXPECT_EQ(block->startPhase(), 0.5f);

    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("gen_periodic", s, 3); });
    BlockGenPeriodic blank(Block::LoadTag{});
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(Generators, SaveAndLoadEveryProperty)
{
    auto periodic = BlockGenPeriodic::create();
    periodic->setFixedShotsEnabled(true);
    periodic->setStartDelay(1.5f);
    // Value and external flag are set separately and are both expected back, since a block could
    // lose one and keep the other.
    periodic->startDelayProp().setExternal(true);
    const auto back = loadBlockFromBytes(blockToBytes(*periodic));
    // The cast is unchecked and relies on the load having created the same kind of block. The
    // reference points into the pointer above, which must outlive it.
    const auto& loaded = static_cast<const BlockGenPeriodic&>(*back);
    EXPECT_TRUE(loaded.fixedShotsEnabled());
    EXPECT_EQ(loaded.startDelay(), 1.5f);
    EXPECT_TRUE(loaded.isStartDelayExternal());

    auto even = BlockGenEvenPeriodic::create();
    even->setBurst(2.5f);
    even->setFixedShotsEnabled(true);
    const auto evenBack = loadBlockFromBytes(blockToBytes(*even));
    const auto& loadedEven = static_cast<const BlockGenEvenPeriodic&>(*evenBack);
    EXPECT_EQ(loadedEven.burst(), 2.5f);
    EXPECT_TRUE(loadedEven.fixedShotsEnabled());
}

TEST(Generators, ReflectionMergesValuesButKeepsTheSwitches)
{
    auto target = BlockGenPeriodic::create();
    auto first = BlockGenPeriodic::create();
    auto second = BlockGenPeriodic::create();
    target->setFixedRate(1.0f);
    target->setFixedTimeEnabled(false);
    first->setFixedTimeEnabled(true);
    first->fixedRateProp().setDefault(3.0f);
    second->setFixedRate(8.0f);
    // Both sources offer a fixed rate: 3 as the first one's default, 8 as the second one's
    // override. The later source wins, so 8 becomes the target's default while its own override of
    // 1 stays in effect.
    target->syncReflection({target.get(), nullptr, first.get(), second.get()});
    EXPECT_EQ(target->fixedRateProp().defaultValue(), 8.0f);
    EXPECT_EQ(target->fixedRate(), 1.0f); // the own override stays
    EXPECT_FALSE(target->fixedTimeEnabled());

    target->setBurst(6u);
    const auto clone = target->clone();
    EXPECT_EQ(static_cast<BlockGenPeriodic&>(*clone).burst(), 6u);
    EXPECT_NE(clone->id(), target->id());
    // A clone starts without connectors, unlike a block from create(), which has its two outputs
    // at once.
    EXPECT_EQ(clone->numConnectors(), 0u);
}
