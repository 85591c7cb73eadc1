// The "Emitters" window over a real project, from the opened effect up: its selection, scenes and
// view state, the emitter rows of the effect tree, the tree under the user's hand, and the window
// with its commands, clipboard and menu.
//
// Sections and their suites:
//   1. Opened effect    OpenedEffect
//   2. Emitter rows     EmitterRows
//   3. Effect tree      EffectTree
//   4. Emitters window  ResourceWndTest, EmitterClipboard, FollowedEffect

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/notifications/notification_history.h"
#include "common/notifications/notifier.h"
#include "common/properties/object_props_editor.h"
#include "common/resource_window/emitter_clipboard.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/resource_window/tree_widget_emitter.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/path_list.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"

#include "resource_wnd_fixture.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"
#include "particle_layout_model/testing/test_text_export_handler.h"

#include "utils/io/file_io.h"
#include "utils/qt_ext/name_field.h"
#include "utils/testing/test_files.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QImage>
#include <QKeyCombination>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointF>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Opened effect ----
// The opened effect: its selection, its scenes, the sync with the model and its part of the view
// state, the group "system" (of this and the older version).

namespace OpenedEffectTests {

using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

// What follows the group in the stream: reading must end right before it.
constexpr uint32_t Marker = 0x5eed;

// One scene as the stored list holds it. The id names the emitter the scene belongs to, and it may
// be an emitter the opened effect does not have; the tests use that to see the entry skipped.
struct StoredScene {
    Uuid id;
    glm::vec2 viewPoint;
};

// The stored selection keeps both the id and the place in the list. With dropped unset,
// systemGroup writes no flag at all, which is the layout of version 1; the version 0 cases that
// store a selection set it to true or false.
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
    // Host byte order is enough here, since readSystemGroup reads the bytes back in the same
    // process.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    {
        // The enclosing braces end this object, and with it the group, before the marker is
        // written. Without them the marker would lie inside the group and could not show where the
        // reading of the group stops.
        const Sl::SaverGroup group("system", saver, version);
        Sl::saveUuid("model_id", saver, Uuid{});
        saver.writeBool("has_selection", selection.has_value());
        if (selection) {
            Sl::saveUuid("selection_id", saver, selection->id);
            saver.writeUInt32("selection_index", selection->index);
            if (selection->dropped) {
                // The flag sits between the index and the number of emitters. A reader that misses
                // it in version 0, or expects it in version 1, takes the bytes that follow for the
                // wrong fields, so the scenes checked afterwards come out wrong.
                saver.writeBool("selection_dropped", *selection->dropped);
            }
        }
        // The count covers the scenes of emitters that are gone as well: three stored scenes with
        // one gone emitter still give 3, and the reader has to step over the one it cannot use.
        saver.writeUInt32("num_emitters", static_cast<uint32_t>(scenes.size()));
        for (const StoredScene& scene : scenes) {
            Sl::saveUuid("emitter_id", saver, scene.id);
            // The id stands before the scene's own group, so a reader knows whose scene comes
            // before it opens the group. The group ends with each pass of the loop, which is what
            // lets the body of an unknown emitter be skipped whole.
            const Sl::SaverGroup emitter("emitter", saver, 0);
            Sl::saveVec2("view_point", saver, scene.viewPoint);
        }
    }
    saver.writeUInt32("marker", Marker);
    return saver.bytes();
}

// The window over an effect opened in it.
class OpenedEffect : public ResourceWndTest {};

// Reads the group into the opened effect; the reading ends at the marker.
void readSystemGroup(Ple::System& system, const std::vector<uint8_t>& bytes)
{
    // The loader stays in use for the marker after loadUiState returns, so the position the
    // group's reading leaves it at is what gets tested.
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    system.loadUiState(loader);
    uint32_t marker = 0;
    // A reading that stops too early or runs too far makes these four bytes something other than
    // 0x5eed. The variable starts at 0, so a read that delivers nothing also fails the comparison.
    loader.readUInt32(&marker);
    EXPECT_EQ(marker, Marker);
}

// Starts from an effect with no emitters and then adds one behind the tree's back. The tree has to
// gain the row while the selection, the scheme and the signal stay as they were.
TEST_F(OpenedEffect, AnEffectWithoutEmittersOpensWithoutSelectionAndItsFirstEmitterIsNotSelected)
{
    const auto path = env->addEffect("fx", 0);
    env->open(path);
    EXPECT_FALSE(system().selectedEmitterId());
    EXPECT_EQ(system().selectedEmitter(), nullptr);
    EXPECT_TRUE(system().scenes().empty());
    EXPECT_EQ(shownScene(), nullptr);
    EXPECT_TRUE(tree().rows().empty());
    // The footer is a top-level item of the tree but not one of its rows(), so an empty effect has
    // no rows and yet one item.
    ASSERT_EQ(tree().topLevelItemCount(), 1);
    EXPECT_EQ(tree().topLevelItem(0), tree().footerItem());

    // Added by the project, not through the tree: the sync selects nothing.
    QSignalSpy selected(&system(), &Ple::System::emitterSelected);
    // The spy is made before this call, so a selection announced at any moment of the sync would
    // be counted. The change reaches the rows with the events delivered next.
    env->project().createEmitterSystemResource(path, "added", {});
    processEvents();
    ASSERT_EQ(env->emitterIds(path).size(), 1u);
    EXPECT_EQ(rowIds(), env->emitterIds(path));
    EXPECT_FALSE(system().selectedEmitterId());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(shownScene(), nullptr);
}

// Reads stored groups of both versions into one opened effect, one after the other. A selection
// comes back as stored, except in version 0 with its flag set, where the result is no selection.
TEST_F(OpenedEffect, AVersion0SystemGroupDropsItsSelectionWhenItsExtraFlagIsSet)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    struct Case {
        uint32_t version;
        boost::optional<StoredSelection> stored;
        boost::optional<Uuid> selected;
    };
    // The first two cases differ in nothing but the flag: true gives no selection, false gives the
    // third emitter. Version 1 writes no flag, so its stored selection is taken, and a group
    // without a selection clears the one held in either version.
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
        // Selecting the second emitter first makes each outcome a change: neither the third
        // emitter nor no selection can be left over from the case before. The spy comes after it,
        // so this announcement is not counted.
        system().selectEmitter(ids[1]);
        QSignalSpy selected(&system(), &Ple::System::emitterSelected);

        // One scene follows the selection in the stream. Its view point can come out as (5, 6)
        // only when exactly the selection fields of that version were read before it.
        readSystemGroup(system(), systemGroup(c.version, c.stored, {{ids[0], {5.0f, 6.0f}}}));

        EXPECT_EQ(system().selectedEmitterId(), c.selected);
        if (c.selected) {
            // The index is looked at only when a selection is expected, because selection() is
            // empty otherwise and must not be dereferenced.
            EXPECT_EQ(system().selection()->index, 2u);
        }
        EXPECT_EQ(selected.count(), 0) << "reading announces nothing";
        EXPECT_EQ(system().scene(ids[0])->viewPoint(), QPointF(5, 6)) << "the scenes after the selection are read";
    }
}

// The scene of the unknown emitter is stored between two known ones, so the test sees both that it
// makes no scene and that the entry after it is still read from the right place.
TEST_F(OpenedEffect, AStoredSceneOfAGoneEmitterIsSkippedWithItsGroup)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // A fresh random id belongs to no emitter of the effect; it stands for one deleted since the
    // view state was stored.
    const Uuid gone = boost::uuids::random_generator()();

    // The selection names another emitter than the scenes do, so the last check shows that the
    // skipped entry leaves the selection alone too.
    readSystemGroup(system(), systemGroup(1, StoredSelection{ids[0], 0, boost::none},
                                          {{ids[1], {-7.0f, 8.0f}},
                                           {gone, {11.0f, 22.0f}},
                                           {ids[2], {333.0f, -444.0f}}}));

    EXPECT_EQ(system().scene(gone), nullptr);
    ASSERT_NE(system().scene(ids[1]), nullptr);
    ASSERT_NE(system().scene(ids[2]), nullptr);
    EXPECT_EQ(system().scene(ids[1])->viewPoint(), QPointF(-7, 8));
    EXPECT_EQ(system().scene(ids[2])->viewPoint(), QPointF(333, -444)) << "reading goes on after the gone one";
    EXPECT_EQ(system().selectedEmitterId(), ids[0]);
}

// Takes selectEmitter through three kinds of id: a block resource's is ignored, an emitter's is
// announced even when it is already selected, and an unknown one is held as a selection without an
// emitter or a scene.
TEST_F(OpenedEffect, SelectEmitterAnnouncesAnyIdButThatOfABlockResource)
{
    const auto path = env->addEffect("fx", 3);
    auto resource = std::make_unique<Plm::SystemResourceBlock>(std::make_unique<Plm::BlockFuncConv2to3>());
    // The id is taken before the resource is moved into the effect, since the pointer is empty
    // afterwards.
    const Uuid block = resource->id();
    // Added before the effect is opened, so the opened effect knows the resource from the start.
    ASSERT_TRUE(env->effect(path).addBlockResource(std::move(resource)));
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_TRUE(env->effect(path).blockResources().contains(block));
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
    // takeFirst also empties the spy, so the next check can ask for a count of 1 again instead of
    // a running total.
    EXPECT_EQ(selected.takeFirst().at(0).value<Ple::Emitter*>(), system().scene(ids[1]));

    // An id of no emitter is selected at the end of the list, announced without a scene.
    system().selectEmitter(unknown);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).value<Ple::Emitter*>(), nullptr);
    EXPECT_EQ(system().selectedEmitterId(), unknown);
    // The index of an unknown id is the number of emitters, one past the last: 3 for emitters 0 to
    // 2. The next repair of the selection uses this index to choose a neighbour.
    EXPECT_EQ(system().selection()->index, 3u);
    EXPECT_EQ(system().selectedEmitter(), nullptr);
    EXPECT_EQ(shownScene(), nullptr);
}

// Two syncs show the difference a revision makes. The first finds the same revision and leaves
// even a selection that names no emitter; the second follows a move, which gives a new revision,
// and repairs that selection.
TEST_F(OpenedEffect, ASyncWithAnUnchangedRevisionKeepsScenesAndSelectionButRefreshesTheRows)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);
    const Uuid gone = boost::uuids::random_generator()();
    // Selecting an id that no emitter has sets a trap: a sync that repaired the selection would
    // have to change it, so its staying shows that this part was passed over.
    system().selectEmitter(gone);
    // A copy by value, so the comparison after the sync is with the scenes as they were and not
    // with the live container.
    const Ple::System::Scenes scenes = system().scenes();
    QSignalSpy selected(&system(), &Ple::System::emitterSelected);

    // The preview's wireframe flag renews no revision.
    Plm::Emitter& first = *env->effect(path).findEmitter(ids[0]);
    // The pointer to the row is used again after the sync, so this also relies on the sync
    // refreshing the row that exists instead of making a new one.
    Ple::Sw::TreeWidgetEmitter* row = tree().rowWidget(ids[0]);
    const bool wireframe = first.wireframeVisible();
    ASSERT_EQ(row->wireframeVisibleButton()->isVisibleTo(row), wireframe);
    // Set straight on the model, without the row's button, so the row can learn of it only from
    // the sync.
    first.setWireframeVisible(!wireframe);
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
    // With no target given, the move puts the first emitter at the end, so the order is 1, 2, 0.
    // The broken selection held index 3, which is past the end of three emitters, and so the last
    // one, the former first, is taken at index 2 and announced once.
    EXPECT_EQ(system().selectedEmitterId(), ids[0]);
    EXPECT_EQ(system().selection()->index, 2u);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(shownScene(), system().scene(ids[0]));
}

} // namespace OpenedEffectTests

// ---- Emitter rows ----
// The emitter rows of the effect tree: the preview's visibility buttons, the attached-effect lines,
// the bold name of a stand-alone emitter, the error sign with its red band and message box, the
// grey pattern over reflected emitters and renaming through the name label.

namespace TreeRowsTests {

using DocumentsTesting::ModalAnswers;
using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

// Export results in which the emitters of the map fail with their messages.
class FailingCompiler : public Plm::SystemExportCompiler {
public:
    // Must not outlive the effect it is made for. An empty map gives results without errors, which
    // the tests use to clear the messages again.
    FailingCompiler(Plm::System& effect, std::map<Uuid, std::vector<std::string>> failing)
        : SystemExportCompiler(effect)
        , failing_(std::move(failing))
    {
        // Called in the body, after failing_ is set, because createEmitterCompiler reads the map.
        // At this point the object is already a FailingCompiler, so the override is the one
        // reached; from the base class's constructor it would not be.
        compile();
    }

    // Gives an emitter the plain test compiler and, when the map names it, adds one error for each
    // of its messages in their order. An emitter missing from the map gets a compiler without
    // errors.
    std::shared_ptr<Plm::EmitterExportCompilerBase> createEmitterCompiler(Plm::Emitter& emitter) override
    {
        auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*this, emitter);
        const auto found = failing_.find(emitter.id());
        if (found != failing_.end()) {
            for (const std::string& message : found->second) {
                Plm::ExportError error;
                error.target = "Test";
                error.message = message;
                // The error carries the emitter's id besides being added to that emitter's
                // compiler, so the message can be traced to its row.
                error.emitterId = emitter.id();
                compiler->addEmitterError(error);
            }
        }
        return compiler;
    }

private:
    // The messages for each failing emitter, in the order they are to be shown. Filled before
    // compile() and not changed afterwards.
    std::map<Uuid, std::vector<std::string>> failing_;
};

