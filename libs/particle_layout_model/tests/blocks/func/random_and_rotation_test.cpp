/*
 * Checks the random and rotation function blocks: how they are registered, stored, cloned,
 * connected and merged with reflection sources. One table of factories sends each kind through the
 * same round trip, and separate tests then pin the defaults and connector keys of single kinds.
 * The random vector block gets extra attention because its stored type decides the type of its
 * output connector, so bodies with chosen type bytes are built by randomVecBody. Loaded blocks are
 * given a TestOwner before their connectors are read.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <functional>
#include <typeindex>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {



// A saved "func_random_vec" body whose "type" holds the given default and override bytes.
Bytes randomVecBody(uint8_t def, boost::optional<uint8_t> over)
{
    // The holder supplies the BlockFunc section and serves as the block that the separate radius
    // property is built on. Its own vector type does not reach the bytes, since the type group is
    // written by hand.
    BlockFuncRandomVec holder(EnumVectorTypes::Vec2);
    const Prop<float> radius(holder, 2.0f);
    return bytesOf([&](Sl::Saver& s) {
        holder.BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_random_vec", s, 0);
        {
            Sl::SaverGroup type("type", s, 0);
            s.writeUInt8("default", def);
            // The override byte follows only when this flag is true. A body without an override
            // must leave the byte out, not write a dummy value.
            s.writeBool("overrided", over.has_value());
            if (over) {
                s.writeUInt8("override", *over);
            }
            s.writeBool("external", false);
        }
        radius.save("radius", s);
    });
}

} // namespace

TEST(FuncRandomAndRotation, EveryKindRoundTripsAndRegisters)
{
    // Each factory changes something from the freshly created state where the kind has settings,
    // so that the round trip has overrides and external flags to lose. The last kind is used as
    // created.
    const std::vector<std::function<std::unique_ptr<Block>()>> makers{
        [] {
            auto b = BlockFuncRandom::create();
            b->setEnd(5.0f);
            b->startProp().setExternal(true);
            return b;
        },
        [] {
            auto b = BlockFuncRandomVec::create(EnumVectorTypes::Vec3);
            b->setRadiusExternal(true);
            return b;
        },
        [] {
            auto b = BlockFuncRotationAxis::create();
            b->setAxis(glm::vec3(1, 0, 0));
            b->setAngleExternal(true);
            return b;
        },
        [] {
            auto b = BlockFuncRotationFromAxes::create();
            b->setType(BlockFuncRotationFromAxes::EnumType(5));
            b->setSecondAxisExternal(true);
            return b;
        },
        [] { return BlockFuncAxisFromRotation::create(); },
    };
    for (const auto& make : makers) {
        const auto block = make();
        const auto name = block->factoryName().text();
        const auto blank = BlockRegistry::instance().create(block->factoryName());
        ASSERT_NE(blank, nullptr) << name;
        // Compares the dynamic types, which catches a factory name that is registered but creates
        // the wrong class.
        EXPECT_EQ(std::type_index(typeid(*blank)), std::type_index(typeid(*block))) << name;
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        const auto back = loadBlock(*revisionLoaderOver(bytes));
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes) << name;
        // A loaded block lists no connectors until it has an owner. After setOwner the list must
        // equal that of the block that was saved.
        EXPECT_TRUE(back->connectors().empty()) << name;
        TestOwner owner;
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors()) << name;
        const auto clone = block->clone();
        // A clone is a new block with its own id, but it must agree with the original on whether
        // overrides exist.
        EXPECT_NE(clone->id(), block->id());
        EXPECT_EQ(clone->hasOverrides(), block->hasOverrides()) << name;
    }
    // Equal bytes would not notice a value stored in the wrong role, so one block is read back by
    // value: 5 has to be the override while the default is still 1.
    const auto random = roundTrip(*makers[0]());
    auto& loaded = dynamic_cast<BlockFuncRandom&>(*random);
    EXPECT_EQ(loaded.end(), 5.0f);
    EXPECT_EQ(loaded.endProp().defaultValue(), 1.0f);
}

TEST(FuncRandomAndRotation, Connectors)
{
    auto random = BlockFuncRandom::create();
    EXPECT_EQ(random->start(), 0.0f);
    EXPECT_EQ(random->end(), 1.0f);
    // Start and end hold keys 0 and 1 but are not external in a new block, so just the output with
    // key 2 is listed. Making end external adds key 1 without moving the output.
    EXPECT_EQ(random->connectors(), (std::vector<Connector>{outputConnector(F, 2)}));
    random->endProp().setExternal(true);
    EXPECT_EQ(random->connectors(), (std::vector<Connector>{inputConnector(F, 1), outputConnector(F, 2)}));

    auto vec = BlockFuncRandomVec::create(EnumVectorTypes::Vec3);
    EXPECT_EQ(vec->connectors(), (std::vector<Connector>{outputConnector(V3, 1)}));
    // Taken before the flag changes, to show that a new external flag counts as a change to the
    // block as well as altering its connectors.
    const auto revision = vec->revision();
    vec->setRadiusExternal(true);
    EXPECT_EQ(vec->connectors(), (std::vector<Connector>{inputConnector(F, 0), outputConnector(V3, 1)}));
    EXPECT_NE(vec->revision(), revision);
    EXPECT_EQ(BlockFuncRandomVec::create(EnumVectorTypes::Vec2)->connectors(),
              (std::vector<Connector>{outputConnector(V2, 1)}));

    auto axis = BlockFuncRotationAxis::create();
    EXPECT_EQ(axis->axis(), glm::vec3(0, 0, 1));
    EXPECT_EQ(axis->angle(), 1.0f);
    axis->setAngleExternal(true);
    EXPECT_EQ(axis->connectors(), (std::vector<Connector>{inputConnector(F, 1), outputConnector(Q, 2)}));

    auto axes = BlockFuncRotationFromAxes::create();
    EXPECT_EQ(axes->type(), BlockFuncRotationFromAxes::EnumType(0));
    EXPECT_EQ(axes->firstAxis(), glm::vec3(1, 0, 0));
    EXPECT_EQ(axes->secondAxis(), glm::vec3(0, 1, 0));
    EXPECT_EQ(axes->connectors(), (std::vector<Connector>{outputConnector(Q, 2)}));
    TestOwner owner;
    // The owner is attached before the first change, and its record is cleared after it. The
    // repeated call is then the only thing that could add an entry or move the revision.
    axes->setOwner(&owner);
    axes->setFirstAxisExternal(true);
    const auto afterFirst = axes->revision();
    owner.changes.clear();
    axes->setFirstAxisExternal(true); // unchanged: nothing happens
    EXPECT_EQ(axes->revision(), afterFirst);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(axes->connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(Q, 2)}));

    EXPECT_EQ(BlockFuncAxisFromRotation::create()->connectors(),
              (std::vector<Connector>{inputConnector(Q, 0), outputConnector(V3, 1), outputConnector(V3, 2),
                                      outputConnector(V3, 3)}));
}

TEST(FuncRandomAndRotation, StoredVectorTypeDecidesTheOutput)
{
    struct Case {
        uint8_t def;
        boost::optional<uint8_t> over;
        EnumConnectorType output;
    };
    // The first case stores default 1 with override 0, and the override wins, giving V2. The
    // second stores 2, which is brought down to 1 and gives V3. The third stores 0 with no
    // override and gives V2.
    for (const Case& c : {Case{1, uint8_t(0), V2}, Case{2, boost::none, V3}, Case{0, boost::none, V2}}) {
        BlockFuncRandomVec block{Block::LoadTag{}};
        block.loadBody(*revisionLoaderOver(randomVecBody(c.def, c.over)));
        // Any stored type above the 3D one loads as the 3D one.
        EXPECT_EQ(static_cast<uint8_t>(block.typeProp().defaultValue()), std::min<uint8_t>(c.def, 1));
        // The radius comes after the type in the body, so reading 2 here also shows that the type
        // group was consumed to its end, with or without the override byte.
        EXPECT_EQ(block.radius(), 2.0f);
        TestOwner owner;
        block.setOwner(&owner);
        EXPECT_EQ(block.connectors(), (std::vector<Connector>{outputConnector(c.output, 1)}));
    }

    // The group is written with version 1 and no content. The loader has to refuse it on the
    // version, before it tries to read fields from it.
    const Bytes newer = bytesOf([](Sl::Saver& s) {
        BlockFuncAxisFromRotation().BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_axis_from_rotation", s, 1);
    });
    BlockFuncAxisFromRotation blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncRandomAndRotation, ReflectionDropsOnlySharedOverrides)
{
    auto block = BlockFuncRandomVec::create(EnumVectorTypes::Vec2);
    block->typeProp().setOverride(EnumVectorTypes::Vec3);
    block->setRadius(3.0f);
    auto source = BlockFuncRandomVec::create(EnumVectorTypes::Vec2);
    source->radiusProp().setDefault(0.5f);
    // The two overrides fare differently. The type goes back to the source's Vec2 and loses its
    // override of Vec3. The radius takes 0.5 as its new default but keeps its own 3, so radius()
    // still returns 3.
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->type(), EnumVectorTypes::Vec2);
    EXPECT_FALSE(block->typeProp().hasOverride());
    EXPECT_EQ(block->radiusProp().defaultValue(), 0.5f);
    EXPECT_EQ(block->radius(), 3.0f);
}
