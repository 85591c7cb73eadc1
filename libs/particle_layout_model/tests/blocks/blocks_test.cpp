// The block kinds as a whole, from the registry up: the registry that makes a kind by name, each
// kind made again by name answering its own slots, every kind of the list, then the positioner and
// the periodic generators.
//
// Sections and their suites:
//   1. The block registry                 BlockRegistry
//   2. Kinds made by name                 KindNames
//   3. Every kind                         AllKinds
//   4. The positioner and the generators  Positioner, GenPeriodic, GenEvenPeriodic, Generators

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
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
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/recording_visitors.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "utils/hash/hashed_string.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>
#include <typeindex>

namespace {

// ---- The block registry ----

namespace BlockRegistryTests {

using namespace Plm;
using namespace SlTest;

// Describes a kind from outside the registry: the name to ask for, the class and category the
// answer must have, and a direct way to make a block that already has its id.
struct RegisteredKind {
    const char* name;
    std::type_index type;
    std::function<bool(const Block&)> isOfCategory;
    std::function<std::unique_ptr<Block>()> create;
};

// The registered kinds, in the catalogue order.
const std::vector<RegisteredKind>& kinds()
{
    // The list is static, so the reference handed out stays valid for all the loops over it. Each
    // row's lambda converts its create() result to unique_ptr<Block>, which gives the rows one
    // common type.
    static const std::vector<RegisteredKind> list{
        {"gen_periodic", typeid(BlockGenPeriodic), [](const Block& b) { return b.asGenerator() != nullptr; },
         [] { return BlockGenPeriodic::create(); }},
        {"gen_even_periodic", typeid(BlockGenEvenPeriodic), [](const Block& b) { return b.asGenerator() != nullptr; },
         [] { return BlockGenEvenPeriodic::create(); }},
        {"glob_time", typeid(BlockGlobTime), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobTime::create(); }},
        {"glob_system_time", typeid(BlockGlobSystemTime), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobSystemTime::create(); }},
        {"glob_emitter_pos", typeid(BlockGlobEmitterPos), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobEmitterPos::create(); }},
        {"glob_emitter_dir", typeid(BlockGlobEmitterDir), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobEmitterDir::create(); }},
        {"glob_emitter_rot", typeid(BlockGlobEmitterRot), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobEmitterRot::create(); }},
        {"glob_num_particles", typeid(BlockGlobNumParticles), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobNumParticles::create(); }},
        {"glob_camera_dir", typeid(BlockGlobCameraDir), [](const Block& b) { return b.asGlob() != nullptr; },
         [] { return BlockGlobCameraDir::create(); }},
        {"glob_emitter_traveled_dist", typeid(BlockGlobEmitterTraveledDist),
         [](const Block& b) { return b.asGlob() != nullptr; }, [] { return BlockGlobEmitterTraveledDist::create(); }},
        {"positioner", typeid(BlockPositioner), [](const Block& b) { return b.asPositioner() != nullptr; },
         [] { return BlockPositioner::create(); }},
    };
    return list;
}

// Looks at the state a block has between being made by name and being loaded: right class and
// category, but no owner, connectors, id, overrides or external properties.
TEST(BlockRegistry, MakesAnEmptyBlockOfTheKindForEveryName)
{
    std::set<uint32_t> hashes;
    for (const RegisteredKind& kind : kinds()) {
        const auto block = BlockRegistry::instance().create(kind.name);
        // The checks that follow dereference block, so a missing kind has to stop the test.
        ASSERT_NE(block, nullptr) << kind.name;
        EXPECT_EQ(std::type_index(typeid(*block)), kind.type) << kind.name;
        EXPECT_TRUE(kind.isOfCategory(*block)) << kind.name;
        EXPECT_EQ(block->factoryName().text(), kind.name);
        EXPECT_EQ(block->factoryName(), utils::HashedString(kind.name));
        EXPECT_EQ(block->owner(), nullptr);
        EXPECT_EQ(block->numConnectors(), 0u);
        EXPECT_TRUE(block->id().is_nil()); // no identity drawn: loading sets it
        // Nothing may be preset on a blank block. A positioner from create(), by contrast, starts
        // with its position external, as the Positioner suite shows.
        for (const PropBase* prop : block->props()) {
            EXPECT_FALSE(prop->hasOverride());
            EXPECT_FALSE(prop->isExternal());
        }
        // Both objects exist during the comparison, so different pointers really mean different
        // blocks and not a reused address.
        EXPECT_NE(BlockRegistry::instance().create(kind.name), block); // a new object each time
        hashes.insert(utils::HashedString(kind.name).hash());
    }
    // A collision between two names would leave the set smaller than the table.
    EXPECT_EQ(hashes.size(), kinds().size());
}

