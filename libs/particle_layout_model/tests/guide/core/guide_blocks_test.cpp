/*
 * Checks the free helpers through which guide code finds, removes, links and tests blocks by id.
 * The template forms also require a class, and a block of another class counts as missing instead
 * of being an error. Links are made when both connectors exist and are otherwise skipped silently,
 * so callers need not test first.
 */
#include "particle_layout_model/guide/core/guide_blocks.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "particle_layout_model/testing/guide/guide_emitter.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmTest;
using boost::uuids::uuid;

TEST(GuideBlocks, LookUpsAndRemovalsTakeABlockOnlyWithTheClassAsked)
{
    GuideEmitter setup;
    EmitterGuide& guide = *setup.guide;
    const uuid id = addPlacedBlock(guide, BlockFuncRandom::create());
    EXPECT_NE(findBlock(guide, id), nullptr);
    EXPECT_NE(findBlock<BlockFuncRandom>(guide, id), nullptr);
    EXPECT_EQ(findBlock<BlockFuncConv2to3>(guide, id), nullptr);

    // The typed removal needs a match of both id and class, so a stale or mixed-up id cannot
    // delete a block of another kind.
    removeBlock<BlockFuncConv2to3>(guide, id);
    EXPECT_NE(findBlock(guide, id), nullptr) << "a block of another class stays";
    removeBlock<BlockFuncRandom>(guide, id);
    EXPECT_EQ(findBlock(guide, id), nullptr);
    // Gone already: nothing happens.
    removeBlock(guide, id);
    EXPECT_EQ(findBlock(guide, id), nullptr);
}

TEST(GuideBlocks, LinksJoinOnlyConnectorsThatAreThere)
{
    GuideEmitter setup;
    EmitterGuide& guide = *setup.guide;
    const uuid from = addBlock(guide, BlockFuncRandom::create());
    // "start" internal: the block has no input 0.
    const uuid to = addBlock(guide, BlockFuncRandom::create());
    // The guide's own blocks are linked already, so the checks compare with this baseline and not
    // with zero.
    const uint32_t links = setup.emitter.numLinks();
    // The same call is made before and after the input exists; the connector is the one thing that
    // differs.
    const auto link = [&] {
        linkBlocks<BlockFuncRandom, BlockFuncRandom>(guide, from, BlockFuncRandom::OutputKey, to,
                                                     BlockFuncRandom::StartKey);
    };
    const auto linked = [&] {
        return blocksLinked<BlockFuncRandom, BlockFuncRandom>(guide, from, BlockFuncRandom::OutputKey, to,
                                                              BlockFuncRandom::StartKey);
    };

    // A missing input gets no link, not even one to a connector no block has.
    link();
    EXPECT_EQ(setup.emitter.numLinks(), links);
    EXPECT_FALSE(linked());
    // Here the output is the missing end, passed as an empty optional.
    linkInto(guide, boost::none, findBlock(guide, to), BlockFuncRandom::EndKey);
    EXPECT_EQ(setup.emitter.numLinks(), links);

    // An external start value gives the block an input connector, so the link skipped above can
    // now be made.
    findBlock<BlockFuncRandom>(guide, to)->startProp().setExternal(true);
    link();
    EXPECT_EQ(setup.emitter.numLinks(), links + 1);
    EXPECT_TRUE(linked());
    // The untyped form must agree with the typed one about the same link.
    EXPECT_TRUE(linkedInto(guide, outputOf(findBlock(guide, from), BlockFuncRandom::OutputKey), findBlock(guide, to),
                           BlockFuncRandom::StartKey));
    // Either end of another class reads as missing.
    EXPECT_FALSE((blocksLinked<BlockFuncConv2to3, BlockFuncRandom>(guide, from, BlockFuncRandom::OutputKey, to,
                                                                   BlockFuncRandom::StartKey)));
    EXPECT_FALSE((blocksLinked<BlockFuncRandom, BlockFuncConv2to3>(guide, from, BlockFuncRandom::OutputKey, to,
                                                                   BlockFuncRandom::StartKey)));
}
