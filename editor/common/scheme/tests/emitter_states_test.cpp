// The scheme's interaction states, driven by mouse events on the view as a user drives them.
#include "common/documents/project.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_states.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scheme_geometry.h"
#include "common/scheme/testing/scheme_window.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/refl_source.h"

#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using UserParam = Plm::BlockParamUserTyped<float>;
using Uuid = boost::uuids::uuid;
using Log = std::vector<std::string>;

// Fixture that builds blocks in the model emitter, has the window show them as a scene, then sends
// mouse events at view points worked out from the scene items. Results are read back from four
// places: the name of the current state, the selection, the model, and the window's log, where
// "commit" and "update" entries keep their order. Blocks are added before showScheme(), since a
// block added later is in the model but has no scene item to aim at.
class SchemeStates : public ::testing::Test {
protected:
    // The block passes to the window, so the reference returned lives only as long as the block
    // stays in the model. Tests that delete a block read its id first.
    Lerp& func(const glm::vec2& position, bool pinned = false)
    {
        auto block = std::make_unique<Lerp>();
        block->setPosition(position);
        block->setPinned(pinned);
        return window.add(std::move(block));
    }

    std::vector<Uuid> selection() const { return window.editable().selection(); }
    // The block needs an item in the scene already, as the lookup result is used unchecked. The
    // point holds only for the current layout and view position, so tests ask for it again at each
    // use.
    QPoint connectorOf(const Plm::Block& block, int32_t key) const
    {
        const Ple::Connector* item = window.scene()->findConnectorItem(block.connectorRefByKey(key));
        return window.toView(item->scenePos());
    }
    // A point of the view that no item covers.
    QPoint empty() const { return window.toView(window.scene()->itemsBoundingRect().bottomRight() + QPointF(80, 80)); }
    Qt::CursorShape cursor() const { return window.view().cursor().shape(); }
    // Looks the block up in the model by id, so it tells what the model holds and not where the
    // scene draws the item. The block must still exist and be a function block.
    glm::vec2 positionOf(const Plm::Block& block) const
    {
        return window.emitter().findBlock(block.id())->asFunc()->position();
    }

    SchemeTest::SchemeWindow window;
};

TEST_F(SchemeStates, AMoveOfSevenUnitsOrLessOnlySelects)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    const QPoint centre = window.centreOf(a);
    window.press(centre);
    EXPECT_EQ(window.state(), "BeforeMove");
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isHeld());
    // Seven units is the last distance that still counts as a click, so the state must stay
    // BeforeMove. The parameter test below shows ten units being enough to start a move.
    window.move(centre + QPoint(7, 0), Qt::LeftButton);
    EXPECT_EQ(window.state(), "BeforeMove");
    window.release(centre + QPoint(7, 0));
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(positionOf(a), glm::vec2(0, 0));
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isHeld());
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isSelected());
    EXPECT_EQ(window.log, Log{"update"});

    window.log.clear();
    // The distance up to the threshold is not lost: the block moves by the whole way from the
    // press, so (0, 0) plus (40, 20) gives exactly (40, 20).
    window.drag(centre, centre + QPoint(40, 20));
    EXPECT_EQ(positionOf(a), glm::vec2(40, 20));
    EXPECT_EQ(window.log, Log{"update"}) << "an unpinned block's move takes no commit";
}

TEST_F(SchemeStates, ClicksOnOverlappingBlocksSelectTheNextOne)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({0, 0});
    window.showScheme();
    // Blocks at the same spot are taken in the order of their ids, not in the order they were
    // added, so the expected sequence has to be sorted out here.
    const Uuid first = std::min(a.id(), b.id());
    const Uuid second = std::max(a.id(), b.id());
    const QPoint centre = window.centreOf(a);
    window.click(centre);
    EXPECT_EQ(selection(), std::vector<Uuid>{first});
    window.click(centre);
    EXPECT_EQ(selection(), std::vector<Uuid>{second});
    // Past the last block under the point the choice wraps round to the first.
    window.click(centre);
    EXPECT_EQ(selection(), std::vector<Uuid>{first});

    // With Ctrl: the first unselected is added; when all are, the first goes.
    window.click(centre, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::vector<Uuid>{first, second}));
    // Both blocks are selected by now, so this click has none left to add and takes out the first,
    // leaving only the second.
    window.click(centre, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), std::vector<Uuid>{second});
    EXPECT_FALSE(window.scene()->findBlock(first)->isSelected());
}

