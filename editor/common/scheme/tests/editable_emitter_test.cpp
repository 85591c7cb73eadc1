// The editing layer: selection and the properties panel, the context actions, the timer and the
// stored selection.
#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/documents/project.h"
#include "common/properties/property_browser.h"
#include "common/scheme/block.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_fsm.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/graph/refl_source.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using UserParam = Plm::BlockParamUserTyped<float>;
using Uuid = boost::uuids::uuid;
using Log = std::vector<std::string>;
using Entries = std::vector<std::string>;

// An editor that another window makes current.
class OtherEditor : public Ple::BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    bool startEditImpl() override { return showInPanel(); }
};

// Every block gets an editor that shows itself, as the kinds' editors will.
class EditableEmitterTest : public ::testing::Test {
protected:
    // Runs before the body of each test, so the test editors are chosen before any scheme is
    // shown, and the announced ids are collected from the first selection on.
    void SetUp() override
    {
        window.useTestEditors();
        QObject::connect(&window.view(), &Ple::EmitterWnd::selectedBlockChanged,
                         [this](const Uuid& id) { announced.push_back(id); });
    }

    // Hands the block over to the window and returns a plain reference to it. The reference ends
    // with the block, so tests that delete or undo copy the id or look the block up again.
    Lerp& func(const glm::vec2& position)
    {
        auto block = std::make_unique<Lerp>();
        block->setPosition(position);
        return window.add(std::move(block));
    }
    Ple::EditableEmitter& editable() const { return window.editable(); }
    // Replaces the whole selection and keeps the order of the list, which the tests of reflecting
    // and of the stored selection depend on. The panel is updated once at the end, so the steps in
    // between announce nothing. An empty list just clears.
    void select(std::initializer_list<const Plm::Block*> blocks)
    {
        editable().clearSelection();
        for (const Plm::Block* block : blocks) {
            editable().addToSelection(block->id());
        }
        editable().updateCurrentEditor();
    }
    Ple::IObjectPropsEditor* current() const { return window.mainWnd().currentObjectPropsEditor(); }
    Ple::IObjectPropsEditor* editorOf(const Plm::Block& block) const { return window.popupOf(block).propsEditor(); }
    // Opens the menu for the given blocks and returns the entries offered, with a dash for a
    // separator. If window.menuChoice is set, the chosen entry is also carried out before this
    // returns, so the blocks passed in may be changed by then.
    Entries menuOf(std::initializer_list<const Plm::Block*> blocks)
    {
        select(blocks);
        window.menuEntries.clear();
        editable().showContextMenu(QPoint(10, 10));
        return window.menuEntries;
    }

    SchemeTest::SchemeWindow window;
    std::vector<Uuid> announced;
};

TEST_F(EditableEmitterTest, HasItsActionsItsTimerAndTheDeleteKey)
{
    window.showScheme();
    const Ple::EditableEmitter& ee = editable();
    EXPECT_EQ(ee.reflectAction()->text(), "Reflect");
    EXPECT_EQ(ee.separateAction()->text(), "Separate");
    EXPECT_EQ(ee.createUpdaterAction()->text(), "Create updater");
    EXPECT_EQ(ee.deleteAction()->text(), "Delete");
    // Compared with the platform's own bindings for Delete, which can be more than one key and
    // differ between systems.
    EXPECT_EQ(ee.deleteAction()->shortcuts(), QKeySequence::keyBindings(QKeySequence::Delete));
    // With this context the key works while the focus is in the view or in one of its children,
    // and leaves other panels of the window alone.
    EXPECT_EQ(ee.deleteAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // The view's own link action comes first, followed by the four of the editing layer in the
    // order in which they are listed here.
    EXPECT_EQ(window.view().actions(),
              (QList<QAction*>{window.view().linkAction(), ee.reflectAction(), ee.separateAction(),
                               ee.createUpdaterAction(), ee.deleteAction()}));
    EXPECT_TRUE(ee.timer()->isActive());
    // The later tests fire this timer by its interval of 100, so they have to be changed along
    // with it.
    EXPECT_EQ(ee.timer()->interval(), 100);
    EXPECT_EQ(ee.fsmHolder().currentState()->name(), std::string("Idle"));
}

TEST_F(EditableEmitterTest, TheOnlySelectedBlockShowsItsEditor)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    EXPECT_EQ(current(), editorOf(a));
    EXPECT_EQ(window.browser().object(), window.popupOf(a).propsEditor());
    EXPECT_EQ(announced, std::vector<Uuid>{a.id()});

    select({&a, &b});
    // Two selected blocks leave no single object to edit, so the panel is emptied while both items
    // remain selected.
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(window.browser().object(), nullptr);
    EXPECT_EQ(announced, std::vector<Uuid>{a.id()}) << "nothing told for several";
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isSelected());
    EXPECT_TRUE(window.scene()->findBlock(b.id())->isSelected());
}

