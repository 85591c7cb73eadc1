// The functions, from the plain value kinds up: direction, lerp and distribution, moves and
// conversions, splits and force moves, random values and rotations, 2D and 3D transforms, noise,
// curves, areas, paths and expressions.
//
// Sections and their suites:
//    1. Value kinds: direction, lerp, distribution  FuncValueKinds
//    2. Moves and conversions                       FuncConversions, FuncMove
//    3. Splits and force moves                      FuncSplitVec, FuncForceMove
//    4. Random values and rotations                 FuncRandomAndRotation
//    5. 2D transforms                               FuncTransform
//    6. 3D transforms                               FuncTransform3, Transform3Fixture
//    7. Noise                                       FuncNoise
//    8. Curves                                      FuncCurves
//    9. Areas                                       FuncArea, AreaChainFixture
//   10. Paths                                       FuncPath, PathChainFixture
//   11. Expressions                                 ExpressionTypes, FuncExpression

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/export/expression_type_conversion.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/props/prop_changer.h"
#include "particle_layout_model/props/prop_value_io.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/emitter_compile_setup.h"
#include "particle_layout_model/testing/plots.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "particle_system/expression/compiled_expression.h"

#include "utils/curves/plot_key.h"

#include "serializer/exceptions.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeindex>

namespace {

// ---- Value kinds: direction, lerp, distribution ----

namespace ValueKindTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

Connector in(EnumConnectorType type, int32_t key)
{
    return inputConnector(type, key);
}
Connector out(EnumConnectorType type, int32_t key)
{
    return outputConnector(type, key);
}

// Two ways to get a block are compared for each name. The registry gives a blank one, with no
// connectors, ready for loading, while create() gives one with its defaults and connectors in
// place. The name has to agree in both, because a saved block is found again by it.
TEST(FuncValueKinds, RegisteredUnderTheirNames)
{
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
        // An assertion and not an expectation, since the next lines dereference the pointer and an
        // unregistered name would end the whole run.
        ASSERT_NE(blank, nullptr) << name;
        EXPECT_EQ(blank->factoryName().text(), name);
        EXPECT_TRUE(blank->connectors().empty()) << name;
        EXPECT_NE(blank->asFunc(), nullptr) << name;

        const auto block = create();
        EXPECT_EQ(block->factoryName().text(), name);
        const auto back = roundTrip(*block);
        EXPECT_EQ(back->factoryName().text(), name);
        EXPECT_EQ(back->id(), block->id()) << name;
        TestOwner owner;
        // Loading leaves the connector list empty until the block has an owner, so the comparison
        // on the next line needs this call first.
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors()) << name;
    }
}

// The output heads the list although its key, 3, is the highest; the inputs follow in key order.
// From and to start as external and so have connectors from the beginning, while the length of a
// direction has one only after its flag is set.
TEST(FuncValueKinds, DirectionAndLerpConnectors)
{
    auto direction = BlockFuncDirection<glm::vec2>::create();
    EXPECT_EQ(direction->connectors(), (std::vector<Connector>{out(V2, 3), in(V2, 0), in(V2, 1)}));
    EXPECT_EQ(direction->length(), 1.0f);
    direction->lengthProp().setExternal(true);
    EXPECT_EQ(direction->connectors(), (std::vector<Connector>{out(V2, 3), in(V2, 0), in(V2, 1), in(F, 2)}));
    // Clearing a flag takes away that one input. Key 1 keeps its number and does not move up to 0,
    // so links stored by key still mean the same input.
    direction->fromProp().setExternal(false);
    EXPECT_EQ(direction->connectors(), (std::vector<Connector>{out(V2, 3), in(V2, 1), in(F, 2)}));

    const auto lerp = BlockFuncLerp<float>::create();
    EXPECT_EQ(lerp->connectors(), (std::vector<Connector>{out(F, 3), in(F, 0), in(F, 1), in(F, 2)}));
    const auto lerp3 = BlockFuncLerp<glm::vec3>::create();
    // The interpolation input at key 2 stays a float for a vec3 lerp; only the two ends and the
    // result take the value type.
    EXPECT_EQ(lerp3->connectors(), (std::vector<Connector>{out(V3, 3), in(V3, 0), in(V3, 1), in(F, 2)}));
}

// Key 0 belongs to the output, so component i has its input at key i + 1: component 1 opens key 2,
// component 0 opens key 1. The flags are set here in the reverse order to show that the list is
// sorted by key and not by the time of the change.
TEST(FuncValueKinds, DistribConnectorsFollowExternalComponents)
{
    auto block = BlockFuncDistrib<glm::vec3>::create();
    ASSERT_EQ(block->numComponents(), 3u);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{out(V3, 0)}));
    block->component(1).setExternal(true);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{out(V3, 0), in(F, 2)}));
    block->component(0).setExternal(true);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{out(V3, 0), in(F, 1), in(F, 2)}));
    EXPECT_EQ(BlockFuncDistrib<float>::create()->numComponents(), 1u);
    EXPECT_EQ(BlockFuncDistrib<float>::create()->connectors(), (std::vector<Connector>{out(F, 0)}));
}

TEST(FuncValueKinds, DistribComponentsRoundTripByPosition)
{
    auto block = BlockFuncDistrib<glm::vec2>::create();
    // One component is set through its default and the other through an override. After loading,
    // both must come back in the same place: value() alone would give (1.5, -2) even if a default
    // had been turned into an override, hence the separate checks of defaultValue, hasOverride and
    // overrideValue below.
    block->component(0).setDefault(1.5f);
    block->setValue(1, -2.0f);
    block->component(1).setExternal(true);
    block->setValue(7, 9.0f); // out of range: ignored
    EXPECT_EQ(block->value(), glm::vec2(1.5f, -2.0f));

    const auto back = roundTrip(*block);
    auto& loaded = dynamic_cast<BlockFuncDistrib<glm::vec2>&>(*back);
    ASSERT_EQ(loaded.numComponents(), 2u);
    EXPECT_EQ(loaded.component(0).defaultValue(), 1.5f);
    EXPECT_FALSE(loaded.component(0).hasOverride());
    EXPECT_EQ(loaded.component(1).overrideValue(), boost::optional<float>(-2.0f));
    EXPECT_TRUE(loaded.component(1).isExternal());
    EXPECT_EQ(loaded.value(), glm::vec2(1.5f, -2.0f));

    const Bytes newer = bytesOf([](Sl::Saver& s) {
        // The section shared by function blocks has to come first, since loadBody reads it before
        // the group of the kind itself. Without it the load would fail for another reason than the
        // revision number of the group.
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
    // Attaching the owner above may already have left reports in the list, so it is emptied to
    // count the one from setLength alone.
    owner.changes.clear();
    block->setLength(2.5f);
    EXPECT_EQ(block->length(), 2.5f);
    EXPECT_NE(block->revision(), revision);
    EXPECT_EQ(owner.changes, std::vector<bool>{true});
    EXPECT_EQ(block->connectors(), connectors);
    // Passing none removes the override and the default of 1.0 shows through again. It is not the
    // same as setting the length to 1.0, which would leave an override behind.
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
    // The block itself comes first in the argument list, then its possible sources, any of which
    // may be null. The source's value arrives as the block's default, (1, 2), and its external
    // flag is taken as it stands, but the block's own (5, 5) remains the value in force.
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
    // With two sources, an override in the later one beats a default in the earlier one: 0.25 wins
    // over 0.75. The result is stored as the default of the target, which has no override of its
    // own here.
    lerp->syncReflection({lerp.get(), first.get(), nullptr, second.get()});
    EXPECT_EQ(lerp->interpProp().defaultValue(), 0.25f);
    EXPECT_FALSE(lerp->interpProp().isExternal());

    // A source of another kind takes no part.
    auto distrib = BlockFuncDistrib<glm::vec2>::create();
    auto distribSource = BlockFuncDistrib<glm::vec2>::create();
    distribSource->setValue(1, 4.0f);
    // The lerp stands in the first source slot, so the merge has to pass over it and still reach
    // the matching block in the next slot. The override of 4 there becomes the default of
    // component 1.
    distrib->syncReflection({distrib.get(), lerp.get(), distribSource.get(), nullptr});
    EXPECT_EQ(distrib->component(1).defaultValue(), 4.0f);

    lerp->setInterp(0.5f);
    lerp->fromProp().setExternal(false);
    // A clone takes over values, overrides and flags but gets an id of its own, and it stays
    // without connectors because it has no owner yet.
    const auto clone = lerp->clone();
    auto& copy = dynamic_cast<BlockFuncLerp<float>&>(*clone);
    EXPECT_NE(copy.id(), lerp->id());
    EXPECT_EQ(copy.interpProp().overrideValue(), boost::optional<float>(0.5f));
    EXPECT_FALSE(copy.fromProp().isExternal());
    EXPECT_TRUE(copy.toProp().isExternal());
    EXPECT_TRUE(copy.connectors().empty());

    const auto distribClone = distrib->clone();
    auto& distribCopy = dynamic_cast<BlockFuncDistrib<glm::vec2>&>(*distribClone);
    ASSERT_EQ(distribCopy.numComponents(), 2u);
    EXPECT_EQ(distribCopy.value(), distrib->value());
}

} // namespace ValueKindTests

// ---- Moves and conversions ----

namespace MoveTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// A saved "func_move" body whose "type" holds the given default byte, then a float speed.
Bytes moveBody(uint8_t type)
{
    // The holder is a float move only so that it owns a float speed to write. The type byte is
    // written by hand and can therefore disagree with the speed that follows, which the refusal
    // test below relies on.
    BlockFuncMove holder(EnumConnectorType::Float);
    return bytesOf([&](Sl::Saver& s) {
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

TEST(FuncConversions, ConnectorsAndRoundTrips)
{
    auto conv = BlockFuncConv2to3::create();
    EXPECT_EQ(conv->connectors(), (std::vector<Connector>{inputConnector(V2, 0), outputConnector(V3, 2)}));
    // Z is a plain value at first and gets an input, key 1, only once its flag is set. In this
    // kind the list has inputs before the output, unlike the direction and lerp blocks above.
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
    vec2rot->inputProp().setExternal(false);
    EXPECT_EQ(vec2rot->connectors(), (std::vector<Connector>{outputConnector(F, 1)}));

    // Each block gets one override here, otherwise hasOverrides() on its clone in the loop below
    // would have nothing to show.
    conv->setZ(5.0f);
    rot2vec->setAngle(90.0f);
    vec2rot->setInput(glm::vec2(0, 1));
    for (const Block* block : std::initializer_list<const Block*>{conv.get(), rot2vec.get(), vec2rot.get()}) {
        const auto name = block->factoryName().text();
        ASSERT_NE(BlockRegistry::instance().create(block->factoryName()), nullptr) << name;
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        const auto back = loadBlock(*revisionLoaderOver(bytes));
        // Comparing the bytes of a second save covers fields the test does not read one by one,
        // including the id and the revision that are stored with the block.
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes) << name;
        TestOwner owner;
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors()) << name;
        const auto clone = block->clone();
        EXPECT_TRUE(clone->hasOverrides()) << name;
        EXPECT_TRUE(clone->connectors().empty()) << name;
    }

    // The block's own override survives a sync; the default follows the sources.
    auto source = BlockFuncConv2to3::create();
    source->zProp().setDefault(2.0f);
    conv->syncReflection({conv.get(), source.get(), nullptr, nullptr});
    EXPECT_EQ(conv->z(), 5.0f);
    EXPECT_EQ(conv->zProp().defaultValue(), 2.0f);
    // The external flag is not protected the way the override is. It was set to true near the top
    // of this test, and the sync replaces it with the source's false, so the z input goes away
    // with it.
    EXPECT_FALSE(conv->zProp().isExternal());
}

TEST(FuncMove, ConnectorsFollowTypeAndSpeedFlag)
{
    auto block = BlockFuncMove::create(V3);
    EXPECT_EQ(block->type(), V3);
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(V3, 2)}));
    TestOwner owner;
    block->setOwner(&owner);
    owner.changes.clear();
    // Both the list of changes and the revision are noted after the owner is attached, so any
    // difference later on comes from setSpeedExternal. A call with the present value must leave
    // both as they are; otherwise each idle call would count as an edit.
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
    // Asking for the speed under another value type gives null and not a converted value. Callers
    // have to test the pointer, or know the type of the block, before they read through it.
    EXPECT_EQ(block->speedProp<float>(), nullptr);
    EXPECT_EQ(BlockFuncMove::create(F)->connectors(),
              (std::vector<Connector>{inputConnector(F, 0), outputConnector(F, 2)}));
}

