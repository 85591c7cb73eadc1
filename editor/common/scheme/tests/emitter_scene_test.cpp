/*
 * Exercises the graphics scene that mirrors an emitter of the model. Blocks and links are changed
 * in the model and show up in the scene after syncWithModel, while floating and the parameter
 * order go the other way and are written back. Tests usually fill the model first, make the scene
 * and then compare items with model objects, because blocks added later have no item until a sync.
 * Much of the code checks numbers: the layout of the fixed rows, the forces that move function
 * blocks, the rounding of the view point and the search for free label places.
 */
#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/connector.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/testing/scheme_project.h"
#include "common/widgets/tooltip.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/vector_serializers.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHelpEvent>
#include <QPen>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using Param = Plm::BlockParamUserTyped<float>;
using Uuid = boost::uuids::uuid;

// A cursor position far from all blocks. Floating leaves a block under the cursor where it is, so
// tests that want movement pass this point.
const QPointF Away(-1e6, -1e6);

// Narrowed to float because velocities and model positions are float vectors, and the expected
// values are worked out in the same type.
glm::vec2 centreOf(const QRectF& rect)
{
    return glm::vec2(static_cast<float>(rect.center().x()), static_cast<float>(rect.center().y()));
}

// The scene is empty until a test calls makeScene. It is declared after the project and so
// destroyed before it, which keeps the model alive for as long as the scene may refer to it.
class SceneTest : public ::testing::Test {
protected:
    Plm::Emitter& emitter() const { return project.emitter(); }

    // A function block at a position.
    Lerp& func(const glm::vec2& position, int32_t homeForce = 0)
    {
        auto block = std::make_unique<Lerp>();
        block->setPosition(position);
        block->setHomeForce(homeForce);
        return project.add(std::move(block));
    }

    // Needs the scene to exist and to have an item for the block: a block added after makeScene
    // has to be synced first.
    QRectF bodyOf(const Plm::Block& block) const { return scene->findBlock(block.id())->bodyRect(); }

    SchemeTest::SchemeProject project;
    std::shared_ptr<Ple::Emitter> scene;
};