// Starts from created blocks, which carry an id, because a blank one's nil id would not show
// whether loading restored it.
TEST(BlockRegistry, EverySavedKindLoadsBackAsItsClass)
{
    for (const RegisteredKind& kind : kinds()) {
        const auto block = kind.create();
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        auto loader = revisionLoaderOver(bytes);
        const auto back = loadBlock(*loader);
        // A remainder above zero means that load and save disagree about the block's length.
        EXPECT_EQ(remaining(*loader), 0u) << kind.name;
        EXPECT_EQ(std::type_index(typeid(*back)), kind.type) << kind.name;
        EXPECT_EQ(back->id(), block->id()) << kind.name;
    }
}

// Byte equality after a second save covers stored data that has no getter check here. The block is
// altered first, since a load that ignored the stream and kept defaults could otherwise pass for
// some fields.
TEST(BlockRegistry, ReloadedBlocksSaveTheSameBytes)
{
    for (const RegisteredKind& kind : kinds()) {
        auto block = kind.create();
        block->setReflSource(ReflSource{boost::none, block->emitterId()});
        // Every second property, starting with the first, becomes external, so a block with
        // several has both states in its saved bytes.
        for (size_t i = 0; i < block->props().size(); i += 2) {
            block->props()[i]->setExternal(true);
        }
        // The casts pick out the classes that have values to override. At most one branch applies,
        // and for the glob kinds none does.
        if (auto* positioner = dynamic_cast<BlockPositioner*>(block.get())) {
            positioner->setPosition(glm::vec3(1, -2, 3));
        } else if (auto* periodic = dynamic_cast<BlockGenPeriodic*>(block.get())) {
            periodic->setBurst(9u);
            periodic->setFixedTimeEnabled(true);
        } else if (auto* even = dynamic_cast<BlockGenEvenPeriodic*>(block.get())) {
            even->setFixedShots(12.5f);
        }
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        const auto back = loadBlock(*revisionLoaderOver(bytes));
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes) << kind.name;
        // Compared with the original rather than with true, because not all kinds were given an
        // override above.
        EXPECT_EQ(back->hasOverrides(), block->hasOverrides()) << kind.name;
    }
}

// An unknown name has two outcomes, depending on the way in: create() returns null and leaves the
// decision to its caller, while loadBlock throws.
TEST(BlockRegistry, UnknownNamesMakeNothingAndFailTheLoad)
{
    for (const char* name : {"", "glob_glob_param", "GLOB_TIME", "param_no_such_kind"}) {
        EXPECT_EQ(BlockRegistry::instance().create(name), nullptr) << name;
        // Writes the factory name in the form a saved block begins with and then stops, so no body
        // is there to be read.
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveHashedString("factory_name", s, name); });
        EXPECT_THROW(loadBlock(*revisionLoaderOver(bytes)), Sl::OldLoaderVersionException) << name;
    }
}

// The registry compares no text, so a different string with the same hash gets the same kind. This
// is why the other tests insist on distinct hashes for the registered names.
TEST(BlockRegistry, NamesAreMatchedByTheirHashAlone)
{
    // Differs from "glob_time" but has its CRC-32.
    const std::string collision = std::string("not_glob_time") + "\xf4\xff\x6d\xc2";
    // If the hash function changed, the made-up string would no longer collide; the assert then
    // stops the test before it misleads.
    ASSERT_EQ(utils::HashedString(collision).hash(), utils::HashedString("glob_time").hash());
    const auto block = BlockRegistry::instance().create(collision);
    EXPECT_NE(dynamic_cast<BlockGlobTime*>(block.get()), nullptr);
}