TEST(FuncMove, SavesTheSpeedOfItsTypeAndRefusesOtherTypes)
{
    auto block = BlockFuncMove::create(V2);
    block->setSpeed(glm::vec2(3, -1));
    const auto back = roundTrip(*block);
    auto& loaded = dynamic_cast<BlockFuncMove&>(*back);
    EXPECT_EQ(loaded.type(), V2);
    ASSERT_NE(loaded.speedProp<glm::vec2>(), nullptr);
    ASSERT_TRUE(loaded.speedProp<glm::vec2>()->hasOverride());
    EXPECT_EQ(*loaded.speedProp<glm::vec2>()->overrideValue(), glm::vec2(3, -1));
    // Two properties, the type and the one speed that fits it. The block does not keep speeds for
    // the types it is not using.
    EXPECT_EQ(loaded.props().size(), 2u);
    const auto clone = block->clone();
    EXPECT_EQ(dynamic_cast<BlockFuncMove&>(*clone).speedProp<glm::vec2>()->value(), glm::vec2(3, -1));

    {
        BlockFuncMove blank{Block::LoadTag{}};
        blank.loadBody(*revisionLoaderOver(moveBody(0)));
        EXPECT_EQ(blank.type(), F);
        EXPECT_NE(blank.speedProp<float>(), nullptr);
    }
    // These bytes name no type a move can have, so loading has to stop at the type and must not go
    // on to read the speed. A new block is used for each byte, so that no case sees what an
    // earlier failed load left behind.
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
    // A float override cannot be kept once the block turns into a vec3 move. The old speed of 4
    // goes together with its override, and the new speed property starts from the source's
    // default, (0, 0, 9). This is an exception to the rule that a block's own overrides outlive a
    // sync.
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
    // The float source is merged before the vec2 one, so the final type has to be settled before
    // any speed is read. If speeds were merged first, the 1.0 of the float source would be asked
    // for as a vec2.
    target->syncReflection({target.get(), floatSource.get(), nullptr, vec2Direct.get()});
    EXPECT_EQ(target->type(), V2);
    ASSERT_NE(target->speedProp<glm::vec2>(), nullptr);
    EXPECT_EQ(target->speedProp<glm::vec2>()->value(), glm::vec2(5, 5));
}

} // namespace MoveTests

// ---- Splits and force moves ----

namespace SplitAndForceMoveTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// The four connectors a force move has in any state: two inputs at keys 0 and 1, two outputs at
// keys 2 and 3. The vec2 kind is the one used in the connector checks that share this list.
const std::vector<Connector> moveBase{inputConnector(V2, 0), inputConnector(V2, 1), outputConnector(V2, 2),
                                      outputConnector(V2, 3)};

std::vector<Connector> moveBasePlus(std::vector<Connector> extra)
{
    std::vector<Connector> list = moveBase;
    // Optional inputs come after the fixed outputs in this kind, so the expected list is built by
    // appending. The caller has to pass them in key order, because the comparison is by position.
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

// The saved body of a force-move block with the given stored counts and no entries.
Bytes forceMoveBody(uint32_t numForces, uint32_t numVels)
{
    return bytesOf([&](Sl::Saver& s) {
        BlockFuncForceMove<glm::vec2>().BlockFunc::saveBody(s);
        Sl::SaverGroup g("force_move", s, 0);
        {
            Sl::SaverGroup count("num_forces", s, 0);
            s.writeUInt32("default", numForces);
            // The count's override is a group of its own inside "num_forces", holding a nameless
            // false flag and no value. Both groups close at the end of the block, the inner one
            // first, as the savers are destroyed in reverse order.
            Sl::SaverGroup over("override", s, 0);
            s.writeBool(nullptr, false);
        }
        s.writeBool("external", false);
        (void)numVels;
    });
}

TEST(FuncSplitVec, ConnectorsAndBodyOfBothKinds)
{
    const auto split3 = BlockFuncSplitVec<glm::vec3>::create();
    // The input has key 0 and component i comes out at key i + 1, always as a float. The vec2 kind
    // has the same keys without the last one.
    EXPECT_EQ(split3->connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(F, 1),
                                                            outputConnector(F, 2), outputConnector(F, 3)}));
    const auto split2 = BlockFuncSplitVec<glm::vec2>::create();
    EXPECT_EQ(split2->connectors(),
              (std::vector<Connector>{inputConnector(V2, 0), outputConnector(F, 1), outputConnector(F, 2)}));
    // The two pointers have different types, so both are cast to the base; a braced list in a
    // range-for needs one element type.
    for (const Block* block : {static_cast<const Block*>(split2.get()), static_cast<const Block*>(split3.get())}) {
        const auto back = roundTrip(*block);
        EXPECT_EQ(back->factoryName(), block->factoryName());
        TestOwner owner;
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors());
        EXPECT_NE(block->clone()->id(), block->id());
    }
    // The body is the function-block section alone.
    const Bytes body = bytesOf([&](Sl::Saver& s) { split3->saveBody(s); });
    // Splitting has no settings to store, so its body adds no group of its own after the shared
    // section. Adding one would change the format of saved files, and this comparison would show
    // it.
    const Bytes funcOnly = bytesOf([&](Sl::Saver& s) { split3->BlockFunc::saveBody(s); });
    EXPECT_EQ(body, funcOnly);
    EXPECT_EQ(BlockRegistry::instance().create("func_split_vec2")->factoryName().text(), "func_split_vec2");
}

TEST(FuncForceMove, NewBlockAndCountSetters)
{
    auto block = BlockFuncForceMove<glm::vec2>::create();
    EXPECT_EQ(block->numForces(), 1u);
    EXPECT_EQ(block->force(0), glm::vec2(0.0f));
    EXPECT_EQ(block->numVels(), 0u);
    EXPECT_EQ(block->drag(), 0.0f);
    EXPECT_EQ(block->connectors(), moveBase);

    // Growing from one force to three adds entries at the end with zero values. Force 0 is left
    // alone.
    block->setNumForces(3u);
    ASSERT_EQ(block->numForces(), 3u);
    EXPECT_EQ(block->force(2), glm::vec2(0.0f));
    block->forceProp(2).setExternal(true);
    block->dragProp().setExternal(true);
    // Forces have keys from 256 and velocities from 512, with drag at 4. Force 2 is therefore 256
    // + 2 = 258, and velocity 1 below is 512 + 1 = 513. The inputs are listed by key, whatever
    // order the flags were set in.
    EXPECT_EQ(block->connectors(), moveBasePlus({inputConnector(F, 4), inputConnector(V2, 258)}));
    block->setNumVels(2u);
    block->velProp(1).setExternal(true);
    block->forceProp(0).setExternal(true);
    EXPECT_EQ(block->connectors(), moveBasePlus({inputConnector(F, 4), inputConnector(V2, 256),
                                                 inputConnector(V2, 258), inputConnector(V2, 513)}));
    // Shrinking to one force drops force 2 together with its flag, so input 258 disappears. Force
    // 0 at key 256 and the velocity at 513 keep their connectors.
    block->setNumForces(1u);
    EXPECT_EQ(block->numForces(), 1u);
    EXPECT_EQ(block->connectors(),
              moveBasePlus({inputConnector(F, 4), inputConnector(V2, 256), inputConnector(V2, 513)}));
    block->setNumForces(boost::none);
    EXPECT_EQ(block->numForces(), 1u);

    // Counts beyond what the record holds are clamped; out-of-range indices are ignored.
    block->setNumVels(1000u);
    EXPECT_EQ(block->numVels(), 255u);
    // The property itself holds the limited number, not just the list, so a save cannot write
    // 1000. With 255 entries the highest index is 254, which puts the last force key at 510, still
    // below the first velocity key of 512.
    EXPECT_EQ(block->numVelsProp().value(), 255u);
    block->setForce(5, glm::vec2(1.0f));
    // Index 255 is the first one outside a list of 255 velocities, so this checks the very edge of
    // the range. The call on force 5 above is out of range as well, since the block is back to one
    // force.
    block->setVel(255, glm::vec2(1.0f));
    block->setForce(0, glm::vec2(0, -9.8f));
    EXPECT_EQ(block->force(0), glm::vec2(0, -9.8f));
}

