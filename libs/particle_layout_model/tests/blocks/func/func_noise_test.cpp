/*
 * Checks the noise block: its default values, the inputs that appear when a property is made
 * external, and how it is stored, cloned and merged. An external flag adds an input with a key
 * fixed for that property, so other inputs may come and go without moving a link. Stored forms are
 * compared byte for byte, either with a second save or with a stream written by hand, and a block
 * read from an older layout has to save like one set up directly.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/props/prop_value_io.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

TEST(FuncNoise, NewBlockHasTheDefaultsAndTheKeysStayFixed)
{
    Emitter emitter{"emitter"};
    auto& noise = add(emitter, BlockFuncNoise::create());
    EXPECT_EQ(noise.connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(V3, 1)}));
    EXPECT_EQ(noise.smoothness(), 1000.0f);
    EXPECT_EQ(noise.type(), EnumFuncNoise3Type::Linear);
    EXPECT_EQ(noise.outputScale(), 1.0f);
    EXPECT_EQ(noise.outputLow(), glm::vec3(-1.0f));
    EXPECT_EQ(noise.outputHigh(), glm::vec3(1.0f));
    EXPECT_EQ(noise.animation(), glm::vec3(0.0f));
    EXPECT_FALSE(noise.additive());

    // The scale's input has key 3 even though no input with key 2 exists yet. Keys belong to
    // properties, not to positions in the list, and inputs are listed by key ahead of the output.
    noise.outputScaleProp().setExternal(true);
    EXPECT_EQ(noise.connectors(),
              (std::vector<Connector>{inputConnector(V3, 0), inputConnector(F, 3), outputConnector(V3, 1)}));
    auto& feed = add(emitter, std::make_unique<TestFunc>(0));
    emitter.connectBlocks(feed, TestFunc::OutputKey, noise, BlockFuncNoise::OutputScaleKey);
    // Puts the input with key 2 in front of the linked one and then takes it away again. The link
    // is attached to key 3, so it must survive both changes of the list.
    noise.smoothnessProp().setExternal(true);
    EXPECT_EQ(noise.connectors(), (std::vector<Connector>{inputConnector(V3, 0), inputConnector(F, 2),
                                                          inputConnector(F, 3), outputConnector(V3, 1)}));
    noise.smoothnessProp().setExternal(false);
    EXPECT_EQ(noise.numConnectors(), 3u);
    EXPECT_EQ(emitter.numLinks(), 1u);

    // Setters change values, never connectors.
    noise.setSmoothness(0.0f);
    noise.setType(EnumFuncNoise3Type::Cubic);
    EXPECT_EQ(noise.smoothness(), 0.0f);
    EXPECT_EQ(noise.numConnectors(), 3u);
}

TEST(FuncNoise, StoredBodyRevisionsCloneAndReflection)
{
    auto block = BlockFuncNoise::create();
    block->setAnimation(glm::vec3(1.0f, 2.0f, 3.0f));
    block->setAdditive(true);
    block->outputScaleProp().setExternal(true);
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncNoise&>(*back);
    EXPECT_EQ(loaded.animation(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(loaded.additive());
    EXPECT_TRUE(loaded.isOutputScaleExternal());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    // The type's group holds "overrided" false followed directly by "external".
    EXPECT_EQ(bytesOf([&](Sl::Saver& s) { block->typeProp().save("type", s); }), bytesOf([](Sl::Saver& s) {
                  Sl::SaverGroup group("type", s, 0);
                  // The type was never set on this block, so the stored default is the initial
                  // Linear, written as the byte 0. With no override there is no override value
                  // between the two flags.
                  s.writeUInt8("default", 0);
                  s.writeBool("overrided", false);
                  s.writeBool("external", false);
              }));

    // Revision 0 has no animation.
    const Bytes old = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        // The fields must be written in the order the loader reads them; the animation is the one
        // property left out.
        Sl::SaverGroup body("func_noise", s, 0);
        block->smoothnessProp().save("smoothness", s);
        block->typeProp().save("type", s);
        block->outputScaleProp().save("output_scale", s);
        block->outputLowProp().save("output_low", s);
        block->outputHighProp().save("output_high", s);
        block->additiveProp().save("additive", s);
    });
    BlockFuncNoise blank{Block::LoadTag{}};
    readAll(old, [&](Sl::Loader& l) { blank.loadBody(l); });
    EXPECT_EQ(blank.animation(), glm::vec3(0.0f));
    // The missing animation has to come back as a default of zero, not as an override, or a later
    // merge would treat it as the user's value.
    EXPECT_FALSE(blank.animationProp().hasOverride());
    EXPECT_TRUE(blank.additive());
    const Bytes resaved = bytesOf([&](Sl::Saver& s) { blank.saveBody(s); });
    // Brings the original to the state the old stream describes, with no animation override and a
    // zero default. Both blocks then save in the current layout, so equal bytes show that nothing
    // else was lost in reading revision 0.
    block->setAnimation(boost::none);
    block->animationProp().setDefault(glm::vec3(0.0f));
    EXPECT_EQ(resaved, bytesOf([&](Sl::Saver& s) { block->saveBody(s); }));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        // Revision 2 lies above the newest one the loader accepts, so it must throw before it
        // looks for any field.
        Sl::SaverGroup g("func_noise", s, 2);
    });
    BlockFuncNoise other{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { other.loadBody(l); }), Sl::OldLoaderVersionException);

    // A clone keeps the flags, so its connectors on attach are the block's.
    block->smoothnessProp().setExternal(true);
    const auto copy = block->clone();
    TestOwner owner;
    // A clone gets its connectors when an owner is set, so the comparison has to come after this
    // call.
    copy->setOwner(&owner);
    EXPECT_EQ(copy->connectors(), block->connectors());

    // The reflection takes the sources' flags.
    auto target = BlockFuncNoise::create();
    target->syncReflection({target.get(), nullptr, block.get(), nullptr});
    EXPECT_TRUE(target->isSmoothnessExternal());
    EXPECT_TRUE(target->isOutputScaleExternal());
    EXPECT_TRUE(target->additive());
}