TEST(BlockRegistry, FirstUseFromTwoThreadsBuildsOneRegistry)
{
    // One slot per thread avoids a shared write, and the joins make both writes visible to the
    // comparison.
    const BlockRegistry* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &BlockRegistry::instance(); });
    std::thread b([&] { seen[1] = &BlockRegistry::instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

} // namespace BlockRegistryTests

// ---- Kinds made by name ----

namespace KindNameTests {

using namespace Plm;
using namespace PlmTest;

// Walks three parallel lists, in which index i stands for one kind: the block, its name and its
// slot. A new kind must go in at the same position in all three.
TEST(KindNames, EveryKindIsMadeAgainByNameAndAnswersItsOwnSlots)
{
    // Declared before the list of blocks, so it is destroyed after it and is still there when the
    // updater made from it goes away.
    auto updaterParam = BlockParamUserTyped<float>::create();
    std::vector<std::unique_ptr<Block>> blocks;
    blocks.push_back(BlockFuncTransform::create(false));
    blocks.push_back(BlockGenDistance::create());
    blocks.push_back(BlockGenApproxRate::create());
    blocks.push_back(BlockGenApproxDistance::create());
    blocks.push_back(BlockGenApproxManual::create());
    blocks.push_back(BlockGlobParamTyped<float>::create());
    blocks.push_back(BlockGlobParamTyped<glm::vec2>::create());
    blocks.push_back(BlockGlobParamTyped<glm::vec3>::create());
    blocks.push_back(BlockGlobParamTyped<glm::quat>::create());
    blocks.push_back(BlockParamEmitter::create());
    blocks.push_back(BlockParamLifetime::create());
    blocks.push_back(BlockParamUserTyped<float>::create());
    blocks.push_back(BlockParamUserTyped<glm::vec2>::create());
    blocks.push_back(BlockParamUserTyped<glm::vec3>::create());
    blocks.push_back(BlockParamUserTyped<glm::quat>::create());
    blocks.push_back(BlockParamPosition::create());
    blocks.push_back(BlockParamVelocity::create());
    // The updater is made from an existing parameter and so goes through its constructor, not
    // through a create() like the others.
    blocks.push_back(std::make_unique<BlockParamUserUpdater>(*updaterParam));
    const std::vector<std::string> names{
        "func_transform",   "gen_distance",     "gen_approx_rate",  "gen_approx_distance", "gen_approx_manual",
        "glob_param_float", "glob_param_vec2",  "glob_param_vec3",  "glob_param_quat",     "param_emitter",
        "param_lifetime",   "param_user_float", "param_user_vec2",  "param_user_vec3",     "param_user_quat",
        "param_position",   "param_velocity",   "param_user_updater"};
    // The slots of the checker and of the writer.
    const std::vector<int> kinds{FuncTransformSlot,   GenDistanceSlot,     GenApproxRateSlot, GenApproxDistanceSlot,
                                 GenApproxManualSlot, GlobParamFloatSlot,  GlobParamVec2Slot, GlobParamVec3Slot,
                                 GlobParamQuatSlot,   ParamEmitterSlot,    ParamLifetimeSlot, ParamUserFloatSlot,
                                 ParamUserVec2Slot,   ParamUserVec3Slot,   ParamUserQuatSlot, ParamPositionSlot,
                                 ParamVelocitySlot,   ParamUserUpdaterSlot};
    ASSERT_EQ(blocks.size(), names.size());

    std::set<uint32_t> hashes;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = *blocks[i];
        EXPECT_EQ(block.factoryName().text(), names[i]);
        hashes.insert(block.factoryName().hash());
        // Gives a second block that must agree with the first in class and id; the slots below are
        // asked of the original.
        const auto back = roundTrip(block);
        EXPECT_EQ(std::type_index(typeid(*back)), std::type_index(typeid(block))) << names[i];
        EXPECT_EQ(back->id(), block.id());

        RecordingChecker checker;
        RecordingWriter writer;
        block.checkExport(checker);
        // The 3 has no meaning here beyond turning up again in the recorded pair.
        block.writeExport(writer, 3);
        EXPECT_EQ(checker.slots, std::vector<int>{kinds[i]}) << names[i];
        EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{kinds[i], 3}})) << names[i];
        // The blocks in the vector are not const, only the reference to them is, so casting const
        // away for this call is well defined.
        EXPECT_EQ(const_cast<Block&>(block).asUnusedKind(), nullptr);
    }
    EXPECT_EQ(hashes.size(), names.size());

    // Checked while compiling: a wrong pairing of value type and connector type stops the build,
    // before any test can run.
    static_assert(connectorTypeOf<float>() == EnumConnectorType::Float);
    static_assert(connectorTypeOf<glm::vec2>() == EnumConnectorType::Vec2);
    static_assert(connectorTypeOf<glm::vec3>() == EnumConnectorType::Vec3);
    static_assert(connectorTypeOf<glm::quat>() == EnumConnectorType::Quat);
}

} // namespace KindNameTests