TEST_F(SchemeStates, TheBlockAPressHeldIsLetGoWhateverTheClickSelected)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // Selecting the block beforehand makes the Ctrl click remove it. The held block then is not in
    // the selection at release, so letting go cannot rely on going through the selected blocks.
    window.editable().addToSelection(a.id());
    window.press(window.centreOf(a), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isHeld());
    window.release(window.centreOf(a), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(selection().empty()) << "the Ctrl click took the block out";
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isHeld());
}

// The selection holds a function block and a parameter, which do not move together. The state
// waits in BeforeMove however far the mouse goes, and the release then counts as a plain click
// that narrows the selection to the pressed block.
TEST_F(SchemeStates, AMixedSelectionMovesNothingUntilTheRelease)
{
    Lerp& a = func({0, 0});
    UserParam& p = window.add(UserParam::create());
    window.showScheme();
    window.editable().addToSelection(a.id());
    window.editable().addToSelection(p.id());
    const QPoint centre = window.centreOf(a);
    window.press(centre);
    window.move(centre + QPoint(30, 0), Qt::LeftButton);
    // A second move, 60 units from the press, shows that the move is not merely put off to the
    // next event.
    window.move(centre + QPoint(60, 0), Qt::LeftButton);
    EXPECT_EQ(window.state(), "BeforeMove");
    EXPECT_EQ(positionOf(a), glm::vec2(0, 0));
    window.release(centre + QPoint(60, 0));
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()});
}