TEST(FuncForceMove, SavesEntriesInOrderAndRefusesOversizedCounts)
{
    auto block = BlockFuncForceMove<glm::vec3>::create();
    block->setNumForces(2u);
    block->setNumVels(1u);
    block->setForce(1, glm::vec3(0, -9.8f, 0));
    // The velocity is stored as a default and the force above as an override, so the round trip
    // goes through both forms. vel(0) later reads the default, because no override hides it.
    block->velProp(0).setDefault(glm::vec3(1, 0, 0));
    block->velProp(0).setExternal(true);
    block->setDrag(0.5f);
    const auto back = roundTrip(*block);
    auto& loaded = dynamic_cast<BlockFuncForceMove<glm::vec3>&>(*back);
    ASSERT_EQ(loaded.numForces(), 2u);
    ASSERT_EQ(loaded.numVels(), 1u);
    ASSERT_TRUE(loaded.forceProp(1).hasOverride());
    EXPECT_EQ(*loaded.forceProp(1).overrideValue(), glm::vec3(0, -9.8f, 0));
    EXPECT_EQ(loaded.vel(0), glm::vec3(1, 0, 0));
    EXPECT_EQ(loaded.drag(), 0.5f);
    EXPECT_EQ(loaded.numForcesProp().overrideValue(), boost::optional<unsigned int>(2u));
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), block->connectors());

    // Stored counts above 255 are refused, and never make room up front.
    for (const uint32_t count : {256u, 0xFFFFFFFFu}) {
        BlockFuncForceMove<glm::vec2> blank{Block::LoadTag{}};
        EXPECT_THROW(blank.loadBody(*revisionLoaderOver(forceMoveBody(count, 0))), Sl::CorruptedDataException);
    }
    // A count of 200 is within the limit and passes that check, but no entries follow in the body.
    // The load then fails while it reads them, and the test accepts any exception since the kind
    // depends on what the loader meets first.
    BlockFuncForceMove<glm::vec2> truncated{Block::LoadTag{}};
    EXPECT_ANY_THROW(truncated.loadBody(*revisionLoaderOver(forceMoveBody(200, 0))));

    const Bytes newer = bytesOf([](Sl::Saver& s) {
        BlockFuncForceMove<glm::vec2>().BlockFunc::saveBody(s);
        Sl::SaverGroup g("force_move", s, 1);
    });
    BlockFuncForceMove<glm::vec2> blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncForceMove, ReflectionFollowsSourceCountsAndKeepsLocalOverrides)
{
    auto block = BlockFuncForceMove<glm::vec3>::create();
    block->setNumForces(5u);
    block->setForce(0, glm::vec3(7.0f));
    auto source = BlockFuncForceMove<glm::vec3>::create();
    // Changing the property's default does not resize the list by itself. The setter on the next
    // line is what applies the count, and clearing the override lets the default of 3 count.
    source->numForcesProp().setDefault(3u);
    source->setNumForces(boost::none); // default 3 made effective
    ASSERT_EQ(source->numForces(), 3u);
    source->forceProp(2).setDefault(glm::vec3(0, 1, 0));
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->numForces(), 3u);
    // The count is shared by the reflection, so the block's own 5 is given up for the source's 3.
    // Entry values are not shared in that sense: force 0 keeps its local (7, 7, 7), while force 2,
    // which had no override, shows the source's default.
    EXPECT_FALSE(block->numForcesProp().hasOverride());
    EXPECT_EQ(block->force(0), glm::vec3(7.0f));
    EXPECT_EQ(block->force(2), glm::vec3(0, 1, 0));

    // A later source's count beyond the first source's list: the missing entries come from
    // the sources that have them.
    auto few = BlockFuncForceMove<glm::vec3>::create();
    auto many = BlockFuncForceMove<glm::vec3>::create();
    many->setNumVels(2u);
    many->velProp(1).setDefault(glm::vec3(4.0f));
    many->setVel(1, glm::vec3(2.0f));
    auto target = BlockFuncForceMove<glm::vec3>::create();
    // The first source has no velocities and the last one has two, so entry 1 can be read from the
    // last one alone. There the override of 2 hides the default of 4, and the merged 2 becomes a
    // default in the target, without an override.
    target->syncReflection({target.get(), few.get(), nullptr, many.get()});
    ASSERT_EQ(target->numVels(), 2u);
    EXPECT_EQ(target->vel(1), glm::vec3(2.0f));
    EXPECT_FALSE(target->velProp(1).hasOverride());

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockFuncForceMove<glm::vec3>&>(*clone);
    EXPECT_EQ(copy.numForces(), 3u);
    ASSERT_TRUE(copy.forceProp(0).hasOverride());
    EXPECT_EQ(*copy.forceProp(0).overrideValue(), glm::vec3(7.0f));
    EXPECT_TRUE(copy.connectors().empty());
}

} // namespace SplitAndForceMoveTests

// ---- Random values and rotations ----

namespace RandomAndRotationTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// A saved "func_random_vec" body whose "type" holds the given default and override bytes.
Bytes randomVecBody(uint8_t def, boost::optional<uint8_t> over)
{
    BlockFuncRandomVec holder(EnumVectorTypes::Vec2);
    // A free-standing property with the holder as its owner. It lets the radius be written after a
    // type group made by hand, without going through the holder's own saveBody, which would write
    // the holder's real type.
    const Prop<float> radius(holder, 2.0f);
    return bytesOf([&](Sl::Saver& s) {
        holder.BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_random_vec", s, 0);
        {
            Sl::SaverGroup type("type", s, 0);
            s.writeUInt8("default", def);
            s.writeBool("overrided", over.has_value());
            // The override byte exists only behind a true flag. After a false one "external"
            // follows at once, so a reader that expected the byte regardless would take the wrong
            // data for the next field.
            if (over) {
                s.writeUInt8("override", *over);
            }
            s.writeBool("external", false);
        }
        radius.save("radius", s);
    });
}

TEST(FuncRandomAndRotation, EveryKindRoundTripsAndRegisters)
{
    // Each maker but the last changes a value or a flag, so the round trips below carry more than
    // defaults. The vector and rotation kinds also open an optional input, which makes the
    // connector comparison tell a lost flag from a kept one.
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
        // The registry returns a base pointer, so the dynamic types are compared. A name
        // registered with the wrong class would pass a test for null but not this one.
        EXPECT_EQ(std::type_index(typeid(*blank)), std::type_index(typeid(*block))) << name;
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        const auto back = loadBlock(*revisionLoaderOver(bytes));
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes) << name;
        EXPECT_TRUE(back->connectors().empty()) << name;
        TestOwner owner;
        back->setOwner(&owner);
        EXPECT_EQ(back->connectors(), block->connectors()) << name;
        const auto clone = block->clone();
        EXPECT_NE(clone->id(), block->id());
        // Compared with the original and not with true, because a block in this list may have no
        // override at all, as with the last maker.
        EXPECT_EQ(clone->hasOverrides(), block->hasOverrides()) << name;
    }
    const auto random = roundTrip(*makers[0]());
    auto& loaded = dynamic_cast<BlockFuncRandom&>(*random);
    EXPECT_EQ(loaded.end(), 5.0f);
    // The stored 5 came from an override, and the default of 1 has to stay underneath it. If
    // loading folded the two together, clearing the override later would no longer bring back 1.
    EXPECT_EQ(loaded.endProp().defaultValue(), 1.0f);
}

TEST(FuncRandomAndRotation, Connectors)
{
    auto random = BlockFuncRandom::create();
    EXPECT_EQ(random->start(), 0.0f);
    EXPECT_EQ(random->end(), 1.0f);
    EXPECT_EQ(random->connectors(), (std::vector<Connector>{outputConnector(F, 2)}));
    random->endProp().setExternal(true);
    EXPECT_EQ(random->connectors(), (std::vector<Connector>{inputConnector(F, 1), outputConnector(F, 2)}));

    auto vec = BlockFuncRandomVec::create(EnumVectorTypes::Vec3);
    EXPECT_EQ(vec->connectors(), (std::vector<Connector>{outputConnector(V3, 1)}));
    // Opening an input changes what is saved and what can be connected, so it has to count as an
    // edit. The revision is noted just before the call to show that this one step changes it.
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
    axes->setOwner(&owner);
    axes->setFirstAxisExternal(true);
    // Taken after the first, effective call. The second call with the same value must then leave
    // the revision and the list of changes untouched.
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
    // The first case has default 1 and override 0, and the override decides: vec2. The second has
    // a stored 2 and no override, which is held at 1 and gives a vec3 output. The third is a plain
    // 0, a vec2.
    for (const Case& c : {Case{1, uint8_t(0), V2}, Case{2, boost::none, V3}, Case{0, boost::none, V2}}) {
        BlockFuncRandomVec block{Block::LoadTag{}};
        block.loadBody(*revisionLoaderOver(randomVecBody(c.def, c.over)));
        // Any stored type above the 3D one loads as the 3D one.
        EXPECT_EQ(static_cast<uint8_t>(block.typeProp().defaultValue()), std::min<uint8_t>(c.def, 1));
        EXPECT_EQ(block.radius(), 2.0f);
        TestOwner owner;
        // The output type cannot be checked before this point, since the connectors of a block
        // made with the load tag are built when it gets an owner.
        block.setOwner(&owner);
        EXPECT_EQ(block.connectors(), (std::vector<Connector>{outputConnector(c.output, 1)}));
    }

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
    // The two settings take different paths through the same call. The type is shared, so the
    // local Vec3 override is removed and the source's Vec2 applies. The radius is local: its
    // default becomes 0.5 but the value in force stays 3.
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->type(), EnumVectorTypes::Vec2);
    EXPECT_FALSE(block->typeProp().hasOverride());
    EXPECT_EQ(block->radiusProp().defaultValue(), 0.5f);
    EXPECT_EQ(block->radius(), 3.0f);
}

} // namespace RandomAndRotationTests

// ---- 2D transforms ----

namespace TransformTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

glm::vec2 apply(const glm::mat3& m, const glm::vec2& v)
{
    // The third coordinate of 1 lets the translation in the last column take part; with 0 the
    // matrix would only rotate and scale.
    const glm::vec3 r = m * glm::vec3(v, 1.0f);
    return {r.x, r.y};
}