// ---- Every kind ----
// Every kind of the list: registered under its name, made again by name, saved and loaded, and
// reaching the check and the writer of its own line.

namespace AllKindsTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// The list itself is the reference here. A kind's index in everyKind() must equal the slot that
// kindSlot finds for its name and the slot that both visitors record, so reordering the list
// changes the expected slots as well.
TEST(AllKinds, EveryKindIsRegisteredUnderADistinctHashAndRoundTripsByName)
{
    std::set<uint32_t> hashes;
    // Collects classes besides hashes, so that one class listed under two names is noticed.
    // Instances of one template for different value types count as separate classes.
    std::set<std::type_index> classes;
    for (size_t i = 0; i < everyKind().size(); ++i) {
        const KindEntry& k = everyKind()[i];
        SCOPED_TRACE(k.name);
        EXPECT_EQ(kindSlot(k.name), static_cast<int>(i));
        hashes.insert(utils::HashedString(k.name).hash());
        classes.insert(k.type);

        const std::unique_ptr<Block> block = k.make();
        // Links the entry's name and type to the block its own make() builds; the blank and the
        // reloaded block are then held against that same type.
        EXPECT_EQ(block->factoryName().text(), k.name);
        EXPECT_EQ(std::type_index(typeid(*block)), k.type);
        const std::unique_ptr<Block> blank = BlockRegistry::instance().create(utils::HashedString(k.name));
        // Needed before the typeid below, which would throw on a null pointer.
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(std::type_index(typeid(*blank)), k.type);
        EXPECT_TRUE(blank->id().is_nil());
        EXPECT_EQ(blank->numConnectors(), 0u);

        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        auto loader = revisionLoaderOver(bytes);
        const std::unique_ptr<Block> back = loadBlock(*loader);
        EXPECT_EQ(remaining(*loader), 0u);
        EXPECT_EQ(std::type_index(typeid(*back)), k.type);
        EXPECT_EQ(back->id(), block->id());
        // Equal bytes show that loading kept all that the save writes, beyond the class and id
        // compared above.
        EXPECT_EQ(revisionBytesOf([&](Sl::RevisionSaver& s) { back->save(s); }), bytes);

        // The export dispatch hands the block on with its place in the list.
        const int slot = static_cast<int>(i);
        RecordingChecker checker;
        RecordingWriter writer;
        back->checkExport(checker);
        back->writeExport(writer, 11);
        // Both slots count from 0 and are the same number: the first entry must give checker slot
        // 0 and the writer pair {0, 11}. The vector comparison also rules out a second call.
        EXPECT_EQ(checker.slots, std::vector<int>{slot});
        EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{slot, 11}}));
    }
    EXPECT_EQ(hashes.size(), everyKind().size());
    // Equal only if no class appeared twice in the list.
    EXPECT_EQ(classes.size(), everyKind().size());
}

} // namespace AllKindsTests

// ---- The positioner and the generators ----

namespace PositionerTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// Loads a body straight into a blank block, without the factory name that loadBlock reads first.
// This lets OlderBodies pass in bytes that begin at the gen_periodic group. Each accepted layout
// must be read to its end.
std::unique_ptr<BlockGenPeriodic> loadPeriodic(const Bytes& bytes)
{
    auto block = std::make_unique<BlockGenPeriodic>(Block::LoadTag{});
    auto loader = revisionLoaderOver(bytes);
    block->loadBody(*loader);
    EXPECT_EQ(remaining(*loader), 0u);
    return block;
}