TEST_F(SchemeStates, AReflectedPinnedFunctionStaysButItsIdCanBeDraggedOut)
{
    Plm::Emitter& source = window.emitter();
    func({0, 0}, true);
    auto owned = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    // Taken before the pointer is moved into the resource below; the emitter itself stays where it
    // is, so the reference remains good after the handover.
    Plm::Emitter& reflecting = *owned;
    window.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    // The reflected blocks are there only after this call, so it has to come before the first
    // block is fetched. The source has a single block, which makes index 0 its reflection.
    reflecting.syncReflection(nullptr, &source, Plm::ResourceMap{});
    const Plm::Block& reflected = reflecting.allBlocks().get(0);
    ASSERT_TRUE(reflected.isReflected());
    ASSERT_TRUE(reflected.asFunc()->pinned());
    window.showScheme(reflecting);

    const QPoint centre = window.centreOf(reflected);
    // Without Alt the drag neither moves the reflected pinned block nor starts a drag and drop,
    // although 50 units is well past the threshold.
    window.drag(centre, centre + QPoint(50, 0));
    EXPECT_EQ(reflected.asFunc()->position(), glm::vec2(0, 0));
    EXPECT_EQ(window.drags, 0);

    window.drag(centre, centre + QPoint(50, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(window.drags, 1);
    EXPECT_EQ(Ple::SchemeDrag::readIdList(window.dragPayload), std::vector<Uuid>{reflected.id()});
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_EQ(reflected.asFunc()->position(), glm::vec2(0, 0)) << "the drag changes no model";
}

TEST_F(SchemeStates, LinksAreDrawnDetachedAndPutBack)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    Plm::Emitter& model = window.emitter();

    // Dropped on empty space: nothing changes and nothing is committed.
    window.drag(connectorOf(a, Lerp::OutputKey), empty());
    EXPECT_EQ(model.numLinks(), 0u);
    EXPECT_EQ(window.log, Log{"update"});
    EXPECT_EQ(window.scene()->tempLink(), nullptr);

    // Dropped on an input: added and committed.
    window.log.clear();
    window.drag(connectorOf(a, Lerp::OutputKey), connectorOf(b, Lerp::FromKey));
    ASSERT_EQ(model.numLinks(), 1u);
    EXPECT_EQ(model.linkAt(0).input, b.connectorRefByKey(Lerp::FromKey));
    EXPECT_EQ(window.log, (Log{"commit", "update"}));

    // Taken off the input and put back: no commit.
    window.updateAll();
    window.log.clear();
    // One unit down is still on the same connector, so the link is detached by the press and
    // attached again by the release. Each step gives an "update", and as the model ends up with
    // the link it had, no "commit" follows.
    window.drag(connectorOf(b, Lerp::FromKey), connectorOf(b, Lerp::FromKey) + QPoint(0, 1));
    EXPECT_EQ(model.numLinks(), 1u);
    EXPECT_EQ(window.log, (Log{"update", "update"}));

    // Taken off and dropped on empty space: it stays removed, committed.
    window.log.clear();
    window.drag(connectorOf(b, Lerp::FromKey), empty());
    EXPECT_EQ(model.numLinks(), 0u);
    // The first "update" comes from detaching the link at the press; the "commit" and second
    // "update" come from the release, when the removal becomes final.
    EXPECT_EQ(window.log, (Log{"update", "commit", "update"}));

    // From a block's output to its own input.
    window.updateAll();
    window.drag(connectorOf(a, Lerp::OutputKey), connectorOf(a, Lerp::ToKey));
    ASSERT_EQ(model.numLinks(), 1u);
    EXPECT_EQ(model.linkAt(0).output.blockId, a.id());
    EXPECT_EQ(model.linkAt(0).input.blockId, a.id());
}

TEST_F(SchemeStates, CursorsTellWhatAPressWouldDo)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    window.move(connectorOf(a, Lerp::OutputKey));
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);
    // A press on an input picks up the link attached to it. With no link there is nothing to pick
    // up, hence the plain arrow.
    window.move(connectorOf(b, Lerp::FromKey));
    EXPECT_EQ(cursor(), Qt::ArrowCursor) << "an input without a link";
    window.move(window.toView(window.scene()->globalsAnchor()->sceneBoundingRect().center()));
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    window.move(window.centreOf(a));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    window.press(connectorOf(a, Lerp::OutputKey));
    EXPECT_EQ(window.state(), "ConnMove");
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    // The same input that gave an arrow on hovering gives a hand now, because a link is being
    // dragged and could be dropped there.
    window.move(connectorOf(b, Lerp::FromKey), Qt::LeftButton);
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);
    window.move(empty(), Qt::LeftButton);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    window.release(empty());

    window.press(window.centreOf(a));
    // Twenty units pass the threshold of seven, so this is a real move and not a press still
    // waiting in BeforeMove.
    window.move(window.centreOf(a) + QPoint(20, 0), Qt::LeftButton);
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    window.release(window.centreOf(a) + QPoint(20, 0));
    window.press(empty());
    EXPECT_EQ(cursor(), Qt::CrossCursor);
    window.release(empty());
    // The cursor has to be reset by the release itself, as no mouse move follows it here.
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
}

