// The generators beside the periodic ones: those driven by a distance or a rate, then the manual
// generator with its keys.
//
// Sections and their suites:
//   1. Generators by distance and rate  DistanceRateGenerators
//   2. The manual generator             ManualGenerator

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/reflection/reflection_sources.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/recording_visitors.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

namespace {

// ---- Generators by distance and rate ----

namespace DistanceRateTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// Flagging a property external gives the block an input connector with that property's key, and
// clearing the flag takes it away. The connector lists are compared in order, so their sequence is
// part of the contract along with the keys.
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
    // The new input goes after the two outputs although its key 0 is the lowest: the list reads 1,
    // 2, 0 and is not sorted by key.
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

// A body carries its own revision number, and loadBody decides by it whether the fields can be
// read. The rate block takes 0, 1 and 2, while the distance block already refuses 1.
TEST(DistanceRateGenerators, StoredRevisions)
{
    for (const uint32_t revision : {0u, 1u, 2u}) {
        // The same three fields are written under each revision. The switch and the rate differ
        // from a new block's false and 50, so values left at their defaults would fail the checks.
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
    // Revision 3 is the first one past the accepted range. The group holds no fields, so the
    // expected exception has to come from the revision number and not from a failed read of a
    // value.
    BlockGenApproxRate rate{Block::LoadTag{}};
    EXPECT_THROW(rate.loadBody(*revisionLoaderOver(bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("x", s, 3); }))),
                 Sl::OldLoaderVersionException);
    BlockGenDistance distance{Block::LoadTag{}};
    EXPECT_THROW(distance.loadBody(*revisionLoaderOver(bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("x", s, 1); }))),
                 Sl::OldLoaderVersionException);

    auto block = BlockGenDistance::create();
    block->setBurst(4u);
    block->setStartPhase(0.25f);
    // This round trip goes through the whole block record, not the body alone, so the concrete
    // type has to be found again from the bytes. The cast to a reference throws std::bad_cast if
    // another type comes back.
    const auto back = loadBlockFromBytes(blockToBytes(*block));
    auto& loaded = dynamic_cast<BlockGenDistance&>(*back);
    EXPECT_EQ(loaded.burst(), 4u);
    EXPECT_EQ(loaded.startPhase(), 0.25f);
    auto approx = BlockGenApproxDistance::create();
    approx->setDistance(5.0f);
    // The loaded block is a temporary that lives until the end of this full expression, long
    // enough for its distance to be read and compared.
    EXPECT_EQ(dynamic_cast<const BlockGenApproxDistance&>(*loadBlockFromBytes(blockToBytes(*approx))).distance(), 5.0f);
}

// Reflection copies the time and the rate from the source but leaves the switch alone: the source
// has it on and the target still reads false. The manual generator differs here, since its loop
// switch is merged.
TEST(DistanceRateGenerators, ReflectionKeepsTheRateSwitch)
{
    auto target = BlockGenApproxRate::create();
    auto source = BlockGenApproxRate::create();
    source->setFixedTimeEnabled(true);
    source->setFixedTime(9.0f);
    source->setFixedRate(11.0f);
    // The sources go in a fixed order with the target itself first, and a slot without a source is
    // null. Time goes from 2 to 9 and rate from 50 to 11.
    target->syncReflection({target.get(), source.get(), nullptr, nullptr});
    EXPECT_FALSE(target->fixedTimeEnabled());
    EXPECT_EQ(target->fixedTime(), 9.0f);
    EXPECT_EQ(target->fixedRate(), 11.0f);
}

// compileForInit is handed one link at a time and adds an operation when the block is at the
// output end of that link. Called for a link that enters the block, it adds nothing.
TEST(DistanceRateGenerators, InitChainsReadTheBurstOutputs)
{
    System effect("fx");
    auto owned = std::make_unique<Emitter>("e");
    Emitter& emitter = *owned;
    // Ownership moves into the effect here, but the emitter object stays where it is, so the
    // reference taken above remains valid as long as the effect lives.
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    auto& rate = add(emitter, BlockGenApproxRate::create());
    auto& distance = add(emitter, BlockGenDistance::create());
    TestFunc& reader = add<TestFunc>(emitter, 2);
    TestFunc& feeder = add<TestFunc>(emitter, 0);
    // The rate input exists only while the property is external, so the flag has to be set before
    // the feeder is connected to it.
    rate.fixedRateProp().setExternal(true);
    // The order of these three calls fixes the link indices used below: 0 is rate to reader, 1 is
    // distance to reader and 2 is feeder to rate.
    emitter.connectBlocks(rate, BlockGenApproxRate::BurstSizeKey, reader, 0);
    emitter.connectBlocks(distance, BlockGenDistance::BurstPositionKey, reader, 1);
    emitter.connectBlocks(feeder, TestFunc::OutputKey, rate, BlockGenApproxRate::FixedRateKey);

    auto systemCompiler = std::make_shared<TestSystemCompiler>(effect);
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, emitter);
    ExportChainBuilder init(compiler);
    rate.compileForInit(init, emitter.linkAt(0));
    distance.compileForInit(init, emitter.linkAt(1));
    rate.compileForInit(init, emitter.linkAt(2)); // its input end: nothing
    EXPECT_EQ(init.operations(), (std::vector<ExportOperation>{{&rate, 1}, {&distance, 0}}));
}

} // namespace DistanceRateTests