// An external position calls for an input, but a new positioner has none until it is added to an
// emitter. Adding it gives exactly one Vec3 input with key 0.
TEST(Positioner, NewBlockIsExternalAndGetsItsInputWhenAttached)
{
    auto block = BlockPositioner::create();
    EXPECT_EQ(block->position(), glm::vec3(0.0f));
    EXPECT_TRUE(block->isPositionExternal());
    EXPECT_EQ(block->numConnectors(), 0u);
    EXPECT_EQ(block->factoryName().text(), "positioner");

    Emitter emitter("e");
    BlockPositioner& added = add(emitter, std::move(block));
    EXPECT_EQ(added.connectors(), std::vector<Connector>{inputConnector(EnumConnectorType::Vec3, 0)});

    // Taken after the block was added, so only the two setPosition calls can account for the
    // difference found at the end.
    const auto revision = added.revision();
    added.setPosition(glm::vec3(1, 2, 3));
    EXPECT_EQ(added.position(), glm::vec3(1, 2, 3));
    // boost::none removes the override, and the position falls back to the default of zero.
    added.setPosition(boost::none);
    EXPECT_EQ(added.position(), glm::vec3(0.0f));
    EXPECT_NE(added.revision(), revision);
}

// Pins the stored layout by writing the same body by hand and comparing bytes. The order of the
// writes is part of the format, so moving a field in saveBody fails here even if loadBody is
// changed to match.
TEST(Positioner, StoredBodyAndNewerRevision)
{
    auto block = BlockPositioner::create();
    block->setPosition(glm::vec3(4, 5, 6));
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    EXPECT_EQ(body, bytesOf([](Sl::Saver& s) {
        Sl::SaverGroup g("positioner", s, 0);
        Sl::SaverGroup p("position", s, 0);
        savePropValue("default", s, glm::vec3(0.0f));
        {
            // The braces end the override group before the external flag is written, which places
            // that flag in the position group and not inside the override.
            Sl::SaverGroup o("override", s, 0);
            // An override is stored as a presence flag followed by the value.
            s.writeBool(nullptr, true);
            savePropValue(nullptr, s, glm::vec3(4, 5, 6));
        }
        s.writeBool("external", true);
    }));
    // A blank block is loaded, so both the override and the external flag found afterwards must
    // have come from the bytes.
    BlockPositioner blank(Block::LoadTag{});
    blank.loadBody(*revisionLoaderOver(body));
    EXPECT_TRUE(blank.isPositionExternal());
    EXPECT_EQ(blank.position(), glm::vec3(4, 5, 6));

    // Revision 0 is what the body above uses, so a group marked 1 is already too new. It must be
    // refused rather than read as if it had the known layout.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("positioner", s, 1); });
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

// When something is linked to the positioner's input, the source has to run first in each chain,
// as its output is the position being used. The test builds init, burst and update chains and
// expects the same two operations in each.
TEST(Positioner, LinkedOperationsPrecedeItInTheThreeChains)
{
    System effect("fx");
    auto owned = std::make_unique<Emitter>("e");
    // Taken before the pointer is moved. Moving a unique_ptr hands over ownership but leaves the
    // Emitter where it is, so this reference stays usable while the effect holds it.
    Emitter& emitter = *owned;
    effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    TestFunc& source = add<TestFunc>(emitter);
    // The test block is given its output by hand, since the link made next names a connector key
    // on both sides.
    source.setConnectors({outputConnector(EnumConnectorType::Vec3, TestFunc::OutputKey)});
    emitter.connectBlocks(source, TestFunc::OutputKey, positioner, BlockPositioner::PositionKey);

    // The emitter compiler is built from this one, so it comes first and is destroyed last.
    auto systemCompiler = std::make_shared<TestSystemCompiler>(effect);
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, emitter);
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    // One call fills both the init and the burst chain; the update chain has a call of its own.
    positioner.compileInit(init, burst);
    positioner.compileUpdate(update);
    // Operations compare by block and number, and their order counts: source before positioner.
    const std::vector<ExportOperation> expected{{&source, 0}, {&positioner, 0}};
    EXPECT_EQ(init.operations(), expected);
    EXPECT_EQ(burst.operations(), expected);
    EXPECT_EQ(update.operations(), expected);

    // Internal again: no input, no link, the positioner alone.
    positioner.positionProp().setExternal(false);
    // Making the position internal removes the input, and the link attached to it has to go as
    // well.
    EXPECT_EQ(emitter.numLinks(), 0u);
    // A fresh builder, because update already holds the two operations from before.
    ExportChainBuilder alone(compiler);
    positioner.compileUpdate(alone);
    EXPECT_EQ(alone.operations(), (std::vector<ExportOperation>{{&positioner, 0}}));
}