void expectNear(const glm::vec2& a, const glm::vec2& b)
{
    // A rotation by 90 degrees has no exact cosine of zero in float arithmetic, so the results are
    // compared within a small tolerance.
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

const std::vector<Connector> fixedConnectors{inputConnector(EnumConnectorType::Vec2, 0),
                                             outputConnector(EnumConnectorType::Vec2, 1)};

// Position, rotation and scale can be flagged as external, and the flags are stored, but this
// block opens no input for them. The list stays at one vec2 input and one vec2 output, for the
// plain and the inverted form alike.
TEST(FuncTransform, FixedConnectorsWhateverTheFlags)
{
    for (const bool inverted : {false, true}) {
        auto block = BlockFuncTransform::create(inverted);
        EXPECT_EQ(block->connectors(), fixedConnectors);
        EXPECT_EQ(block->inverted(), inverted);
        block->positionProp().setExternal(true);
        block->rotationProp().setExternal(true);
        block->scaleProp().setExternal(true);
        EXPECT_EQ(block->connectors(), fixedConnectors);

        const auto back = roundTrip(*block);
        auto& loaded = dynamic_cast<BlockFuncTransform&>(*back);
        EXPECT_EQ(loaded.id(), block->id());
        // The id and the revision travel with the saved block, so a loaded block counts as the
        // same one in the same state. A clone, in contrast, gets a new id.
        EXPECT_EQ(loaded.revision(), block->revision());
        EXPECT_TRUE(loaded.connectors().empty());
        TestOwner owner;
        loaded.setOwner(&owner);
        EXPECT_EQ(loaded.connectors(), fixedConnectors);
        EXPECT_TRUE(loaded.scaleProp().isExternal());
        EXPECT_EQ(loaded.inverted(), inverted);
    }
    const Bytes newer = bytesOf([](Sl::Saver& s) {
        BlockFuncTransform(false).BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_transform", s, 1);
    });
    BlockFuncTransform blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncTransform, MatrixScalesRotatesThenTranslates)
{
    auto block = BlockFuncTransform::create(false);
    block->setScale(2.0f);
    block->setRotation(90.0f);
    block->setPosition(glm::vec2(1, 0));
    // Traced for the point (1, 0): scaling by 2 gives (2, 0), turning by 90 degrees gives (0, 2),
    // and adding the position gives (1, 2). Translating first would give (0, 4) instead, so the
    // number fixes the order of the steps.
    expectNear(apply(block->matrix(), {1, 0}), {1, 2});
    auto inverse = BlockFuncTransform::create(true);
    inverse->setScale(2.0f);
    inverse->setRotation(90.0f);
    inverse->setPosition(glm::vec2(1, 0));
    // The same settings with the inverted flag undo the steps in reverse: (1, 2) less the position
    // is (0, 2), turned back it is (2, 0), and halved it is (1, 0).
    expectNear(apply(inverse->matrix(), {1, 2}), {1, 0});

    // Without scale the inverse does not exist: the zero matrix, not infinities.
    inverse->setScale(0.0f);
    EXPECT_EQ(inverse->matrix(), glm::mat3(0.0f));
    block->setScale(0.0f);
    // The forward matrix stays usable at scale zero, as every point lands on the position. Index 2
    // picks a column in glm, and that last column holds the translation (1, 0) with a 1 below it.
    EXPECT_EQ(block->matrix()[2], glm::vec3(1.0f, 0.0f, 1.0f));
}

TEST(FuncTransform, SettersReflectionAndClone)
{
    auto block = BlockFuncTransform::create(true);
    const auto first = block->revision();
    block->setRotation(45.0f);
    const auto second = block->revision();
    block->setRotation(boost::none);
    EXPECT_EQ(block->rotation(), 0.0f);
    EXPECT_NE(block->revision(), second);
    EXPECT_NE(second, first);

    auto a = BlockFuncTransform::create(false);
    auto b = BlockFuncTransform::create(false);
    a->rotationProp().setDefault(10.0f);
    b->setRotation(30.0f);
    block->setRotation(5.0f);
    // Source a has a default of 10 and source b an override of 30. The later override wins and
    // becomes the block's default, while the block's own 5 stays in force. The inverted flag is no
    // part of the merge: both sources are plain and the block remains inverted.
    block->syncReflection({block.get(), nullptr, a.get(), b.get()});
    EXPECT_EQ(block->rotationProp().defaultValue(), 30.0f);
    EXPECT_EQ(block->rotation(), 5.0f);
    EXPECT_TRUE(block->inverted());
    b->setRotation(boost::none);
    // Once b has no override, the merge goes back to a's default of 10. It does not take b's
    // default of 0, so a later source counts only for what it overrides.
    block->syncReflection({block.get(), nullptr, a.get(), b.get()});
    EXPECT_EQ(block->rotationProp().defaultValue(), 10.0f);

    block->scaleProp().setExternal(true);
    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockFuncTransform&>(*clone);
    EXPECT_NE(copy.id(), block->id());
    EXPECT_EQ(copy.rotation(), 5.0f);
    EXPECT_TRUE(copy.rotationProp().hasOverride());
    EXPECT_TRUE(copy.scaleProp().isExternal());
    EXPECT_TRUE(copy.inverted());
    EXPECT_TRUE(copy.connectors().empty());
}

} // namespace TransformTests

// ---- 3D transforms ----

namespace Transform3Tests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

using T3 = BlockFuncTransform3;
using Type = T3::EnumOperType;
// Both outputs exist in any state of the block, a position at key 2 and a rotation at key 3.
// Inputs are listed after them, which is the order withInputs builds.
const std::vector<Connector> outputs{outputConnector(V3, 2), outputConnector(Q, 3)};

std::vector<Connector> withInputs(std::vector<Connector> inputs)
{
    std::vector<Connector> all = outputs;
    all.insert(all.end(), inputs.begin(), inputs.end());
    return all;
}

// Reads the types in force, overrides included, as one list. That lets a test compare the number
// and the order of the steps in a single expectation.
std::vector<Type> types(const T3& block)
{
    std::vector<Type> result;
    for (unsigned int i = 0; i < block.numOpers(); ++i) {
        result.push_back(block.operType(i));
    }
    return result;
}

struct Transform3Fixture : testing::Test, EmitterCompileSetup {
    std::vector<ExportOperation> compiled(const T3& block)
    {
        // A new chain for each call, because a chain keeps the operations it has already taken in.
        // With a shared one, a second call on the same block would not show its full list.
        ExportChainBuilder chain(compiler);
        block.compileWithInputs(chain, nullptr, &Block::compileForUpdate);
        return chain.operations();
    }
};

TEST(FuncTransform3, StepCountGrowsByAlternatingTypes)
{
    auto block = T3::create();
    EXPECT_EQ(block->connectors(), outputs);
    EXPECT_EQ(types(*block), std::vector<Type>{Type::Rotation});
    EXPECT_EQ(block->operRotation(0), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(block->startPos(), glm::vec3(0.0f));

    block->setNumOpers(4u);
    // A new step takes the type opposite to the one before it. From a single rotation the count of
    // 4 gives rotation, shift, rotation, shift.
    EXPECT_EQ(types(*block), (std::vector<Type>{Type::Rotation, Type::Shift, Type::Rotation, Type::Shift}));
    block->setOperShift(1, glm::vec3(1.0f));
    // Going down to two steps and back up shows which state is lost. Steps 2 and 3 are made anew
    // with zero shifts and no type override, whereas step 1 was within the shorter list and keeps
    // its shift of 1.
    block->setNumOpers(2u);
    EXPECT_EQ(block->numOpers(), 2u);
    block->setNumOpers(4u);
    EXPECT_EQ(block->operShift(3), glm::vec3(0.0f));
    EXPECT_FALSE(block->operTypeProp(3).hasOverride());
    EXPECT_EQ(block->operShift(1), glm::vec3(1.0f));
    block->setNumOpers(boost::none);
    EXPECT_EQ(types(*block), std::vector<Type>{Type::Rotation});

    // From an empty list the steps continue as if the last were a shift.
    block->setNumOpers(0u);
    EXPECT_EQ(block->numOpers(), 0u);
    EXPECT_EQ(block->connectors(), outputs);
    block->setNumOpers(3u);
    EXPECT_EQ(types(*block), (std::vector<Type>{Type::Rotation, Type::Shift, Type::Rotation}));

    EXPECT_TRUE(block->hasShiftOper());
    EXPECT_TRUE(block->hasRotationOper());
    // With rotation, shift, rotation, the last shift is step 1 even though another step follows.
    // Being last is judged among the steps of the same type, so step 0 is not the last rotation
    // but step 2 is.
    EXPECT_TRUE(block->isLastShiftOper(1));
    EXPECT_FALSE(block->isLastRotationOper(0));
    EXPECT_TRUE(block->isLastRotationOper(2));
}

TEST(FuncTransform3, InputsFollowTheExternalFlagsOfEachStepsType)
{
    auto block = T3::create();
    block->setNumOpers(3u); // rotation, shift, rotation
    block->setOperShiftExternal(1, true);
    // Step i has its input at key 10 + i, so step 1 uses 11. The start position and start rotation
    // have keys 0 and 1 and come before the steps in the list.
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(V3, 11)}));
    block->setStartRotExternal(true);
    block->startPosProp().setExternal(true);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(V3, 0), inputConnector(Q, 1), inputConnector(V3, 11)}));
    block->startPosProp().setExternal(false);

    // The step becomes a rotation: its shift input goes, a rotation input comes only with the
    // rotation's own flag.
    block->setOperType(1, Type::Rotation);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(Q, 1)}));
    block->operRotationProp(1).setExternal(true);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(Q, 1), inputConnector(Q, 11)}));
    // Clearing the override makes step 1 a shift again, and its input returns at once because the
    // shift's flag was kept all along. The rotation's flag is still set but has no effect now.
    // Both kinds share key 11, so only the one of the current type may show.
    block->setOperType(1, boost::none);
    EXPECT_EQ(block->connectors(), withInputs({inputConnector(Q, 1), inputConnector(V3, 11)}));

    // A changer edits the property in the block it was taken from, so its effect can be read back
    // through the block right away. Step 2 is turned into a shift first and its shift value is set
    // afterwards.
    auto changer = block->operTypeChanger(2);
    changer->setOverride(Type::Shift);
    EXPECT_EQ(block->operType(2), Type::Shift);
    auto shiftChanger = block->operShiftChanger(2);
    shiftChanger->setOverride(glm::vec3(5.0f));
    EXPECT_EQ(block->operShift(2), glm::vec3(5.0f));
    block->operRotationChanger(0)->setOverride(glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(block->operRotation(0), glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
}

TEST(FuncTransform3, StoredWithAnEmptyGroupBeforeEachStep)
{
    auto block = T3::create();
    block->setNumOpers(2u);
    block->setOperShift(1, glm::vec3(1.0f, 2.0f, 3.0f));
    block->setOperType(0, Type::Shift);
    block->setOperShiftExternal(0, true);
    block->setStartPos(glm::vec3(4.0f));

    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    // The expected body is put together from single properties, which pins the order and the names
    // of the fields. A round trip alone would not notice a change made to save and load together.
    const Bytes expected = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup group("func_transform3", s, 0);
        block->startPosProp().save("start_pos", s);
        block->startRotProp().save("start_rot", s);
        block->numOpersProp().save("num_opers", s);
        // The "oper" group is opened and closed before the step's data, so the three properties
        // lie beside it and not inside it. Shift and rotation are both stored for each step,
        // whatever its type, which is how an unused value outlives a save.
        for (unsigned int i = 0; i < 2; ++i) {
            { Sl::SaverGroup oper("oper", s, 0); }
            block->operTypeProp(i).save("type", s);
            block->operShiftProp(i).save("shift", s);
            block->operRotationProp(i).save("rotation", s);
        }
    });
    EXPECT_EQ(body, expected);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<T3&>(*back);
    EXPECT_EQ(types(loaded), (std::vector<Type>{Type::Shift, Type::Shift}));
    EXPECT_TRUE(loaded.operTypeProp(0).hasOverride());
    EXPECT_TRUE(loaded.isOperShiftExternal(0));
    EXPECT_EQ(loaded.operShift(1), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(loaded.startPos(), glm::vec3(4.0f));
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto copy = block->clone();
    EXPECT_EQ(types(dynamic_cast<T3&>(*copy)), types(*block));
    EXPECT_TRUE(dynamic_cast<T3&>(*copy).isOperShiftExternal(0));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_transform3", s, 1);
    });
    T3 blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);
}