// Pixels of the picture in the area whose colour passes the test.
int countPixels(const QImage& picture, const QRect& area, const std::function<bool(const QColor&)>& test)
{
    int count = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence the
    // "<=". QRect(1, 29, 198, 10) covers rows 29 to 38 and columns 1 to 198. The area has to lie
    // inside the picture.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += test(picture.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

bool isRed(const QColor& c)
{
    // Red has to lead both other channels by more than 60, so greys and white do not count while a
    // paler, blended red still does: (220, 150, 150) passes, since 220 is above 210, and (200,
    // 200, 200) does not.
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

bool isPatternGrey(const QColor& c)
{
    // An exact match without tolerance: a dot blended with its background is not counted, so the
    // test asks for a minimum number of dots and not for an exact one.
    return c.red() == 0xC0 && c.green() == 0xC0 && c.blue() == 0xC0;
}

// Helpers shared by the row tests. They find a row by its emitter's id at each use, so a test need
// not hold a widget across edits and undo steps that may replace it.
class EmitterRows : public ResourceWndTest {
protected:
    Ple::Sw::TreeWidgetEmitter& row(const Uuid& id) const
    {
        Ple::Sw::TreeWidgetEmitter* widget = tree().rowWidget(id);
        if (!widget) {
            // Throwing ends the test with a message where a null row would otherwise be
            // dereferenced by the caller. It also lets the function return a reference.
            throw std::runtime_error("no row");
        }
        return *widget;
    }
    // The visibility buttons the row shows, in their order.
    static std::string shownButtons(Ple::Sw::TreeWidgetEmitter& row)
    {
        // The order of this table fixes the order of the text, geometry before wireframe, so the
        // expected strings can be compared whole, as in "geometry invisible|wireframe visible".
        const std::pair<QWidget*, const char*> buttons[] = {
            {row.geometryVisibleButton(), "geometry visible"},
            {row.geometryInvisibleButton(), "geometry invisible"},
            {row.wireframeVisibleButton(), "wireframe visible"},
            {row.wireframeInvisibleButton(), "wireframe invisible"},
        };
        std::string shown;
        for (const auto& [button, name] : buttons) {
            // isVisibleTo asks whether the button would show if the row did, so the answer does
            // not depend on the row being scrolled into view or the window being on the screen.
            if (button->isVisibleTo(&row)) {
                shown += shown.empty() ? name : std::string("|") + name;
            }
        }
        return shown;
    }
    // Counts the commits and the visibility signals the window sends while the test runs.
    void countSignals(int& commits, int& geometry, int& wireframe) const
    {
        // To be called after the effect is opened, so that nothing sent by the opening is counted.
        // The counters are the caller's own variables and run on until the caller sets them back.
        QObject::connect(&env->mainWnd(), &Ple::MainWnd::currentResourceCommitted, [&commits] { ++commits; });
        QObject::connect(&wnd(), &Ple::ResourceWnd::emittersVisibilityChanged, [&geometry] { ++geometry; });
        QObject::connect(&wnd(), &Ple::ResourceWnd::emittersWireframeVisibilityChanged, [&wireframe] { ++wireframe; });
    }
    // The row as it is painted, at a fixed size.
    static QImage picture(Ple::Sw::TreeWidgetEmitter& row)
    {
        // The pixel areas in the tests are written for exactly this size. The picture has 200 by
        // 40 pixels only at a device pixel ratio of 1, which the test of the red band asserts
        // before it counts.
        row.setFixedSize(200, 40);
        return row.grab().toImage();
    }
};

// Sets the model's flags for one emitter and reads the row back. The shown buttons depend on three
// things: whether the emitter is enabled, whether it generates geometry, and its two preview
// flags.
TEST_F(EmitterRows, VisibilityButtonsShowTheEmittersPreviewFlags)
{
    struct Case {
        const char* what;
        bool enabled;
        bool geometry;
        bool geometryVisible;
        bool wireframeVisible;
        const char* shown;
    };
    // Where no geometry is generated, the geometry pair is gone although its flag is true, and the
    // wireframe pair stays. A disabled emitter shows none of the four, whatever its flags say.
    const Case cases[] = {
        {"both drawn", true, true, true, true, "geometry visible|wireframe visible"},
        {"both hidden", true, true, false, false, "geometry invisible|wireframe invisible"},
        {"mixed", true, true, false, true, "geometry invisible|wireframe visible"},
        {"no geometry generated", true, false, true, false, "wireframe invisible"},
        {"disabled", false, true, true, true, ""},
    };
    const auto path = env->addEffect("fx", 1);
    {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(env->emitterIds(path)[0]);
        // The quads block gives the emitter a construct block, which the cases then switch between
        // exportable and not to turn its geometry on and off.
        emitter.addBlock(std::make_unique<Plm::BlockConstructQuads>());
    }
    env->open(path);
    const Uuid id = env->emitterIds(path)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one emitter, so each one sets all the flags it depends on; a value left
        // out would be carried over from the case before.
        Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        emitter.setEnabled(c.enabled);
        for (Plm::BlockConstruct& construct : emitter.constructBlocks()) {
            auto* quads = dynamic_cast<Plm::BlockConstructQuads*>(&construct);
            // Relies on the emitter having no construct block of another kind. If the default
            // blocks ever gain one, the test stops here instead of leaving geometry switched on
            // unnoticed.
            ASSERT_NE(quads, nullptr);
            quads->setExportable(c.geometry);
        }
        emitter.setGeometryVisible(c.geometryVisible);
        emitter.setWireframeVisible(c.wireframeVisible);
        // The setters above change the model directly and tell no window, so an update pass is
        // needed before the row shows the new state.
        env->mainWnd().updateAllWindows();
        EXPECT_EQ(shownButtons(row(id)), c.shown);
        EXPECT_EQ(row(id).checkBox()->isChecked(), c.enabled);
    }
}

// Compares two kinds of switch in the same row. The enable box edits the resource: a commit, an
// undo step, unsaved changes. The preview buttons change flags that are none of these, and send
// just the window's own signals.
TEST_F(EmitterRows, AVisibilityButtonSwitchesTheFlagWithoutACommitAndTheBoxCommits)
{
    const auto path = env->addEffect("fx", 1);
    const Uuid id = env->emitterIds(path)[0];
    {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        emitter.addBlock(std::make_unique<Plm::BlockConstructQuads>());
        // Starting disabled with both preview flags on shows that the buttons are hidden by the
        // disabled state alone: enabling brings back the pair states that were set here.
        emitter.setEnabled(false);
        emitter.setGeometryVisible(true);
        emitter.setWireframeVisible(true);
    }
    env->open(path);
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = env->project().projectModel()->findHandler(path);
    int commits = 0;
    int geometry = 0;
    int wireframe = 0;
    countSignals(commits, geometry, wireframe);

    // Disabled: no buttons. The box enables the emitter as an edit.
    EXPECT_EQ(shownButtons(row(id)), "");
    row(id).checkBox()->click();
    processEvents();
    EXPECT_TRUE(env->effect(path).findEmitter(id)->enabled());
    EXPECT_EQ(commits, 1);
    ASSERT_TRUE(wnd().undoAction()->isEnabled());
    EXPECT_EQ(shownButtons(row(id)), "geometry visible|wireframe visible");

    // Each click shows the other button of its pair and changes the preview's flag only.
    ASSERT_TRUE(handler->save());
    // Both revisions are read after the save, which leaves the resource unmodified. The clicks
    // that follow must keep it unmodified and both revisions equal, or the preview's flags would
    // count as edits.
    const Uuid revision = env->effect(path).revision();
    const Uuid deepRevision = env->effect(path).deepRevision();
    commits = 0;
    using Button = Ple::GraphicsButtonWidget* (Ple::Sw::TreeWidgetEmitter::*)() const;
    // A pointer to the getter and not to a button, so that the button is looked up in the current
    // row at the moment of the click.
    struct Click {
        Button button;
        const char* shown;
        bool geometryVisible;
        bool wireframeVisible;
        int geometry;
        int wireframe;
    };
    // The clicks build on each other and the two counts are running totals. The first click hides
    // the geometry (1, 0), the second shows it again (2, 0), then the same for the wireframe ends
    // at (2, 2) with both flags back at true.
    const Click clicks[] = {
        {&Ple::Sw::TreeWidgetEmitter::geometryVisibleButton, "geometry invisible|wireframe visible", false, true, 1, 0},
        {&Ple::Sw::TreeWidgetEmitter::geometryInvisibleButton, "geometry visible|wireframe visible", true, true, 2, 0},
        {&Ple::Sw::TreeWidgetEmitter::wireframeVisibleButton, "geometry visible|wireframe invisible", true, false, 2, 1},
        {&Ple::Sw::TreeWidgetEmitter::wireframeInvisibleButton, "geometry visible|wireframe visible", true, true, 2, 2},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.shown);
        QTest::mouseClick((row(id).*c.button)(), Qt::LeftButton);
        processEvents();
        EXPECT_EQ(shownButtons(row(id)), c.shown);
        const Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        EXPECT_EQ(emitter.geometryVisible(), c.geometryVisible);
        EXPECT_EQ(emitter.wireframeVisible(), c.wireframeVisible);
        EXPECT_EQ(geometry, c.geometry);
        EXPECT_EQ(wireframe, c.wireframe);
    }
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(env->effect(path).revision(), revision);
    EXPECT_EQ(env->effect(path).deepRevision(), deepRevision);
    EXPECT_FALSE(handler->isModified());
    // The box's step is the only one.
    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_FALSE(env->effect(path).findEmitter(id)->enabled());
    // Nothing is left to undo after a single undo, so the four clicks in between added no step of
    // their own.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

// By keys on the list, G and W do for the selected rows what a click on their geometry and
// wireframe buttons does, leaving the rows without the switch alone; a screen reader hears each
// row with the state of its switches (told again when they change), each button by its switch and
// state, and Return on a row puts its emitter's properties into the panel as a click does.
TEST_F(EmitterRows, GAndWSwitchTheSelectedRowsAsTheirButtonsDoAndTheRowsAreHeardWithTheirState)
{
    const auto path = env->addEffect("fx", 3);
    const std::vector<Uuid> ids = env->emitterIds(path);
    for (const Uuid& id : ids) {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        emitter.addBlock(std::make_unique<Plm::BlockConstructQuads>());
        // The third emitter is disabled but keeps both flags on. It has no switches to act on,
        // which is checked later when all three rows are selected.
        emitter.setEnabled(id != ids[2]);
        emitter.setGeometryVisible(true);
        emitter.setWireframeVisible(true);
    }
    env->open(path);
    int commits = 0;
    int geometry = 0;
    int wireframe = 0;
    countSignals(commits, geometry, wireframe);
    // Reads the text the tree keeps for accessibility on the row's item, the one a screen reader
    // is given in place of the row's widgets.
    const auto heard = [this](const Uuid& id) { return tree().itemOf(id)->data(0, Qt::AccessibleTextRole).toString(); };
    EXPECT_EQ(heard(ids[0]), "e0 (geometry shown, wireframe shown)");
    EXPECT_EQ(heard(ids[2]), "e2 (disabled)");

    // The keys are handled by the list, so it needs the focus first. Opening the effect selected
    // the first emitter, and that selection is what the steps act on.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    tree().setCurrentItem(tree().itemOf(ids[0]));
    processEvents();
    // Made just before the steps, so it holds nothing from the opening. It is kept across them,
    // which works because the three expected texts differ and a text of an earlier step cannot
    // satisfy a later one.
    WidgetTesting::BusRecorder bus;
    struct Step {
        Qt::Key key;
        const char* shown0;
        const char* shown1;
        int geometry;
        int wireframe;
        const char* heard0;
    };
    // The counts are running totals: G hides the geometry (1, 0), W hides the wireframe (1, 1),
    // and the second G shows the geometry again (2, 1). The second row stays the same throughout
    // because it is not selected.
    const Step steps[] = {
        {Qt::Key_G, "geometry invisible|wireframe visible", "geometry visible|wireframe visible", 1, 0,
         "e0 (geometry hidden, wireframe shown)"},
        {Qt::Key_W, "geometry invisible|wireframe invisible", "geometry visible|wireframe visible", 1, 1,
         "e0 (geometry hidden, wireframe hidden)"},
        {Qt::Key_G, "geometry visible|wireframe invisible", "geometry visible|wireframe visible", 2, 1,
         "e0 (geometry shown, wireframe hidden)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.heard0);
        QTest::keyClick(&tree(), step.key);
        processEvents();
        EXPECT_EQ(shownButtons(row(ids[0])), step.shown0);
        EXPECT_EQ(shownButtons(row(ids[1])), step.shown1) << "a row that is not selected stays";
        EXPECT_EQ(geometry, step.geometry);
        EXPECT_EQ(wireframe, step.wireframe);
        EXPECT_EQ(heard(ids[0]), step.heard0);
        EXPECT_TRUE(bus.told(QAccessible::NameChanged, step.heard0)) << bus.dump().toStdString();
    }
    // The context menu shows the switches with the selected rows' state.
    QMenu menu;
    // The menu is filled with the tree's own actions, so their checked state can be read from the
    // tree: after the three steps the first row's geometry is shown and its wireframe hidden.
    tree().fillContextMenu(menu);
    EXPECT_TRUE(menu.actions().contains(tree().geometryAction()));
    EXPECT_TRUE(tree().geometryAction()->isChecked());
    EXPECT_FALSE(tree().wireframeAction()->isChecked());
    const auto buttonName = [](QWidget* button) {
        // The names are read from hidden buttons as well. Each of a pair has a fixed name that
        // tells its own state, so the pair needs no change of name when it is switched.
        return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    };
    EXPECT_EQ(buttonName(row(ids[0]).geometryVisibleButton()), "Preview geometry: shown");
    EXPECT_EQ(buttonName(row(ids[0]).geometryInvisibleButton()), "Preview geometry: hidden");
    EXPECT_EQ(buttonName(row(ids[0]).wireframeVisibleButton()), "Wireframe: shown");
    EXPECT_EQ(buttonName(row(ids[0]).wireframeInvisibleButton()), "Wireframe: hidden");

    // Every selected row that shows the switch takes it; a disabled emitter shows none.
    for (const Uuid& id : ids) {
        // Adds to the selection without clearing it, so after the loop all three rows are
        // selected.
        tree().itemOf(id)->setSelected(true);
    }
    processEvents();
    QTest::keyClick(&tree(), Qt::Key_W);
    processEvents();
    // Each row is turned over from its own state and not set to a common one: the first had its
    // wireframe hidden and shows it now, the second had it shown and hides it.
    EXPECT_EQ(shownButtons(row(ids[0])), "geometry visible|wireframe visible");
    EXPECT_EQ(shownButtons(row(ids[1])), "geometry visible|wireframe invisible");
    EXPECT_EQ(shownButtons(row(ids[2])), "");
    EXPECT_TRUE(env->effect(path).findEmitter(ids[2])->wireframeVisible()) << "a disabled row keeps its flag";
    // From 1 to 3: the key sent one signal for each of the two rows it switched and none for the
    // disabled one.
    EXPECT_EQ(wireframe, 3);
    EXPECT_EQ(commits, 0) << "the preview's flags are no edit";

    // A name being edited takes its letters.
    select(ids[0]);
    RwTest::focus(tree());
    QTest::keyClick(&tree(), Qt::Key_F2);
    Ple::EditableLabel* name = row(ids[0]).nameLabel();
    ASSERT_TRUE(name->isEditing());
    // The editor opens with the old name in it; clearing it leaves exactly the typed letters to
    // compare.
    name->editor()->clear();
    QTest::keyClicks(name->editor(), "gw");
    EXPECT_EQ(name->editor()->text(), "gw");
    // Both counts are as before the typing, so the letters went into the name and did not reach
    // the list's switches.
    EXPECT_EQ(geometry, 2);
    EXPECT_EQ(wireframe, 3);
    // Escape drops the typed text, so the emitter is not renamed to it and the rest of the test
    // starts without an open editor.
    QTest::keyClick(name->editor(), Qt::Key_Escape);
    processEvents();

    // Return on a row brings its properties back into the panel.
    select(ids[1]);
    tree().setCurrentItem(tree().itemOf(ids[1]));
    processEvents();
    // Emptying the panel first is needed: selecting the row may have filled it already, and then
    // Return could not be seen to do anything.
    env->mainWnd().setCurrentObjectPropsEditor(nullptr);
    QTest::keyClick(&tree(), Qt::Key_Return);
    processEvents();
    // The cast brings the row's editor to the interface type the main window returns, so that the
    // two pointers are compared as the same type.
    EXPECT_EQ(env->mainWnd().currentObjectPropsEditor(), static_cast<Ple::IObjectPropsEditor*>(row(ids[1]).propsEditor()));
}

// A row's "Enable emitter" box has no use for the arrows: they leave the focus on it, never take it
// out of the list (Qt's buttons move the focus on an arrow as Tab does), and change nothing.
TEST_F(EmitterRows, TheArrowsLeaveTheFocusOnTheEnableBox)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // The middle row is chosen so that there is a row both above and below it for an arrow to move
    // to.
    QCheckBox* box = row(ids[1]).checkBox();
    RwTest::focus(*box);
    ASSERT_TRUE(box->hasFocus());
    int commits = 0;
    int geometry = 0;
    int wireframe = 0;
    countSignals(commits, geometry, wireframe);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
        SCOPED_TRACE(key);
        QTest::keyClick(box, key);
        processEvents();
        // Both are checked after each single key. A check after all four would pass even if Down
        // left the box and Up came back to it.
        EXPECT_TRUE(box->hasFocus());
        EXPECT_TRUE(box->isChecked());
    }
    EXPECT_EQ(commits, 0);
    // Space still switches it.
    QTest::keyClick(box, Qt::Key_Space);
    processEvents();
    EXPECT_FALSE(box->isChecked());
    // The model is asked as well as the box, so the key is seen to make the edit and not just to
    // change the picture of the box.
    EXPECT_FALSE(env->effect(path).findEmitter(ids[1])->enabled());
}