TEST_F(SchemeStates, TheRubberBandSelectsWhatLiesWhollyInside)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({400, 0});
    window.showScheme();
    // Gives the click on empty space something to clear; with an empty selection the check below
    // would prove nothing.
    window.editable().addToSelection(b.id());
    // Without moving: nothing selected, the selection emptied.
    window.click(empty());
    EXPECT_TRUE(selection().empty());

    const QRectF bodyA = window.bodyOf(a);
    const QRectF bodyB = window.bodyOf(b);
    const QPoint from = window.toView(bodyA.topLeft() - QPointF(10, 10));
    // The band starts 10 units above and left of a, and ends 10 units below b but only at b's
    // middle. It therefore encloses a and cuts b in half.
    const QPoint to = window.toView(QPointF(bodyB.center().x(), bodyB.bottom() + 10));
    window.press(from);
    window.move(to, Qt::LeftButton);
    EXPECT_TRUE(window.scene()->selectionRectItem()->isVisible());
    window.release(to);
    EXPECT_FALSE(window.scene()->selectionRectItem()->isVisible());
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()}) << "b lies only partly inside";

    // With Ctrl the band adds to the selection.
    window.editable().clearSelection();
    window.editable().addToSelection(b.id());
    window.drag(from, to, Qt::LeftButton, Qt::ControlModifier);
    // The selection keeps the order of adding: b was there before the band, a came with it. That b
    // is partly covered does not take it out.
    EXPECT_EQ(selection(), (std::vector<Uuid>{b.id(), a.id()}));
}

// Unlike a click on a block, a click on an anchor ends with a commit even though nothing has been
// displaced.
TEST_F(SchemeStates, AnAnchorPressedAndReleasedStillCommits)
{
    func({0, 0});
    window.showScheme();
    const QPoint anchor = window.toView(window.scene()->paramsAnchor()->sceneBoundingRect().center());
    window.click(anchor);
    EXPECT_EQ(window.log, (Log{"commit", "update"}));

    window.log.clear();
    const glm::vec2 before = window.emitter().paramsLayoutDisp();
    // The drag adds its full offset to the displacement, with up being negative y, and leaves one
    // "commit" for the whole drag.
    window.drag(anchor, anchor + QPoint(30, -20));
    EXPECT_EQ(window.emitter().paramsLayoutDisp(), before + glm::vec2(30, -20));
    EXPECT_EQ(window.log, (Log{"commit", "update"}));
}

TEST_F(SchemeStates, ARightClickSelectsTheBlockUnderItBeforeTheMenu)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    window.editable().addToSelection(b.id());
    // The block under the mouse is not in the selection, so it replaces b there before the menu
    // opens; the menu thus acts on a alone.
    window.click(window.centreOf(a), Qt::RightButton);
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(window.menus, 1);
    EXPECT_EQ(window.state(), "Idle");

    // The click on empty space clears the selection first, which is why the menu count stays at 1.
    window.click(empty(), Qt::RightButton);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(window.menus, 1) << "no menu without a selection";
}

TEST_F(SchemeStates, TheRightButtonDragsTheView)
{
    func({0, 0});
    func({600, 400});
    window.showScheme();
    const QPointF before = window.scene()->viewPoint();
    const QPoint start = window.toView(before);
    // The content follows the mouse, so the view point goes the opposite way: a drag of (-100,
    // -50) moves it by (+100, +50).
    window.drag(start, start + QPoint(-100, -50), Qt::RightButton);
    // The first move past the threshold starts the pan; the view point is kept in whole units.
    EXPECT_EQ(window.scene()->viewPoint(), Ple::Scheme::roundAwayFromZero(before + QPointF(100, 50)));
    const QPointF centre = window.toScene(window.viewport().rect().center());
    // The tolerance of one unit covers the viewport centre being a whole pixel and the view point
    // being rounded.
    EXPECT_NEAR(centre.x(), window.scene()->viewPoint().x(), 1.0) << "the view keeps the view point centred";
    EXPECT_NEAR(centre.y(), window.scene()->viewPoint().y(), 1.0);
    // The release that ends a pan must not count as a right click.
    EXPECT_EQ(window.menus, 0);
    EXPECT_EQ(window.state(), "Idle");
}

TEST_F(SchemeStates, ADoubleClickInvertsThePinOnce)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    window.doubleClick(window.centreOf(a));
    EXPECT_TRUE(a.pinned());
    EXPECT_EQ(window.count("commit"), 1u);
    // The log is not cleared between the two double clicks, so the counts add up: one commit after
    // the first, two after the second.
    window.doubleClick(window.centreOf(a));
    EXPECT_FALSE(a.pinned());
    EXPECT_EQ(window.count("commit"), 2u);
}

