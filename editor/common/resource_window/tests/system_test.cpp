// The opened effect: its selection, its scenes, the sync with the model and its part of the view
// state, the group "system" (of this and the older version).
#include "resource_wnd_fixture.h"

#include "common/documents/project.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/resource_window/tree_widget_emitter.h"
#include "common/scheme/emitter.h"
#include "common/widgets/graphics_button_widget.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/emitter/emitter.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <QPointF>
#include <QSignalSpy>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

// What follows the group in the stream: reading must end right before it.
constexpr uint32_t Marker = 0x5eed;

// One emitter's entry in the group. The id is written first and the view point after it, inside a
// nested group of its own.
struct StoredScene {
    Uuid id;
    glm::vec2 viewPoint;
};

// The selection as it is stored. `dropped` must be set for version 0 and left empty for version 1,
// because the writer puts the flag into the stream whenever it has a value and does not look at
// the version.
struct StoredSelection {
    Uuid id;
    uint32_t index = 0;
    // Version 0 only: the flag that drops the stored selection.
    boost::optional<bool> dropped;
};

// A group "system" of the version as the window's view state holds it, then the marker.
std::vector<uint8_t> systemGroup(uint32_t version, const boost::optional<StoredSelection>& selection,
                                 const std::vector<StoredScene>& scenes)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    {
        // The group object lives until the end of the inner block, so the marker written after
        // that block lies outside the group.
        const Sl::SaverGroup group("system", saver, version);
        // The id is not taken from the opened effect. The tests still expect the selection and the
        // scenes to be applied, so they do not depend on a matching id here.
        Sl::saveUuid("model_id", saver, Uuid{});
        // Tells the reader whether an id and an index follow. Without a selection the number of
        // scenes comes next.
        saver.writeBool("has_selection", selection.has_value());
        if (selection) {
            Sl::saveUuid("selection_id", saver, selection->id);
            saver.writeUInt32("selection_index", selection->index);
            if (selection->dropped) {
                saver.writeBool("selection_dropped", *selection->dropped);
            }
        }
        saver.writeUInt32("num_emitters", static_cast<uint32_t>(scenes.size()));
        // The id stands outside the nested group, so a reader can look up the emitter first and
        // then either read the group or skip it as a whole. The group ends with each pass of the
        // loop, before the next id is written.
        for (const StoredScene& scene : scenes) {
            Sl::saveUuid("emitter_id", saver, scene.id);
            const Sl::SaverGroup emitter("emitter", saver, 0);
            Sl::saveVec2("view_point", saver, scene.viewPoint);
        }
    }
    saver.writeUInt32("marker", Marker);
    return saver.bytes();
}

// Reads the group into the opened effect; the reading ends at the marker.
void readSystemGroup(Ple::System& system, const std::vector<uint8_t>& bytes)
{
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    system.loadUiState(loader);
    // Starts at a value other than the marker, so a read that leaves the variable untouched fails
    // the comparison too.
    uint32_t marker = 0;
    loader.readUInt32(&marker);
    EXPECT_EQ(marker, Marker);
}

TEST_F(ResourceWndTest, AnEffectWithoutEmittersOpensWithoutSelectionAndItsFirstEmitterIsNotSelected)
{
    // The second argument is the number of emitters the effect starts with, here none.
    const auto path = env->addEffect("fx", 0);
    env->open(path);
    EXPECT_FALSE(system().selectedEmitterId());
    EXPECT_EQ(system().selectedEmitter(), nullptr);
    EXPECT_TRUE(system().scenes().empty());
    EXPECT_EQ(shownScene(), nullptr);
    EXPECT_TRUE(tree().rows().empty());
    // With no emitter rows, the footer is the one item left at the top level.
    ASSERT_EQ(tree().topLevelItemCount(), 1);
    EXPECT_EQ(tree().topLevelItem(0), tree().footerItem());

    // Added by the project, not through the tree: the sync selects nothing.
    QSignalSpy selected(&system(), &Ple::System::emitterSelected);
    env->project().createEmitterSystemResource(path, "added", {});
    processEvents();
    ASSERT_EQ(env->emitterIds(path).size(), 1u);
    // The row is expected although nothing is selected: the sync takes over the new emitter
    // without touching the selection.
    EXPECT_EQ(rowIds(), env->emitterIds(path));
    EXPECT_FALSE(system().selectedEmitterId());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(shownScene(), nullptr);
}

TEST_F(ResourceWndTest, AVersion0SystemGroupDropsItsSelectionWhenItsExtraFlagIsSet)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    struct Case {
        uint32_t version;
        boost::optional<StoredSelection> stored;
        boost::optional<Uuid> selected;
    };
    // With version 0, a stored ids[2] is expected to give no selection when the flag is true and
    // ids[2] when it is false. Version 1 has no flag, so there the stored selection counts as it
    // is.
    const Case cases[] = {
        {0, StoredSelection{ids[2], 2, true}, boost::none},
        {0, StoredSelection{ids[2], 2, false}, ids[2]},
        {0, boost::none, boost::none},
        {1, StoredSelection{ids[2], 2, boost::none}, ids[2]},
        {1, boost::none, boost::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", selection " << c.stored.has_value()
                                        << ", dropped " << (c.stored ? c.stored->dropped : boost::none));
        // Every case starts with ids[1] selected. An expected empty selection therefore shows that
        // reading cleared the old one, and ids[2] that reading replaced it. The spy is created
        // afterwards so that it does not count this call.
        system().selectEmitter(ids[1]);
        QSignalSpy selected(&system(), &Ple::System::emitterSelected);

        readSystemGroup(system(), systemGroup(c.version, c.stored, {{ids[0], {5.0f, 6.0f}}}));

        EXPECT_EQ(system().selectedEmitterId(), c.selected);
        if (c.selected) {
            // Checked only with a selection, as there is no index to look at otherwise. The 2 is
            // the index stored with ids[2].
            EXPECT_EQ(system().selection()->index, 2u);
        }
        EXPECT_EQ(selected.count(), 0) << "reading announces nothing";
        EXPECT_EQ(system().scene(ids[0])->viewPoint(), QPointF(5, 6)) << "the scenes after the selection are read";
    }
}