TEST(FuncTransform3, ReflectionMergesStepsFromTheSourcesThatHaveThem)
{
    auto source = T3::create();
    source->setNumOpers(3u);
    source->setOperRotation(2, glm::quat(0.0f, 0.0f, 1.0f, 0.0f));
    auto target = T3::create();
    // This local type change is there to be lost. Types of steps are shared, so after the sync
    // step 0 is a rotation again as in the source.
    target->setOperType(0, Type::Shift);
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->numOpers(), 3u);
    EXPECT_FALSE(target->numOpersProp().hasOverride());
    // The type is shared: the target's own override goes.
    EXPECT_EQ(types(*target), (std::vector<Type>{Type::Rotation, Type::Shift, Type::Rotation}));
    // What is an override in the source arrives as a default in the target, which leaves the
    // target free to set its own value on top.
    EXPECT_EQ(target->operRotationProp(2).defaultValue(), glm::quat(0.0f, 0.0f, 1.0f, 0.0f));

    // A later source that raises the count is the only one with the new steps.
    auto shorter = T3::create();
    auto longer = T3::create();
    longer->setNumOpers(2u);
    longer->setOperShift(1, glm::vec3(7.0f));
    // The target has three steps from the sync before. The first source has one step by default
    // and the last one overrides the count with 2, so the target shrinks to two. Step 1 is missing
    // in the first source and is read from the last alone.
    target->syncReflection({target.get(), shorter.get(), nullptr, longer.get()});
    ASSERT_EQ(target->numOpers(), 2u);
    EXPECT_EQ(target->operShiftProp(1).defaultValue(), glm::vec3(7.0f));
}

TEST_F(Transform3Fixture, CompilesOneOperationPerStepAndTheStoresOfUnusedTypes)
{
    auto& block = add(*emitter, T3::create());
    // Step i compiles to operation 10 + i. Operation 0 is added when there is no shift step and
    // operation 1 when there is no rotation step. One rotation gives 0 and 10; two shifts give 1,
    // 10 and 11; a shift and a rotation need neither extra; an empty list needs both.
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 0}, {&block, 10}}));
    block.setOperType(0, Type::Shift);
    block.setNumOpers(2u);
    // Needed because step 1 was added as a rotation, the opposite of the shift before it. Only
    // with both steps as shifts does the block lack a rotation.
    block.setOperType(1, Type::Shift);
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 1}, {&block, 10}, {&block, 11}}));
    block.setOperType(1, Type::Rotation);
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 10}, {&block, 11}}));
    block.setNumOpers(0u);
    EXPECT_EQ(compiled(block), (std::vector<ExportOperation>{{&block, 0}, {&block, 1}}));

    // A cycle through a step's input is reported once; the block enters the chain once.
    block.setNumOpers(1u);
    block.setOperType(0, Type::Shift);
    block.setOperShiftExternal(0, true);
    auto& other = add(*emitter, T3::create());
    other.setOperType(0, Type::Shift);
    other.setOperShiftExternal(0, true);
    // Each block feeds its position into the first step of the other. The links themselves are
    // accepted, as the count of two shows, and the loop is met only while compiling.
    emitter->connectBlocks(block, T3::PositionKey, other, T3::FirstOperKey);
    emitter->connectBlocks(other, T3::PositionKey, block, T3::FirstOperKey);
    ASSERT_EQ(emitter->numLinks(), 2u);
    ExportChainBuilder chain(compiler);
    block.compileWithInputs(chain, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(compiler->circularLinks().size(), 1u);
    // The walk starts at block, goes to other for its input, and finds block again, which is still
    // being worked on. That link is reported and not followed. Other is then finished first and
    // block after it, so neither appears twice.
    EXPECT_EQ(chain.operations(), (std::vector<ExportOperation>{{&other, 1}, {&other, 10}, {&block, 1}, {&block, 10}}));
}

} // namespace Transform3Tests

// ---- Noise ----

namespace NoiseTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

TEST(FuncNoise, NewBlockHasTheDefaultsAndTheKeysStayFixed)
{
    Emitter emitter{"emitter"};
    auto& noise = add(emitter, BlockFuncNoise::create());
    // Inputs come before the output here although the output has key 1. Optional inputs have keys
    // from 2 up, so opening one does not renumber the two fixed connectors.
    EXPECT_EQ(noise.connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(V3, 1)}));
    EXPECT_EQ(noise.smoothness(), 1000.0f);
    EXPECT_EQ(noise.type(), EnumFuncNoise3Type::Linear);
    EXPECT_EQ(noise.outputScale(), 1.0f);
    EXPECT_EQ(noise.outputLow(), glm::vec3(-1.0f));
    EXPECT_EQ(noise.outputHigh(), glm::vec3(1.0f));
    EXPECT_EQ(noise.animation(), glm::vec3(0.0f));
    EXPECT_FALSE(noise.additive());

    noise.outputScaleProp().setExternal(true);
    EXPECT_EQ(noise.connectors(),
              (std::vector<Connector>{inputConnector(V3, 0), inputConnector(F, 3), outputConnector(V3, 1)}));
    auto& feed = add(emitter, std::make_unique<TestFunc>(0));
    // The link goes to key 3, and the lines below open and close the input at key 2, which stands
    // before it in the list. The link must survive both changes, so it has to be held by key and
    // not by position.
    emitter.connectBlocks(feed, TestFunc::OutputKey, noise, BlockFuncNoise::OutputScaleKey);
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
                  s.writeUInt8("default", 0);
                  s.writeBool("overrided", false);
                  s.writeBool("external", false);
              }));

    // Revision 0 has no animation.
    const Bytes old = bytesOf([&](Sl::Saver& s) {
        // Written in the order of the revision 0 layout, which ends with "additive" and has no
        // animation among its groups. The reader must not look for one, or it would take the wrong
        // group.
        block->BlockFunc::saveBody(s);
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
    // Zero with no override, so a body without an animation loads as a block whose animation was
    // left untouched.
    EXPECT_EQ(blank.animation(), glm::vec3(0.0f));
    EXPECT_FALSE(blank.animationProp().hasOverride());
    EXPECT_TRUE(blank.additive());
    const Bytes resaved = bytesOf([&](Sl::Saver& s) { blank.saveBody(s); });
    // The block still has the animation set at the start. Dropping the override and setting the
    // default to zero makes it equal to the block read from the old body. Equal bytes then show
    // that such a block is saved like any other, with the animation included.
    block->setAnimation(boost::none);
    block->animationProp().setDefault(glm::vec3(0.0f));
    EXPECT_EQ(resaved, bytesOf([&](Sl::Saver& s) { block->saveBody(s); }));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_noise", s, 2);
    });
    BlockFuncNoise other{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { other.loadBody(l); }), Sl::OldLoaderVersionException);

    // A clone keeps the flags, so its connectors on attach are the block's.
    block->smoothnessProp().setExternal(true);
    const auto copy = block->clone();
    TestOwner owner;
    copy->setOwner(&owner);
    EXPECT_EQ(copy->connectors(), block->connectors());

    // The reflection takes the sources' flags.
    auto target = BlockFuncNoise::create();
    // The target starts with both flags off and gets them from its source, so its inputs will
    // follow the source as well. The additive setting was an override there and arrives as the
    // value in force here.
    target->syncReflection({target.get(), nullptr, block.get(), nullptr});
    EXPECT_TRUE(target->isSmoothnessExternal());
    EXPECT_TRUE(target->isOutputScaleExternal());
    EXPECT_TRUE(target->additive());
}

} // namespace NoiseTests

// ---- Curves ----

namespace CurveTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

Connector output(EnumConnectorType type)
{
    return outputConnector(type, BlockFuncCurves::OutputKey);
}

