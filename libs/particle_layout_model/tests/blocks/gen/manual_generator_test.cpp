/*
 * Checks the manual generator, whose list of keys can change in length, and the two forms its body
 * is stored in. Setting the key count creates or removes the key properties, and with them the
 * connectors, so the count has to be set before a key is addressed. The same keys are then
 * followed through saving, cloning, changers and reflection. Two helpers serve the tests: one
 * writes the old text form as bytes, the other reduces a block's connectors to their input keys.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/recording_visitors.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace SlTest;
using namespace PlmTest;

namespace {

// The text is stored as an ordinary property, so its override and external parts must follow it
// even though both are off.
Bytes legacyBody(const std::string& text)
{
    return bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup g("gen_approx_manual", s, 0);
        Sl::SaverGroup p("text", s, 0);
        savePropValue("default", s, text);
        {
            Sl::SaverGroup o("override", s, 0);
            s.writeBool(nullptr, false);
        }
        s.writeBool("external", false);
    });
}

std::vector<int32_t> inputKeys(const Block& block)
{
    std::vector<int32_t> keys;
    for (const Connector& c : block.connectors()) {
        EXPECT_TRUE(c.isInput());
        keys.push_back(c.index);
    }
    return keys;
}

} // namespace

// The block's own properties write the expected bytes, so this pins the order, names and grouping
// of the fields and not how a single property is encoded.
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
        Sl::SaverGroup keys(nullptr, s, 0);
        block->keyTimeProp(0).save("keyTime", s);
        block->keyValueProp(0).save("keyValue", s);
    }));
}

// Goes from one key to three, back to one, to zero, and finally to an unset count.
TEST(ManualGenerator, KeyCountResizesKeysAndTheirProperties)
{
    auto block = BlockGenApproxManual::create();
    const size_t baseProps = block->props().size();
    block->setNumKeys(3u);
    EXPECT_EQ(block->props().size(), baseProps + 4);
    // An added key starts at time 0 and value 0; the 25 belongs to the key that create() makes.
    EXPECT_EQ(block->keyTime(2), 0.0f);
    EXPECT_EQ(block->keyValue(2), 0.0f);
    EXPECT_EQ(block->keyValue(0), 25.0f);

    block->keyValueProp(2).setExternal(true);
    EXPECT_EQ(inputKeys(*block), std::vector<int32_t>{25});
    block->startTimeProp().setExternal(true);
    // Input 0 is listed before 25 although its property was flagged later, so the order does not
    // depend on when the flags were set.
    EXPECT_EQ(inputKeys(*block), (std::vector<int32_t>{0, 25}));

    block->setNumKeys(1u);
    EXPECT_EQ(block->props().size(), baseProps);
    EXPECT_EQ(inputKeys(*block), std::vector<int32_t>{0});
    block->setNumKeys(0u);
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    // Zero keys is a valid stored state and is not raised to one on loading.
    BlockGenApproxManual empty{Block::LoadTag{}};
    readAll(body, [&](Sl::Loader& l) { empty.loadBody(l); });
    EXPECT_EQ(empty.numKeys(), 0u);
    block->setNumKeys(boost::none);
    EXPECT_EQ(block->numKeys(), 1u);
    EXPECT_EQ(block->keyValue(0), 0.0f);
}

// A value set through a changer has to behave like one set on the block: it is read back at once,
// raises the override flag and survives saving.
TEST(ManualGenerator, KeysKeepOverridesAndFlagsThroughSaveCloneAndChangers)
{
    auto block = BlockGenApproxManual::create();
    block->setNumKeys(2u);
    block->setKeyTime(1, 0.5f);
    const auto changer = block->keyValueChanger(1);
    changer->setOverride(50.0f);
    EXPECT_EQ(block->keyValue(1), 50.0f);
    block->keyTimeProp(1).setExternal(true);
    const auto revision = block->revision();
    // Resetting removes the 0.5 set earlier and has to be noticed as a change to the block. The
    // time is then set to 0.75, the value expected after loading and cloning.
    block->keyTimeChanger(1)->resetOverride();
    EXPECT_NE(block->revision(), revision);
    block->setKeyTime(1, 0.75f);

    const auto back = loadBlockFromBytes(blockToBytes(*block));
    auto& loaded = dynamic_cast<BlockGenApproxManual&>(*back);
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

// Old bodies are turned into ordinary properties and keys on loading, so the checks use the same
// getters as for a new block.
TEST(ManualGenerator, OldTextBodies)
{
    BlockGenApproxManual block{Block::LoadTag{}};
    readAll(legacyBody("0;1;0;1;0;25;0.5;50"), [&](Sl::Loader& l) { block.loadBody(l); });
    EXPECT_EQ(block.periodLength(), 1.0f);
    EXPECT_TRUE(block.looped());
    ASSERT_EQ(block.numKeys(), 2u);
    EXPECT_EQ(block.keyTime(1), 0.5f);
    EXPECT_EQ(block.keyValue(1), 50.0f);

    BlockGenApproxManual short_{Block::LoadTag{}};
    // Five fields: the switch is 0, so not looped, and the lone 0.2 makes no key.
    readAll(legacyBody("0;2;0;0;0.2"), [&](Sl::Loader& l) { short_.loadBody(l); });
    EXPECT_FALSE(short_.looped());
    EXPECT_EQ(short_.numKeys(), 0u);
    EXPECT_EQ(short_.periodLength(), 2.0f);

    BlockGenApproxManual signedLoop{Block::LoadTag{}};
    readAll(legacyBody("+1.5;2;0;-1"), [&](Sl::Loader& l) { signedLoop.loadBody(l); });
    EXPECT_EQ(signedLoop.startTime(), 1.5f);
    EXPECT_TRUE(signedLoop.looped());

    // An incomplete last pair is tolerated, but a field that is empty or unreadable is corrupt
    // data. The text is added to the failure message to tell the cases apart.
    for (const char* bad : {"0;1;0", "", "0;1;x;1", "0;1;0;1;0;;", "0;1,5;0;1", "0;1;0;1.5"}) {
        BlockGenApproxManual refused{Block::LoadTag{}};
        EXPECT_THROW(refused.loadBody(*revisionLoaderOver(legacyBody(bad))), Sl::CorruptedDataException) << bad;
    }
    BlockGenApproxManual newer{Block::LoadTag{}};
    EXPECT_THROW(newer.loadBody(*revisionLoaderOver(bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("x", s, 2); }))),
                 Sl::OldLoaderVersionException);
}

// Key 0 gets its value from the direct source, while key 2 gets 0.9 from the system source because
// the direct one ends at key 0.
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
    // The recorded pair is the writer slot and the index passed in. The slot is a plain 26 here,
    // so renumbering the slots means changing this line.
    EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{26, 0}}));
}