// The outputs 2 and 3 are there from the start. An external rate adds input 0 and an external
// start delay input 1, while start phase and burst add none, so the last two lists are the same.
TEST(GenPeriodic, ConnectorsFollowTheExternalInputs)
{
    auto block = BlockGenPeriodic::create();
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}}));
    block->fixedRateProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}, {In, 0}}));
    block->startDelayProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}, {In, 0}, {In, 1}}));
    block->startPhaseProp().setExternal(true);
    block->burstProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 2}, {Out, 3}, {In, 0}, {In, 1}}));

    // The getters still give the defaults: making a property external changes where its value is
    // taken from, not the value stored in the block.
    EXPECT_FALSE(block->fixedTimeEnabled());
    EXPECT_EQ(block->fixedTime(), 2.0f);
    EXPECT_EQ(block->fixedShots(), 5u);
    EXPECT_EQ(block->fixedRate(), 5.0f);
    EXPECT_EQ(block->startPhase(), 1.0f);
    EXPECT_EQ(block->burst(), 1u);
}

// An input here can depend on two things, the external flag and a switch. The fixed time keeps its
// external flag while its switch is off, and input 2 appears once the switch is turned on.
TEST(GenEvenPeriodic, SwitchesDecideTheirInputs)
{
    auto block = BlockGenEvenPeriodic::create();
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}}));
    EXPECT_EQ(block->fixedRate(), 49.0f);
    EXPECT_EQ(block->fixedShots(), 50.0f);
    block->fixedTimeProp().setExternal(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}})); // the switch is off
    block->setFixedTimeEnabled(true);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}, {In, 2}}));
    block->burstProp().setExternal(true);
    block->fixedRateProp().setExternal(true);
    // The inputs are listed by key, not in the order they became external: 2 was there first, yet
    // 0 now stands before it and 5 after it.
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}, {In, 0}, {In, 2}, {In, 5}}));
    // Clears the switch's override. Its default is off, so input 2 disappears although the fixed
    // time is still external; inputs 0 and 5 do not depend on this switch.
    block->setFixedTimeEnabled(boost::none);
    EXPECT_EQ(block->connectors(), floats({{Out, 6}, {Out, 7}, {In, 0}, {In, 5}}));
}