TEST_F(SceneTest, StartsWithItsAnchorsAndTheViewPointOnTheItemsCentre)
{
    scene = project.makeScene();
    EXPECT_EQ(scene->itemIndexMethod(), QGraphicsScene::NoIndex);
    EXPECT_EQ(scene->project(), nullptr);
    EXPECT_EQ(scene->owner(), nullptr);
    EXPECT_EQ(scene->plmEmitter(), &emitter());
    EXPECT_EQ(scene->resourcePath(), project.handler()->path());
    EXPECT_EQ(scene->cachedRevision(), emitter().revision());
    // The anchors are handles of 21 by 21. The layout tests below use that size: the distance of
    // 31.5 is one and a half times 21.
    for (const QGraphicsPixmapItem* anchor :
         {scene->globalsAnchor(), scene->paramsAnchor(), scene->constructsAnchor()}) {
        EXPECT_EQ(anchor->boundingRect(), QRectF(0, 0, 21, 21));
        EXPECT_EQ(anchor->scene(), scene.get());
    }
    EXPECT_FALSE(scene->selectionRectItem()->isVisible());
    EXPECT_EQ(scene->viewPoint(), scene->itemsBoundingRect().center());
    EXPECT_TRUE(scene->blockItems().empty());

    scene->setSelectionRect(QRectF(1, 2, 30, 40));
    EXPECT_TRUE(scene->selectionRectItem()->isVisible());
    EXPECT_EQ(scene->selectionRectItem()->rect(), QRectF(1, 2, 30, 40));
    const QPen pen = scene->selectionRectItem()->pen();
    EXPECT_EQ(pen.color(), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(pen.style(), Qt::DotLine);
    EXPECT_EQ(pen.widthF(), 1.0);
    // An empty optional hides the rectangle, so there is no separate call to end a selection by
    // dragging.
    scene->setSelectionRect(boost::none);
    EXPECT_FALSE(scene->selectionRectItem()->isVisible());
}

TEST_F(SceneTest, FollowsBlocksAndLinksOfTheModel)
{
    scene = project.makeScene();
    const Lerp& a = func({0, 0});
    const Lerp& b = func({300, 0});
    // The scene does not watch the model: both blocks exist there, but their items are made by the
    // sync that follows.
    EXPECT_TRUE(scene->blockItems().empty());
    scene->syncWithModel();
    ASSERT_EQ(scene->blockItems().size(), 2u);
    EXPECT_EQ(scene->findBlock(a.id())->plmBlock(), &a);
    // An id whose first byte is 7 and the rest zero, which no block has here. The try variant
    // answers with null for it.
    EXPECT_EQ(scene->tryFindBlock(boost::uuids::uuid{{7}}), nullptr);

    emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    scene->syncWithModel();
    ASSERT_EQ(scene->linkItems().size(), 1u);
    const Ple::BlockLink* link = scene->linkItems().begin()->second;
    EXPECT_EQ(link->link(), emitter().linkAt(0));

    // An unchanged tick keeps every item.
    const auto revision = scene->cachedRevision();
    // The item's address is remembered so that the check after the sync can tell a kept item from
    // one made again with the same content.
    const Ple::Es::Block* item = scene->findBlock(b.id());
    scene->syncWithModel();
    EXPECT_EQ(scene->cachedRevision(), revision);
    EXPECT_EQ(scene->findBlock(b.id()), item);
    EXPECT_EQ(scene->linkItems().begin()->second, link);

    // A link that leaves the model loses its item; so does a deleted block.
    emitter().removeLinksAt(a.connectorRefByKey(Lerp::OutputKey));
    scene->syncWithModel();
    EXPECT_TRUE(scene->linkItems().empty());
    // Copied first, since b is dead once it has been removed and the scene is asked for its id
    // afterwards.
    const Uuid bId = b.id();
    emitter().removeBlock(bId);
    scene->syncWithModel();
    EXPECT_EQ(scene->blockItems().size(), 1u);
    EXPECT_EQ(scene->tryFindBlock(bId), nullptr);
}

TEST_F(SceneTest, AReloadOrAnUndoNeverLeavesItHoldingDeadBlocks)
{
    const Lerp& a = func({0, 0});
    const Lerp& b = func({300, 0});
    emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    const Uuid aId = a.id();
    const Uuid bId = b.id();
    // The saved file is the state that each reload below returns to, with both blocks and their
    // link. It has to be written before the first reload.
    ASSERT_TRUE(project.handler()->save());
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(aId);
    const Plm::Block* before = item->plmBlock();

    // A reload gives new objects of the same ids: the items reach the new ones.
    project.handler()->reload();
    ASSERT_NE(scene->plmEmitter(), nullptr);
    scene->syncWithModel();
    // The item survives the reload and is attached to the new block of the same id. Dropping and
    // remaking items would lose what they hold, such as their velocity.
    EXPECT_EQ(scene->findBlock(aId), item);
    EXPECT_NE(item->plmBlock(), nullptr);
    EXPECT_EQ(item->plmBlock(), emitter().findBlock(aId));
    EXPECT_NE(item->plmBlock(), before);
    EXPECT_EQ(scene->linkItems().size(), 1u);

    // Deleted, then brought back as an undo does (the stored state read again).
    emitter().removeBlock(bId);
    scene->syncWithModel();
    EXPECT_EQ(scene->tryFindBlock(bId), nullptr);
    EXPECT_TRUE(scene->linkItems().empty());
    project.handler()->reload();
    scene->syncWithModel();
    ASSERT_NE(scene->tryFindBlock(bId), nullptr);
    EXPECT_EQ(scene->tryFindBlock(bId)->plmBlock(), emitter().findBlock(bId));
    EXPECT_EQ(scene->linkItems().size(), 1u);

    // While the resource is not loaded the scene keeps its items and does nothing.
    project.handler()->unload();
    // With the resource unloaded there is no emitter to follow. The calls below must cope with
    // that, and the items stay so that loading again can attach them by id.
    EXPECT_EQ(scene->plmEmitter(), nullptr);
    scene->syncWithModel();
    scene->floatBlocks(0.1f, Away);
    scene->refreshLinks();
    scene->layoutAll(true);
    scene->applyParamOrder();
    EXPECT_EQ(scene->blockItems().size(), 2u);
    EXPECT_EQ(scene->findBlock(aId)->plmBlock(), nullptr);
    // The item has no block to draw from, so refreshing reports false instead of reading the old
    // one.
    EXPECT_FALSE(scene->findBlock(aId)->refresh());
    EXPECT_FALSE(scene->paramSlotAt(QPointF(0, 0), 100.0f));
    ASSERT_TRUE(project.handler()->load());
    scene->syncWithModel();
    EXPECT_EQ(scene->findBlock(aId)->plmBlock(), emitter().findBlock(aId));
}

// Covers the three fixed groups, each laid out from its own displacement in the model. Expected
// places use the measured sizes of the items, so they do not depend on the pictures or fonts.
TEST_F(SceneTest, LaysOutTheGlobalsRowTheConstructsRowAndTheParamsColumnFromTheirAnchors)
{
    const Plm::Block& generator = project.add(Plm::BlockGenEvenPeriodic::create());
    const Plm::Block& time = project.add(Plm::BlockGlobTime::create());
    const Plm::Block& position = project.add(Plm::BlockGlobEmitterPos::create());
    const Plm::Block& positioner = project.add(Plm::BlockPositioner::create());
    const Plm::Block& terminator = project.add(Plm::BlockTermLess::create());
    const Plm::Block& quads = project.add(Plm::BlockConstructQuads::create());
    const Plm::Block& first = project.add(Param::create());
    const Plm::Block& second = project.add(Param::create());
    emitter().setGlobalsLayoutDisp({100.0f, 20.0f});
    emitter().setParamsLayoutDisp({10.0f, 200.0f});
    emitter().setConstructsLayoutDisp({300.0f, 500.0f});
    scene = project.makeScene();
    const auto pos = [this](const Plm::Block& block) { return scene->findBlock(block.id())->pos(); };

    // Generators advance the row by their width + 15, globals by 65 whatever their width.
    const float generatorWidth = static_cast<float>(bodyOf(generator).width());
    EXPECT_EQ(pos(generator), QPointF(100, 20));
    EXPECT_EQ(pos(time), QPointF(100 + generatorWidth + 15, 20));
    EXPECT_EQ(pos(position), QPointF(100 + generatorWidth + 15 + 65, 20));
    EXPECT_EQ(scene->globalsAnchor()->pos(), QPointF(100 - 31.5, 20));

    const float positionerWidth = static_cast<float>(bodyOf(positioner).width());
    const float terminatorWidth = static_cast<float>(bodyOf(terminator).width());
    EXPECT_EQ(pos(positioner), QPointF(300, 500));
    EXPECT_EQ(pos(terminator), QPointF(300 + positionerWidth + 15, 500));
    EXPECT_EQ(pos(quads), QPointF(300 + positionerWidth + 15 + terminatorWidth + 15, 500));
    // This anchor stands to the left of the row and also 21 higher, at (268.5, 479), while the one
    // of the globals is level with its row.
    EXPECT_EQ(scene->constructsAnchor()->pos(), QPointF(300 - 31.5, 500 - 21));

    const float firstHeight = static_cast<float>(bodyOf(first).height());
    EXPECT_EQ(pos(first), QPointF(10, 200));
    // The column goes down by the height of the block plus a gap of 15. Its anchor sits 31.5 above
    // the first block.
    EXPECT_EQ(pos(second), QPointF(10, 200 + firstHeight + 15));
    EXPECT_EQ(scene->paramsAnchor()->pos(), QPointF(10, 200 - 31.5));

    // Dragging the params anchor: the next tick puts the column at the new place.
    emitter().setParamsLayoutDisp({-50.0f, 80.0f});
    scene->syncWithModel();
    EXPECT_EQ(pos(first), QPointF(-50, 80));
    EXPECT_EQ(scene->paramsAnchor()->pos(), QPointF(-50, 80 - 31.5));

    // Without a positioner the row starts with the terminator.
    emitter().removeBlock(positioner.id());
    scene->syncWithModel();
    // The terminator moves up to the start of the row at the next sync: no space is kept for the
    // missing positioner.
    EXPECT_EQ(pos(terminator), QPointF(300, 500));
}

TEST_F(SceneTest, TheParamsColumnFollowsItsOrderAndWritesItBack)
{
    std::vector<Uuid> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(project.add(Param::create()).id());
    }
    emitter().setParamsLayoutDisp({0.0f, 100.0f});
    scene = project.makeScene();
    ASSERT_EQ(scene->paramOrder(), emitter().paramBlocks().ids());
    const std::vector<Uuid> model = scene->paramOrder();
    // The three blocks are of one kind and so equally high, which lets one step stand for each
    // distance in the column.
    const double step = bodyOf(*emitter().findBlock(ids[0])).height() + 15;

    // Slots: above the column the first, then one per block, none below the column.
    const struct {
        // With a limit of 1000 the slots simply meet at multiples of the step. In the last case
        // the first slot starts at 100 and ends at 120 because of its limit of 20, so 130 already
        // belongs to slot 1.
        double y;
        float limit;
        boost::optional<size_t> slot;
    } cases[] = {
        {50, 1000, size_t{0}},
        {100, 1000, size_t{0}},
        {100 + step - 1, 1000, size_t{0}},
        {100 + step, 1000, size_t{1}},
        {100 + 2 * step + 1, 1000, size_t{2}},
        {100 + 3 * step + 1, 1000, boost::none},
        // A slot reaches down at most the limit.
        {130, 20, size_t{1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scene->paramSlotAt(QPointF(0, c.y), c.limit), c.slot) << c.y;
    }

    // Takes the first parameter out and puts it in at index 2, so the other two move up. This
    // changes the scene's order, and the model keeps its own until applyParamOrder.
    scene->moveParam(0, 2);
    EXPECT_EQ(scene->paramOrder(), (std::vector<Uuid>{model[1], model[2], model[0]}));
    EXPECT_EQ(scene->paramIndex(model[0]), size_t{2});
    scene->layoutParams(true);
    EXPECT_EQ(scene->findBlock(model[1])->pos(), QPointF(0, 100));
    EXPECT_EQ(scene->findBlock(model[0])->pos(), QPointF(0, 100 + 2 * step));
    const auto revision = emitter().revision();
    scene->applyParamOrder();
    EXPECT_EQ(emitter().paramBlocks().ids(), scene->paramOrder());
    EXPECT_NE(emitter().revision(), revision);
    scene->syncWithModel();
    // The sync lays the column out in the model's order. The block stays at the bottom because
    // that order was written back just before.
    EXPECT_EQ(scene->findBlock(model[0])->pos(), QPointF(0, 100 + 2 * step));
}

TEST(ProximityPush, FullWhileTheCirclesOverlapAndNoneBeyondTheRange)
{
    // Rectangles of 20 x 20: circles of radius sqrt(200) around their centres.
    const double r = std::sqrt(200.0);
    const QRectF a(0, 0, 20, 20);
    const struct {
        // The distance between the edges of the two circles: negative when they overlap, zero when
        // they touch. The push counts as full up to zero, and at 60 of 120 it is 1 - (60 / 120)² =
        // 0.75.
        double clearance;
        boost::optional<glm::vec2> push;
    } cases[] = {
        {-20, glm::vec2(-1.0f, 0.0f)}, {0, glm::vec2(-1.0f, 0.0f)}, {60, glm::vec2(-0.75f, 0.0f)},
        {120, glm::vec2(0.0f, 0.0f)},  {121, boost::none},
    };
    for (const auto& c : cases) {
        // Both circles have radius r, so the centres are 2r plus the clearance apart. Rectangle b
        // lies to the right, which makes the push on a point to the left.
        const QRectF b(2 * r + c.clearance, 0, 20, 20);
        const auto push = Ple::Emitter::proximityPush(a, b, 120.0f);
        // A clearance of exactly 120 still gives a result, a zero push, while 121 gives none, so
        // presence and strength are checked separately.
        ASSERT_EQ(bool(push), bool(c.push)) << c.clearance;
        if (push) {
            EXPECT_NEAR(push->x, c.push->x, 1e-5) << c.clearance;
            EXPECT_NEAR(push->y, c.push->y, 1e-5) << c.clearance;
        }
    }
    // One rectangle on the other: no direction.
    const auto same = Ple::Emitter::proximityPush(a, a, 120.0f);
    // The centres coincide, so normalising their distance would divide by zero. A zero push is
    // returned instead.
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, glm::vec2(0.0f, 0.0f));
}