TEST_F(EditableEmitterTest, AnEditorOfAnotherWindowEndsTheSelection)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    // One of the scheme's own editors keeps it.
    window.mainWnd().setCurrentObjectPropsEditor(editorOf(b));
    // Block b is not selected, yet its editor belongs to this scheme, so the selection is left
    // alone. What counts is whose editor it is and not which block it shows.
    EXPECT_EQ(editable().selection(), std::vector<Uuid>{a.id()});

    OtherEditor other(nullptr, &window.mainWnd());
    // The foreign editor even works on the selected block itself, which still does not make it one
    // of the scheme's editors.
    other.setAccessor(std::make_shared<Ple::BlockAccessorDirect>(&a));
    window.mainWnd().setCurrentObjectPropsEditor(&other);
    EXPECT_TRUE(editable().selection().empty());
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isSelected());
    EXPECT_EQ(current(), &other) << "the other window's editor stays";
}

TEST_F(EditableEmitterTest, TheMenuOffersWhatEverySelectedBlockAllows)
{
    Lerp& plain = func({0, 0});
    auto owned = std::make_unique<Lerp>();
    owned->setReflSource(Plm::ReflSource{boost::none, plain.id()});
    const Lerp& withSource = window.add(std::move(owned));
    UserParam& p1 = window.add(UserParam::create());
    UserParam& p2 = window.add(UserParam::create());
    window.showScheme();

    // An entry appears if all the selected blocks allow it. The plain block has no source, so
    // together with withSource it takes Separate away. The parameters bring Create updater but no
    // Reflect, so a function and a parameter share nothing but Delete. The separator comes only
    // with something above Delete.
    EXPECT_EQ(menuOf({&withSource}), (Entries{"Reflect", "Separate", "-", "Delete"}));
    EXPECT_EQ(menuOf({&plain, &p1}), Entries{"Delete"});
    EXPECT_EQ(menuOf({&p1, &p2}), (Entries{"Create updater", "-", "Delete"}));
    EXPECT_EQ(menuOf({&plain, &withSource}), (Entries{"Reflect", "-", "Delete"}));

    // Without a selection, or with only ids the model no longer has, there is no menu.
    const int menus = window.menus;
    menuOf({});
    window.emitter().removeBlock(p1.id());
    editable().clearSelection();
    // With p1 gone from the model, index 0 is p2. It is selected while it still exists and removed
    // right after, so the selection holds an id that leads to no block.
    editable().addToSelection(window.emitter().paramBlocks().get(0).id());
    window.emitter().removeBlock(p2.id());
    editable().showContextMenu(QPoint());
    // Counts both attempts at once: the empty selection and the one with the stale id.
    EXPECT_EQ(window.menus, menus);
}

// Deletion is not allowed for a block that the sync put there. Reflect then stands alone, and
// without Delete there is no separator either.
TEST_F(EditableEmitterTest, AReflectedBlockIsNotOfferedForDeletion)
{
    Plm::Emitter& source = window.emitter();
    func({0, 0});
    auto owned = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    Plm::Emitter& reflecting = *owned;
    window.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    reflecting.syncReflection(nullptr, &source, Plm::ResourceMap{});
    window.showScheme(reflecting);
    EXPECT_EQ(menuOf({&reflecting.allBlocks().get(0)}), Entries{"Reflect"});
}

