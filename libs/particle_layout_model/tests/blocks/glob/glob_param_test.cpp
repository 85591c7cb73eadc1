/*
 * These tests pin down the block that gives an emitter a global parameter: its single output, its
 * identity, its stored form, its change reports and its merging with reflected blocks. Values pass
 * through properties that hold a default and an optional override, and the getters return the
 * combined result. Blocks placed in an emitter raise that emitter's changed flag, while loose
 * blocks report to a TestOwner.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/emitter/emitter.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace PlmTest;

using namespace SlTest;

TEST(GlobParam, NewBlockHasOneOutputAndItsOwnId)
{
    auto block = BlockGlobParamTyped<glm::vec3>::create();
    EXPECT_EQ(block->connectors(), std::vector<Connector>{outputConnector(EnumConnectorType::Vec3, 0)});
    EXPECT_EQ(block->name(), "");
    EXPECT_EQ(block->defaultValue(), glm::vec3(0.0f));
    EXPECT_NE(block->globParamId(), boost::uuids::uuid{});
    EXPECT_EQ(BlockGlobParamTyped<glm::quat>::create()->defaultValue(), glm::quat(1, 0, 0, 0));

    // Making the value external adds no input here; the output with key 0 stays the sole
    // connector.
    block->valueProp().setExternal(true);
    EXPECT_EQ(block->connectors(), std::vector<Connector>{outputConnector(EnumConnectorType::Vec3, 0)});

    // A clone gets a new parameter id just as a new block does, whereas the save and load below
    // keeps the id.
    const auto second = BlockGlobParamTyped<glm::vec3>::create();
    const auto clone = block->clone();
    EXPECT_NE(second->globParamId(), block->globParamId());
    EXPECT_NE(static_cast<BlockGlobParam&>(*clone).globParamId(), block->globParamId());

    block->setDefaultValue(glm::vec3(1, 2, 3));
    block->setName(std::string("wind"));
    const auto back = roundTrip(*block);
    auto& loaded = dynamic_cast<BlockGlobParamTyped<glm::vec3>&>(*back);
    EXPECT_EQ(loaded.globParamId(), block->globParamId());
    EXPECT_EQ(loaded.defaultValue(), glm::vec3(1, 2, 3));
    EXPECT_EQ(loaded.name(), "wind");
    EXPECT_TRUE(loaded.valueProp().isExternal());

    // Revision 1 is already too new for this section, so the load must throw instead of reading
    // on.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("glob_glob_param", s, 1); });
    BlockGlobParamTyped<float> blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(GlobParam, NameChangesMarkTheEmitterAndTouchLightly)
{
    EffectBuilder builder;
    Emitter& emitter = builder.addEmitter();
    auto& param = add(emitter, BlockGlobParamTyped<float>::create());
    // Clear the flag after adding the block, so that the check below sees the effect of setName
    // alone.
    emitter.clearGlobalParamsChanged();
    param.setName(std::string("size"));
    EXPECT_TRUE(emitter.globalParamsChangedFlag());

    auto loose = BlockGlobParamTyped<float>::create();
    TestOwner owner;
    loose->setOwner(&owner);
    loose->setName(std::string("a"));
    loose->setDefaultValue(2.0f);
    // The name change reports false and the value change reports true.
    EXPECT_EQ(owner.changes, (std::vector<bool>{false, true}));
}

TEST(GlobParam, ReflectionMergesNameAndValueAndMarksTheEmitter)
{
    EffectBuilder builder;
    Emitter& emitter = builder.addEmitter();
    auto& target = add(emitter, BlockGlobParamTyped<float>::create());
    emitter.clearGlobalParamsChanged();
    auto first = BlockGlobParamTyped<float>::create();
    auto second = BlockGlobParamTyped<float>::create();
    auto third = BlockGlobParamTyped<float>::create();
    first->nameProp().setDefault("first");
    third->setDefaultValue(7.0f);
    target.setDefaultValue(1.0f);
    const auto id = target.globParamId();
    // The new default 7 comes from third and the name from first, so no single source supplies
    // both.
    target.syncReflection({&target, first.get(), second.get(), third.get()});
    EXPECT_EQ(target.valueProp().defaultValue(), 7.0f);
    EXPECT_EQ(target.defaultValue(), 1.0f); // the own override stays
    EXPECT_EQ(target.name(), "first");
    EXPECT_EQ(target.globParamId(), id);
    EXPECT_TRUE(emitter.globalParamsChangedFlag());
}