TEST_F(ResourceWndTest, AStoredSceneOfAGoneEmitterIsSkippedWithItsGroup)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // A fresh random id, which belongs to none of the three emitters.
    const Uuid gone = boost::uuids::random_generator()();

    // The gone emitter stands between two existing ones, so the reader must step over exactly its
    // nested group to find ids[2]. The coordinates all differ, so a view point given to the wrong
    // scene would show.
    readSystemGroup(system(), systemGroup(1, StoredSelection{ids[0], 0, boost::none},
                                          {{ids[1], {-7.0f, 8.0f}},
                                           {gone, {11.0f, 22.0f}},
                                           {ids[2], {333.0f, -444.0f}}}));

    EXPECT_EQ(system().scene(gone), nullptr);
    // These two stop the test on a missing scene, since the view points are read through the
    // pointers below.
    ASSERT_NE(system().scene(ids[1]), nullptr);
    ASSERT_NE(system().scene(ids[2]), nullptr);
    EXPECT_EQ(system().scene(ids[1])->viewPoint(), QPointF(-7, 8));
    EXPECT_EQ(system().scene(ids[2])->viewPoint(), QPointF(333, -444)) << "reading goes on after the gone one";
    EXPECT_EQ(system().selectedEmitterId(), ids[0]);
}

TEST_F(ResourceWndTest, SelectEmitterAnnouncesAnyIdButThatOfABlockResource)
{
    const auto path = env->addEffect("fx", 3);
    auto resource = std::make_unique<Plm::SystemResourceBlock>(std::make_unique<Plm::BlockFuncConv2to3>());
    // The id has to be read before the resource is moved into the effect, as `resource` is empty
    // after that.
    const Uuid block = resource->id();
    ASSERT_TRUE(env->effect(path).addBlockResource(std::move(resource)));
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_TRUE(env->effect(path).blockResources().contains(block));
    // Selected before the spy exists, so the counts below start at zero and cover the direct calls
    // of selectEmitter.
    select(ids[1]);
    const Uuid unknown = boost::uuids::random_generator()();
    QSignalSpy selected(&system(), &Ple::System::emitterSelected);

    // A block resource's id changes nothing and announces nothing.
    system().selectEmitter(block);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);
    EXPECT_EQ(system().selection()->index, 1u);
    EXPECT_EQ(shownScene(), system().scene(ids[1]));

    // The selected emitter is announced again.
    system().selectEmitter(ids[1]);
    ASSERT_EQ(selected.count(), 1);
    // takeFirst also removes the recorded signal, so the next step again expects a count of 1.
    EXPECT_EQ(selected.takeFirst().at(0).value<Ple::Emitter*>(), system().scene(ids[1]));

    // An id of no emitter is selected at the end of the list, announced without a scene.
    system().selectEmitter(unknown);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).value<Ple::Emitter*>(), nullptr);
    EXPECT_EQ(system().selectedEmitterId(), unknown);
    // The three emitters have the indices 0 to 2, so an unknown id gets 3, one past the last.
    EXPECT_EQ(system().selection()->index, 3u);
    EXPECT_EQ(system().selectedEmitter(), nullptr);
    EXPECT_EQ(shownScene(), nullptr);
}

TEST_F(ResourceWndTest, ASyncWithAnUnchangedRevisionKeepsScenesAndSelectionButRefreshesTheRows)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);
    const Uuid gone = boost::uuids::random_generator()();
    // Leaves a selection that matches no emitter, with index 3. A sync that repaired selections
    // regardless of the revision would change it, which makes the skipped repair visible.
    system().selectEmitter(gone);
    const Ple::System::Scenes scenes = system().scenes();
    QSignalSpy selected(&system(), &Ple::System::emitterSelected);

    // The preview's wireframe flag renews no revision.
    Plm::Emitter& first = *env->effect(path).findEmitter(ids[0]);
    Ple::Sw::TreeWidgetEmitter* row = tree().rowWidget(ids[0]);
    const bool wireframe = first.wireframeVisible();
    // The button must agree with the flag before the flag is flipped, otherwise the check after
    // the sync would prove nothing.
    ASSERT_EQ(row->wireframeVisibleButton()->isVisibleTo(row), wireframe);
    first.setWireframeVisible(!wireframe);
    // Called directly, without a commit or a new revision, so what changes below comes from this
    // one sync.
    system().syncWithModel();

    EXPECT_EQ(system().selectedEmitterId(), gone);
    EXPECT_EQ(system().selection()->index, 3u);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(system().scenes(), scenes);
    EXPECT_EQ(row->wireframeVisibleButton()->isVisibleTo(row), !wireframe) << "the rows follow the model";

    // A new revision: the selection is repaired, the last emitter for one past the end.
    env->project().moveEmitter(path, ids[0], boost::none);
    processEvents();
    ASSERT_EQ(env->emitterIds(path), (std::vector<Uuid>{ids[1], ids[2], ids[0]}));
    EXPECT_EQ(system().selectedEmitterId(), ids[0]);
    EXPECT_EQ(system().selection()->index, 2u);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(shownScene(), system().scene(ids[0]));
}

} // namespace