TEST_F(SceneTest, OverlappingFunctionBlocksPushEachOtherApartWith800)
{
    const Lerp& a = func({0, 0});
    const Lerp& b = func({40, 0});
    scene = project.makeScene();
    const glm::vec2 ca = centreOf(bodyOf(a));
    const glm::vec2 cb = centreOf(bodyOf(b));
    // Both blocks are equally large and on one line, so this is (-1, 0): a ends at x = -8 and b at
    // 40 + 8 = 48.
    const glm::vec2 dir = glm::normalize(ca - cb);
    // The scene writes the new positions into the model, which is why the checks below can read
    // them from the blocks themselves.
    scene->floatBlocks(0.1f, Away);
    // F = 2 x 400, v' = F x dt = 80, moved by v' x dt = 8.
    EXPECT_NEAR(scene->findBlock(a.id())->velocity().x, 80 * dir.x, 1e-3);
    EXPECT_NEAR(a.position().x, 8 * dir.x, 1e-4);
    EXPECT_NEAR(a.position().y, 8 * dir.y, 1e-4);
    EXPECT_NEAR(b.position().x, 40 - 8 * dir.x, 1e-4);
    // The items follow their model positions.
    EXPECT_EQ(scene->findBlock(a.id())->pos(), QPointF(a.position().x, a.position().y));
}

