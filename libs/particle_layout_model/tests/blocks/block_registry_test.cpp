/*
 * Checks the registry that makes blocks from a name, using a hand-kept table of eleven kinds. Each
 * row pairs a name with its class, a category test and a direct create() call. One test asks the
 * registry for a blank block per row, and two others send created blocks through save and
 * loadBlock. The rest cover names that match nothing, lookup by hash, and use from two threads.
 * The tests register nothing themselves, so they need no order among them.
 */
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/block_registry.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <functional>
#include <set>
#include <thread>
#include <typeindex>

using namespace Plm;
using namespace SlTest;

namespace {

// One row of the table. isOfCategory asks the block for the view of its family, so a block of the
// right class that answers null there still fails. create bypasses the registry and gives a block
// with an id of its own.
struct RegisteredKind {
    const char* name;
    std::type_index type;
    std::function<bool(const Block&)> isOfCategory;
    std::function<std::unique_ptr<Block>()> create;
};

// The registered kinds, in the catalogue order.
const std::vector<RegisteredKind>& kinds()
{
    // Built once and returned by reference. The std::function type turns what each create()
    // returns into a unique_ptr<Block>, so rows of different classes fit one list.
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

} // namespace

TEST(BlockRegistry, MakesAnEmptyBlockOfTheKindForEveryName)
{
    std::set<uint32_t> hashes;
    for (const RegisteredKind& kind : kinds()) {
        const auto block = BlockRegistry::instance().create(kind.name);
        // Ends the test on null, as the lines below dereference the block.
        ASSERT_NE(block, nullptr) << kind.name;
        EXPECT_EQ(std::type_index(typeid(*block)), kind.type) << kind.name;
        EXPECT_TRUE(kind.isOfCategory(*block)) << kind.name;
        EXPECT_EQ(block->factoryName().text(), kind.name);
        EXPECT_EQ(block->factoryName(), utils::HashedString(kind.name));
        EXPECT_EQ(block->owner(), nullptr);
        EXPECT_EQ(block->numConnectors(), 0u);
        EXPECT_TRUE(block->id().is_nil()); // no identity drawn: loading sets it
        for (const PropBase* prop : block->props()) {
            EXPECT_FALSE(prop->hasOverride());
            EXPECT_FALSE(prop->isExternal());
        }
        // Compares addresses. block is still alive at this point, so the second object cannot have
        // been given the same one.
        EXPECT_NE(BlockRegistry::instance().create(kind.name), block); // a new object each time
        hashes.insert(utils::HashedString(kind.name).hash());
    }
    // Repeated hashes collapse in the set, so equal sizes mean each name has its own.
    EXPECT_EQ(hashes.size(), kinds().size());
}

TEST(BlockRegistry, EverySavedKindLoadsBackAsItsClass)
{
    for (const RegisteredKind& kind : kinds()) {
        const auto block = kind.create();
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) { block->save(s); });
        auto loader = revisionLoaderOver(bytes);
        const auto back = loadBlock(*loader);
        // The load must consume all that the save wrote, or data after the block would be read
        // from the wrong place.
        EXPECT_EQ(remaining(*loader), 0u) << kind.name;
        EXPECT_EQ(std::type_index(typeid(*back)), kind.type) << kind.name;
        EXPECT_EQ(back->id(), block->id()) << kind.name;
    }
}

// Moves the blocks away from their fresh state before saving, so that flags, overrides and the
// reflection source must survive the trip and not just the defaults.
TEST(BlockRegistry, ReloadedBlocksSaveTheSameBytes)
{
    for (const RegisteredKind& kind : kinds()) {
        auto block = kind.create();
        block->setReflSource(ReflSource{boost::none, block->emitterId()});
        // Marks properties 0, 2, 4 and so on, which leaves external and internal ones side by side
        // in a block with two or more.
        for (size_t i = 0; i < block->props().size(); i += 2) {
            block->props()[i]->setExternal(true);
        }
        // Three classes also get values of their own; the glob kinds go on with just the source
        // and the flags set above.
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
        EXPECT_EQ(back->hasOverrides(), block->hasOverrides()) << kind.name;
    }
}

TEST(BlockRegistry, UnknownNamesMakeNothingAndFailTheLoad)
{
    // GLOB_TIME differs from a registered name in case alone, so the lookup must not fold case.
    for (const char* name : {"", "glob_glob_param", "GLOB_TIME", "param_no_such_kind"}) {
        EXPECT_EQ(BlockRegistry::instance().create(name), nullptr) << name;
        // The stream holds a factory name and nothing else. loadBlock must answer an unknown one
        // with the exception and not with a null block.
        const Bytes bytes = bytesOf([&](Sl::Saver& s) { Sl::saveHashedString("factory_name", s, name); });
        EXPECT_THROW(loadBlock(*revisionLoaderOver(bytes)), Sl::OldLoaderVersionException) << name;
    }
}

TEST(BlockRegistry, NamesAreMatchedByTheirHashAlone)
{
    // Differs from "glob_time" but has its CRC-32.
    const std::string collision = std::string("not_glob_time") + "\xf4\xff\x6d\xc2";
    // Guards the premise: were the two hashes to differ, the lookup below would say nothing about
    // collisions.
    ASSERT_EQ(utils::HashedString(collision).hash(), utils::HashedString("glob_time").hash());
    const auto block = BlockRegistry::instance().create(collision);
    EXPECT_NE(dynamic_cast<BlockGlobTime*>(block.get()), nullptr);
}

TEST(BlockRegistry, FirstUseFromTwoThreadsBuildsOneRegistry)
{
    // Each thread writes a slot of its own, and both are read only after the joins, so the array
    // needs no lock.
    const BlockRegistry* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &BlockRegistry::instance(); });
    std::thread b([&] { seen[1] = &BlockRegistry::instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}