TEST(FuncCurves, TrackCountDecidesTheOutputAndTheTrackList)
{
    auto block = BlockFuncCurves::create();
    EXPECT_EQ(block->numTracks(), 1u);
    EXPECT_EQ(block->track(0), Plot());
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 0), output(F)}));
    block->setTrack(0, line(1.0f, 2.0f));
    block->setNumTracks(2u);
    // Index 1 is the output, since the one input comes first. Its type follows the number of
    // tracks: one gives a float, two a vec2, three a vec3.
    EXPECT_EQ(block->connectors()[1], output(EnumConnectorType::Vec2));
    EXPECT_EQ(block->track(0), line(1.0f, 2.0f));
    EXPECT_EQ(block->track(1), Plot());
    block->setTrack(1, line(3.0f, 4.0f));
    block->setNumTracks(3u);
    EXPECT_EQ(block->connectors()[1], output(EnumConnectorType::Vec3));
    // One property for the count and one for each track, so three tracks give four. The same sum
    // gives 2 after the count is reset to one, and 1 at the end with no tracks.
    EXPECT_EQ(block->props().size(), 4u);
    block->setNumTracks(boost::none);
    EXPECT_EQ(block->numTracks(), 1u);
    EXPECT_EQ(block->props().size(), 2u);
    EXPECT_EQ(block->connectors()[1], output(F));
    block->setNumTracks(3u);
    // Tracks that went away come back empty.
    EXPECT_EQ(block->track(1), Plot());
    // Counts the editor does not offer: a vec3 and that many tracks; 0 leaves none.
    block->setNumTracks(0u);
    EXPECT_EQ(block->props().size(), 1u);
    EXPECT_EQ(block->connectors()[1], output(EnumConnectorType::Vec3));
}

TEST(FuncCurves, ALinkOfTheOldOutputTypeIsDroppedWhenTheCountChangesIt)
{
    Emitter emitter{"emitter"};
    auto& curves = add(emitter, BlockFuncCurves::create());
    curves.setNumTracks(2u);
    auto& transform = add(emitter, BlockFuncTransform::create(false));
    emitter.connectBlocks(curves, BlockFuncCurves::OutputKey, transform, BlockFuncTransform::InputKey);
    EXPECT_EQ(emitter.numLinks(), 1u);
    // The transform takes a vec2, which fitted two tracks. With three tracks the output is a vec3
    // under the same key, so a link kept by key alone would join two types that do not match.
    curves.setNumTracks(3u);
    EXPECT_EQ(emitter.numLinks(), 0u);
}

TEST(FuncCurves, SaveLoadCloneAndEditorBytes)
{
    auto block = BlockFuncCurves::create();
    block->setNumTracks(3u);
    block->setTrack(0, line(1.0f, 2.0f));
    // Track 1 is set through its default and the other two through overrides. The loop after
    // loading uses j != 1 for that reason.
    block->trackProp(1).setDefault(line(5.0f, 6.0f));
    block->setTrack(2, line(3.0f, 4.0f));
    block->trackProp(2).setExternal(true);
    const auto revision = block->revision();
    // The editor's bytes are not part of the effect, so storing them leaves the revision as it is.
    // They are saved and loaded with the block, values up to 200 intact, but a clone starts
    // without them.
    block->setCurveEdSave({1, 2, 200});
    EXPECT_EQ(block->revision(), revision);
    ASSERT_NE(block->curveEdSave(), nullptr);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncCurves&>(*back);
    ASSERT_EQ(loaded.numTracks(), 3u);
    for (unsigned int j = 0; j < 3; ++j) {
        EXPECT_EQ(loaded.trackProp(j).defaultValue(), block->trackProp(j).defaultValue()) << j;
        EXPECT_EQ(loaded.trackProp(j).hasOverride(), j != 1) << j;
        EXPECT_EQ(loaded.track(j), block->track(j)) << j;
    }
    EXPECT_TRUE(loaded.trackProp(2).isExternal());
    ASSERT_NE(loaded.curveEdSave(), nullptr);
    EXPECT_EQ(*loaded.curveEdSave(), (std::vector<uint8_t>{1, 2, 200}));
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto copy = block->clone();
    auto& clone = dynamic_cast<BlockFuncCurves&>(*copy);
    EXPECT_EQ(clone.numTracks(), 3u);
    EXPECT_EQ(clone.track(2), line(3.0f, 4.0f));
    EXPECT_EQ(clone.curveEdSave(), nullptr);

    // The changer works on the track property itself. Resetting it brings back the default set
    // above, (5, 6), and not an empty plot.
    auto changer = block->trackChanger(1);
    changer->setOverride(line(7.0f, 8.0f));
    EXPECT_EQ(block->track(1), line(7.0f, 8.0f));
    changer->resetOverride();
    EXPECT_EQ(block->track(1), line(5.0f, 6.0f));

}

TEST(FuncCurves, ReflectionMergesEachTrackFromTheSourcesThatHaveIt)
{
    // One source of two tracks whose second has an override.
    auto source = BlockFuncCurves::create();
    source->setNumTracks(2u);
    source->setTrack(1, line(1.0f, 9.0f));
    auto target = BlockFuncCurves::create();
    // The bytes belong to the target's own editor state. The sync below has a source without any,
    // and must neither clear nor replace them.
    target->setCurveEdSave({4});
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    ASSERT_EQ(target->numTracks(), 2u);
    EXPECT_EQ(target->trackProp(1).defaultValue(), line(1.0f, 9.0f));
    EXPECT_FALSE(target->trackProp(1).hasOverride());
    EXPECT_NE(target->curveEdSave(), nullptr);

    // An earlier source of one track, a later one raising the count to three: tracks 1 and 2
    // come from the later source alone.
    auto one = BlockFuncCurves::create();
    one->setTrack(0, line(2.0f, 2.0f));
    auto three = BlockFuncCurves::create();
    three->setNumTracks(3u);
    three->trackProp(2).setDefault(line(3.0f, 3.0f));
    // A local count that is about to be overruled: the count is shared, so this override of 1 is
    // gone after the sync and the last source's 3 applies.
    target->setNumTracks(1u);
    target->syncReflection({target.get(), one.get(), nullptr, three.get()});
    ASSERT_EQ(target->numTracks(), 3u);
    EXPECT_FALSE(target->numTracksProp().hasOverride());
    // Track 0 exists in both sources. The earlier one overrides it and the later one has an
    // untouched plot there, so the override is kept; a later source does not win by its place
    // alone.
    EXPECT_EQ(target->trackProp(0).defaultValue(), line(2.0f, 2.0f));
    EXPECT_EQ(target->trackProp(1).defaultValue(), Plot());
    EXPECT_EQ(target->trackProp(2).defaultValue(), line(3.0f, 3.0f));
    EXPECT_EQ(target->connectors().size(), 2u);

    // A later source of fewer tracks and no count override takes no part in the tracks it lacks.
    target->syncReflection({target.get(), three.get(), nullptr, one.get()});
    // With the sources swapped the count stays 3, because the source of one track has only its
    // default count, and a default in a later source does not replace an earlier override. Track 0
    // still takes that source's override.
    ASSERT_EQ(target->numTracks(), 3u);
    EXPECT_EQ(target->trackProp(0).defaultValue(), line(2.0f, 2.0f));
    EXPECT_EQ(target->trackProp(2).defaultValue(), line(3.0f, 3.0f));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        source->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_curves", s, 1);
    });
    BlockFuncCurves blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);
}

} // namespace CurveTests

// ---- Areas ----

namespace AreaTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

struct AreaChainFixture : testing::Test, EmitterCompileSetup {};

std::vector<uint8_t> edBytes(uint8_t tool, uint8_t brush, float radius)
{
    // The bytes come from the settings' own save, so they have the form the block expects. Fields
    // not given here keep their defaults.
    return bytesOf([&](Sl::Saver& s) {
        Ple::Preview::AreaEdSettings settings;
        settings.tool = tool;
        settings.brush = brush;
        settings.brushRadius = radius;
        settings.save(s);
    });
}

TEST(FuncArea, NewBlockPaintsADiscAndHasThreeConnectors)
{
    auto block = BlockFuncArea::create();
    const Area& area = block->area();
    EXPECT_TRUE(area.valid);
    EXPECT_EQ(area.x, -32);
    EXPECT_EQ(area.y, -32);
    ASSERT_EQ(area.width, 64u);
    ASSERT_EQ(area.height, 64u);
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            // The disc has its centre at pixel (32, 32) and a radius of 32, with the edge outside.
            // In row 32, column 0 is at distance 32 and stays 0, while column 1 is at 31 and gets
            // 255. The area's offset of -32 puts this centre at the origin.
            const float d = std::hypot(static_cast<float>(c) - 32.0f, static_cast<float>(r) - 32.0f);
            ASSERT_EQ(area.pixels[r * 64 + c], d < 32.0f ? 255 : 0) << c << ", " << r;
        }
    }
    EXPECT_EQ(block->optPixSize(), 10u);
    EXPECT_EQ(block->connectors(),
              (std::vector<Connector>{inputConnector(F, 0), outputConnector(V2, 1), outputConnector(F, 2)}));
    EXPECT_EQ(block->edData(), nullptr);
}

TEST_F(AreaChainFixture, AnInvalidAreaIsRefusedByTheExportCheck)
{
    auto block = BlockFuncArea::create();
    EmitterExportValidityChecker& base = *compiler;
    EXPECT_TRUE(block->checkExport(base));
    block->setArea(Area());
    EXPECT_FALSE(block->hasValidArea());
    EXPECT_FALSE(block->checkExport(base));
    // Clearing the override brings back the default disc, which is valid, so the same block passes
    // the check again.
    block->setArea(boost::none);
    EXPECT_TRUE(block->checkExport(base));
}