// All the blocks are crowded together, so anything free to move would be pushed away at once. Each
// stays for a different reason: its pin, the hold, the cursor or its place in a fixed row.
TEST_F(SceneTest, PinnedHeldHoveredAndFixedBlocksStay)
{
    Lerp& pinned = func({0, 0});
    pinned.setPinned(true);
    const Lerp& held = func({10, 0});
    const Lerp& hovered = func({20, 0});
    const Plm::Block& param = project.add(Param::create());
    const Plm::Block& generator = project.add(Plm::BlockGenEvenPeriodic::create());
    emitter().setParamsLayoutDisp({0.0f, 0.0f});
    emitter().setGlobalsLayoutDisp({30.0f, 0.0f});
    scene = project.makeScene();
    // Being held is a state of the item and not of the model, so it can be set only once the scene
    // exists.
    scene->findBlock(held.id())->setHeld(true);
    const QPointF cursor = bodyOf(hovered).center();
    const auto paramPos = scene->findBlock(param.id())->pos();
    const auto generatorPos = scene->findBlock(generator.id())->pos();
    for (int i = 0; i < 10; ++i) {
        scene->floatBlocks(0.1f, cursor);
    }
    EXPECT_EQ(pinned.position(), glm::vec2(0, 0));
    EXPECT_EQ(held.position(), glm::vec2(10, 0));
    EXPECT_EQ(hovered.position(), glm::vec2(20, 0));
    EXPECT_EQ(scene->findBlock(param.id())->pos(), paramPos);
    EXPECT_EQ(scene->findBlock(generator.id())->pos(), generatorPos);
    // Released and out of the cursor's way they float.
    scene->findBlock(held.id())->setHeld(false);
    scene->floatBlocks(0.1f, Away);
    EXPECT_NE(held.position(), glm::vec2(10, 0));
    EXPECT_NE(hovered.position(), glm::vec2(20, 0));
}