// One pinned block in the selection is enough for a commit, while both blocks move by the same
// (10, 30). The first test shows the same kind of move without a commit for an unpinned block.
TEST_F(SchemeStates, MovesOfPinnedBlocksAreCommitted)
{
    Lerp& a = func({0, 0}, true);
    Lerp& b = func({200, 0});
    window.showScheme();
    window.editable().addToSelection(a.id());
    window.editable().addToSelection(b.id());
    const auto revision = a.revision();
    window.drag(window.centreOf(a), window.centreOf(a) + QPoint(10, 30));
    EXPECT_EQ(positionOf(a), glm::vec2(10, 30));
    EXPECT_EQ(positionOf(b), glm::vec2(210, 30));
    EXPECT_NE(a.revision(), revision) << "touched";
    EXPECT_EQ(window.log, (Log{"update", "commit", "update"}));
}

TEST_F(SchemeStates, ParametersAreReorderedInTheirColumn)
{
    UserParam& p1 = window.add(UserParam::create());
    UserParam& p2 = window.add(UserParam::create());
    UserParam& p3 = window.add(UserParam::create());
    window.showScheme();
    const QPoint from = window.centreOf(p1);
    // Ten units below the middle of p3, so that p1 passes both other parameters. Both points are
    // taken before the press, while the column is still in its original order.
    const QPoint to = window.toView(window.bodyOf(p3).center() + QPointF(0, 10));
    window.press(from);
    window.move(from + QPoint(0, 10), Qt::LeftButton);
    EXPECT_EQ(window.state(), "BlockParamMove");
    window.move(to, Qt::LeftButton);
    // The scene shows the new order while the button is still down; the model's order is checked
    // after the release, along with the single commit.
    EXPECT_EQ(window.scene()->paramOrder(), (std::vector<Uuid>{p2.id(), p3.id(), p1.id()}));
    window.release(to);
    EXPECT_EQ(window.emitter().paramBlocks().ids(), (std::vector<Uuid>{p2.id(), p3.id(), p1.id()}));
    EXPECT_EQ(window.count("commit"), 1u);
    // Back in the column.
    EXPECT_LT(window.bodyOf(p1).top(), window.scene()->itemsBoundingRect().bottom());
    EXPECT_GT(window.bodyOf(p1).top(), window.bodyOf(p3).top());
}

// Outside changes while a drag runs: the drag finds its things gone and ends.

TEST_F(SchemeStates, ABlockDeletedWhileItMovesEndsTheMove)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    const QPoint centre = window.centreOf(a);
    window.press(centre);
    window.move(centre + QPoint(20, 0), Qt::LeftButton);
    ASSERT_EQ(window.state(), "BlockMove");
    // The deletion goes through the project, past the running move. The block reference must not
    // be used from here on; the next mouse move is what finds the block gone and returns to Idle.
    window.project().del(window.effectPath(), {a.id()});
    window.move(centre + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(window.state(), "Idle");
    // The button is still down as far as the user is concerned, so a release arrives with no move
    // left to end and has to leave the state alone.
    window.release(centre + QPoint(40, 0));
    EXPECT_EQ(window.state(), "Idle");
}

TEST_F(SchemeStates, ALinkSourceDeletedWhileTheLinkIsDraggedEndsTheDrag)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    window.showScheme();
    // Pressing a linked input detaches the link at once and drags its free end, with the output of
    // a as the fixed one.
    window.press(connectorOf(b, Lerp::FromKey));
    ASSERT_EQ(window.state(), "ConnMove");
    window.project().del(window.effectPath(), {a.id()});
    // Drops the entries made by the press and the deletion, so the log shows only what ending the
    // drag adds.
    window.log.clear();
    window.move(empty(), Qt::LeftButton);
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_EQ(window.scene()->tempLink(), nullptr);
    EXPECT_EQ(window.log, (Log{"commit", "update"})) << "the detached link stays removed";
}