// The lines of a row name the emitters attached by its emitter parameter blocks, in the order of
// the blocks. When a block lets go, the lines close up and the surplus one is removed.
TEST_F(EmitterRows, AttachedEffectLinesFollowTheEmitterParameterBlocksInOrder)
{
    const auto path = env->addEffect("fx", 3);
    const std::vector<Uuid> ids = env->emitterIds(path);
    Plm::BlockParamEmitter* first = nullptr;
    {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(ids[0]);
        // Kept so that the test can assert, after the opening, that the block it changes is still
        // this one in the effect.
        first = &PlmTest::add(emitter, std::make_unique<Plm::BlockParamEmitter>());
        first->setEmitterId(boost::optional<Uuid>(ids[2]));
        // A block that attaches nothing has no line.
        PlmTest::add(emitter, std::make_unique<Plm::BlockParamEmitter>());
        // With the empty block between them, the first attaches the third emitter and the last the
        // second, so the names come out as "e2", "e1": the order of the blocks and not that of the
        // emitters.
        PlmTest::add(emitter, std::make_unique<Plm::BlockParamEmitter>()).setEmitterId(boost::optional<Uuid>(ids[1]));
    }
    env->open(path);
    const auto names = [this](const Uuid& id) {
        std::vector<std::string> shown;
        for (const Ple::Sw::TreeWidgetEmitter::AttachedLine& line : row(id).attachedLines()) {
            // The lambda checks visibility while it collects, so a line that exists but is hidden
            // fails the test even when its text is right.
            EXPECT_TRUE(line.name->isVisibleTo(&row(id)));
            shown.push_back(line.name->text().toStdString());
        }
        return shown;
    };
    EXPECT_EQ(names(ids[0]), (std::vector<std::string>{"e2", "e1"}));
    EXPECT_TRUE(names(ids[1]).empty());
    // A QPointer turns null when its widget is deleted, so these two tell which label was reused
    // and which was destroyed.
    const QPointer<QLabel> kept = row(ids[0]).attachedLines()[0].name;
    const QPointer<QLabel> dropped = row(ids[0]).attachedLines()[1].name;

    // The first block lets go: the last line goes and the first shows the name left.
    Plm::BlockParamEmitter& attaching = *env->effect(path).findEmitter(ids[0])->paramEmitterBlocks().begin();
    ASSERT_EQ(&attaching, first);
    // An optional without an id means that the block attaches nothing, as it did for the middle
    // block from the start.
    attaching.setEmitterId(boost::optional<Uuid>());
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(names(ids[0]), std::vector<std::string>{"e1"});
    EXPECT_FALSE(kept.isNull());
    // The label is gone directly after the update pass, before the test delivers any events. The
    // first line keeps its label and just takes the remaining name, so lines are dropped from the
    // end.
    EXPECT_TRUE(dropped.isNull());
}

TEST_F(EmitterRows, AStandAloneEmittersNameIsBold)
{
    const auto path = env->addEffect("fx", 2);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // New emitters are stand-alone, as the assertion on the first one confirms, so one of the two
    // has to be changed to have both kinds side by side.
    env->effect(path).findEmitter(ids[1])->setStandalone(false);
    env->open(path);
    ASSERT_TRUE(env->effect(path).findEmitter(ids[0])->isStandalone());
    EXPECT_EQ(row(ids[0]).nameLabel()->font().weight(), QFont::Bold);
    EXPECT_EQ(row(ids[1]).nameLabel()->font().weight(), QFont::Normal);

    // The flags are exchanged, so one name has to lose its bold and the other to gain it in the
    // same update pass.
    env->effect(path).findEmitter(ids[0])->setStandalone(false);
    env->effect(path).findEmitter(ids[1])->setStandalone(true);
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(row(ids[0]).nameLabel()->font().weight(), QFont::Normal);
    EXPECT_EQ(row(ids[1]).nameLabel()->font().weight(), QFont::Bold);
}

// Follows the messages of several export results into one row: they are gathered into the sign's
// tooltip, mark the row, paint its band and are shown in a box on a click, while the row beside it
// stays clear.
TEST_F(EmitterRows, ExportMessagesShowTheErrorSignTheRedBandAndTheValidationBox)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    Plm::System& effect = env->effect(path);
    // Settles the picture's size first, since the areas counted below are meaningless at any other
    // scale. The count after it shows that a row without errors has no red of its own.
    ASSERT_EQ(picture(row(ids[1])).size(), QSize(200, 40));
    EXPECT_EQ(countPixels(picture(row(ids[1])), QRect(0, 0, 200, 40), isRed), 0);

    // Three results stand for three exports of the same effect. The second has no errors, so the
    // tooltip shows that an empty result leaves no gap: the messages of the first and the third
    // follow each other with one blank line between.
    tree().setExportCompilers({std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{
                                                                           {ids[1], {"First.", "Second."}}}),
                               std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{}),
                               std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{
                                                                           {ids[1], {"Third."}}})});
    Ple::Sw::TreeWidgetEmitter& failed = row(ids[1]);
    EXPECT_TRUE(failed.errorSign()->isVisibleTo(&failed));
    EXPECT_EQ(failed.errorSign()->toolTip().toStdString(), "First.\n\nSecond.\n\nThird.");
    EXPECT_EQ(failed.property("hasEmitterError"), true);
    EXPECT_FALSE(row(ids[0]).errorSign()->isVisibleTo(&row(ids[0])));
    EXPECT_EQ(row(ids[0]).property("hasEmitterError"), false);

    // A hatched red band along the inside of the border; the middle and the outer line clear.
    const QImage band = picture(failed);
    // The band is hatched, so a lower bound is asked for: more than 100 of the 1980 pixels in rows
    // 1 to 10, the same in rows 29 to 38, and more than 20 of 180 at the right edge, in columns
    // 189 to 198.
    EXPECT_GT(countPixels(band, QRect(1, 1, 198, 10), isRed), 100);
    EXPECT_GT(countPixels(band, QRect(1, 29, 198, 10), isRed), 100);
    EXPECT_GT(countPixels(band, QRect(189, 11, 10, 18), isRed), 20);
    // Columns 60 to 159 and rows 12 to 27, well inside the band, where the row's contents must
    // stay readable.
    EXPECT_EQ(countPixels(band, QRect(60, 12, 100, 16), isRed), 0);
    EXPECT_EQ(countPixels(band, QRect(0, 0, 200, 1), isRed), 0);
    EXPECT_EQ(countPixels(band, QRect(0, 39, 200, 1), isRed), 0);
    EXPECT_EQ(countPixels(picture(row(ids[0])), QRect(0, 0, 200, 40), isRed), 0);

    ModalAnswers answers;
    // The answer has to be waiting before the click, since the message box is modal and the click
    // does not return until it is answered.
    answers.push(QMessageBox::Ok);
    QTest::mouseClick(failed.errorSign(), Qt::LeftButton);
    processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Validation error");
    EXPECT_EQ(answers.seen[0].text, failed.errorSign()->toolTip());
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Warning);

    // The messages gone: the sign and the band go.
    tree().setExportCompilers({std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{})});
    // The new list replaces the old one as a whole, so a single result without errors clears what
    // the three before had brought. The same row widget is used again and must have been kept.
    EXPECT_FALSE(failed.errorSign()->isVisibleTo(&failed));
    EXPECT_TRUE(failed.errorSign()->toolTip().isEmpty());
    EXPECT_EQ(failed.property("hasEmitterError"), false);
    EXPECT_EQ(countPixels(picture(failed), QRect(0, 0, 200, 40), isRed), 0);
}