// A single block without links or home force feels nothing but drag, which is 0.04 x 3² = 0.36 at
// a speed of 3. Such a force is too weak to act: neither position nor velocity changes, so the
// block does not creep.
TEST_F(SceneTest, WeakForcesLeaveABlockAndItsVelocityAsTheyAre)
{
    const Lerp& lone = func({0, 0});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lone.id());
    const struct {
        glm::vec2 velocity;
    } cases[] = {{{0.0f, 0.0f}},
                 {{3.0f, 0.0f}},
                 {{-2.0f, 4.0f}},
                 // So fast that the drag would overshoot: zeroed for the step, which then has no force.
                 {{300.0f, 0.0f}}};
    for (const auto& c : cases) {
        item->setVelocity(c.velocity);
        scene->floatBlocks(0.1f, Away);
        EXPECT_EQ(item->velocity(), c.velocity);
        EXPECT_EQ(lone.position(), glm::vec2(0.0f, 0.0f));
    }
}

// Separates the two cases of drag in one scene. The neighbour lies straight below, so its push
// acts along y alone and whatever happens along x comes from the drag.
TEST_F(SceneTest, ADragThatWouldOvershootZeroesTheVelocityForTheStep)
{
    const Lerp& a = func({0, 0});
    func({0, 30});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(a.id());
    // 0.04 x 300 x 0.1 >= 1: the push alone decides the new velocity.
    item->setVelocity({300.0f, 0.0f});
    scene->floatBlocks(0.1f, Away);
    EXPECT_NEAR(item->velocity().x, 0.0f, 1e-4);
    // The push of 800 over 0.1 gives 80, upward and so negative. Nothing is left of the 300 along
    // x.
    EXPECT_NEAR(item->velocity().y, -80.0f, 1e-3);
    // Slower, the drag of 0.04 |v|² acts against the motion: 800 up, 0.04 x 50² against 50.
    item->setVelocity({50.0f, 0.0f});
    // The first step has already moved the block, so the second is measured from where it stands
    // now.
    const glm::vec2 before = a.position();
    scene->floatBlocks(0.1f, Away);
    // The drag is 0.04 x 2500 = 100, which takes 10 off in a step of 0.1. The velocity becomes 40
    // and the block moves 4 along x.
    EXPECT_NEAR(item->velocity().x, 50.0f - 0.04f * 50.0f * 50.0f * 0.1f, 1e-3);
    EXPECT_NEAR(a.position().x, before.x + item->velocity().x * 0.1f, 1e-4);
}

TEST_F(SceneTest, LinksPullAndHomeForcesPullTowardTheFixedRows)
{
    // Far apart (no push): the link pulls each toward the other; twice the distance between centres.
    const Lerp& a = func({0, 0});
    const Lerp& b = func({600, 0});
    emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    const Lerp& homed = func({0, 600}, 2);
    const Lerp& free = func({600, 600}, 0);
    scene = project.makeScene();
    // The centres are 600 apart, so the pull is 1200: a velocity of 120 after one step and a move
    // of 12. Block a comes to 12 and b to 588.
    const float pull = centreOf(bodyOf(b)).x - centreOf(bodyOf(a)).x;
    ASSERT_NEAR(pull, 600.0f, 1e-3);
    // No fixed rows yet: no home to pull toward.
    scene->floatBlocks(0.1f, Away);
    EXPECT_EQ(homed.position(), glm::vec2(0.0f, 600.0f));
    EXPECT_NEAR(scene->findBlock(a.id())->velocity().x, 2 * pull * 0.1f, 1e-2);
    EXPECT_NEAR(a.position().x, 2 * pull * 0.1f * 0.1f, 1e-2);
    EXPECT_NEAR(b.position().x, 600.0f - 2 * pull * 0.1f * 0.1f, 1e-2);

    // A positioner far away gives the fixed rows a centre.
    const Plm::Block& positioner = project.add(Plm::BlockPositioner::create());
    emitter().setConstructsLayoutDisp({3000.0f, 3000.0f});
    // The positioner gets its item and its place in the row here. Without the sync there would
    // still be no centre to pull toward.
    scene->syncWithModel();
    const glm::vec2 home = centreOf(bodyOf(positioner));
    const glm::vec2 c = centreOf(bodyOf(homed));
    scene->floatBlocks(0.1f, Away);
    // The factor 0.01 is the time step squared: force to velocity, then velocity to distance. It
    // holds because the block did not move in the first step and so starts from rest.
    EXPECT_NEAR(homed.position().x, 0.0f + 2 * (home.x - c.x) * 0.01f, 1e-2);
    EXPECT_NEAR(homed.position().y, 600.0f + 2 * (home.y - c.y) * 0.01f, 1e-2);
    EXPECT_EQ(free.position(), glm::vec2(600.0f, 600.0f));
}