// ---- The manual generator ----

namespace ManualGeneratorTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// Builds a revision 0 body, in which the whole generator is one text property. The property is
// laid out by hand as a default value, an override group and the external flag, because the
// current block saves revision 1.
Bytes legacyBody(const std::string& text)
{
    return bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup g("gen_approx_manual", s, 0);
        Sl::SaverGroup p("text", s, 0);
        savePropValue("default", s, text);
        {
            // False states that there is no override, so the text above is the value in force. The
            // braces end this group before the external flag is written, which keeps the flag in
            // the outer group.
            Sl::SaverGroup o("override", s, 0);
            s.writeBool(nullptr, false);
        }
        s.writeBool("external", false);
    });
}

// Returns the keys in connector order. The check inside is an EXPECT because ASSERT macros need a
// function returning void.
std::vector<int32_t> inputKeys(const Block& block)
{
    std::vector<int32_t> keys;
    for (const Connector& c : block.connectors()) {
        EXPECT_TRUE(c.isInput());
        keys.push_back(c.index);
    }
    return keys;
}

// The expected body is written out field by field, so a changed order, name or revision in
// saveBody shows up as a byte difference. A new block starts with one key at time 0 with value 25.
TEST(ManualGenerator, NewBlockAndItsStoredBody)
{
    auto block = BlockGenApproxManual::create();
    EXPECT_EQ(block->numKeys(), 1u);
    EXPECT_EQ(block->keyTime(0), 0.0f);
    EXPECT_EQ(block->keyValue(0), 25.0f);
    EXPECT_EQ(block->periodLength(), 1.0f);
    EXPECT_TRUE(block->looped());
    EXPECT_TRUE(block->connectors().empty());

    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    EXPECT_EQ(body, bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup g("gen_approx_manual", s, 1);
        block->startTimeProp().save("startTime", s);
        block->periodLengthProp().save("periodLength", s);
        block->periodsIntervalProp().save("periodsInterval", s);
        block->loopedProp().save("looped", s);
        block->numKeysProp().save("numKeys", s);
        // The keys come last, in an unnamed group of their own with its own revision, after the
        // count that tells a reader how many to expect.
        Sl::SaverGroup keys(nullptr, s, 0);
        block->keyTimeProp(0).save("keyTime", s);
        block->keyValueProp(0).save("keyValue", s);
    }));
}

// The key count drives the property list: growing adds a time and a value per key, and shrinking
// removes them together with their connectors.
TEST(ManualGenerator, KeyCountResizesKeysAndTheirProperties)
{
    auto block = BlockGenApproxManual::create();
    const size_t baseProps = block->props().size();
    block->setNumKeys(3u);
    // Two keys more than the initial one, with two properties each, make 4.
    EXPECT_EQ(block->props().size(), baseProps + 4);
    EXPECT_EQ(block->keyTime(2), 0.0f);
    EXPECT_EQ(block->keyValue(2), 0.0f);
    EXPECT_EQ(block->keyValue(0), 25.0f);

    block->keyValueProp(2).setExternal(true);
    EXPECT_EQ(inputKeys(*block), std::vector<int32_t>{25});
    block->startTimeProp().setExternal(true);
    EXPECT_EQ(inputKeys(*block), (std::vector<int32_t>{0, 25}));

    // Dropping keys 1 and 2 takes input 25 with it, since it belonged to the value of key 2. The
    // start time's input 0 stays.
    block->setNumKeys(1u);
    EXPECT_EQ(block->props().size(), baseProps);
    EXPECT_EQ(inputKeys(*block), std::vector<int32_t>{0});
    block->setNumKeys(0u);
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    BlockGenApproxManual empty{Block::LoadTag{}};
    readAll(body, [&](Sl::Loader& l) { empty.loadBody(l); });
    EXPECT_EQ(empty.numKeys(), 0u);
    // None withdraws the count that was set, and it reads 1 again. The key is a fresh one with
    // value 0, because the original with 25 was dropped when the count went to zero.
    block->setNumKeys(boost::none);
    EXPECT_EQ(block->numKeys(), 1u);
    EXPECT_EQ(block->keyValue(0), 0.0f);
}