TEST(FuncArea, StoredRevisionsCloneAndEditorBytes)
{
    auto block = BlockFuncArea::create();
    block->setOptPixSize(4u);
    const uint8_t corner = 255;
    block->setArea(Area(1, 2, 1, 1, &corner));
    const auto revision = block->revision();
    // As with the curves, bytes of the editor do not count as an edit: the revision noted just
    // before must stay the same. They still go through a save, while the clone further down has
    // none.
    block->setEdData({9, 8, 7});
    EXPECT_EQ(block->revision(), revision);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncArea&>(*back);
    EXPECT_EQ(loaded.area(), Area(1, 2, 1, 1, &corner));
    // The disc has to remain as the default below the one-pixel override, so that clearing the
    // override after a load still gives a full mask.
    EXPECT_EQ(loaded.areaProp().defaultValue(), BlockFuncArea::defaultArea());
    EXPECT_EQ(loaded.optPixSize(), 4u);
    ASSERT_NE(loaded.edData(), nullptr);
    EXPECT_EQ(*loaded.edData(), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto copy = block->clone();
    auto& clone = dynamic_cast<BlockFuncArea&>(*copy);
    EXPECT_EQ(clone.area(), block->area());
    EXPECT_EQ(clone.optPixSize(), 4u);
    EXPECT_EQ(clone.edData(), nullptr);

    // Revision 0 kept a group of another layout after "opt_pix_size".
    const Bytes old = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup body("func_area", s, 0);
        block->areaProp().save("area", s);
        block->optPixSizeProp().save("opt_pix_size", s);
        // The names and fields differ from the bytes kept today, so the loader has to pass over
        // the whole group without taking it for editor data. The checks below want the settings
        // before it intact and no editor bytes.
        Sl::SaverGroup other("editor", s, 0);
        s.writeFloat("zoom", 2.0f);
        s.writeUInt32("mode", 3);
    });
    BlockFuncArea blank{Block::LoadTag{}};
    readAll(old, [&](Sl::Loader& l) { blank.loadBody(l); });
    EXPECT_EQ(blank.optPixSize(), 4u);
    EXPECT_EQ(blank.edData(), nullptr);

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_area", s, 2);
    });
    BlockFuncArea other{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { other.loadBody(l); }), Sl::OldLoaderVersionException);

    auto source = BlockFuncArea::create();
    source->setOptPixSize(2u);
    auto target = BlockFuncArea::create();
    target->setEdData({1});
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->optPixSizeProp().defaultValue(), 2u);
    EXPECT_NE(target->edData(), nullptr);
}

TEST(FuncArea, BrushRadiusFromTheEditorBytesIsHeldWithinTheMask)
{
    auto block = BlockFuncArea::create();
    EXPECT_EQ(block->edSettings().brushRadius, 25.0f);
    struct Case {
        float stored;
        float read;
    };
    // The mask is 64 by 64, so radii are held between 0 and 64: 5000 and infinity become 64, and
    // -3 becomes 0. Not a number has no place in that range and gives the default of 25. The tool
    // and brush must come through unchanged in each case.
    for (const Case& c : {Case{10.0f, 10.0f}, Case{5000.0f, 64.0f}, Case{-3.0f, 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 64.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 25.0f}}) {
        SCOPED_TRACE(c.stored);
        block->setEdData(edBytes(1, 0, c.stored));
        const Ple::Preview::AreaEdSettings settings = block->edSettings();
        EXPECT_EQ(settings.brushRadius, c.read);
        EXPECT_EQ(settings.tool, 1);
        EXPECT_EQ(settings.brush, 0);
    }
    // Damaged bytes give the defaults; a one-pixel mask holds the radius at 1.
    block->setEdData({0x01});
    EXPECT_EQ(block->edSettings().tool, Ple::Preview::AreaEdSettings().tool);
    const uint8_t pixel = 255;
    block->setArea(Area(0, 0, 1, 1, &pixel));
    block->setEdData(edBytes(0, 1, 30.0f));
    // The upper limit follows the present mask and is worked out on reading. The same kind of
    // stored bytes that allowed up to 64 before now allow no more than 1 for a mask of one pixel.
    EXPECT_EQ(block->edSettings().brushRadius, 1.0f);
}

TEST_F(AreaChainFixture, TheSizeIsARootOperationWithoutTheCycleTest)
{
    auto& area = add(*emitter, BlockFuncArea::create());
    TestFunc& loop = add<TestFunc>(*emitter, 1);
    emitter->connectBlocks(loop, TestFunc::OutputKey, area, BlockFuncArea::InputKey);
    // Together with the link above this closes a loop on paper: the area's size goes into the
    // block that feeds the area's input. The size does not depend on that input, so compiling it
    // must not follow the input and finds no cycle.
    emitter->connectBlocks(area, BlockFuncArea::SizeKey, loop, 0);
    ExportChainBuilder sizeChain(compiler);
    loop.compileWithInputs(sizeChain, nullptr, &Block::compileForUpdate);
    EXPECT_TRUE(compiler->circularLinks().empty());
    EXPECT_EQ(sizeChain.operations(),
              (std::vector<ExportOperation>{{&area, BlockFuncArea::SizeOperation}, {&loop, 0}}));

    // Read through the point, the same kind of loop is a cycle.
    auto& area2 = add(*emitter, BlockFuncArea::create());
    auto& split = add(*emitter, BlockFuncSplitVec<glm::vec2>::create());
    emitter->connectBlocks(area2, BlockFuncArea::PointKey, split, 0);
    emitter->connectBlocks(split, 1, area2, BlockFuncArea::InputKey);
    ExportChainBuilder pointChain(compiler);
    area2.compileWithInputs(pointChain, nullptr, &Block::compileForUpdate);
    // The point does depend on the input, so the walk goes from area2 to the split and back to
    // area2, where it is reported. The split is placed before the point operation because the
    // point reads its result.
    EXPECT_EQ(compiler->circularLinks().size(), 1u);
    EXPECT_EQ(pointChain.operations(),
              (std::vector<ExportOperation>{{&split, 0}, {&area2, BlockFuncArea::PointOperation}}));

    // The export check comes first: an invalid area is refused before anything else.
    area.setArea(Area());
    ExportChainBuilder refused(compiler);
    loop.compileWithInputs(refused, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(compiler->invalidBlocks(), std::vector<const Block*>{&area});
    // The reader still enters the chain, but without the size operation before it. The refused
    // block is named in the checker's list, which is where a caller has to look for the failure.
    EXPECT_EQ(refused.operations(), (std::vector<ExportOperation>{{&loop, 0}}));
}

} // namespace AreaTests

// ---- Paths ----

namespace PathTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

const std::vector<Connector> pathConnectors{inputConnector(F, 0), outputConnector(V2, 1), outputConnector(V2, 2),
                                            outputConnector(F, 3)};

struct PathChainFixture : testing::Test, EmitterCompileSetup {};

TEST(FuncPath, NewBlockRoundTripsItsPath)
{
    auto block = BlockFuncPath::create();
    // Three keys are asserted first, since the next line reads key 2.
    ASSERT_EQ(block->path().numKeys(), 3u);
    EXPECT_EQ(block->path().key(2).value, glm::vec2(300, 100));
    EXPECT_EQ(block->path().segment(0), PathSegment<glm::vec2>::bezier({100, 150}, {150, 200}));
    EXPECT_EQ(block->path(), BlockFuncPath::defaultPath());
    EXPECT_EQ(block->subdiv(), 15u);
    EXPECT_EQ(block->connectors(), pathConnectors);
    block->pathProp().setExternal(true);
    block->subdivProp().setExternal(true);
    // Both flags are on, yet the list is the same: neither the path nor the subdivision has an
    // input. The connectors are fixed, as in the 2D transform.
    EXPECT_EQ(block->connectors(), pathConnectors);

    Path<glm::vec2> edited;
    // One linear and one broken piece, and two different key flags, so the round trip covers other
    // forms than the bezier of the default path.
    edited.pushBackLinear({true, {0, 0}});
    edited.pushBackBroken({false, {1, 0}});
    const auto revision = block->revision();
    block->setPath(edited);
    block->setSubdiv(4u);
    EXPECT_NE(block->revision(), revision);
    EXPECT_EQ(block->path(), edited);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncPath&>(*back);
    EXPECT_EQ(loaded.path(), edited);
    EXPECT_EQ(loaded.pathProp().defaultValue(), BlockFuncPath::defaultPath());
    EXPECT_EQ(loaded.subdiv(), 4u);
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), pathConnectors);
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto clone = block->clone();
    EXPECT_EQ(dynamic_cast<BlockFuncPath&>(*clone).path(), edited);

    auto source = BlockFuncPath::create();
    // Set as a default and not as an override, to show that a source's default is passed on when
    // no source has an override.
    source->pathProp().setDefault(edited);
    auto target = BlockFuncPath::create();
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->pathProp().defaultValue(), edited);
    EXPECT_FALSE(target->pathProp().hasOverride());
}

TEST_F(PathChainFixture, LengthAloneSkipsTheSamplingAndItsInput)
{
    auto& path = add(*emitter, BlockFuncPath::create());
    TestFunc& refused = add<TestFunc>(*emitter, 0);
    // A block that will not pass the check and that feeds the path's position. Its counter of
    // checks shows whether the walk reached it, even if nothing of it would be seen in the chain.
    refused.accepted = false;
    emitter->connectBlocks(refused, TestFunc::OutputKey, path, BlockFuncPath::PositionKey);
    TestFunc& reader = add<TestFunc>(*emitter, 1);
    emitter->connectBlocks(path, BlockFuncPath::LengthKey, reader, 0);

    ExportChainBuilder chain(compiler);
    reader.compileWithInputs(chain, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(chain.operations(),
              (std::vector<ExportOperation>{{&path, BlockFuncPath::LengthOperation}, {&reader, 0}}));
    // The length is a property of the whole path and needs no position. Zero checks mean that the
    // position input was not visited at all, not merely that its operation was left out.
    EXPECT_EQ(refused.checks, 0);

    // Point and length both read: each operation once.
    refused.accepted = true;
    auto& conv = add(*emitter, BlockFuncConv2to3::create());
    emitter->connectBlocks(path, BlockFuncPath::PointKey, conv, BlockFuncConv2to3::InputKey);
    ExportChainBuilder both(compiler);
    reader.compileWithInputs(both, nullptr, &Block::compileForUpdate);
    conv.compileWithInputs(both, nullptr, &Block::compileForUpdate);
    // The reader is compiled a second time on purpose. The first call gives the length and the
    // reader, the call for the conversion adds the feeding block, the sampling and the conversion,
    // and this last call must add nothing.
    reader.compileWithInputs(both, nullptr, &Block::compileForUpdate);
    EXPECT_EQ(both.operations(), (std::vector<ExportOperation>{{&path, BlockFuncPath::LengthOperation},
                                                               {&reader, 0},
                                                               {&refused, 0},
                                                               {&path, BlockFuncPath::SampleOperation},
                                                               {&conv, 0}}));
}

} // namespace PathTests

// ---- Expressions ----

namespace ExpressionTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

std::vector<Connector> connectorsOf(EnumConnectorType output, std::vector<EnumConnectorType> inputs)
{
    std::vector<Connector> list{outputConnector(output, 0)};
    // Input i has key i + 1, as key 0 is the output. Two inputs therefore give keys 1 and 2 after
    // the output.
    for (size_t i = 0; i < inputs.size(); ++i) {
        list.push_back(inputConnector(inputs[i], static_cast<int32_t>(i) + 1));
    }
    return list;
}

