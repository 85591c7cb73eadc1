/*
 * Checks the distribution, direction and interpolation blocks, which are templates instantiated
 * for several value types. A table of names and factories confirms registration and round trips,
 * and the later tests look at connector order, component storage, change reports and reflection.
 * The output is listed first, followed by the inputs whose property is external. Values are set as
 * defaults or overrides on a block, then read back from a reloaded block, a clone or a reflection
 * target to see which of the two they became.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {


// Short forms that keep the expected connector lists on one line. The arguments go through
// unchanged.
Connector in(EnumConnectorType type, int32_t key)
{
    return inputConnector(type, key);
}
Connector out(EnumConnectorType type, int32_t key)
{
    return outputConnector(type, key);
}


} // namespace

TEST(FuncValueKinds, RegisteredUnderTheirNames)
{
    // The names are part of the saved format, because loading looks a block up by its factory
    // name. Renaming one would leave stored blocks of that kind unreadable.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<Block>()>>> kinds{
        {"func_distrib_float", [] { return BlockFuncDistrib<float>::create(); }},
        {"func_distrib_vec2", [] { return BlockFuncDistrib<glm::vec2>::create(); }},
        {"func_distrib_vec3", [] { return BlockFuncDistrib<glm::vec3>::create(); }},
        {"func_direction_vec2", [] { return BlockFuncDirection<glm::vec2>::create(); }},
        {"func_direction_vec3", [] { return BlockFuncDirection<glm::vec3>::create(); }},
        {"func_lerp_float", [] { return BlockFuncLerp<float>::create(); }},
        {"func_lerp_vec2", [] { return BlockFuncLerp<glm::vec2>::create(); }},
        {"func_lerp_vec3", [] { return BlockFuncLerp<glm::vec3>::create(); }},
    };
    for (const auto& [name, create] : kinds) {
        const auto blank = BlockRegistry::instance().create(name);
        ASSERT_NE(blank, nullptr) << name;
        EXPECT_EQ(blank->factoryName().text(), name);
        // A block made by the registry is blank and lists no connectors, unlike one from create(),
        // which is filled in and can be compared after loading.
        EXPECT_TRUE(blank->connectors().empty()) << name;
        EXPECT_NE(blank->asFunc(), nullptr) << name;

        const auto block = create();
        EXPECT_EQ(block->factoryName().text(), name);
        const auto back = roundTrip(*block);
        EXPECT_EQ(back->factoryName().text(), name);
        // Loading keeps the id of the saved block, in contrast to clone(), which gives a new one.
        EXPECT_EQ(back->id(), block->id()) << name;
        TestOwner owner;
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors()) << name;
    }
}

TEST(FuncValueKinds, DirectionAndLerpConnectors)
{
    auto direction = BlockFuncDirection<glm::vec2>::create();
    // The output comes first although its key is 3, so the list is not sorted by key. Both ends
    // are external in a new block, while length is not.
    EXPECT_EQ(direction->connectors(), (std::vector<Connector>{out(V2, 3), in(V2, 0), in(V2, 1)}));
    EXPECT_EQ(direction->length(), 1.0f);
    direction->lengthProp().setExternal(true);
    EXPECT_EQ(direction->connectors(), (std::vector<Connector>{out(V2, 3), in(V2, 0), in(V2, 1), in(F, 2)}));
    // Dropping an input leaves the others with their keys: key 1 remains 1 after key 0 has gone.
    direction->fromProp().setExternal(false);
    EXPECT_EQ(direction->connectors(), (std::vector<Connector>{out(V2, 3), in(V2, 1), in(F, 2)}));

    const auto lerp = BlockFuncLerp<float>::create();
    EXPECT_EQ(lerp->connectors(), (std::vector<Connector>{out(F, 3), in(F, 0), in(F, 1), in(F, 2)}));
    const auto lerp3 = BlockFuncLerp<glm::vec3>::create();
    // The two ends and the output follow the block's value type, but the interpolation input with
    // key 2 remains F for vectors too.
    EXPECT_EQ(lerp3->connectors(), (std::vector<Connector>{out(V3, 3), in(V3, 0), in(V3, 1), in(F, 2)}));
}

TEST(FuncValueKinds, DistribConnectorsFollowExternalComponents)
{
    auto block = BlockFuncDistrib<glm::vec3>::create();
    ASSERT_EQ(block->numComponents(), 3u);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{out(V3, 0)}));
    block->component(1).setExternal(true);
    // Key 0 belongs to the output, so component i has key i + 1 and component 1 appears as 2.
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{out(V3, 0), in(F, 2)}));
    block->component(0).setExternal(true);
    // Component 0 was made external later but is listed first: inputs follow component order, not
    // the order of the calls.
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{out(V3, 0), in(F, 1), in(F, 2)}));
    EXPECT_EQ(BlockFuncDistrib<float>::create()->numComponents(), 1u);
    EXPECT_EQ(BlockFuncDistrib<float>::create()->connectors(), (std::vector<Connector>{out(F, 0)}));
}

TEST(FuncValueKinds, DistribComponentsRoundTripByPosition)
{
    auto block = BlockFuncDistrib<glm::vec2>::create();
    // One component gets a default and the other an override, so that a mix-up of the two roles or
    // of the two positions shows after loading. value() combines them into (1.5, -2).
    block->component(0).setDefault(1.5f);
    block->setValue(1, -2.0f);
    block->component(1).setExternal(true);
    block->setValue(7, 9.0f); // out of range: ignored
    EXPECT_EQ(block->value(), glm::vec2(1.5f, -2.0f));

    const auto back = roundTrip(*block);
    auto& loaded = dynamic_cast<BlockFuncDistrib<glm::vec2>&>(*back);
    ASSERT_EQ(loaded.numComponents(), 2u);
    EXPECT_EQ(loaded.component(0).defaultValue(), 1.5f);
    // The value 1.5 must not come back as an override, or a later change of the default through
    // reflection would no longer be visible.
    EXPECT_FALSE(loaded.component(0).hasOverride());
    EXPECT_EQ(loaded.component(1).overrideValue(), boost::optional<float>(-2.0f));
    EXPECT_TRUE(loaded.component(1).isExternal());
    EXPECT_EQ(loaded.value(), glm::vec2(1.5f, -2.0f));

    // A body whose own group has version 1. The loader must stop with the version exception and
    // not take the empty group for a block without components.
    const Bytes newer = bytesOf([](Sl::Saver& s) {
        BlockFuncDistrib<glm::vec2>().BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_distrib_vec2", s, 1);
    });
    BlockFuncDistrib<glm::vec2> blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncValueKinds, SettersTouchButKeepConnectors)
{
    auto block = BlockFuncDirection<glm::vec3>::create();
    TestOwner owner;
    block->setOwner(&owner);
    const auto connectors = block->connectors();
    const auto revision = block->revision();
    // Cleared after setOwner, so the record checked below holds just what setLength causes.
    owner.changes.clear();
    block->setLength(2.5f);
    EXPECT_EQ(block->length(), 2.5f);
    EXPECT_NE(block->revision(), revision);
    // One setter call gives exactly one report to the owner. Two entries would mean that the
    // change was announced twice.
    EXPECT_EQ(owner.changes, std::vector<bool>{true});
    EXPECT_EQ(block->connectors(), connectors);
    // Passing none removes the override, so length() returns to the default of 1.
    block->setLength(boost::none);
    EXPECT_FALSE(block->lengthProp().hasOverride());
    EXPECT_EQ(block->length(), 1.0f);
}

TEST(FuncValueKinds, ReflectionMergeAndClone)
{
    auto block = BlockFuncDirection<glm::vec2>::create();
    auto source = BlockFuncDirection<glm::vec2>::create();
    source->fromProp().setDefault(glm::vec2(1, 2));
    source->fromProp().setExternal(false);
    block->setFrom(glm::vec2(5, 5));
    // The local override (5, 5) stays in effect, while the default (1, 2) and the cleared external
    // flag come from the source. The flag has no local override to protect it.
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->fromProp().defaultValue(), glm::vec2(1, 2));
    EXPECT_EQ(block->from(), glm::vec2(5, 5));
    EXPECT_FALSE(block->fromProp().isExternal());

    auto lerp = BlockFuncLerp<float>::create();
    auto first = BlockFuncLerp<float>::create();
    auto second = BlockFuncLerp<float>::create();
    first->interpProp().setDefault(0.75f);
    second->setInterp(0.25f);
    second->interpProp().setExternal(false);
    // Both sources offer a value: 0.75 as a default in the first and 0.25 as an override in the
    // second. The later source wins, and its effective value becomes the target's default. The
    // external flag comes from the second source too.
    lerp->syncReflection({lerp.get(), first.get(), nullptr, second.get()});
    EXPECT_EQ(lerp->interpProp().defaultValue(), 0.25f);
    EXPECT_FALSE(lerp->interpProp().isExternal());

    // A source of another kind takes no part.
    auto distrib = BlockFuncDistrib<glm::vec2>::create();
    auto distribSource = BlockFuncDistrib<glm::vec2>::create();
    distribSource->setValue(1, 4.0f);
    // The lerp block fills a source place but is of another kind, so it is passed over. The value
    // 4, an override in the distribution source, arrives as the target's default.
    distrib->syncReflection({distrib.get(), lerp.get(), distribSource.get(), nullptr});
    EXPECT_EQ(distrib->component(1).defaultValue(), 4.0f);

    lerp->setInterp(0.5f);
    lerp->fromProp().setExternal(false);
    const auto clone = lerp->clone();
    auto& copy = dynamic_cast<BlockFuncLerp<float>&>(*clone);
    EXPECT_NE(copy.id(), lerp->id());
    EXPECT_EQ(copy.interpProp().overrideValue(), boost::optional<float>(0.5f));
    EXPECT_FALSE(copy.fromProp().isExternal());
    // Was not touched on the original, so it must still be external. Together with the line above,
    // this shows that the flags are copied one by one and not reset to a common state.
    EXPECT_TRUE(copy.toProp().isExternal());
    EXPECT_TRUE(copy.connectors().empty());

    const auto distribClone = distrib->clone();
    auto& distribCopy = dynamic_cast<BlockFuncDistrib<glm::vec2>&>(*distribClone);
    ASSERT_EQ(distribCopy.numComponents(), 2u);
    // The merged 4 is a default and not an override, so equal values here show that clone() copies
    // defaults as well.
    EXPECT_EQ(distribCopy.value(), distrib->value());
}