TEST_F(EditableEmitterTest, ReflectPlacesTheReflectionsBesideTheirMeanAndSelectsThem)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({100, 50});
    window.showScheme();
    window.menuChoice = "Reflect";
    menuOf({&a, &b});
    ASSERT_EQ(window.emitter().allBlocks().size(), 4u);
    // The reflections have taken the place of the originals in the selection, in the order of the
    // originals, so index 0 belongs to a and index 1 to b.
    const std::vector<Uuid> selected = editable().selection();
    ASSERT_EQ(selected.size(), 2u);
    const Plm::Block* first = window.emitter().findBlock(selected[0]);
    const Plm::Block* second = window.emitter().findBlock(selected[1]);
    EXPECT_EQ(first->reflSource()->id, a.id());
    EXPECT_EQ(second->reflSource()->id, b.id());
    // The mean (50, 25) moved by (100, -100); each keeps its offset from the mean.
    EXPECT_EQ(first->asFunc()->position(), glm::vec2(100, -100));
    // The reflections' mean is (150, -75). Block a lies at (-50, -25) from the old mean and b at
    // (50, 25), which gives (100, -100) and (200, -50).
    EXPECT_EQ(second->asFunc()->position(), glm::vec2(200, -50));
    // Both reflections are made in a single undo step, whereas updaters take one step per
    // parameter.
    EXPECT_EQ(window.log, (Log{"update", "step"}));
}

TEST_F(EditableEmitterTest, UpdatersAreCreatedForEachSelectedUserParameter)
{
    UserParam& p1 = window.add(UserParam::create());
    UserParam& p2 = window.add(UserParam::create());
    window.showScheme();
    window.menuChoice = "Create updater";
    menuOf({&p1, &p2});
    ASSERT_EQ(window.emitter().paramBlocks().size(), 4u);
    // Updaters are appended after the parameters in selection order: p1 and p2 hold indices 0 and
    // 1, and their updaters 2 and 3.
    EXPECT_EQ(window.emitter().paramBlocks().get(2).asParamUserUpdater()->paramId(), p1.id());
    EXPECT_EQ(window.emitter().paramBlocks().get(3).asParamUserUpdater()->paramId(), p2.id());
    // Unlike Reflect, this action leaves the original blocks selected.
    EXPECT_EQ(editable().selection(), (std::vector<Uuid>{p1.id(), p2.id()}));
    EXPECT_EQ(window.count("step"), 2u);
}

TEST_F(EditableEmitterTest, WithoutTheModelEmitterTheActionsDoNothing)
{
    UserParam& p = window.add(UserParam::create());
    window.showScheme();
    select({&p});
    // Taken before the deletion, after which neither the emitter nor p may be used.
    const Uuid emitterId = window.emitter().id();
    window.project().del(window.effectPath(), {emitterId});
    // The deletion writes to the log itself. Clearing it here leaves just what the actions below
    // would add.
    window.log.clear();
    editable().createUpdaterAction()->trigger();
    editable().reflectAction()->trigger();
    editable().showContextMenu(QPoint());
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(window.menus, 0);
}

TEST_F(EditableEmitterTest, SeparateKeepsTheSelection)
{
    Lerp& plain = func({0, 0});
    auto owned = std::make_unique<Lerp>();
    owned->setReflSource(Plm::ReflSource{boost::none, plain.id()});
    const Lerp& withSource = window.add(std::move(owned));
    window.showScheme();
    window.menuChoice = "Separate";
    menuOf({&withSource});
    EXPECT_FALSE(window.emitter().findBlock(withSource.id())->reflSource());
    // The block keeps its id when it is separated, so the selection stays good as it is.
    EXPECT_EQ(editable().selection(), std::vector<Uuid>{withSource.id()});
    EXPECT_EQ(window.log, (Log{"update", "step"}));
}