TEST_F(SceneTest, HomeForceOnePullsTowardALineLeftOfTheParamsColumn)
{
    const Lerp& block = func({500, 300}, 1);
    emitter().setParamsLayoutDisp({200.0f, 0.0f});
    scene = project.makeScene();
    const glm::vec2 c = centreOf(bodyOf(block));
    scene->floatBlocks(0.1f, Away);
    // The line is at x = 100, which is 100 to the left of the column at 200. The force is twice
    // the horizontal distance and has no vertical part, so y must stay exactly as it was.
    EXPECT_NEAR(block.position().x, 500.0f + 2 * (100.0f - c.x) * 0.01f, 1e-3);
    EXPECT_EQ(block.position().y, 300.0f);
}

TEST_F(SceneTest, NoPositionThatIsNotFiniteIsEverStored)
{
    const Lerp& a = func({0, 0});
    func({10, 0});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(a.id());
    // Stands for a calculation gone wrong. Without a check the bad value would pass from velocity
    // to position, into the model and on to the neighbours that are pushed by this block.
    item->setVelocity({std::numeric_limits<float>::quiet_NaN(), 0.0f});
    scene->floatBlocks(0.1f, Away);
    EXPECT_EQ(a.position(), glm::vec2(0.0f, 0.0f));
    // The step is dropped and the velocity reset to zero, so the block can take part again from
    // the next step on.
    EXPECT_EQ(item->velocity(), glm::vec2(0.0f, 0.0f));
    // The blocks still overlap, so this gives a leftover bad value a hundred chances to spread
    // before all items are checked.
    for (int i = 0; i < 100; ++i) {
        scene->floatBlocks(0.1f, Away);
    }
    for (const auto& [id, block] : scene->blockItems()) {
        EXPECT_TRUE(std::isfinite(block->pos().x()) && std::isfinite(block->pos().y()));
    }
    // A stored position that is not finite leaves the item where it was.
    Lerp& damaged = func({std::numeric_limits<float>::infinity(), 0.0f});
    scene->syncWithModel();
    const QPointF at = scene->findBlock(damaged.id())->pos();
    EXPECT_TRUE(std::isfinite(at.x()));
}

TEST_F(SceneTest, TheViewPointStaysOnTheItemsAndIsRoundedHalfAwayFromZero)
{
    func({-100, -100});
    func({100, 100});
    scene = project.makeScene();
    // The limits come from the items' real rectangle, which reaches beyond the blocks' positions
    // by their size and includes the anchors.
    const QRectF items = scene->itemsBoundingRect();
    const struct {
        QPointF in;
        QPointF out;
    } cases[] = {
        {{10.5, -10.5}, {11, -11}},
        {{0.2, 0.7}, {0, 1}},
        {{1e4, -1e4}, {std::round(items.right()), std::round(items.top())}},
        {{-1e4, 12.5}, {std::round(items.left()), 13}},
        {{std::numeric_limits<double>::quiet_NaN(), 0},
         {std::round(items.center().x()), std::round(items.center().y())}},
    };
    // A point outside is first brought to the nearest edge and then rounded, so 1e4 gives the
    // rounded right edge. std::round takes halves away from zero: 10.5 becomes 11 and -10.5
    // becomes -11. A point that is not a number falls back to the centre.
    for (const auto& c : cases) {
        scene->setViewPoint(c.in);
        EXPECT_EQ(scene->viewPoint(), c.out) << c.in.x() << "," << c.in.y();
    }
}