std::vector<std::string> inputNames(const BlockFuncExpression& block)
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < block.numInputs(); ++i) {
        names.push_back(block.inputName(i));
    }
    return names;
}

TEST(ExpressionTypes, ConnectorAndExpressionTypesMapBothWays)
{
    for (const auto type : {F, V2, V3, Q}) {
        // The numeric values have to agree as well, not just the mapping there and back. A
        // consistent swap of two types would pass the round trip on the next line but not this
        // check.
        EXPECT_EQ(static_cast<int32_t>(connectorTypeToExprType(type)), static_cast<int32_t>(type));
        EXPECT_EQ(exprTypeToConnectorType(connectorTypeToExprType(type)), type);
    }
    EXPECT_EQ(connectorTypeToExprType(V2), Ps::ExpressionValueType::Vec2);
    EXPECT_EQ(exprTypeToConnectorType(Ps::ExpressionValueType::Quat), Q);
}

TEST(FuncExpression, NewBlockCompilesTheDefaultFormula)
{
    const auto block = BlockFuncExpression::create();
    EXPECT_EQ(block->expression(), "a + b");
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(block->inputType(0), F);
    EXPECT_EQ(block->numInputsProp().value(), 2u);
    EXPECT_EQ(block->outputType(), F);
    EXPECT_FALSE(block->outputTypeProp().hasOverride());
    // The result of compiling is kept as an override on a default of false. A block that has not
    // been compiled therefore counts as not valid until a compile says otherwise.
    EXPECT_FALSE(block->outputValidProp().defaultValue());
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(true));
    EXPECT_TRUE(block->isValid());
    EXPECT_EQ(block->connectors(), connectorsOf(F, {F, F}));

    const auto inputs = block->compilerInputs();
    // The compiler gets one more input than the block has: "dt", a float, after the block's own.
    // It has no connector, which is why the list above shows only a and b.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_STREQ(inputs[0].name, "a");
    EXPECT_STREQ(inputs[2].name, "dt");
    EXPECT_EQ(inputs[2].type, Ps::ExpressionValueType::Float);
    const auto compiled = block->compile();
    EXPECT_TRUE(compiled->isValid());
    EXPECT_NE(compiled->code(), nullptr);
}

TEST(FuncExpression, CountAndTypesReshapeTheConnectors)
{
    auto block = BlockFuncExpression::create();
    block->setNumInputs(4u);
    // New inputs are named by the next letters, so four of them are a, b, c and d. The formula
    // still uses the first two, and unused inputs do not make it invalid.
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(block->connectors(), connectorsOf(F, {F, F, F, F}));
    block->setNumInputs(1u);
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(block->isValid()); // "b" is gone
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(false));
    // The formula fails now, but the output stays a float. The last known type is kept so that a
    // passing error does not remove links from the output.
    EXPECT_EQ(block->connectors(), connectorsOf(F, {F}));
    block->setNumInputs(boost::none);
    // Input b was made anew here under its usual name, so the formula compiles again without being
    // set a second time.
    EXPECT_EQ(inputNames(*block), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(block->isValid());

    // A vec3 input makes the sum a vec3: the output follows.
    block->setInputType(0, V3);
    EXPECT_TRUE(block->isValid());
    EXPECT_EQ(block->outputType(), V3);
    EXPECT_EQ(block->connectors(), connectorsOf(V3, {V3, F}));
    block->setInputType(1, V3);
    EXPECT_EQ(block->connectors(), connectorsOf(V3, {V3, V3}));

    // Out-of-range indices are ignored, and have no changers.
    const auto revision = block->revision();
    block->setInputType(7, F);
    block->setInputName(7, std::string("x"));
    EXPECT_EQ(block->revision(), revision);
    // The block has two inputs, so index 2 is the first one outside. The result is null, and a
    // caller has to test it before use.
    EXPECT_EQ(block->inputTypeChanger(2), nullptr);
    const auto changer = block->inputNameChanger(1);
    ASSERT_NE(changer, nullptr);
    changer->setOverride("speed");
    // A new name for the input is not carried into the formula. "a + b" no longer finds its b and
    // becomes invalid until the name is reset.
    EXPECT_EQ(block->inputName(1), "speed");
    EXPECT_FALSE(block->isValid());
    changer->resetOverride();
    EXPECT_TRUE(block->isValid());
}

TEST(FuncExpression, RefusedFormulaKeepsTheLastTypeAndFailsTheCheck)
{
    auto block = BlockFuncExpression::create();
    TestOwner owner;
    block->setOwner(&owner);
    // Noted before the broken formula is set, to be compared afterwards. Neither the output nor
    // the inputs may change while the text does not compile.
    const auto connectors = block->connectors();
    block->setExpression(std::string("a +* b"));
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(false));
    EXPECT_EQ(block->outputType(), F);
    EXPECT_EQ(block->connectors(), connectors);
    EXPECT_FALSE(block->isValid());
    EXPECT_FALSE(block->isOutputTypeCurrent());
    struct Checker : EmitterExportValidityChecker {
    } checker;
    EXPECT_FALSE(block->checkExport(checker));

    // The same override again does nothing; clearing an absent override still recompiles.
    owner.changes.clear();
    block->setExpression(std::string("a +* b"));
    EXPECT_TRUE(owner.changes.empty());
    block->setExpression(boost::none);
    EXPECT_TRUE(block->isValid());
    EXPECT_TRUE(block->checkExport(checker));
    // The list is emptied again because the block has no override at this point, and only the
    // report of the second, seemingly idle call is wanted.
    owner.changes.clear();
    block->setExpression(boost::none);
    EXPECT_FALSE(owner.changes.empty());
    EXPECT_TRUE(block->isValid());

    // A reflected block does not recompile on a text change.
    owner.reflected.insert(block->id());
    block->setExpression(std::string("a +* b"));
    // The stored result still says true although the new text cannot compile, because a reflected
    // block leaves it as it was. isValid() works from the present text and says false. The two can
    // differ, so the property alone is no proof that the formula is good.
    EXPECT_EQ(block->outputValidProp().overrideValue(), boost::optional<bool>(true));
    EXPECT_FALSE(block->isValid());
}

TEST(FuncExpression, SavedBodyRoundTripsInputByInput)
{
    auto block = BlockFuncExpression::create();
    // The count has to be raised first. Setters for an index outside the list are ignored, so
    // naming or typing input 2 earlier would be lost without a sign.
    block->setNumInputs(3u);
    block->setInputName(2, std::string("speed"));
    block->setInputType(2, V2);
    block->setExpression(std::string("a * speed"));
    ASSERT_TRUE(block->isValid());
    EXPECT_EQ(block->outputType(), V2);
    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
    const auto back = loadBlock(*revisionLoaderOver(bytes));
    auto& loaded = dynamic_cast<BlockFuncExpression&>(*back);
    EXPECT_EQ(inputNames(loaded), (std::vector<std::string>{"a", "b", "speed"}));
    EXPECT_EQ(loaded.inputType(2), V2);
    EXPECT_EQ(loaded.outputType(), V2);
    EXPECT_TRUE(loaded.isValid());
    // Four properties for the formula, the count, the output type and the validity, and two for
    // each input, its name and its type. With three inputs that makes 4 + 6 = 10.
    EXPECT_EQ(loaded.props().size(), 4u + 2u * 3u);
    TestOwner owner;
    loaded.setOwner(&owner);
    EXPECT_EQ(loaded.connectors(), block->connectors());
    EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { loaded.save(s); }), bytes);

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockFuncExpression&>(*clone);
    EXPECT_EQ(inputNames(copy), inputNames(*block));
    EXPECT_TRUE(copy.connectors().empty());

    // A body that claims more inputs than it holds fails without making room for them.
    const Bytes claimed = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_expression", s, 0);
        block->expressionProp().save("expression", s);
        BlockFuncExpression holder;
        // The largest 32-bit count, written by the count property of a spare block so that the
        // group has the usual form. Only the number is false: the body ends right after it, and
        // the load has to fail on the first missing input.
        holder.numInputsProp().setDefault(0xFFFFFFFFu);
        holder.numInputsProp().save("num_inputs", s);
    });
    BlockFuncExpression blank{Block::LoadTag{}};
    EXPECT_ANY_THROW(blank.loadBody(*revisionLoaderOver(claimed)));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        block->BlockFunc::saveBody(s);
        Sl::SaverGroup g("func_expression", s, 1);
    });
    BlockFuncExpression other{Block::LoadTag{}};
    EXPECT_THROW(other.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(FuncExpression, ReflectionFollowsSourcesButKeepsOutputValid)
{
    auto block = BlockFuncExpression::create();
    auto source = BlockFuncExpression::create();
    source->setNumInputs(3u);
    source->setInputType(0, V3);
    source->setInputType(1, V3);
    // Set to the same text as the default, so the source has an override for the expression.
    // Without it the block's own broken text would have only a default to meet.
    source->setExpression(std::string("a + b"));
    ASSERT_EQ(source->outputType(), V3);
    block->setExpression(std::string("broken +"));
    ASSERT_EQ(block->outputValidProp().value(), false);

    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->numInputs(), 3u);
    EXPECT_EQ(block->inputType(0), V3);
    EXPECT_EQ(block->inputName(2), "c");
    EXPECT_EQ(block->outputType(), V3);
    // The output type follows the source but the validity does not: the block keeps its own false
    // from before the sync. It is a result of the block's own last compile and is not taken from
    // the sources.
    EXPECT_EQ(block->outputValidProp().value(), false);

    // A later source with more inputs than the first: the missing ones come from it alone.
    auto small = BlockFuncExpression::create();
    auto large = BlockFuncExpression::create();
    large->setNumInputs(4u);
    large->setInputName(3, std::string("w"));
    auto target = BlockFuncExpression::create();
    // The first source has two inputs and the last overrides the count with 4. Inputs a and b
    // exist in both; c, by its usual name, and the renamed w can be read only from the last.
    target->syncReflection({target.get(), small.get(), nullptr, large.get()});
    EXPECT_EQ(inputNames(*target), (std::vector<std::string>{"a", "b", "c", "w"}));
}

} // namespace ExpressionTests

} // namespace