// The Delete key triggers the action (its shortcut is checked above); the key itself needs the
// window active, which other programs on the test display may take at any moment.
TEST_F(EditableEmitterTest, DeleteDeletesTheSelection)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    // The id outlives the block, while a must not be used once the action has run.
    const Uuid idA = a.id();
    window.log.clear();
    editable().deleteAction()->trigger();
    EXPECT_EQ(window.emitter().findBlock(idA), nullptr);
    EXPECT_NE(window.emitter().findBlock(b.id()), nullptr);
    EXPECT_TRUE(editable().selection().empty());
    EXPECT_EQ(current(), nullptr);
    // The deletion gives the first update and the step. The last update is the action's own
    // refresh, the same one that is logged below when nothing is selected.
    EXPECT_EQ(window.log, (Log{"update", "step", "update"}));

    // With nothing selected: nothing removed, the panel emptied, every window refreshed.
    window.mainWnd().setCurrentObjectPropsEditor(editorOf(b));
    window.log.clear();
    editable().deleteAction()->trigger();
    EXPECT_NE(window.emitter().findBlock(b.id()), nullptr);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(window.log, Log{"update"});
}

TEST_F(EditableEmitterTest, ABlockDeletedElsewhereLeavesTheSelectionAtTheNextTick)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    ASSERT_EQ(current(), editorOf(a));
    // Removed from the model directly, so the editing layer is not told. Selection, panel and
    // pop-up catch up at the next tick.
    window.emitter().removeBlock(a.id());
    // The tick is fired by hand, so the test neither waits nor depends on how busy the machine is.
    EXPECT_EQ(WidgetTesting::fireTimers(editable().timer(), 100), 1);
    EXPECT_TRUE(editable().selection().empty());
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(window.browser().object(), nullptr);
    EXPECT_EQ(editable().editableBlocks().size(), 1u);
    EXPECT_TRUE(editable().hasEditableBlock(b.id()));
}

TEST_F(EditableEmitterTest, TheSelectedBlocksEditorIsMadeAgainAfterAnUndo)
{
    Lerp& a = func({0, 0});
    window.project().pushHistoryState(window.effectPath());
    window.showScheme();
    select({&a});
    Ple::BlockPropsEditor* before = window.popupOf(a).propsEditor();
    // The state with the pin unset was stored before this, and the one with the pin set is stored
    // after it. One undo therefore goes back to the unpinned block.
    a.setPinned(true);
    window.project().pushHistoryState(window.effectPath());
    window.project().undo(window.effectPath());
    EXPECT_FALSE(before->isValid()) << "undo made a new block object";
    // The undo has replaced the block, so a is dead and the new one is fetched from the model. The
    // old editor still exists at this point, which makes comparing the two pointers meaningful.
    Ple::BlockPropsEditor* after = window.popupOf(window.emitter().allBlocks().get(0)).propsEditor();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isValid());
    EXPECT_EQ(current(), after);
    EXPECT_EQ(window.browser().object(), after);
}