TEST_F(SceneTest, TheViewPointIsStoredInTheUiState)
{
    func({-100, -100});
    func({100, 100});
    scene = project.makeScene();
    scene->setViewPoint({12.0, -7.0});
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    scene->saveUiState(saver);
    const std::vector<uint8_t> bytes = saver.bytes();

    // A second scene of the same project, with the same items and so the same limits. The point
    // read back can come only from the stored bytes.
    const auto other = project.makeScene();
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    other->loadUiState(loader);
    EXPECT_EQ(other->viewPoint(), QPointF(12, -7));

    // Written by hand: a point that is not finite loads as the items' centre; halves round away.
    const auto stored = [](float x, float y, uint32_t version) {
        Sl::SaverBinFlex out(Sl::EnumByteOrder::Host, true);
        {
            // The group has its own scope so that it is closed before the bytes are taken;
            // otherwise they would hold an unfinished group.
            Sl::SaverGroup group("emitter", out, version);
            Sl::saveVec2("view_point", out, glm::vec2(x, y));
        }
        return out.bytes();
    };
    const struct {
        std::vector<uint8_t> bytes;
        QPointF viewPoint;
    } cases[] = {
        {stored(2.5f, -2.5f, 0), {3, -3}},
        {stored(std::numeric_limits<float>::infinity(), 0.0f, 0),
         {std::round(other->itemsBoundingRect().center().x()), std::round(other->itemsBoundingRect().center().y())}},
        {stored(0.0f, std::numeric_limits<float>::quiet_NaN(), 0),
         {std::round(other->itemsBoundingRect().center().x()), std::round(other->itemsBoundingRect().center().y())}},
    };
    for (const auto& c : cases) {
        Sl::LoaderBinArray in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        other->loadUiState(in);
        EXPECT_EQ(other->viewPoint(), c.viewPoint);
    }
    // The version written is 1 while the loader knows 0. It refuses data newer than itself instead
    // of reading it in the wrong layout.
    const std::vector<uint8_t> newer = stored(1.0f, 1.0f, 1);
    Sl::LoaderBinArray in(newer.data(), static_cast<uint32_t>(newer.size()));
    EXPECT_THROW(other->loadUiState(in), Sl::OldLoaderVersionException);
}

TEST_F(SceneTest, LabelsArePlacedAwayFromTheBlockUntilFreeOr50PixelsOut)
{
    scene = project.makeScene();
    const QSizeF size(30, 10);
    // Labels go out along a direction of 2 to 1, scaled to length 1 by the root of 5. Ten steps of
    // one pixel are then about 8.94 along the main axis and 4.47 along the other.
    const float major = 2.0f / std::sqrt(5.0f);
    const float minor = 1.0f / std::sqrt(5.0f);
    // Free places: the corner nearest to the anchor 10 steps out, on the side away from q.
    const struct {
        glm::vec2 p;
        glm::vec2 q;
        QPointF nearCorner;
        // Tell on which side of the anchor the label lies and so which of its corners is nearest:
        // a label to the right and below is measured at its top left corner.
        bool right, below;
    } cases[] = {
        {{100, 100}, {0, 100}, {100 + 10 * major, 100 + 10 * minor}, true, true},
        {{100, 100}, {100, 300}, {100 + 10 * minor, 100 - 10 * major}, true, false},
        {{100, 100}, {200, 150}, {100 - 10 * major, 100 - 10 * minor}, false, false},
        {{100, 100}, {150, 0}, {100 - 10 * minor, 100 + 10 * major}, false, true},
        {{100, 100}, {100, 100}, {102, 104}, true, true},
    };
    for (const auto& c : cases) {
        scene->refreshLinks(); // empties the taken areas
        const QRectF r = scene->placeLabel(c.p, c.q, size);
        // Equal p and q give no direction to go away from. In that case the corner is expected at
        // (2, 4) from the anchor.
        const QPointF corner(c.right ? r.left() : r.right(), c.below ? r.top() : r.bottom());
        EXPECT_NEAR(corner.x(), c.nearCorner.x(), 1e-4) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(corner.y(), c.nearCorner.y(), 1e-4) << c.q.x << "," << c.q.y;
        EXPECT_EQ(r.size(), size);
        // A placed label is taken as occupied for the next one, so the order of placing matters
        // within one round.
        EXPECT_EQ(scene->labelAreas().back(), r);
    }

    // A neighbour in the way: the label steps outward until it is free of it (5 pixels aside).
    scene->refreshLinks();
    scene->reserveLabelArea(QRectF(100, 100, 60, 20));
    const QRectF moved = scene->placeLabel({100, 100}, {0, 100}, size);
    EXPECT_FALSE(moved.adjusted(-5, 0, 5, 0).intersects(QRectF(100, 100, 60, 20)));
    // Going sideways the label would need more than 70 steps to get clear, so it escapes downward.
    // It has to drop 20 at 0.447 per step, which takes 45 steps and puts its top at about 120.12.
    EXPECT_GE(moved.top(), 120.0);
    EXPECT_LT(moved.top(), 121.0);

    // Everything taken: the last candidate before 50 pixels, overlapping.
    scene->refreshLinks();
    scene->reserveLabelArea(QRectF(-1000, -1000, 2000, 2000));
    const QRectF crowded = scene->placeLabel({100, 100}, {0, 100}, size);
    // The direction has length 1, so this distance equals the number of steps. The search gives up
    // at 50 and keeps the candidate at 49, overlap or not, so a label is placed in any case.
    const double out = std::hypot(crowded.left() - 100, crowded.top() - 100);
    EXPECT_GT(out, 48.9);
    EXPECT_LT(out, 50.0);
    // The reserved area and the label: even a label that overlaps is recorded as taken.
    EXPECT_EQ(scene->labelAreas().size(), 2u);
}

