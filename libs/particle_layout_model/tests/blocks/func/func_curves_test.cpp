/*
 * Checks the curves block, whose track count decides both how many plot properties it has and the
 * type of its one output. The tests change the count, then look at tracks, properties, connectors
 * and links, since a new count has to reach all of them. Storage, cloning and reflection are
 * checked track by track, because a track may hold a default, an override or an external flag
 * independently of the others. Editor bytes are followed separately: they are saved, but neither
 * cloned nor counted as a change.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/emitter/emitter.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"
#include "utils/curves/plot_key.h"

#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/plots.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

namespace {


// The output keeps one key whatever its type, so tests vary only the type.
Connector output(EnumConnectorType type)
{
    return outputConnector(type, BlockFuncCurves::OutputKey);
}

} // namespace

TEST(FuncCurves, TrackCountDecidesTheOutputAndTheTrackList)
{
    auto block = BlockFuncCurves::create();
    EXPECT_EQ(block->numTracks(), 1u);
    EXPECT_EQ(block->track(0), Plot());
    EXPECT_EQ(block->connectors(), (std::vector<Connector>{inputConnector(F, 0), output(F)}));
    block->setTrack(0, line(1.0f, 2.0f));
    // Raising the count keeps the tracks already there and adds empty ones behind them.
    block->setNumTracks(2u);
    EXPECT_EQ(block->connectors()[1], output(EnumConnectorType::Vec2));
    EXPECT_EQ(block->track(0), line(1.0f, 2.0f));
    EXPECT_EQ(block->track(1), Plot());
    block->setTrack(1, line(3.0f, 4.0f));
    block->setNumTracks(3u);
    EXPECT_EQ(block->connectors()[1], output(EnumConnectorType::Vec3));
    // The count is a property too: three tracks give four properties, one track gives two.
    EXPECT_EQ(block->props().size(), 4u);
    // Clearing the override returns to the default count of one, which cuts tracks 1 and 2 along
    // with the plots set on them.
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
    // The transform's input is a vec2, which matches the output of two tracks. With three the
    // output becomes a vec3, so the link cannot stay although the key is unchanged.
    auto& transform = add(emitter, BlockFuncTransform::create(false));
    emitter.connectBlocks(curves, BlockFuncCurves::OutputKey, transform, BlockFuncTransform::InputKey);
    EXPECT_EQ(emitter.numLinks(), 1u);
    curves.setNumTracks(3u);
    EXPECT_EQ(emitter.numLinks(), 0u);
}

TEST(FuncCurves, SaveLoadCloneAndEditorBytes)
{
    auto block = BlockFuncCurves::create();
    block->setNumTracks(3u);
    block->setTrack(0, line(1.0f, 2.0f));
    // Track 1 gets a default and no override, while tracks 0 and 2 get overrides. The loop after
    // loading relies on this difference, as a loader that turned values into overrides would still
    // return the right plots.
    block->trackProp(1).setDefault(line(5.0f, 6.0f));
    block->setTrack(2, line(3.0f, 4.0f));
    block->trackProp(2).setExternal(true);
    const auto revision = block->revision();
    block->setCurveEdSave({1, 2, 200});
    // Editor bytes leave the revision alone, yet they are part of the saved stream, as the load
    // below shows.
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

    // The changer acts on the block's own track: its override hides the default, and resetting it
    // uncovers line(5, 6) set above.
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
    target->setCurveEdSave({4});
    // The source's values become defaults of the target, so its override on track 1 shows up here
    // without one. The target's editor bytes are not touched by the merge.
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
    // Gives the target an override of its own and drops its second track. The merge must remove
    // that override, or the count could not rise to three.
    target->setNumTracks(1u);
    target->syncReflection({target.get(), one.get(), nullptr, three.get()});
    ASSERT_EQ(target->numTracks(), 3u);
    EXPECT_FALSE(target->numTracksProp().hasOverride());
    // The later source also has a track 0, but without an override, so the override of the earlier
    // one decides.
    EXPECT_EQ(target->trackProp(0).defaultValue(), line(2.0f, 2.0f));
    EXPECT_EQ(target->trackProp(1).defaultValue(), Plot());
    // A plain default is enough here, because no other source has a track 2.
    EXPECT_EQ(target->trackProp(2).defaultValue(), line(3.0f, 3.0f));
    EXPECT_EQ(target->connectors().size(), 2u);

    // A later source of fewer tracks and no count override takes no part in the tracks it lacks.
    target->syncReflection({target.get(), three.get(), nullptr, one.get()});
    // The later source's count of one is only its default, so it does not displace the override of
    // three. Its override on track 0 still takes part.
    ASSERT_EQ(target->numTracks(), 3u);
    EXPECT_EQ(target->trackProp(0).defaultValue(), line(2.0f, 2.0f));
    EXPECT_EQ(target->trackProp(2).defaultValue(), line(3.0f, 3.0f));

    const Bytes newer = bytesOf([&](Sl::Saver& s) {
        source->BlockFunc::saveBody(s);
        // Revision 1 is newer than the loader knows; the group can stay empty because the load has
        // to fail on the revision.
        Sl::SaverGroup g("func_curves", s, 1);
    });
    BlockFuncCurves blank{Block::LoadTag{}};
    EXPECT_THROW(readAll(newer, [&](Sl::Loader& l) { blank.loadBody(l); }), Sl::OldLoaderVersionException);
}