// A reflected effect with one emitter from its source and one of its own has both kinds of row at
// once. Separating the effect then has to take the pattern off the first.
TEST_F(EmitterRows, RowsOfReflectedEmittersAreCoveredByTheGreyDotPattern)
{
    const auto source = env->addEffect("fx", 1);
    const auto path = env->addReflection(source);
    env->open(path);
    // The new emitter belongs to the reflecting effect itself and is added at the end, which makes
    // it ids[1].
    tree().createAction()->trigger();
    processEvents();
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(env->effect(path).isReflectedResource(ids[0]));
    ASSERT_FALSE(env->effect(path).isReflectedResource(ids[1]));
    // A new emitter's row opens with its name being edited. Closing the editor leaves the plain
    // row for the picture.
    row(ids[1]).nameLabel()->cancelEditing();

    EXPECT_TRUE(row(ids[0]).isReflected());
    EXPECT_FALSE(row(ids[1]).isReflected());
    // The pattern is made of dots, so a share of the 8000 pixels is enough: more than 300 of the
    // exact grey, against none at all in the row without it.
    EXPECT_GT(countPixels(picture(row(ids[0])), QRect(0, 0, 200, 40), isPatternGrey), 300);
    EXPECT_EQ(countPixels(picture(row(ids[1])), QRect(0, 0, 200, 40), isPatternGrey), 0);

    // Separated from its source, the row is clear.
    env->project().separateResources({path});
    processEvents();
    EXPECT_FALSE(row(ids[0]).isReflected());
    EXPECT_EQ(countPixels(picture(row(ids[0])), QRect(0, 0, 200, 40), isPatternGrey), 0);
}

// Checks how a name is edited from start to end: a double click does nothing, F2 in the list opens
// the editor, Return commits the text as one undo step, and Escape leaves the model and the label
// as they were.
TEST_F(EmitterRows, TheNameIsRenamedThroughItsLabelOpenedByF2NotByADoubleClick)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);
    Ple::EditableLabel* name = row(ids[1]).nameLabel();

    QTest::mouseDClick(name, Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(name->isEditing());

    // F2 is taken by the list and not by the label, so the focus has to be on the list for the key
    // to reach it.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    QTest::keyClick(&tree(), Qt::Key_F2);
    ASSERT_TRUE(name->isEditing());
    // The whole old name is selected when the editor opens, so typing replaces it.
    EXPECT_EQ(name->editor()->selectedText(), "e1");
    name->editor()->setText("Renamed");
    QTest::keyClick(name->editor(), Qt::Key_Return);
    processEvents();
    EXPECT_FALSE(name->isEditing());
    EXPECT_EQ(env->effect(path).findEmitter(ids[1])->name(), "Renamed");
    EXPECT_EQ(row(ids[1]).nameLabel()->text(), "Renamed");
    EXPECT_TRUE(wnd().undoAction()->isEnabled());

    // Escape ends an edit without renaming.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    QTest::keyClick(&tree(), Qt::Key_F2);
    // Looked up anew after the rename was committed, so the test does not rely on the label it
    // held before.
    name = row(ids[1]).nameLabel();
    ASSERT_TRUE(name->isEditing());
    name->editor()->setText("Other");
    QTest::keyClick(name->editor(), Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(name->isEditing());
    EXPECT_EQ(env->effect(path).findEmitter(ids[1])->name(), "Renamed");
    EXPECT_EQ(row(ids[1]).nameLabel()->text(), "Renamed");

    // One rename, one step.
    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_EQ(env->effect(path).findEmitter(ids[1])->name(), "e1");
    EXPECT_EQ(row(ids[1]).nameLabel()->text(), "e1");
    // A single undo has used up the history: the edit ended with Escape and the double click added
    // no steps.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

// Ctrl+V right after "Add new emitter", in the new row's name, pastes the copied emitters, never
// their copy as the name; any other text pastes into a name as one line of at most
// QtExt::NameMaxLength characters.
TEST_F(EmitterRows, APasteIntoANameTakesOneBoundedLineAndACopyOfEmittersPastesEmitters)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    select(env->emitterIds(path)[1]);
    tree().copyAction()->trigger();
    // Makes sure that the clipboard holds emitters and not plain text, since the paste below
    // behaves differently for the two.
    ASSERT_TRUE(Ple::Sw::EmitterClipboard::streamOf(QApplication::clipboard()->text()));
    tree().footer()->createEmitterClicked();
    processEvents();
    // Not const: the list is read again after the paste, when the copy has joined the effect as
    // its fourth emitter.
    std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 3u);
    Ple::EditableLabel* name = row(ids[2]).nameLabel();
    ASSERT_TRUE(name->isEditing());
    QTest::keyClick(name->editor(), Qt::Key_V, Qt::ControlModifier);
    processEvents();
    ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 4u) << "the copy is pasted as an emitter";
    // The new emitter keeps its default name, so the copied text did not end up in the editor that
    // had the focus. The pasted emitter comes last, with a number that sets it apart from its
    // original.
    EXPECT_EQ(env->effect(path).findEmitter(ids[2])->name(), "New Emitter");
    EXPECT_EQ(env->effect(path).findEmitter(ids[3])->name(), "e1 (1)");
    EXPECT_FALSE(row(ids[2]).nameLabel()->isEditing());

    // 110 characters with a line break in them: three, the break, six more, then 100 times "x".
    // The paste has to deal with both the break and the length.
    QApplication::clipboard()->setText("Two\nlines " + QString(100, QLatin1Char('x')));
    select(ids[0]);
    RwTest::focus(tree());
    QTest::keyClick(&tree(), Qt::Key_F2);
    name = row(ids[0]).nameLabel();
    ASSERT_TRUE(name->isEditing());
    QTest::keyClick(name->editor(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(name->editor(), Qt::Key_Return);
    processEvents();
    // The line break becomes a space and the text is cut at the limit. The expectation is built
    // from the constant, so it follows a change of the limit.
    const std::string expected = ("Two lines " + QString(100, QLatin1Char('x'))).left(QtExt::NameMaxLength).toStdString();
    EXPECT_EQ(env->effect(path).findEmitter(ids[0])->name(), expected);
    EXPECT_EQ(env->emitterIds(path).size(), 4u);
}

} // namespace TreeRowsTests

// ---- Effect tree ----
// The effect tree under the user's hand: its context menu for each selection, drags of emitters
// onto it (moves and reflections) and the drags it refuses, the rows' "selected" marks and the
// selection over a change of the keyboard focus.

namespace TreeTests {

using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

using RwTest::effectName;

// Helpers for the tests that act on the tree itself: setting a selection item by item, reading the
// menu as one line of text, and making the data of an emitter drag.
class EffectTree : public ResourceWndTest {
protected:
    // The entries of the context menu for the current selection.
    std::string menuEntries() const
    {
        QMenu menu;
        // The menu is filled but not opened, so its entries can be compared for many selections
        // without a popup that takes the focus.
        tree().fillContextMenu(menu);
        return RwTest::entries(menu).join(QLatin1Char('|')).toStdString();
    }
    void selectItems(const std::vector<QTreeWidgetItem*>& items) const
    {
        // The old selection has to go first, because setSelected adds to it. Events are delivered
        // at the end so that whatever follows the selection is up to date when the helper returns.
        tree().clearSelection();
        for (QTreeWidgetItem* item : items) {
            item->setSelected(true);
        }
        processEvents();
    }
    // Copies the emitter to the clipboard with the tree's "Copy".
    void copyToClipboard(const Uuid& id) const
    {
        select(id);
        tree().copyAction()->trigger();
        // Guards against a copy that quietly did not happen. The assertion leaves only this helper
        // and not the calling test, which then goes on with whatever the clipboard holds.
        ASSERT_TRUE(tree().pasteFromText(QApplication::clipboard()->text(), true));
    }
    // In the coordinates of the viewport, the same that dragOver, drop and openContextMenu expect.
    QPoint centreOf(const QTreeWidgetItem* item) const { return tree().visualItemRect(item).center(); }
    static std::unique_ptr<QMimeData> idList(const std::vector<Uuid>& ids)
    {
        auto data = std::make_unique<QMimeData>();
        // The same format and writer that the scheme's drags use, so the tree cannot tell these
        // drags from real ones. The order of the ids is kept and matters for a move of several
        // emitters.
        data->setData(QString::fromLatin1(Ple::SchemeDrag::IdListMime), Ple::SchemeDrag::writeIdList(ids));
        return data;
    }
};

// One row of the table for each kind of selection. The footer and an empty selection allow just
// the adding of an emitter, and what is on the clipboard decides about "Paste" regardless of the
// selection.
TEST_F(EffectTree, TheContextMenuOffersWhatTheSelectionAllows)
{
    const auto path = env->addEffect("fx", 3);
    {
        // The fourth emitter reflects the first one.
        Plm::System& effect = env->effect(path);
        // Made in the model before the effect is opened, so the menu is tested on a reflection
        // that was there from the start and not one made by the tree's own command.
        ASSERT_NE(effect.addEmitterReflection(*effect.findEmitter(effect.emitters().at(0))), nullptr);
    }
    const auto empty = env->addEffect("empty", 0);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 4u);
    const auto item = [this, &ids](int i) { return tree().itemOf(ids[static_cast<size_t>(i)]); };
    // The clipboard is shared with the tests that ran before. A copy of emitters left there would
    // put "Paste" into each of the menus below.
    QApplication::clipboard()->clear();

    struct Case {
        const char* what;
        std::vector<QTreeWidgetItem*> selection;
        const char* entries;
    };
    // "Rename" needs exactly one emitter, and "Separate" a single reflection: a reflection
    // selected together with its source does not get it. A selection that includes the footer is
    // treated as the footer alone.
    const Case cases[] = {
        {"nothing", {}, "Add new emitter"},
        {"the footer", {tree().footerItem()}, "Add new emitter"},
        {"one emitter", {item(0)}, "Reflect|Rename|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete"},
        {"two emitters", {item(0), item(1)}, "Reflect|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete"},
        {"a reflection", {item(3)}, "Reflect|Separate|Rename|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete"},
        {"a reflection and its source", {item(3), item(0)}, "Reflect|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete"},
        {"an emitter and the footer", {item(1), tree().footerItem()}, "Add new emitter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectItems(c.selection);
        EXPECT_EQ(menuEntries(), c.entries);
    }

    // Copied emitters on the clipboard: "Paste" too.
    copyToClipboard(ids[1]);
    selectItems({});
    EXPECT_EQ(menuEntries(), "Add new emitter|Paste");
    selectItems({item(2)});
    EXPECT_EQ(menuEntries(), "Reflect|Rename|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|Paste|-|Delete");

    // An effect without emitters: the footer alone.
    env->open(empty);
    EXPECT_EQ(menuEntries(), "Add new emitter|Paste");
    QApplication::clipboard()->clear();
    EXPECT_EQ(menuEntries(), "Add new emitter");
}

// In an effect that reflects another, the emitters it takes from its source can be neither copied
// nor deleted, while its own can. "Separate" is missing even for a reflection made inside it.
TEST_F(EffectTree, TheContextMenuOfAReflectedEffectOffersNeitherSeparateNorCopyForItsReflectedEmitters)
{
    const auto source = env->addEffect("fx", 2);
    const auto path = env->addReflection(source);
    env->open(path);
    // An emitter of its own, and a reflection of that one.
    select(env->emitterIds(path)[0]);
    tree().createAction()->trigger();
    processEvents();
    // A new emitter is added at the end, so the last id is the effect's own emitter.
    const Uuid own = env->emitterIds(path).back();
    select(own);
    tree().reflectAction()->trigger();
    processEvents();
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 4u);
    // The order is now the two emitters from the source, the reflection, and the emitter it
    // reflects, since a reflection is put directly above its source.
    const Uuid reflection = ids[2];
    ASSERT_EQ(ids[3], own);
    ASSERT_TRUE(env->effect(path).findEmitter(reflection)->reflectionSource());
    QApplication::clipboard()->clear();

    select(ids[0]);
    EXPECT_EQ(menuEntries(), "Reflect|Rename|-|Preview geometry|Preview wireframe|-|Add new emitter");
    select(reflection);
    EXPECT_EQ(menuEntries(), "Reflect|Rename|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete") << "the effect has a source";
    select(own);
    EXPECT_EQ(menuEntries(), "Reflect|Rename|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete");
}

// A right click on one of two selected rows has to keep both, or the menu's commands would act on
// fewer emitters than the user chose.
TEST_F(EffectTree, AContextMenuOpensAtTheClickAndKeepsTheSelection)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    QApplication::clipboard()->clear();
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[1])});
    // The list needs the focus before the menu opens, because a loss of focus otherwise clears the
    // selection; the opening of the menu is the loss that must not.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());

    QMenu* menu = RwTest::openContextMenu(tree(), centreOf(tree().itemOf(ids[1])));
    ASSERT_NE(menu, nullptr);
    processEvents();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(RwTest::entries(*menu).join(QLatin1Char('|')).toStdString(),
              "Reflect|Copy|-|Preview geometry|Preview wireframe|-|Add new emitter|-|Delete");
    EXPECT_EQ(tree().selectedItems().size(), 2) << "the menu took the focus";
    menu->hide();
    processEvents();
    EXPECT_EQ(tree().selectedItems().size(), 2);
}