// Feeds hand-written bodies of earlier revisions to the current loader. Revision 0 has a single
// mode value where revision 1 has two switches, so the loader must translate the one into the
// other.
TEST(GenPeriodic, OlderBodies)
{
    // mode is the stored number, and the two flags are the switches it must turn into.
    struct Case {
        uint32_t revision;
        uint8_t mode;
        bool fixedTime;
        bool fixedShots;
    };
    // Mode 1 turns on fixed time and mode 2 fixed shots. Modes 0 and 3 turn on neither, so the two
    // switches are never both on after loading one of these.
    const std::vector<Case> cases{{0, 1, true, false}, {0, 2, false, true}, {0, 3, false, false}, {0, 0, false, false}};
    for (const Case& c : cases) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            Sl::SaverGroup g("gen_periodic", s, c.revision);
            {
                // Written field by field, with the case's mode as the override over a default of
                // 0. Only a loader that prefers the override can tell the cases apart.
                Sl::SaverGroup mode("mode", s, 0);
                s.writeUInt8("default", 0);
                s.writeBool("overrided", true);
                s.writeUInt8("override", c.mode);
                s.writeBool("external", false);
            }
            writeProp(s, "fixed_time", 3.0f);
            writeProp(s, "fixed_shots", uint32_t{9});
            writeProp(s, "fixed_rate", 7.0f);
            {
                // A group the block has no getter check for here. Its float must still be
                // consumed, or the following start_phase would be read from the wrong place and
                // loadPeriodic would find bytes left over.
                Sl::SaverGroup unused("unused", s, 0);
                s.writeFloat(nullptr, 1.0f);
            }
            writeProp(s, "start_phase", 0.5f);
            writeProp(s, "burst", uint32_t{4});
        });
        const auto block = loadPeriodic(bytes);
        EXPECT_EQ(block->fixedTimeEnabled(), c.fixedTime) << int(c.mode);
        EXPECT_EQ(block->fixedShotsEnabled(), c.fixedShots) << int(c.mode);
        // These bodies hold no start delay, so the loaded block must give 0. The shots and burst
        // values, 9 and 4, differ from the defaults 5 and 1 and so must come from the stream.
        EXPECT_EQ(block->startDelay(), 0.0f);
        EXPECT_EQ(block->fixedShots(), 9u);
        EXPECT_EQ(block->burst(), 4u);
    }

    // Revision 1 has the two switches and no unused group, but still no start delay. The field
    // order matters, as each switch is written right before the value it governs.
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

    // An empty group marked 3 must be refused, so the newest revision this loader takes is at most
    // 2.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("gen_periodic", s, 3); });
    BlockGenPeriodic blank(Block::LoadTag{});
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

// Sends overrides, a switch and an external flag through the whole path, factory name included.
// Start delay gets both an override and the external flag, which must come back side by side.
TEST(Generators, SaveAndLoadEveryProperty)
{
    auto periodic = BlockGenPeriodic::create();
    periodic->setFixedShotsEnabled(true);
    periodic->setStartDelay(1.5f);
    periodic->startDelayProp().setExternal(true);
    const auto back = loadBlockFromBytes(blockToBytes(*periodic));
    // The static_cast relies on loadBlock having made the class named in the bytes, which the
    // registry tests check.
    const auto& loaded = static_cast<const BlockGenPeriodic&>(*back);
    EXPECT_TRUE(loaded.fixedShotsEnabled());
    EXPECT_EQ(loaded.startDelay(), 1.5f);
    EXPECT_TRUE(loaded.isStartDelayExternal());

    auto even = BlockGenEvenPeriodic::create();
    // Burst takes a fraction in this class, while BlockGenPeriodic counts it in whole numbers.
    even->setBurst(2.5f);
    even->setFixedShotsEnabled(true);
    const auto evenBack = loadBlockFromBytes(blockToBytes(*even));
    const auto& loadedEven = static_cast<const BlockGenEvenPeriodic&>(*evenBack);
    EXPECT_EQ(loadedEven.burst(), 2.5f);
    EXPECT_TRUE(loadedEven.fixedShotsEnabled());
}

// Merging changes the target's defaults from the sources and leaves its own overrides alone.
// Switches are left out: first has fixed time on, and the target's stays off.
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
    // The list may contain the target itself and a null, and neither may upset the merge. Of the
    // rates, first offers 3.0 as a default and second 8.0 as an override; the later one, 8.0,
    // becomes the target's default.
    target->syncReflection({target.get(), nullptr, first.get(), second.get()});
    EXPECT_EQ(target->fixedRateProp().defaultValue(), 8.0f);
    EXPECT_EQ(target->fixedRate(), 1.0f); // the own override stays
    EXPECT_FALSE(target->fixedTimeEnabled());

    // A clone keeps the override but gets an id of its own. It starts without connectors, although
    // create() gave the target two outputs.
    target->setBurst(6u);
    const auto clone = target->clone();
    EXPECT_EQ(static_cast<BlockGenPeriodic&>(*clone).burst(), 6u);
    EXPECT_NE(clone->id(), target->id());
    EXPECT_EQ(clone->numConnectors(), 0u);
}

} // namespace PositionerTests

} // namespace