TEST(ManualGenerator, KeysKeepOverridesAndFlagsThroughSaveCloneAndChangers)
{
    auto block = BlockGenApproxManual::create();
    block->setNumKeys(2u);
    block->setKeyTime(1, 0.5f);
    const auto changer = block->keyValueChanger(1);
    changer->setOverride(50.0f);
    EXPECT_EQ(block->keyValue(1), 50.0f);
    block->keyTimeProp(1).setExternal(true);
    // Taken after the external flag is set, so the difference checked below can come only from the
    // changer's reset.
    const auto revision = block->revision();
    block->keyTimeChanger(1)->resetOverride();
    EXPECT_NE(block->revision(), revision);
    block->setKeyTime(1, 0.75f);

    const auto back = loadBlockFromBytes(blockToBytes(*block));
    auto& loaded = dynamic_cast<BlockGenApproxManual&>(*back);
    // An ASSERT, because the lines below index key 1 and must not run if that key is missing.
    ASSERT_EQ(loaded.numKeys(), 2u);
    EXPECT_EQ(loaded.keyTime(1), 0.75f);
    EXPECT_EQ(loaded.keyValue(1), 50.0f);
    EXPECT_TRUE(loaded.keyTimeProp(1).isExternal());
    EXPECT_TRUE(loaded.keyValueProp(1).hasOverride());

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockGenApproxManual&>(*clone);
    EXPECT_EQ(copy.keyTime(1), 0.75f);
    EXPECT_TRUE(copy.keyTimeProp(1).isExternal());
    EXPECT_EQ(copy.props().size(), block->props().size());
}

// In the old text the first field is the start time, the second the period length and the fourth
// the loop switch. Fields from the fifth on are read in pairs of key time and key value.
TEST(ManualGenerator, OldTextBodies)
{
    BlockGenApproxManual block{Block::LoadTag{}};
    // After the four leading fields come the pairs 0;25 and 0.5;50, which gives two keys.
    readAll(legacyBody("0;1;0;1;0;25;0.5;50"), [&](Sl::Loader& l) { block.loadBody(l); });
    EXPECT_EQ(block.periodLength(), 1.0f);
    EXPECT_TRUE(block.looped());
    ASSERT_EQ(block.numKeys(), 2u);
    EXPECT_EQ(block.keyTime(1), 0.5f);
    EXPECT_EQ(block.keyValue(1), 50.0f);

    BlockGenApproxManual short_{Block::LoadTag{}};
    // The fifth field, 0.2, is a time without a value. It is dropped without an error and leaves
    // no keys.
    readAll(legacyBody("0;2;0;0;0.2"), [&](Sl::Loader& l) { short_.loadBody(l); });
    EXPECT_FALSE(short_.looped());
    EXPECT_EQ(short_.numKeys(), 0u);
    EXPECT_EQ(short_.periodLength(), 2.0f);

    BlockGenApproxManual signedLoop{Block::LoadTag{}};
    // A leading plus sign is accepted, and a loop field of -1 counts as on, so the switch is not
    // limited to 0 and 1.
    readAll(legacyBody("+1.5;2;0;-1"), [&](Sl::Loader& l) { signedLoop.loadBody(l); });
    EXPECT_EQ(signedLoop.startTime(), 1.5f);
    EXPECT_TRUE(signedLoop.looped());

    // Refused in turn: three fields where four are needed, an empty text, a field that is no
    // number, empty fields after a key time, a decimal comma, and a loop field that is not a whole
    // number.
    for (const char* bad : {"0;1;0", "", "0;1;x;1", "0;1;0;1;0;;", "0;1,5;0;1", "0;1;0;1.5"}) {
        BlockGenApproxManual refused{Block::LoadTag{}};
        EXPECT_THROW(refused.loadBody(*revisionLoaderOver(legacyBody(bad))), Sl::CorruptedDataException) << bad;
    }
    BlockGenApproxManual newer{Block::LoadTag{}};
    EXPECT_THROW(newer.loadBody(*revisionLoaderOver(bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("x", s, 2); }))),
                 Sl::OldLoaderVersionException);
}

// Sources are merged key by key, and a source with fewer keys is passed over for those it lacks. A
// later source wins where it has a value set, as with 80 for key 0, but its untouched count and
// loop switch do not undo what the system source set.
TEST(ManualGenerator, ReflectionSkipsSourcesWithoutTheKey)
{
    auto target = BlockGenApproxManual::create();
    auto system = BlockGenApproxManual::create();
    auto direct = BlockGenApproxManual::create();
    system->setNumKeys(3u);
    system->setKeyTime(2, 0.9f);
    system->setLooped(false);
    direct->setKeyValue(0, 80.0f);
    // The direct source has one key: keys 1 and 2 come from the system source alone.
    target->syncReflection({target.get(), system.get(), nullptr, direct.get()});
    ASSERT_EQ(target->numKeys(), 3u);
    EXPECT_FALSE(target->looped()); // the switch takes part
    EXPECT_EQ(target->keyTime(2), 0.9f);
    EXPECT_EQ(target->keyValue(0), 80.0f);
    EXPECT_EQ(target->keyValue(1), 0.0f);

    RecordingWriter writer;
    target->writeExport(writer, 0);
    EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{GenApproxManualSlot, 0}}));
}

} // namespace ManualGeneratorTests

} // namespace