TEST_F(SceneTest, FindsBlocksConnectorsAndAnchorsAtAPoint)
{
    const Lerp& a = func({0, 0});
    const Lerp& b = func({10, 5});
    const Lerp& c = func({500, 0});
    scene = project.makeScene();
    // The centre of the overlap lies on both bodies, whatever size the pictures have.
    const QPointF both = bodyOf(a).intersected(bodyOf(b)).center();
    std::vector<Ple::Es::Block*> found;
    scene->blocksAt(both, found);
    ASSERT_EQ(found.size(), 2u);
    // In block-id order.
    EXPECT_LT(found[0]->sceneBlock()->blockId(), found[1]->sceneBlock()->blockId());
    EXPECT_EQ(scene->blockAt(both), found[0]);
    // Given a block, the search returns the next one under the point, and null after the last.
    // Calling it with its own result walks through a stack of blocks.
    EXPECT_EQ(scene->blockAt(both, found[0]), found[1]);
    EXPECT_EQ(scene->blockAt(both, found[1]), nullptr);
    EXPECT_EQ(scene->blockAt(bodyOf(c).center()), scene->findBlock(c.id()));
    EXPECT_EQ(scene->blockAt(QPointF(300, 300)), nullptr);

    const Ple::Connector* output = scene->findConnectorItem(c.connectorRefByKey(Lerp::OutputKey));
    // The point (6, 6) is about 8.5 away and hits, while (7, 0) is nearer and misses. The
    // sensitive area is therefore a square around the connector and not a circle.
    EXPECT_EQ(scene->connectorAt(output->scenePos() + QPointF(6, 6)), output);
    EXPECT_EQ(scene->connectorAt(output->scenePos() + QPointF(7, 0)), nullptr);

    const QGraphicsPixmapItem* anchor = scene->paramsAnchor();
    EXPECT_EQ(scene->paramsAnchorAt(anchor->pos() + QPointF(20, 20)), anchor);
    // The anchor is 21 wide, so 20 is still on it and 22 is past its edge.
    EXPECT_EQ(scene->paramsAnchorAt(anchor->pos() + QPointF(22, 0)), nullptr);
    EXPECT_EQ(scene->globalsAnchorAt(scene->globalsAnchor()->pos() + QPointF(1, 1)), scene->globalsAnchor());
    EXPECT_EQ(scene->constructsAnchorAt(scene->constructsAnchor()->pos()), scene->constructsAnchor());
}

TEST_F(SceneTest, ShowsTheToolTipOfTheTopmostItemUnderThePointer)
{
    Lerp& lerp = func({0, 0});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    // Sends the event that Qt gives a scene when the pointer rests, and reports whether the scene
    // took it. Events start out accepted, so it is ignored first; otherwise the result would be
    // true even if nothing handled it.
    const auto help = [this](const QPointF& at) {
        QGraphicsSceneHelpEvent event(QEvent::GraphicsSceneHelp);
        event.setScenePos(at);
        event.setScreenPos(QPoint(20, 20));
        event.ignore();
        QCoreApplication::sendEvent(scene.get(), &event);
        return event.isAccepted();
    };
    Ple::TooltipFilter* filter = Ple::TooltipFilter::instance();
    EXPECT_TRUE(help(bodyOf(lerp).center()));
    // The filter keeps its target as a QObject pointer, so the item is converted to the same base
    // before the addresses are compared.
    EXPECT_EQ(filter->target(), static_cast<QObject*>(item->sceneBlock()));
    ASSERT_TRUE(filter->tooltip());
    EXPECT_EQ(filter->tooltip()->text(), item->sceneBlock()->toolTip());

    // The export messages where the error outline reaches beyond the picture.
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, emitter());
    // The block is marked as invalid and the message is added separately. The scene gets both
    // through the export results, which put the outline and its text on the item.
    compiler->addInvalidBlock(lerp);
    Plm::ExportError error = Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "C#", emitter().id(), lerp.id());
    error.message = "No lerp in C#";
    compiler->addError(error);
    scene->applyExportResults({compiler});
    const QRectF picture = bodyOf(lerp);
    // Three to the left of the picture lies outside the block but still on the outline, so the
    // message is shown there in place of the block's own text.
    EXPECT_TRUE(help(QPointF(picture.left() - 3, picture.center().y())));
    EXPECT_EQ(filter->target(), dynamic_cast<QObject*>(item->errorItem()));
    EXPECT_EQ(filter->tooltip()->text(), QStringLiteral("No lerp in C#"));

    // Nowhere: the shown tool tip is let go.
    EXPECT_FALSE(help(QPointF(5000, 5000)));
}

} // namespace