// The list gives up its selection when the focus goes elsewhere in the window, but not when it
// goes to the editor of one of its own names, since the rename belongs to the selected row.
TEST_F(EffectTree, TheSelectionGoesWhenTheFocusLeavesButNotForARename)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[2])});
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());

    // The rename's line editor takes the focus.
    select(ids[1]);
    tree().renameAction()->trigger();
    processEvents();
    Ple::EditableLabel* name = tree().rowWidget(ids[1])->nameLabel();
    ASSERT_TRUE(name->isEditing());
    // Shows that the focus really left the list for the editor; without that the unchanged
    // selection would prove nothing.
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(name->editor()));
    EXPECT_EQ(tree().selectedItems(), QList<QTreeWidgetItem*>{tree().itemOf(ids[1])});
    name->cancelEditing();
    processEvents();

    // Another window takes it: the selection goes, the opened effect keeps its emitter.
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[2])});
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    // The scheme is a widget of the same main window outside the tree, so the focus leaves the
    // list without the whole window becoming inactive.
    env->schemeView().setFocus(Qt::MouseFocusReason);
    processEvents();
    ASSERT_FALSE(tree().hasFocus());
    EXPECT_TRUE(tree().selectedItems().isEmpty());
    // The second emitter was the last one selected alone. Neither the selection of two rows nor
    // its clearing changes what the opened effect shows.
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);
}

TEST_F(EffectTree, SelectedMarksFollowTheViewsSelectionAndTwoRowsSelectNoEmitter)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // One sign for each emitter in the order of the effect, "+" for a marked row, so "-+-" means
    // that the second of three is marked.
    const auto marks = [this, &ids] {
        std::string text;
        for (const Uuid& id : ids) {
            text += tree().rowWidget(id)->property("selected").toBool() ? '+' : '-';
        }
        return text;
    };
    select(ids[1]);
    EXPECT_EQ(marks(), "-+-");
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);

    // The marks follow the view at once, but the opened effect needs exactly one selected emitter
    // to change and stays with the one it had.
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[2])});
    EXPECT_EQ(marks(), "+-+");
    EXPECT_EQ(system().selectedEmitterId(), ids[1]) << "two rows select no emitter";

    // The footer is an item of the view without an emitter: selecting it takes the marks off the
    // rows and leaves the opened effect's emitter.
    selectItems({tree().footerItem()});
    EXPECT_EQ(marks(), "---");
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);

    select(ids[2]);
    EXPECT_EQ(marks(), "--+");
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);
}

// Clicks and keys as the window system hands them over, posted to the main window: one at a time,
// each handled with all it leads to before the next, or all at once, as a loaded machine hands over
// what the user typed without pauses. Either way the same edits are made, and the same rows and
// emitter are selected afterwards.
TEST_F(EffectTree, KeysWithoutPausesActAsKeysWithPauses)
{
    struct Step {
        int row = -1; // a click on the row of this emitter; a key when negative
        QKeyCombination key = {};
    };
    const Step ctrlA{-1, Qt::CTRL | Qt::Key_A};
    const Step ctrlC{-1, Qt::CTRL | Qt::Key_C};
    const Step ctrlV{-1, Qt::CTRL | Qt::Key_V};
    const Step del{-1, QKeyCombination(Qt::Key_Delete)};
    // A step written as {1} is a click on the second row. Cases such as "delete twice" depend on
    // order: the second Delete acts on whatever the first leaves selected, so it comes out
    // differently if the first is not finished by then.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"select all, copy, paste", {{1}, ctrlA, ctrlC, ctrlV}},
        {"copy, paste", {{1}, ctrlC, ctrlV}},
        {"delete", {{1}, del}},
        {"delete twice", {{2}, del, del}},
        {"two clicks, delete", {{1}, {2}, del}},
        {"select all, delete", {{1}, ctrlA, del}},
    };
    // The effect's emitters in its order, the selected rows and the opened effect's emitter, by
    // name.
    const auto outcome = [this](const boost::filesystem::path& path) {
        const Plm::System& effect = env->effect(path);
        const auto name = [&effect](const Uuid& id) {
            const Plm::Emitter* emitter = effect.findEmitter(id);
            // An id that the effect does not know shows up as "?", so a row left over from a
            // deleted emitter changes the text instead of crashing the test.
            return emitter ? emitter->name() : std::string("?");
        };
        // Gives one line such as "emitters e0 e1 e2; selected e1; opened e1". Names and not ids
        // are compared, because the two runs work on different effects whose ids differ.
        std::string text = "emitters";
        for (const Uuid& id : env->emitterIds(path)) {
            text += " " + name(id);
        }
        text += "; selected";
        for (const Uuid& id : rowIds()) {
            if (tree().itemOf(id)->isSelected()) {
                text += " " + name(id);
            }
        }
        const boost::optional<Uuid> opened = system().selectedEmitterId();
        return text + "; opened " + (opened ? name(*opened) : std::string("none"));
    };
    const auto run = [&](const std::vector<Step>& steps, bool pauses) {
        // The paused run and the other get effects of different names, so the edits of one are not
        // found in the other.
        const auto path = env->addEffect(std::string("fx") + (pauses ? "p" : "n"), 3);
        env->open(path);
        const std::vector<Uuid> ids = env->emitterIds(path);
        // Both runs begin from the first row with the focus in the list, so the first click of a
        // case is a real change of the selection.
        select(ids[0]);
        RwTest::focus(tree());
        QWidget* top = tree().window();
        for (const Step& step : steps) {
            if (step.row >= 0) {
                // The position is taken when the click is posted, perhaps before earlier steps are
                // handled. It holds because the cases click before they delete or paste anything;
                // a click on a row already deleted would find no item.
                const QRect rect = tree().visualItemRect(tree().itemOf(ids[static_cast<size_t>(step.row)]));
                // The events go to the top-level window, so the point has to be in that window's
                // coordinates. Qt then finds the widget under it, as it does for a real click.
                const QPoint at = tree().viewport()->mapTo(top, rect.center());
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    // The held buttons are those after the event: the left one is down after the
                    // press and none is after the release.
                    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                    // postEvent takes ownership of the event, which therefore has to be made with
                    // new, and returns before it is handled. Without pauses the whole sequence is
                    // queued before its first event is processed.
                    QCoreApplication::postEvent(
                        top->windowHandle(),
                        new QMouseEvent(type, at, top->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier));
                }
            } else {
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    // Sent to the window and not to the tree: which widget gets the key is decided
                    // by the focus at the time the key is handled, and that is part of what is
                    // tested.
                    QCoreApplication::postEvent(top->windowHandle(),
                                                new QKeyEvent(type, step.key.key(), step.key.keyboardModifiers()));
                }
            }
            if (pauses) {
                processEvents();
            }
        }
        processEvents();
        return outcome(path);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The run with pauses serves as the expectation, so the table needs no results written
        // out.
        const std::string paused = run(c.steps, true);
        EXPECT_EQ(run(c.steps, false), paused);
    }
}

// A row clicked, Ctrl+A, Ctrl+C, then Ctrl+V three times: each paste adds the three emitters in
// the order they were copied, each under a name no other emitter of the effect holds, and the
// rows show them so.
TEST_F(EffectTree, EmittersCopiedByKeysArePastedInTheirOrderUnderNamesOfTheirOwn)
{
    const auto path = env->addEffect("fireworks", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);
    RwTest::focus(tree());
    QTest::keyClick(&tree(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&tree(), Qt::Key_C, Qt::ControlModifier);
    // Grows by three names with each paste. After the second it is e0, e1, e2, then the same with
    // "(1)", then with "(2)".
    std::vector<std::string> expected{"e0", "e1", "e2"};
    for (int paste = 1; paste <= 3; ++paste) {
        SCOPED_TRACE(paste);
        // The focus is put back before each paste so that the key goes to the list wherever the
        // paste before has left it.
        RwTest::focus(tree());
        QTest::keyClick(&tree(), Qt::Key_V, Qt::ControlModifier);
        processEvents();
        for (const char* name : {"e0", "e1", "e2"}) {
            // The clipboard keeps the copy of the originals, so the second paste counts on to "e0
            // (2)" and does not make a copy of "e0 (1)".
            expected.push_back(std::string(name) + " (" + std::to_string(paste) + ")");
        }
        std::vector<std::string> names;
        for (const Uuid& id : env->emitterIds(path)) {
            names.push_back(env->effect(path).findEmitter(id)->name());
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(rowIds(), env->emitterIds(path));
    }
}

// Drops ids onto a row, the footer or the empty space below. The dragged emitters go directly
// before the target row, and to the end where there is no such row.
TEST_F(EffectTree, DraggedEmittersMoveBeforeTheRowTheyAreDroppedOn)
{
    // Negative values cannot be mistaken for the index of an emitter, which the other targets are.
    constexpr int Footer = -1;
    constexpr int Below = -2;
    struct Case {
        const char* what;
        std::vector<int> dragged;
        int target;
        std::vector<int> order;
    };
    // The order lists the old indices. Dragging 3 and 0 onto 2 gives 1, 3, 0, 2: the two keep the
    // order they have in the drag, not the one they had in the effect, and stand before 2. An
    // emitter dropped onto itself stays where it is.
    const Case cases[] = {
        {"onto another", {0}, 2, {1, 0, 2, 3}},
        {"onto the footer", {0}, Footer, {1, 2, 3, 0}},
        {"below the last row", {1}, Below, {0, 2, 3, 1}},
        {"two keep their order", {3, 0}, 2, {1, 3, 0, 2}},
        {"onto itself", {1}, 1, {0, 1, 2, 3}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an effect of its own, so every order starts from 0, 1, 2, 3 and not from
        // the result of the last move.
        const auto path = env->addEffect(effectName(n++), 4);
        env->open(path);
        const std::vector<Uuid> ids = env->emitterIds(path);
        std::vector<Uuid> dragged;
        for (const int i : c.dragged) {
            dragged.push_back(ids[static_cast<size_t>(i)]);
        }
        // Three pixels above the lower edge of the viewport is below the footer as long as four
        // rows do not fill the list.
        QPoint at(10, tree().viewport()->height() - 3);
        if (c.target == Footer) {
            at = centreOf(tree().footerItem());
        } else if (c.target >= 0) {
            at = centreOf(tree().itemOf(ids[static_cast<size_t>(c.target)]));
        }
        // Checks the aim before the drop: the point must hit no item in the case below the last
        // row, and must hit one in the others.
        ASSERT_EQ(c.target == Below, tree().itemAt(at) == nullptr);
        const std::unique_ptr<QMimeData> data = idList(dragged);

        // The copy action stands for the plain drag, which moves the emitters here; the link
        // action is the one that makes reflections.
        EXPECT_TRUE(RwTest::dragOver(tree(), *data, at, Qt::CopyAction));
        RwTest::drop(tree(), *data, at, Qt::CopyAction);

        std::vector<Uuid> expected;
        for (const int i : c.order) {
            expected.push_back(ids[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(env->emitterIds(path), expected);
        EXPECT_EQ(rowIds(), expected);
    }
}

// A drop with the link action leaves the dragged emitter in place and puts a new reflection of it
// before the target, selected and with its name ready to be typed.
TEST_F(EffectTree, ALinkDropMakesAReflectionBeforeTheTargetAndOpensItsName)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    const std::unique_ptr<QMimeData> data = idList({ids[0]});
    const QPoint at = centreOf(tree().itemOf(ids[2]));

    EXPECT_TRUE(RwTest::dragOver(tree(), *data, at, Qt::LinkAction));
    RwTest::drop(tree(), *data, at, Qt::LinkAction);

    // Dropping the first onto the third gives: first, second, the new reflection, third. The old
    // ids around it show that nothing else moved.
    const std::vector<Uuid> after = env->emitterIds(path);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], ids[0]);
    EXPECT_EQ(after[1], ids[1]);
    EXPECT_EQ(after[3], ids[2]);
    const Plm::Emitter* reflection = env->effect(path).findEmitter(after[2]);
    ASSERT_TRUE(reflection->reflectionSource());
    EXPECT_EQ(reflection->reflectionSource()->id, ids[0]);
    EXPECT_EQ(system().selectedEmitterId(), after[2]);
    EXPECT_TRUE(tree().rowWidget(after[2])->nameLabel()->isEditing());
    EXPECT_TRUE(wnd().undoAction()->isEnabled());
}

// Drops data that the tree must not take with both actions. Checking the commits and the undo
// action as well shows that a refused drop leaves no empty step in the history.
TEST_F(EffectTree, ARefusedDragOrDropChangesAndCommitsNothing)
{
    const auto path = env->addEffect("fx", 3);
    const auto other = env->addEffect("other", 1);
    auto resource = std::make_unique<Plm::SystemResourceBlock>(std::make_unique<Plm::BlockFuncConv2to3>());
    const Uuid blockResource = resource->id();
    ASSERT_TRUE(env->effect(path).addBlockResource(std::move(resource)));
    const Uuid otherEmitter = env->emitterIds(other)[0];
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    const Plm::Emitter& first = *env->effect(path).findEmitter(ids[0]);
    ASSERT_FALSE(first.allBlocks().empty());
    // allBlocks() lists ids. This one belongs to a block inside an emitter, so it is a valid id in
    // the same kind of data, but not one of an emitter.
    const Uuid schemeBlock = first.allBlocks().at(0);
    int commits = 0;
    QObject::connect(&env->mainWnd(), &Ple::MainWnd::currentResourceCommitted, [&commits] { ++commits; });

    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
    };
    // Filled with push_back because the cases own their data through unique_ptr and cannot be
    // copied out of an initializer list.
    std::vector<Case> cases;
    cases.push_back({"blocks dragged out of the scheme", idList({schemeBlock})});
    cases.push_back({"an emitter of another effect", idList({otherEmitter})});
    cases.push_back({"an empty id list", idList({})});
    {
        auto texts = std::make_unique<QMimeData>();
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        // The data is a well-formed list of texts, so the refusal has to come from reading the
        // ids. The second text is a real emitter's id with an opening brace and no closing one.
        stream << QStringLiteral("not an id") << QStringLiteral("{") + QString::fromStdString(to_string(ids[0]));
        texts->setData(QString::fromLatin1(Ple::SchemeDrag::IdListMime), payload);
        cases.push_back({"entries that are no ids", std::move(texts)});
    }
    {
        auto paths = std::make_unique<QMimeData>();
        // Under another data type than the id list, this is what the project tree drags; the tree
        // of emitters has to refuse it by its type.
        paths->setData(QString::fromLatin1(Ple::PathListMimeType),
                       Ple::encodePathList(env->project().path(), {path, other}));
        cases.push_back({"a path list of the project tree", std::move(paths)});
    }
    {
        auto block = std::make_unique<QMimeData>();
        block->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime), QByteArray("block"));
        cases.push_back({"a block of the palette", std::move(block)});
    }
    const QPoint at = centreOf(tree().itemOf(ids[1]));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
            EXPECT_FALSE(RwTest::dragOver(tree(), *c.data, at, action));
            // The drop is sent although the drag was refused, so the drop handler is tested by
            // itself and not just shielded by the refusal before it.
            RwTest::drop(tree(), *c.data, at, action);
        }
    }
    // A block resource of the effect is found over the tree, but its drop changes nothing.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        // The answer of the drag is not looked at here, only that the drop leaves the effect as it
        // is. The temporary data lives until the end of the statement and so through the whole
        // drop.
        RwTest::drop(tree(), *idList({blockResource}), at, action);
    }

    EXPECT_EQ(env->emitterIds(path), ids);
    EXPECT_EQ(rowIds(), ids);
    // The effect the foreign emitter came from is checked too: a refused drop must not have taken
    // it out there.
    EXPECT_EQ(env->emitterIds(other), std::vector<Uuid>{otherEmitter});
    EXPECT_TRUE(env->effect(path).blockResources().contains(blockResource));
    EXPECT_EQ(commits, 0);
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

} // namespace TreeTests