TEST_F(SchemeStates, APressOnAnInputWhoseSourceIsNotFoundStaysIdle)
{
    Lerp& b = func({300, 0});
    window.showScheme();
    // The source and its link reach the model, not yet the scene.
    Lerp& a = func({0, 0});
    window.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    // The model has a link on this input, but its source has no item in the scene to draw a
    // dragged link from. The press must give up before detaching, or the link would be lost; the
    // count of 1 checks that.
    window.press(connectorOf(b, Lerp::FromKey));
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_EQ(window.emitter().numLinks(), 1u);
    window.release(connectorOf(b, Lerp::FromKey));
}

TEST_F(SchemeStates, TheEmitterSwitchedDuringTheMenuOrTheDragEndsNothingBadly)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // QPointer turns null when its object is destroyed, which lets the test tell a layer that was
    // let go from one already deleted.
    QPointer<Ple::EditableEmitter> first = &window.editable();
    // Runs while the menu is open, so the click handler comes back from the menu to a view that
    // has let its layer go. "Delete" is still the choice returned, and must not reach the model.
    window.duringMenu = [this] { window.view().setEmitter(nullptr); };
    window.menuChoice = "Delete";
    window.click(window.centreOf(a), Qt::RightButton);
    EXPECT_EQ(window.view().editableEmitter(), nullptr);
    EXPECT_NE(window.emitter().findBlock(a.id()), nullptr) << "the let-go layer deletes nothing";
    ASSERT_FALSE(first.isNull()) << "deleted once the event loop has it";
    // Qt carries out deferred deletes from the event loop, which does not run in between here, so
    // the test sends those events itself.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    window.showScheme();
    window.editable().addToSelection(a.id());
    // The same switch in the middle of a drag and drop: the press has held the block, and the hold
    // must be undone although the view no longer has the layer.
    window.duringDrag = [this] { window.view().setEmitter(nullptr); };
    window.drag(window.centreOf(a), window.centreOf(a) + QPoint(40, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(window.drags, 1);
    EXPECT_EQ(window.view().editableEmitter(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isHeld());
}

TEST_F(SchemeStates, ABlockDeletedWhileTheMenuIsOpenIsNotDeletedAgain)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    // Copied because the block is deleted inside the callback, and the id is still needed for the
    // lookup afterwards.
    const Uuid idA = a.id();
    window.duringMenu = [&] { window.project().del(window.effectPath(), {idA}); };
    window.menuChoice = "Delete";
    window.click(window.centreOf(a), Qt::RightButton);
    EXPECT_EQ(window.emitter().findBlock(idA), nullptr);
    EXPECT_NE(window.emitter().findBlock(b.id()), nullptr);
    // The deleted block has left the selection by the time "Delete" is carried out, so the command
    // finds nothing to remove and b stays.
    EXPECT_TRUE(selection().empty());
}

TEST_F(SchemeStates, ADroppedSceneIsNeverUsed)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // Worked out while the scene still exists, since the point comes from the block's item.
    const QPoint centre = window.centreOf(a);
    window.dropScene();
    ASSERT_EQ(window.view().scene(), nullptr);
    window.click(centre);
    window.drag(centre, centre + QPoint(40, 0));
    // Mouse events are not the only way in: the tick and the update must cope with the missing
    // scene as well.
    window.tick();
    window.updateAll();
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_EQ(a.position(), glm::vec2(0, 0));
}

TEST_F(SchemeStates, WithoutTheModelEmitterNothingStarts)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    const QPoint centre = window.centreOf(a);
    // Centre and id are both read before the deletion, after which neither the emitter nor its
    // block may be asked for anything.
    const Uuid emitterId = window.emitter().id();
    window.project().del(window.effectPath(), {emitterId});
    window.press(centre);
    EXPECT_EQ(window.state(), "Idle");
    window.release(centre);
    // A tick after the emitter has gone must pass without reaching for it.
    window.tick();
}

} // namespace
