/*
 * Checks the vector split block and the force-move block, whose lists of forces and velocities
 * change length. Most of the work concerns the counts: setting one resizes its list, which in turn
 * decides which entries exist, which connectors can appear and what is saved. Connector keys
 * combine a fixed base with the entry's index, so entries keep their keys as the lists change.
 * Stored counts are checked through hand-built bodies, and reflection through sources whose lists
 * have different lengths.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"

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



// The four connectors a new force-move block has. Drag, forces and velocities add inputs after
// these when they are external.
const std::vector<Connector> moveBase{inputConnector(V2, 0), inputConnector(V2, 1), outputConnector(V2, 2),
                                      outputConnector(V2, 3)};

// Appends to a copy, so the shared base list stays as it is. The order of the extra entries
// matters, because the vectors are compared element by element.
std::vector<Connector> moveBasePlus(std::vector<Connector> extra)
{
    std::vector<Connector> list = moveBase;
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

// The saved body of a force-move block with the given stored counts and no entries.
Bytes forceMoveBody(uint32_t numForces, uint32_t numVels)
{
    return bytesOf([&](Sl::Saver& s) {
        // Writes the function-block section of a temporary block, so that the loader gets past it
        // and reaches the counts.
        BlockFuncForceMove<glm::vec2>().BlockFunc::saveBody(s);
        Sl::SaverGroup g("force_move", s, 0);
        {
            Sl::SaverGroup count("num_forces", s, 0);
            s.writeUInt32("default", numForces);
            // The override is a nested group holding a single unnamed flag. False means no
            // override, so the default written above is the count under test.
            Sl::SaverGroup over("override", s, 0);
            s.writeBool(nullptr, false);
        }
        s.writeBool("external", false);
        (void)numVels;
    });
}

} // namespace

TEST(FuncSplitVec, ConnectorsAndBodyOfBothKinds)
{
    const auto split3 = BlockFuncSplitVec<glm::vec3>::create();
    EXPECT_EQ(split3->connectors(), (std::vector<Connector>{inputConnector(V3, 0), outputConnector(F, 1),
                                                            outputConnector(F, 2), outputConnector(F, 3)}));
    const auto split2 = BlockFuncSplitVec<glm::vec2>::create();
    EXPECT_EQ(split2->connectors(),
              (std::vector<Connector>{inputConnector(V2, 0), outputConnector(F, 1), outputConnector(F, 2)}));
    // Both pointers are cast to the same type because the two blocks are different template
    // instances and the list needs one element type.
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

    // Growing from 1 to 3 keeps the list usable at once: the new entry at index 2 exists and holds
    // zero.
    block->setNumForces(3u);
    ASSERT_EQ(block->numForces(), 3u);
    EXPECT_EQ(block->force(2), glm::vec2(0.0f));
    block->forceProp(2).setExternal(true);
    block->dragProp().setExternal(true);
    // Drag has key 4 and force i has key 256 + i, so force 2 gives 258.
    EXPECT_EQ(block->connectors(), moveBasePlus({inputConnector(F, 4), inputConnector(V2, 258)}));
    block->setNumVels(2u);
    block->velProp(1).setExternal(true);
    block->forceProp(0).setExternal(true);
    // Velocity i has key 512 + i, so velocity 1 gives 513. The list is ordered by key and not by
    // the order in which the flags were set, as force 0 was marked last but comes before force 2.
    EXPECT_EQ(block->connectors(), moveBasePlus({inputConnector(F, 4), inputConnector(V2, 256),
                                                 inputConnector(V2, 258), inputConnector(V2, 513)}));
    // Shrinking to one entry removes force 2 together with its connector 258. Force 0, drag and
    // the velocity keep theirs.
    block->setNumForces(1u);
    EXPECT_EQ(block->numForces(), 1u);
    EXPECT_EQ(block->connectors(),
              moveBasePlus({inputConnector(F, 4), inputConnector(V2, 256), inputConnector(V2, 513)}));
    // Passing none drops the override, so the count falls back to its default of 1.
    block->setNumForces(boost::none);
    EXPECT_EQ(block->numForces(), 1u);

    // Counts beyond what the record holds are clamped; out-of-range indices are ignored.
    block->setNumVels(1000u);
    // The property has to hold the clamped 255 as well, not 1000, so that the stored count and the
    // length of the list agree.
    EXPECT_EQ(block->numVels(), 255u);
    EXPECT_EQ(block->numVelsProp().value(), 255u);
    block->setForce(5, glm::vec2(1.0f));
    // With 255 entries the last index is 254, so 255 is the first one out of range. Index 5 above
    // is beyond the single force.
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
    // This entry differs from its creation state by its default and external flag, while force 1
    // differs by an override, so both kinds of state are carried through saving.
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
    // A count of 200 is within the limit, but the body ends without any entries, so loading must
    // fail while reading them. The kind of exception is left open here.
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
    source->numForcesProp().setDefault(3u);
    source->setNumForces(boost::none); // default 3 made effective
    ASSERT_EQ(source->numForces(), 3u);
    source->forceProp(2).setDefault(glm::vec3(0, 1, 0));
    // The count override of 5 gives way to the source's 3, which removes the last two entries. The
    // override on force 0 survives because that entry still exists, and force 2 takes the source's
    // default.
    block->syncReflection({block.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(block->numForces(), 3u);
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
    // The first source has no velocities and the last has two, so the target gets two. Entry 1 has
    // default 4 and override 2 in the last source; its effective value 2 reaches the target, which
    // gets no override of its own.
    target->syncReflection({target.get(), few.get(), nullptr, many.get()});
    ASSERT_EQ(target->numVels(), 2u);
    EXPECT_EQ(target->vel(1), glm::vec3(2.0f));
    EXPECT_FALSE(target->velProp(1).hasOverride());

    const auto clone = block->clone();
    auto& copy = dynamic_cast<BlockFuncForceMove<glm::vec3>&>(*clone);
    EXPECT_EQ(copy.numForces(), 3u);
    // The clone takes the merged count and the surviving override, but no connectors.
    ASSERT_TRUE(copy.forceProp(0).hasOverride());
    EXPECT_EQ(*copy.forceProp(0).overrideValue(), glm::vec3(7.0f));
    EXPECT_TRUE(copy.connectors().empty());
}