// ---- Emitters window ----
// The "Emitters" window over a real project in the main window: opening an effect, an emitter
// resource or a path that shows nothing, the effect tree's commands with undo and redo, the
// clipboard text, the view state, the "Effect" menu, a file deleted on disk and one renamed by
// another editor.

namespace ResourceWndTests {

using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

using RwTest::effectName;

// The state right after an opening: rows, scene, selection and the main window's resource agree on
// the effect and its first emitter, and the menu has its entries in their fixed order.
TEST_F(ResourceWndTest, OpeningAnEffectShowsItsRowsAndFirstEmitterWithUndoDisabled)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);

    EXPECT_EQ(wnd().currentPath(), path);
    EXPECT_EQ(wnd().currentProject(), &env->project());
    ASSERT_EQ(rowIds(), env->emitterIds(path));
    ASSERT_NE(shownScene(), nullptr);
    EXPECT_EQ(shownScene(), system().scene(env->emitterIds(path).front()));
    EXPECT_EQ(env->mainWnd().currentResource()->second, path);
    // The view marks the selected emitter's row.
    ASSERT_EQ(tree().selectedItems().size(), 1);
    EXPECT_EQ(tree().selectedItems().front(), tree().itemOf(env->emitterIds(path).front()));

    // The first opening starts the history: nothing to undo yet.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
    EXPECT_FALSE(wnd().redoAction()->isEnabled());
    EXPECT_TRUE(wnd().closeAction()->isEnabled());
    // An effect just loaded has no unsaved changes, so there is nothing to save yet.
    EXPECT_FALSE(wnd().saveAction()->isEnabled());

    QStringList texts;
    for (const QAction* action : wnd().menu()->actions()) {
        // Separators are written as "-", so the grouping of the menu is compared along with the
        // entries.
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
              "Undo|Redo|-|Save|Discard unsaved changes|Export|-|Duplicate|Rename|Reveal in file manager|-|Close");
    EXPECT_EQ(wnd().exportAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(wnd().closeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    // With this context the key closes the resource wherever the focus is in the program and not
    // only inside this window.
    EXPECT_EQ(wnd().closeAction()->shortcutContext(), Qt::ApplicationShortcut);
}

// After closing, the window, the scheme and the main window must all have let go of the effect,
// and the actions that need an open resource are off.
TEST_F(ResourceWndTest, CloseDropsTheEffectAndTheScheme)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    wnd().closeAction()->trigger();
    processEvents();

    EXPECT_EQ(wnd().content(), nullptr);
    EXPECT_FALSE(wnd().currentPath());
    EXPECT_EQ(shownScene(), nullptr);
    EXPECT_FALSE(env->mainWnd().currentResource());
    EXPECT_FALSE(wnd().closeAction()->isEnabled());
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

TEST_F(ResourceWndTest, NewEmitterIsSelectedAndUndoRedoFollowIt)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> before = env->emitterIds(path);

    // Starts the same path as the list's "Add new emitter", with the footer's signal as its
    // source.
    tree().footer()->createEmitterClicked();
    processEvents();

    const std::vector<Uuid> after = env->emitterIds(path);
    ASSERT_EQ(after.size(), 3u);
    const Uuid added = after.back();
    EXPECT_EQ(env->effect(path).findEmitter(added)->name(), "New Emitter");
    EXPECT_EQ(rowIds(), after);
    EXPECT_EQ(system().selectedEmitterId(), added);
    EXPECT_EQ(shownScene(), system().scene(added));
    EXPECT_TRUE(wnd().undoAction()->isEnabled());

    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_EQ(env->emitterIds(path), before);
    EXPECT_EQ(rowIds(), before);
    // Adding the emitter, selecting it and opening its name for editing make up a single step, so
    // one undo takes back everything.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
    EXPECT_TRUE(wnd().redoAction()->isEnabled());
    // The scheme never shows a scene of a gone emitter.
    EXPECT_NE(shownScene(), nullptr);
    EXPECT_NE(system().selectedEmitterId(), added);

    wnd().redoAction()->trigger();
    processEvents();
    // The same ids come back, not just the same number of emitters, so what refers to an emitter
    // by its id still finds it after a redo.
    EXPECT_EQ(env->emitterIds(path), after);
    EXPECT_EQ(rowIds(), after);
}

TEST_F(ResourceWndTest, DeletingTheSelectedEmitterSelectsTheOneBefore)
{
    struct Case {
        int deleted;
        int selectedAfter;
    };
    // Both numbers are indices, the second one in the list that is left. Deleting 3 of five leaves
    // 0, 1, 2, 4 and selects index 2, the one before. The first has none before it, so the new
    // first is selected; deleting the last, 4, selects 3.
    for (const Case c : {Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{4, 3}}) {
        SCOPED_TRACE(c.deleted);
        const auto path = env->addEffect(effectName(c.deleted), 5);
        env->open(path);
        const std::vector<Uuid> ids = env->emitterIds(path);
        select(ids[static_cast<size_t>(c.deleted)]);
        ASSERT_EQ(system().selectedEmitterId(), ids[static_cast<size_t>(c.deleted)]);

        tree().deleteAction()->trigger();
        processEvents();

        const std::vector<Uuid> left = env->emitterIds(path);
        ASSERT_EQ(left.size(), 4u);
        EXPECT_EQ(system().selectedEmitterId(), left[static_cast<size_t>(c.selectedAfter)]);
        EXPECT_EQ(shownScene(), system().scene(left[static_cast<size_t>(c.selectedAfter)]));
        EXPECT_EQ(rowIds(), left);
    }
}

// The reflection is inserted directly before its source and selected, and its row shows the label
// that names the source.
TEST_F(ResourceWndTest, ReflectPutsTheReflectionAboveItsSource)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);

    tree().reflectAction()->trigger();
    processEvents();

    const std::vector<Uuid> after = env->emitterIds(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], ids[0]);
    EXPECT_EQ(after[2], ids[1]);
    EXPECT_EQ(system().selectedEmitterId(), after[1]);
    EXPECT_FALSE(tree().rowWidget(after[1])->reflectionSourceLabel()->isHidden());
}

TEST_F(ResourceWndTest, CopiedEmittersTravelAsMarkedBase64TextAndPasteBack)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[1]);

    tree().copyAction()->trigger();
    const QString text = QApplication::clipboard()->text();

    const QStringList lines = text.split(QLatin1Char('\n'));
    // Two marker lines and at least one line of data between them.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front().toStdString(), "------------- BEGIN CORVANE EMITTERS -----------");
    EXPECT_EQ(lines.back().toStdString(), "------------- END CORVANE EMITTERS -------------");
    // Runs over the data lines without the two markers. Each but the last must have exactly 49
    // characters; for the last the first check compares the length with itself, and the second
    // bounds it.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), i + 2 < lines.size() ? 49 : lines[i].size());
        EXPECT_LE(lines[i].size(), 49);
    }
    EXPECT_TRUE(Ple::Sw::EmitterClipboard::streamOf(text));

    ASSERT_TRUE(tree().pasteFromText(text, false));
    processEvents();
    ASSERT_EQ(env->emitterIds(path).size(), 4u);
    // The copy beside its original gets a name of its own.
    EXPECT_EQ(env->effect(path).findEmitter(env->emitterIds(path).back())->name(), "e1 (1)");
    EXPECT_EQ(rowIds(), env->emitterIds(path));

    // Line ends of the other kind are read as well.
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The copies get the next free number: "e1 (1)" exists from the first paste, so this one
    // becomes "e1 (2)".
    ASSERT_TRUE(tree().pasteFromText(crlf, false));
    processEvents();
    EXPECT_EQ(env->emitterIds(path).size(), 5u);
    EXPECT_EQ(env->effect(path).findEmitter(env->emitterIds(path).back())->name(), "e1 (2)");
}

// Builds the expected text step by step from the stream, independently of textOf, and then reads
// it back, so both directions of the format are fixed without an effect or a window.
TEST(EmitterClipboard, TextIsTheCompressedStreamInBase64LinesBetweenMarkers)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 400; ++i) {
        // The values run from 0 to 250 in a scattered order that repeats only after 251 bytes:
        // index 7 gives 259 modulo 251, which is 8. This compresses badly, so the text gets long
        // enough for several lines.
        stream.push_back(static_cast<uint8_t>((i * 37) % 251));
    }
    const QByteArray payload =
        qCompress(reinterpret_cast<const uchar*>(stream.data()), static_cast<qsizetype>(stream.size())).toBase64();
    // More than two full lines, so the breaking into lines is tested and not just a single short
    // one.
    ASSERT_GT(payload.size(), 49 * 2);
    QString expected = QStringLiteral("------------- BEGIN CORVANE EMITTERS -----------\n");
    for (qsizetype at = 0; at < payload.size(); at += 49) {
        // mid() returns what is left when fewer than 49 characters remain, which makes the last
        // line the short one. The end marker follows on a line of its own without a line break
        // after it.
        expected += QString::fromLatin1(payload.mid(at, 49)) + QLatin1Char('\n');
    }
    expected += QStringLiteral("------------- END CORVANE EMITTERS -------------");

    const QString text = Ple::Sw::EmitterClipboard::textOf(stream);
    EXPECT_EQ(text.toStdString(), expected.toStdString());
    const boost::optional<QByteArray> back = Ple::Sw::EmitterClipboard::streamOf(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<uint8_t>(back->begin(), back->end()), stream);
}

// Damages a good copy in several ways and offers each to the tree, as a question and as a paste.
// Each is refused both times and leaves no emitter and no undo step.
TEST_F(ResourceWndTest, UntrustedClipboardTextIsRefusedWithoutACommit)
{
    const auto path = env->addEffect("fx", 1);
    env->open(path);
    select(env->emitterIds(path)[0]);
    tree().copyAction()->trigger();
    const QString good = QApplication::clipboard()->text();

    QString damaged = good;
    // The first marker takes 48 characters and a line break, so positions 60 to 79 lie in the
    // first data line. The length stays the same and the letters are valid base64, so the damage
    // shows only when the data is unpacked.
    damaged.replace(60, 20, QStringLiteral("AAAAAAAAAAAAAAAAAAAA"));
    QString truncated = good;
    // The last 20 characters belong to the end marker, so the data itself is whole and the text is
    // refused for its missing end.
    truncated.chop(20);
    const QString noBegin = good.mid(good.indexOf(QLatin1Char('\n')) + 1);
    // Both markers are whole here, so the refusal has to come from what stands between them.
    const QString garbage = QStringLiteral("------------- BEGIN CORVANE EMITTERS -----------\nbm90IGNvbXByZXNzZWQ=\n"
                                           "------------- END CORVANE EMITTERS -------------");
    for (const QString& text : {damaged, truncated, noBegin, garbage, QString()}) {
        SCOPED_TRACE(text.left(80).toStdString());
        EXPECT_FALSE(tree().pasteFromText(text, true));
        EXPECT_FALSE(tree().pasteFromText(text, false));
        processEvents();
        EXPECT_EQ(env->emitterIds(path).size(), 1u);
        EXPECT_FALSE(wnd().undoAction()->isEnabled());
    }
}