TEST_F(EditableEmitterTest, TheStoredSelectionComesBackWithoutBlocksThatWentAway)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({200, 0});
    Lerp& c = func({400, 0});
    window.showScheme();
    // Neither the order of creation nor that of position, so the result below shows that the order
    // of selection is what is stored.
    select({&c, &a, &b});
    const SlTest::Bytes stored = SlTest::bytesOf([this](Sl::Saver& saver) { editable().saveUiState(saver); }, SlTest::Tags::On);
    window.emitter().removeBlock(b.id());
    // Lets the layer drop the pop-up of b before the state is read. The stored bytes still name b,
    // and loading has to skip it.
    window.tick();
    editable().clearSelection();
    SlTest::readAll(stored, [this](Sl::Loader& loader) { editable().loadUiState(loader); });
    EXPECT_EQ(editable().selection(), (std::vector<Uuid>{c.id(), a.id()}));
    EXPECT_TRUE(window.scene()->findBlock(c.id())->isSelected());
    EXPECT_EQ(current(), nullptr) << "two selected";

    // Repeated ids and ids without a block are dropped; the one left shows its editor.
    const SlTest::Bytes written = SlTest::bytesOf(
        [&](Sl::Saver& saver) {
            // Written in the layer's own format: an outer and an inner group, the number of ids
            // and then the ids. The groups are closed by their destructors at the end of the
            // lambda, the inner one first.
            const Sl::SaverGroup group("editable_emitter", saver, 0);
            const Sl::SaverGroup selected("selected_blocks", saver, 0);
            saver.writeUInt32("num_items", 3);
            Sl::saveUuid(nullptr, saver, a.id());
            Sl::saveUuid(nullptr, saver, Plm::randomUuid());
            Sl::saveUuid(nullptr, saver, a.id());
        },
        SlTest::Tags::On);
    SlTest::readAll(written, [this](Sl::Loader& loader) { editable().loadUiState(loader); });
    // Three ids were read: a, an unknown one and a again. One remains, and a single selected block
    // gets its editor into the panel.
    EXPECT_EQ(editable().selection(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(current(), editorOf(a));
}

TEST_F(EditableEmitterTest, TheTimerFollowsTheModelAndLetsBlocksFloat)
{
    Lerp& a = func({0, 0});
    // Stretches the items' rectangle out to this corner. The view point is kept on the items, so
    // it could not be moved that far without this block.
    func({6000, 6000});
    window.showScheme();
    // Added after the scheme was shown, so it has no pop-up until the timer has ticked once.
    Lerp& b = func({5, 3});
    EXPECT_FALSE(editable().hasEditableBlock(b.id()));
    EXPECT_EQ(WidgetTesting::fireTimers(editable().timer(), 100), 1);
    EXPECT_TRUE(editable().hasEditableBlock(b.id()));
    // The view far from them, so that the cursor, wherever it is on the screen, is not over them
    // (a block under the cursor stays where it is).
    window.scene()->setViewPoint(QPointF(6000, 6000));
    window.view().centerOnViewPoint();
    const float before = glm::distance(a.position(), b.position());
    for (int i = 0; i < 5; ++i) {
        window.tick();
    }
    // At the start the two are just (5, 3) apart, well inside each other. The comparison leaves
    // out how far they go, since that depends on the sizes of the blocks.
    EXPECT_GT(glm::distance(a.position(), b.position()), before) << "overlapping blocks push each other apart";
}

TEST_F(EditableEmitterTest, APopUpsPressNeverReachesTheStates)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // The buttons show on hovering, so the cursor has to come onto the block before the press can
    // hit one.
    window.move(window.centreOf(a));
    const QPoint button = window.toView(window.popupOf(a).pinButton()->sceneBoundingRect().center());
    window.press(button);
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_TRUE(window.popupOf(a).pinButton()->isPressed());
    window.release(button);
    EXPECT_EQ(window.state(), "Idle");
    // The button acts on the release: it takes both events itself, so the states stay idle and the
    // block is pinned but not selected.
    EXPECT_TRUE(a.pinned());
    EXPECT_TRUE(editable().selection().empty()) << "the click selected nothing";
}

// A retired layer says nothing more, yet its end reaches whoever keeps the object.
TEST_F(EditableEmitterTest, ARetiredLayerIsSilentAndItsEndIsHeard)
{
    window.showScheme();
    const Lerp& a = func({0, 0});
    select({&a});
    announced.clear();
    // The context object of the connection below. It is destroyed before the flag declared above
    // it is out of use, so the lambda can not write to a dead variable.
    QObject guard;
    bool ended = false;
    QObject::connect(&editable(), &QObject::destroyed, &guard, [&ended] { ended = true; });
    window.view().setEmitter(nullptr);
    EXPECT_TRUE(announced.empty()) << "the retired layer's cleared selection is not announced";
    // The layer is deleted later, through the event queue. No event loop runs here, so the
    // deletion has to be delivered by hand before its end can be seen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ended);
}

} // namespace
