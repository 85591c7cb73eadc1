/*
 * Drives the three conversion blocks and the move block through their public calls and compares
 * connector lists, saved bytes and property values. A connector's key stays fixed while an
 * external flag decides whether its input is listed, so the expected lists grow and shrink as
 * flags change. Persistence is checked by saving, loading and saving again, and bad input is built
 * by hand with moveBody. Reflection is checked by passing a block and its sources to
 * syncReflection and reading back defaults, overrides and types. A reloaded block gets an owner
 * before its connectors are compared.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <functional>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {



// A saved "func_move" body whose "type" holds the given default byte, then a float speed.
Bytes moveBody(uint8_t type)
{
    // The holder is a Float block so that speedProp<float>() is not null further down. The stored
    // type byte is independent of it, so the speed stays a float whatever byte is asked for.
    BlockFuncMove holder(EnumConnectorType::Float);
    return bytesOf([&](Sl::Saver& s) {
        // The qualified call bypasses the virtual saveBody and writes the BlockFunc section alone,
        // which leaves the "func_move" group to be written by hand.
        holder.BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_move", s, 0);
        {
            Sl::SaverGroup t("type", s, 0);
            s.writeUInt8("default", type);
            s.writeBool("overrided", false);
            s.writeBool("external", false);
        }
        holder.speedProp<float>()->save("speed", s);
    });
}

} // namespace

TEST(FuncConversions, ConnectorsAndRoundTrips)
{
    auto conv = BlockFuncConv2to3::create();
    // The output already has key 2 while no input uses key 1. That key belongs to z and appears
    // once z is external, so existing connections keep their keys when the flag flips.
    EXPECT_EQ(conv->connectors(), (std::vector<Connector>{inputConnector(V2, 0), outputConnector(V3, 2)}));
    conv->zProp().setExternal(true);
    EXPECT_EQ(conv->connectors(),
              (std::vector<Connector>{inputConnector(V2, 0), inputConnector(F, 1), outputConnector(V3, 2)}));

    auto rot2vec = BlockFuncRot2Vec::create();
    EXPECT_EQ(rot2vec->length(), 1.0f);
    EXPECT_EQ(rot2vec->connectors(), (std::vector<Connector>{inputConnector(F, 0), outputConnector(V2, 2)}));
    rot2vec->lengthProp().setExternal(true);
    EXPECT_EQ(rot2vec->connectors(),
              (std::vector<Connector>{inputConnector(F, 0), inputConnector(F, 1), outputConnector(V2, 2)}));

    auto vec2rot = BlockFuncVec2Rot::create();
    EXPECT_EQ(vec2rot->connectors(), (std::vector<Connector>{inputConnector(V2, 0), outputConnector(F, 1)}));
    // Here the input starts out external, so clearing the flag takes its connector away and leaves
    // the output alone.
    vec2rot->inputProp().setExternal(false);
    EXPECT_EQ(vec2rot->connectors(), (std::vector<Connector>{outputConnector(F, 1)}));

    conv->setZ(5.0f);
    rot2vec->setAngle(90.0f);
    vec2rot->setInput(glm::vec2(0, 1));
    // The element type is spelled out because the three get() calls return different pointer
    // types, from which a braced list could not be deduced.
    for (const Block* block : std::initializer_list<const Block*>{conv.get(), rot2vec.get(), vec2rot.get()}) {
        const auto name = block->factoryName().text();
        // ASSERT leaves the test at once when the name is not registered, while the EXPECT lines
        // below let the remaining blocks run.
        ASSERT_NE(BlockRegistry::instance().create(block->factoryName()), nullptr) << name;
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        const auto back = loadBlock(*revisionLoaderOver(bytes));
        // Saving the reloaded block must give the same bytes, so a field lost or altered on
        // loading shows up even where no getter is checked.
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes) << name;
        TestOwner owner;
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors()) << name;
        const auto clone = block->clone();
        // The values set before the loop are overrides, and the clone carries them. Connectors are
        // not carried over: the fresh clone lists none.
        EXPECT_TRUE(clone->hasOverrides()) << name;
        EXPECT_TRUE(clone->connectors().empty()) << name;
    }

    // The block's own override survives a sync; the default follows the sources.
    auto source = BlockFuncConv2to3::create();
    source->zProp().setDefault(2.0f);
    // The block itself comes first in the list and unused places are null. With an override of 5
    // and a source default of 2, z() stays 5 and the default becomes 2. The external flag, set at
    // the top of the test, is taken from the source and ends up false.
    conv->syncReflection({conv.get(), source.get(), nullptr, nullptr});
    EXPECT_EQ(conv->z(), 5.0f);
    EXPECT_EQ(conv->zProp().defaultValue(), 2.0f);
    EXPECT_FALSE(conv->zProp().isExternal());
}

TEST(FuncMove, ConnectorsFollowTypeAndSpeedFlag)
{
    auto block = BlockFuncMove::create(V3);
    EXPECT_EQ(block->type(), V3);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(V3, 2)}));
    TestOwner owner;
    block->setOwner(&owner);
    // Cleared after setOwner so that the emptiness check below sees just what setSpeedExternal
    // reports.
    owner.changes.clear();
    const auto revision = block->revision();
    block->setSpeedExternal(false); // unchanged: nothing happens
    EXPECT_EQ(block->revision(), revision);
    EXPECT_TRUE(owner.changes.empty());
    block->setSpeedExternal(true);
    EXPECT_EQ(block->connectors(),
              (std::vector<Connector>{inputConnector(V3, 0), inputConnector(V3, 1), outputConnector(V3, 2)}));

    block->setSpeed(glm::vec3(1, 2, 3));
    block->setSpeed(7.0f); // another value type: ignored
    EXPECT_EQ(block->speedProp<glm::vec3>()->value(), glm::vec3(1, 2, 3));
    EXPECT_EQ(block->speedProp<float>(), nullptr);
    EXPECT_EQ(BlockFuncMove::create(F)->connectors(),
              (std::vector<Connector>{inputConnector(F, 0), outputConnector(F, 2)}));
}

TEST(FuncMove, SavesTheSpeedOfItsTypeAndRefusesOtherTypes)
{
    auto block = BlockFuncMove::create(V2);
    block->setSpeed(glm::vec2(3, -1));
    const auto back = roundTrip(*block);
    // A cast to a reference throws std::bad_cast if the loader built another class, so this line
    // also checks the block's kind.
    auto& loaded = dynamic_cast<BlockFuncMove&>(*back);
    EXPECT_EQ(loaded.type(), V2);
    ASSERT_NE(loaded.speedProp<glm::vec2>(), nullptr);
    ASSERT_TRUE(loaded.speedProp<glm::vec2>()->hasOverride());
    EXPECT_EQ(*loaded.speedProp<glm::vec2>()->overrideValue(), glm::vec2(3, -1));
    EXPECT_EQ(loaded.props().size(), 2u);
    const auto clone = block->clone();
    EXPECT_EQ(dynamic_cast<BlockFuncMove&>(*clone).speedProp<glm::vec2>()->value(), glm::vec2(3, -1));

    {
        BlockFuncMove blank{Block::LoadTag{}};
        // Type byte 0 loads as a float block, which matches the float speed in the body. The
        // refusals below differ from this body in that byte alone, so it must be what causes them.
        blank.loadBody(*revisionLoaderOver(moveBody(0)));
        EXPECT_EQ(blank.type(), F);
        EXPECT_NE(blank.speedProp<float>(), nullptr);
    }
    for (const uint8_t type : {3, 4, 200}) {
        BlockFuncMove blank{Block::LoadTag{}};
        EXPECT_THROW(blank.loadBody(*revisionLoaderOver(moveBody(type))), Sl::CorruptedDataException);
    }
}

TEST(FuncMove, ReflectionOfAnotherTypeReplacesTheSpeed)
{
    auto block = BlockFuncMove::create(F);
    block->setSpeed(4.0f);
    auto source = BlockFuncMove::create(V3);
    source->speedProp<glm::vec3>()->setDefault(glm::vec3(0, 0, 9));
    // The block had a float override of 4, which has no meaning for a vec3. The speed property is
    // replaced along with the type, so the override is gone and the source's default (0, 0, 9)
    // shows through.
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->type(), V3);
    ASSERT_NE(block->speedProp<glm::vec3>(), nullptr);
    EXPECT_EQ(block->speedProp<glm::vec3>()->value(), glm::vec3(0, 0, 9));
    EXPECT_FALSE(block->speedProp<glm::vec3>()->hasOverride());

    // The type comes from the direct source's override; the other source's float speed is
    // never read as a vec2.
    auto target = BlockFuncMove::create(F);
    auto floatSource = BlockFuncMove::create(F);
    floatSource->setSpeed(1.0f);
    auto vec2Direct = BlockFuncMove::create(V2);
    vec2Direct->typeProp().setOverride(V2);
    vec2Direct->setSpeed(glm::vec2(5, 5));
    // Two sources disagree: floatSource offers 1.0 and vec2Direct offers (5, 5). The target
    // becomes V2, so the value it ends with can come from vec2Direct alone.
    target->syncReflection({target.get(), floatSource.get(), nullptr, vec2Direct.get()});
    EXPECT_EQ(target->type(), V2);
    ASSERT_NE(target->speedProp<glm::vec2>(), nullptr);
    EXPECT_EQ(target->speedProp<glm::vec2>()->value(), glm::vec2(5, 5));
}