// Emitters that cannot be copied whole (an input fed for a parameter that its emitter lost behind
// the block's back) are refused with the reason; the clipboard keeps what it held.
TEST_F(ResourceWndTest, ACopyThatWouldLeaveALinkDanglingIsToldAndLeavesTheClipboard)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    Plm::System& effect = env->effect(path);
    // The second emitter attaches the first. Attaching gives the block an input for the first
    // emitter's vector parameter, and the second emitter feeds that input from a parameter of its
    // own.
    Plm::Emitter& child = effect.emitters().get(0);
    Plm::Emitter& parent = effect.emitters().get(1);
    auto& param = PlmTest::add(child, Plm::BlockGlobParamTyped<glm::vec3>::create());
    auto& colour = PlmTest::add(parent, Plm::BlockParamUserTyped<glm::vec3>::create());
    auto& attach = PlmTest::add(parent, Plm::BlockParamEmitter::create());
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    ASSERT_EQ(attach.numConnectors(), 1u);
    parent.connectBlocks(colour, Plm::BlockParamUser::OutputKey, attach, attach.connectorAt(0).index);
    // Removed in the model without the attaching block being told, so the link in the second
    // emitter now ends at an input that has no parameter behind it.
    child.removeBlock(param.id());
    ASSERT_EQ(attach.numConnectors(), 1u) << "the input is left behind";

    // A text that is easily recognised afterwards: a copy that wrote anything to the clipboard,
    // even nothing at all, would replace it.
    QApplication::clipboard()->setText(QStringLiteral("held before"));
    tree().selectAll();
    processEvents();
    tree().copyAction()->trigger();
    processEvents();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("held before"));
    auto* notifier = dynamic_cast<Ple::Notifier*>(env->mainWnd().notifier());
    ASSERT_NE(notifier, nullptr);
    ASSERT_GE(notifier->history()->count(), 1);
    // The history has its newest entry first. The text is markup, so the quotes around the
    // emitter's name appear in their escaped form.
    EXPECT_EQ(notifier->history()->entry(0).text.toStdString(),
              "The emitters can't be copied: &quot;e1&quot;: a link ends at an input that its block does not have.");
}

// The view state is loaded in three conditions: whole, it brings back the selection; as other
// bytes or cut in half, it must neither throw nor change what is shown.
TEST_F(ResourceWndTest, ViewStateReturnsWithUndoAndUnreadableStateIsIgnored)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[2]);
    std::vector<uint8_t> saved;
    wnd().saveViewData(saved);
    ASSERT_FALSE(saved.empty());

    select(ids[0]);
    wnd().loadViewData(saved.data(), saved.size());
    processEvents();
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);

    const std::vector<uint8_t> garbage{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_NO_THROW(wnd().loadViewData(garbage.data(), garbage.size()));
    // The first half of a real state begins as a valid one does, so the reading starts well and
    // fails on the way. What it had read up to then must not be left applied.
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2));
    EXPECT_NO_THROW(wnd().loadViewData(cut.data(), cut.size()));
    processEvents();
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);

    // An edit commits the view state with it; its undo brings that state back.
    select(ids[1]);
    // The commit stores the view state with the second emitter selected. Adding an emitter then
    // moves the selection, and the undo returns to the stored state and so to the second emitter.
    env->mainWnd().commitCurrentResource();
    tree().footer()->createEmitterClicked();
    processEvents();
    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);
}

// Two things are followed to the resource: the enable box makes an edit that can be undone, and a
// committed selection is found again after the window was closed and the effect opened anew.
TEST_F(ResourceWndTest, EnableBoxCommitsAndReopeningKeepsTheSelection)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    Ple::Sw::TreeWidgetEmitter* row = tree().rowWidget(ids[1]);
    ASSERT_NE(row, nullptr);
    const bool enabled = env->effect(path).findEmitter(ids[1])->enabled();
    row->checkBox()->click();
    processEvents();
    EXPECT_NE(env->effect(path).findEmitter(ids[1])->enabled(), enabled);
    EXPECT_TRUE(wnd().undoAction()->isEnabled());

    select(ids[2]);
    // The selection is part of the view state and reaches the resource with a commit. Without this
    // call the closing and opening below would not be a test of the stored state alone.
    env->mainWnd().commitCurrentResource();
    wnd().closeResource();
    processEvents();
    env->open(path);
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);
}

TEST_F(ResourceWndTest, ReopeningTheOpenPathRebuildsTheContentWithTheStoredViewState)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    select(ids[2]);
    env->mainWnd().commitCurrentResource();
    // Not committed: the resource's view state still names the third emitter.
    select(ids[1]);
    // Becomes null when the tree is destroyed, which tells a rebuilt tree from one that was merely
    // refreshed.
    const QPointer<Ple::Sw::Tree> before(&tree());
    std::vector<std::string> log;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceClosed, [&log] { log.push_back("closed"); });
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceOpened,
                     [&log](Ple::Project*, const boost::filesystem::path& opened) {
                         log.push_back("opened " + opened.filename().string());
                     });

    // The path is the one already open. The content is still closed and opened again, in this
    // order and once each, as the log shows.
    env->open(path);

    EXPECT_EQ(log, (std::vector<std::string>{"closed", "opened fx.cved"}));
    EXPECT_TRUE(before.isNull()) << "the effect is built anew";
    EXPECT_EQ(rowIds(), ids);
    // The third emitter comes from the committed state. Had the old content lived on, the second
    // one, selected later but not committed, would still be shown.
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);
    EXPECT_EQ(shownScene(), system().scene(ids[2]));
    EXPECT_TRUE(wnd().undoAction()->isEnabled()) << "the history stays";
}

// A saved resource has no unsaved changes, but its history and view state stay when its path is
// opened again.
TEST_F(ResourceWndTest, ReopeningASavedEmitterResourceKeepsItsHistory)
{
    const auto path = env->addEmitterResource("solo");
    env->open(path);
    // The edit is made on the model behind the scene, without a control of the window, so it
    // becomes a step of the history only through the commit that follows.
    wnd().openedEmitter()->plmEmitter()->setEnabled(false);
    env->mainWnd().commitCurrentResource();
    wnd().saveAction()->trigger();
    processEvents();
    // Both conditions matter: the resource has no unsaved changes and yet has a step to undo.
    // Reopening must not take the first as a sign that the second can be dropped.
    ASSERT_FALSE(env->project().projectModel()->findHandler(path)->isModified());
    ASSERT_TRUE(wnd().undoAction()->isEnabled());
    const QPointer<Ple::Emitter> before(wnd().openedEmitter());

    env->open(path);

    EXPECT_TRUE(before.isNull()) << "the scene is built anew";
    ASSERT_NE(wnd().openedEmitter(), nullptr);
    EXPECT_FALSE(wnd().openedEmitter()->plmEmitter()->enabled());
    ASSERT_TRUE(wnd().undoAction()->isEnabled());
    // Undoing after the reopening shows that the step itself still works and not just that the
    // action is enabled.
    wnd().undoAction()->trigger();
    processEvents();
    EXPECT_TRUE(wnd().openedEmitter()->plmEmitter()->enabled());
}

// A path whose resource does not load (a damaged file) or holds neither an effect nor an emitter
// (a block resource) stays held with nothing shown; of the menu only Close is offered.
TEST_F(ResourceWndTest, APathThatOpensNoContentIsHeldWithNothingShown)
{
    const auto fx = env->addEffect("fx", 2);
    const auto damaged = env->addEffect("damaged", 1);
    {
        const std::vector<uint8_t> bytes = *utils::readWholeFile(damaged);
        // Half of the real file, so the loading starts on valid contents and then fails.
        TestFiles::writeFile(damaged, bytes.data(), bytes.size() / 2);
    }
    const auto block = env->addBlockResource("blk");
    int opened = 0;
    int closed = 0;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceOpened, [&opened] { ++opened; });
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceClosed, [&closed] { ++closed; });
    struct Case {
        boost::filesystem::path path;
        bool effectOpenBefore;
    };
    // Each path is opened once over an effect and once over an empty window. The difference is the
    // closing: it is announced when an effect was open and not when there was none, while an
    // opening is announced in neither case.
    for (const Case& c : {Case{damaged, true}, Case{damaged, false}, Case{block, true}, Case{block, false}}) {
        SCOPED_TRACE(c.path.filename().string() + (c.effectOpenBefore ? " after an effect" : " after nothing"));
        if (c.effectOpenBefore) {
            env->open(fx);
        } else {
            wnd().closeResource();
            processEvents();
        }
        // Set back after the preparation, which itself opens or closes a resource and so raises
        // the counts.
        opened = 0;
        closed = 0;
        DocumentsTesting::ModalAnswers answers;

        env->open(c.path);

        EXPECT_EQ(opened, 0);
        EXPECT_EQ(closed, c.effectOpenBefore ? 1 : 0);
        EXPECT_EQ(wnd().content(), nullptr);
        EXPECT_EQ(wnd().currentPath(), c.path);
        EXPECT_EQ(wnd().currentProject(), &env->project());
        EXPECT_EQ(shownScene(), nullptr);
        EXPECT_EQ(wnd().findChild<Ple::Sw::Tree*>(), nullptr);
        // The window holds the path, but the main window gets no current resource, since there is
        // nothing that could be edited or saved.
        EXPECT_FALSE(env->mainWnd().currentResource());
        EXPECT_EQ(enabledMenuEntries(), "Close");
        // The update passes keep it so.
        env->mainWnd().updateAllWindows();
        EXPECT_EQ(wnd().currentPath(), c.path);
        EXPECT_EQ(enabledMenuEntries(), "Close");
    }
}

// An emitter resource has no effect around it, so there is no tree and no opened effect; the
// scheme shows the emitter's scene directly. Undo, save and the menu work on it as on an effect.
TEST_F(ResourceWndTest, AStandAloneEmitterResourceOpensInTheSchemeAlone)
{
    const auto path = env->addEmitterResource("solo");
    std::vector<std::string> log;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceOpened,
                     [&log](Ple::Project* project, const boost::filesystem::path& opened) {
                         log.push_back(project->path().stem().string() + " " + opened.filename().string());
                     });

    env->open(path);

    ASSERT_NE(wnd().openedEmitter(), nullptr);
    EXPECT_EQ(wnd().openedSystem(), nullptr);
    EXPECT_EQ(wnd().findChild<Ple::Sw::Tree*>(), nullptr);
    EXPECT_EQ(shownScene(), wnd().openedEmitter());
    EXPECT_EQ(log, std::vector<std::string>{"proj solo.cved"});
    EXPECT_EQ(env->mainWnd().currentResource()->second, path);
    EXPECT_EQ(wnd().currentResource(), env->project().projectModel()->findHandler(path));
    // The first opening starts the history.
    EXPECT_EQ(enabledMenuEntries(), "Export|Duplicate|Rename|Reveal in file manager|Close");

    // An edit is one step of the history, and its undo keeps the scene shown.
    Plm::Emitter* emitter = wnd().openedEmitter()->plmEmitter();
    ASSERT_NE(emitter, nullptr);
    ASSERT_TRUE(emitter->enabled());
    emitter->setEnabled(false);
    env->mainWnd().commitCurrentResource();
    // The edit came from the test and not from a control of the window, so an update pass is
    // needed for the menu to follow.
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(enabledMenuEntries(), "Undo|Save|Discard unsaved changes|Export|Duplicate|Rename|Reveal in file manager|Close");
    wnd().undoAction()->trigger();
    processEvents();
    // The emitter is asked for again after the undo, because undo replaces the model's objects and
    // the pointer from before may no longer be valid.
    ASSERT_NE(wnd().openedEmitter(), nullptr);
    ASSERT_NE(wnd().openedEmitter()->plmEmitter(), nullptr);
    EXPECT_TRUE(wnd().openedEmitter()->plmEmitter()->enabled());
    EXPECT_EQ(shownScene(), wnd().openedEmitter());
    // Undoing the only edit leads back to the saved contents, so saving and discarding are off
    // again and "Redo" takes the place of "Undo".
    EXPECT_EQ(enabledMenuEntries(), "Redo|Export|Duplicate|Rename|Reveal in file manager|Close");
}

// Makes an edit and settles it, once by saving and once by discarding. Both entries have to switch
// on with the edit and off again with either way of settling it.
TEST_F(ResourceWndTest, SaveAndDiscardAreEnabledExactlyWhileTheResourceHasUnsavedChanges)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const Uuid id = env->emitterIds(path)[1];
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = env->project().projectModel()->findHandler(path);
    EXPECT_FALSE(wnd().saveAction()->isEnabled());
    EXPECT_FALSE(wnd().discardAction()->isEnabled());
    for (QAction* settle : {wnd().saveAction(), wnd().discardAction()}) {
        SCOPED_TRACE(settle->text().toStdString());
        // Read at the start of each round, since the first one changes it: the click turns true
        // into false and saving keeps that; the second round starts at false, the click makes it
        // true, and discarding brings false back.
        const bool enabled = env->effect(path).findEmitter(id)->enabled();
        tree().rowWidget(id)->checkBox()->click();
        processEvents();
        ASSERT_TRUE(handler->isModified());
        EXPECT_TRUE(wnd().saveAction()->isEnabled());
        EXPECT_TRUE(wnd().discardAction()->isEnabled());

        settle->trigger();
        processEvents();
        EXPECT_FALSE(handler->isModified());
        EXPECT_FALSE(wnd().saveAction()->isEnabled());
        EXPECT_FALSE(wnd().discardAction()->isEnabled());
        // Saving keeps the edit, discarding drops it.
        EXPECT_EQ(env->effect(path).findEmitter(id)->enabled(), settle == wnd().saveAction() ? !enabled : enabled);
    }
}

// Ctrl+E, pressed where the user is, exports the open effect while an enabled target's export of
// it is outdated, and otherwise tells why nothing is exported: no target is on, every export is
// up to date, a stand-alone emitter is open. The entry stays enabled in the menu while a resource
// is open, so that its key is always heard.
TEST_F(ResourceWndTest, CtrlEExportsWhatIsOutdatedAndOtherwiseTellsWhyNot)
{
    // The fixture of SetUp goes first, because the exporter has to be registered before a project
    // is made that is to have a handler for it.
    env.reset();
    const Plm::ExporterRegistryScope registry;
    PlmTest::registerTestTextExporter();
    env = std::make_unique<RwTest::ResourceWindowFixture>();
    const auto path = env->addEffect("fx", 1);
    env->open(path);
    Plm::Project& model = *env->project().projectModel();
    auto* target =
        dynamic_cast<PlmTest::TestTextExportHandler*>(model.exportHandlers().at(PlmTest::TestTextExportHandler::Id).get());
    ASSERT_NE(target, nullptr);
    auto* notifier = dynamic_cast<Ple::Notifier*>(env->mainWnd().notifier());
    ASSERT_NE(notifier, nullptr);
    // Ctrl+E on the focus widget; what it told, empty when nothing.
    const auto pressCtrlE = [&](QWidget& focus) {
        // The count from before tells whether this key press added a message. Without it an old
        // message would be taken for a new one.
        const int before = notifier->history()->count();
        RwTest::focus(focus);
        // Sent to the widget that has the focus, which may be a child of the one given, as a real
        // key would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
        processEvents();
        return notifier->history()->count() > before ? notifier->history()->entry(0).text.toStdString() : std::string();
    };
    // The states build on each other and must stay in this order: the target is switched off, then
    // on, then gets an export that is up to date, and an edit makes that export outdated again. An
    // empty text means that nothing is told.
    const struct {
        const char* state;
        std::function<void()> make;
        std::string told;
    } states[] = {
        {"no target on", [&] { target->settings()->setEnabled(false); },
         "Nothing to export: no export target is on in the project's settings."},
        {"never exported", [&] { target->settings()->setEnabled(true); }, ""},
        {"exported as it is", [&] { target->exportSystem(*model.findHandler(path), {'f', 'x'}); },
         "Nothing to export: every export of &quot;fx&quot; is up to date."},
        {"edited since", [&] { tree().rowWidget(env->emitterIds(path)[0])->checkBox()->click(); }, ""},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        state.make();
        processEvents();
        // A setting of the target or an export of the model does not by itself bring the window's
        // actions up to date, so the test asks for it.
        wnd().updateActions();
        EXPECT_TRUE(wnd().exportAction()->isEnabled());
        EXPECT_EQ(pressCtrlE(tree()), state.told);
    }

    const auto solo = env->addEmitterResource("solo");
    env->open(solo);
    EXPECT_TRUE(wnd().exportAction()->isEnabled());
    EXPECT_EQ(pressCtrlE(env->schemeView()), "Nothing to export: &quot;solo&quot; is a stand-alone emitter; effects are exported.");
    // The project of this fixture uses the registered exporter, while the registry scope ends with
    // the test body. The fixture has to go before it and not later with the test's own members.
    env.reset();
}

// The file of the open resource deleted outside the editor: the next refresh closes the window.
TEST_F(ResourceWndTest, TheOpenFileDeletedOnDiskClosesTheWindowAtTheNextRefresh)
{
    // An effect and a stand-alone emitter, since the two are shown in different ways and both have
    // to be closed.
    const std::vector<boost::filesystem::path> paths{env->addEffect("fx", 2), env->addEmitterResource("solo")};
    int closed = 0;
    QObject::connect(&wnd(), &Ple::ResourceWnd::resourceClosed, [&closed] { ++closed; });
    for (const boost::filesystem::path& path : paths) {
        SCOPED_TRACE(path.filename().string());
        env->open(path);
        ASSERT_NE(wnd().content(), nullptr);
        // Set back after the opening, so the one closing counted is that of the deleted file.
        closed = 0;
        DocumentsTesting::ModalAnswers answers;

        TestFiles::remove(path);
        env->project().refreshProject();
        // The refresh does not finish within the call that starts it, so the checks have to wait
        // for it.
        ASSERT_TRUE(DocumentsTesting::waitForRefresh(&env->project()));

        EXPECT_EQ(closed, 1);
        EXPECT_EQ(wnd().content(), nullptr);
        EXPECT_FALSE(wnd().currentPath());
        // Different from a file that fails to load: there the window keeps the path and the
        // project, here it lets go of both.
        EXPECT_EQ(wnd().currentProject(), nullptr);
        EXPECT_EQ(shownScene(), nullptr);
        EXPECT_FALSE(env->mainWnd().currentResource());
        EXPECT_EQ(enabledMenuEntries(), "disabled");
    }
}

// The window with the project window beside it, as in the program.
class FollowedEffect : public ResourceWndTest {
protected:
    // Asked for while the fixture is being made, so it is an override and not a setting that a
    // test could change later.
    bool withProjectWindow() const override { return true; }
    void SetUp() override
    {
        // Comes first because it makes env, whose project the next line reaches into.
        ResourceWndTest::SetUp();
        // The refresh follows a notice at once: what the tests wait for comes sooner.
        env->project().autoRefreshHandler()->setDebounceInterval(1);
    }
};

// Another editor renames the open effect's file, alone or saving a copy under the old name, as a
// save begins or before a refresh: the effect stays open under its new name, with the emitter
// selected there, what it shows and its history, and the project window's row follows it; the
// copy under the old name is another effect, left as it was made.
TEST_F(FollowedEffect, AnEffectFollowedToItsNewNameStaysOpenWithItsSelectionAndHistory)
{
    struct Case {
        const char* what;
        bool copyUnderOldName;
        bool bySave;
    };
    const Case cases[] = {
        {"renamed, then refreshed", false, false},
        {"renamed with a copy under its old name, then refreshed", true, false},
    };
    Ple::Project& project = env->project();
    Ple::AutoRefreshHandler& watch = *project.autoRefreshHandler();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const boost::filesystem::path path = env->addEffect(effectName(static_cast<int>(i)), 3);
        // In the same folder and with the same extension, so just the name differs: the effect
        // "fx0" becomes "fx0 renamed".
        const boost::filesystem::path renamed = path.parent_path() / (path.stem().string() + " renamed.cved");
        env->open(path);
        const std::vector<Uuid> ids = env->emitterIds(path);
        // An edit, then a selection of another emitter not committed yet.
        select(ids[2]);
        tree().footer()->createEmitterClicked();
        processEvents();
        // Selected after the last commit, so the view state stored with the resource does not name
        // this emitter. If it is still selected at the end, the live state was carried over.
        select(ids[1]);
        ASSERT_EQ(rowIds().size(), 4u);
        ASSERT_TRUE(wnd().undoAction()->isEnabled());

        DocumentsTesting::ModalAnswers none;
        std::string theirs;
        bool acted = false;
        const auto act = [&] {
            // exchange returns the old value and sets the flag, so the body runs once however
            // often it is called. A second run would try to rename a file that has already been
            // moved.
            if (std::exchange(acted, true)) {
                return;
            }
            TestFiles::rename(path, renamed);
            if (c.copyUnderOldName) {
                TestFiles::copyFile(renamed, path);
                // The bytes of the copy are kept for the comparison at the end, which shows
                // whether the editor wrote to the old name after the move.
                theirs = PlmTest::readFile(path);
            }
        };
        if (c.bySave) {
            watch.setWriteHooks(act, nullptr);
            wnd().saveAction()->trigger();
            watch.setWriteHooks(nullptr, nullptr);
        } else {
            act();
            project.refreshProject();
        }
        ASSERT_TRUE(DocumentsTesting::waitForTheWatch(project));
        processEvents();
        EXPECT_TRUE(acted);
        EXPECT_TRUE(none.seen.empty()) << "a move is no question";

        EXPECT_EQ(wnd().currentPath(), boost::make_optional(renamed));
        // The project window is a second holder of the path and has to follow the move as well, or
        // its active row would name a file that is gone or is another effect.
        EXPECT_EQ(env->activeInProjectWindow(), boost::make_optional(renamed));
        ASSERT_NE(wnd().content(), nullptr) << "still open";
        // The enabled entries are listed in the order of the menu, so "Undo" at position 0 means
        // that it is enabled.
        EXPECT_EQ(enabledMenuEntries().find("Undo"), 0u) << enabledMenuEntries();
        EXPECT_EQ(rowIds().size(), 4u);
        EXPECT_EQ(system().selectedEmitterId(), ids[1]) << "the emitter selected stays selected";
        EXPECT_EQ(shownScene(), system().scene(ids[1]));
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = project.projectModel()->findHandler(renamed);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->isModified(), !c.bySave);
        // The old path has a resource in the project exactly when a copy was left under it;
        // without a copy it must be gone and not stay beside the new one.
        EXPECT_EQ(c.copyUnderOldName, project.projectModel()->findHandler(path) != nullptr);
        if (c.copyUnderOldName) {
            EXPECT_EQ(PlmTest::readFile(path), theirs) << "the copy under the old name is left as it was made";
        }

        wnd().undoAction()->trigger();
        processEvents();
        // The undo takes back the emitter added before the rename, so the step was recorded under
        // the old name and still applies under the new one.
        EXPECT_EQ(rowIds(), ids) << "its history stays";
        EXPECT_EQ(wnd().currentPath(), boost::make_optional(renamed));
        wnd().closeResource();
        processEvents();
    }
}

// After a save another editor's rename followed: the window as the user sees it.
TEST_F(FollowedEffect, ScreenshotAfterASaveFollowedToANewName)
{
    const boost::filesystem::path path = env->addEffect("fx", 3);
    const boost::filesystem::path renamed = path.parent_path() / "Renamed.cved";
    env->open(path);
    select(env->emitterIds(path)[1]);
    tree().footer()->createEmitterClicked();
    processEvents();
    Ple::AutoRefreshHandler& watch = *env->project().autoRefreshHandler();
    // The rename happens from inside the save, through the first of the two hooks, so the save
    // meets a file that has just changed its name.
    watch.setWriteHooks([&] { TestFiles::rename(path, renamed); }, nullptr);
    wnd().saveAction()->trigger();
    // The hook refers to local variables of this test, so it is taken off as soon as the save is
    // done and cannot be called after they are gone.
    watch.setWriteHooks(nullptr, nullptr);
    ASSERT_TRUE(DocumentsTesting::waitForTheWatch(env->project()));
    // Brings the scheme's dock to the front of its tabs, so that the picture shows the scheme.
    env->mainWnd().dock(Ple::DockId::EmitterScheme)->raise();
    processEvents();
    EXPECT_EQ(wnd().currentPath(), boost::make_optional(renamed));
    const QString file = WidgetTesting::saveScreenshot(&env->mainWnd(), QStringLiteral("resource_window_followed"));
    EXPECT_FALSE(file.isEmpty());
}

TEST_F(ResourceWndTest, ScreenshotOfAnEffectOfThreeEmitters)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    env->mainWnd().dock(Ple::DockId::EmitterScheme)->raise();
    // The second emitter is selected so that the picture has a marked row with plain ones above
    // and below it.
    select(env->emitterIds(path)[1]);
    processEvents();
    const QString file = WidgetTesting::saveScreenshot(&env->mainWnd(), QStringLiteral("resource_window"));
    EXPECT_FALSE(file.isEmpty());
    EXPECT_EQ(tree().rows().size(), 3u);
}

// The window's end reaches whoever keeps it: the style sheet's and the accessibility caches
// forget a widget only when they hear of it.
TEST_F(ResourceWndTest, ItsEndIsHeardByTheCachesThatKeepIt)
{
    env->open(env->addEffect("fx", 2));
    // The context object of the connection: when it is destroyed the connection goes too, so the
    // lambda cannot run after the flag it refers to is gone.
    QObject guard;
    bool ended = false;
    QObject::connect(&wnd(), &QObject::destroyed, &guard, [&ended] { ended = true; });
    env.reset();
    // A widget deleted later is destroyed only when its deferred deletion is delivered. No event
    // loop is running in the test, so the deletions are sent by hand before the flag is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ended);
}

} // namespace ResourceWndTests

} // namespace
