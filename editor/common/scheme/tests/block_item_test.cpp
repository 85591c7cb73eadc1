/*
 * Checks how a block's item in the scheme is turned, outlined, labelled and redrawn, and how a
 * block is rendered to a stand-alone image. The item tests share one path: blocks go into a
 * SchemeProject, makeScene() builds the scene from its emitter, and findBlock() gives the item
 * whose picture, connectors and outlines are measured. Model changes made afterwards reach the
 * items only through refresh() or syncWithModel(), so those calls come between a change and its
 * check. The render count and the return value of refresh() tell a redraw from a skipped one. The
 * last test needs no project and compares the image with the same picture laid out in a plain
 * QGraphicsScene.
 */
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/style.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/connector_label.h"
#include "common/scheme/emitter.h"
#include "common/scheme/render_block_image.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/testing/scheme_project.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using Ple::Es::BlockOrientation;

// Compares the two axes separately, each within 1e-4, because points mapped through a rotation
// carry rounding errors that an exact comparison would trip over.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-4 && std::abs(a.y() - b.y()) < 1e-4;
}

// Puts one block of each listed kind into a single scene and checks that body, outlines and
// connectors agree on the turn. A new kind needs a row in the table, and a new orientation needs
// its own case in the switch, or it falls under the default and must be unturned.
TEST(BlockItem, IsTurnedByTheKindOfItsBlock)
{
    SchemeTest::SchemeProject project;
    auto param = Plm::BlockParamUserTyped<float>::create();
    // The updater is built from the parameter, so it has to come before the table below moves
    // param away. That move hands over the pointer only; the block itself stays where it is.
    auto updater = std::make_unique<Plm::BlockParamUserUpdater>(*param);
    struct Case {
        const char* name;
        std::unique_ptr<Plm::Block> block;
        BlockOrientation orientation;
        // What the renderer reports as its orientation: 1 goes with the bodies turned a quarter
        // counter-clockwise, 3 with those turned a quarter clockwise, 2 with globals and 0 with
        // unturned ones.
        int contentRotation;
        // The opposite of the body's turn in degrees, which is what keeps the connectors upright:
        // a generator's body turns by +90 and its connectors by -90, so the sum is 0.
        double connectorRotation;
        bool emitterLevel, outputStage, particleParam;
    } cases[] = {
        {"global", Plm::BlockGlobTime::create(), Ple::Es::OrientationGlob, 2, -135, true, false, false},
        {"generator", Plm::BlockGenEvenPeriodic::create(), Ple::Es::OrientationGenerator, 3, -90, true, false, false},
        {"function", std::make_unique<Lerp>(), Ple::Es::OrientationFunc, 0, 0, false, false, false},
        {"terminator", Plm::BlockTermLess::create(), Ple::Es::OrientationOutput, 1, 90, false, true, false},
        {"constructor", Plm::BlockConstructQuads::create(), Ple::Es::OrientationOutput, 1, 90, false, true, false},
        {"positioner", Plm::BlockPositioner::create(), Ple::Es::OrientationOutput, 1, 90, false, true, false},
        {"parameter", std::move(param), Ple::Es::OrientationParam, 0, 0, false, false, true},
        {"updater", std::move(updater), Ple::Es::OrientationParam, 0, 0, false, false, true},
    };
    // Keeps the addresses, since the loop below moves the blocks out of the table and leaves its
    // pointers null. The ids for the lookups are read through this list, in the order of the rows.
    std::vector<Plm::Block*> blocks;
    for (Case& c : cases) {
        blocks.push_back(c.block.get());
        project.addBlock(std::move(c.block));
    }
    // Made after the last block was added, so that findBlock() has an item for each row.
    const auto scene = project.makeScene();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Ple::Es::Block* item = scene->findBlock(blocks[i]->id());
        EXPECT_EQ(item->orientation(), c.orientation);
        EXPECT_EQ(item->renderer()->orientation(), c.contentRotation);
        EXPECT_EQ(item->isEmitterLevel(), c.emitterLevel);
        EXPECT_EQ(item->isOutputStage(), c.outputStage);
        EXPECT_EQ(item->isParticleParam(), c.particleParam);
        // The expected angle is the same for all connectors of a block; where a connector sits on
        // the contour does not matter.
        for (size_t k = 0; k < item->sceneBlock()->numConnectorItems(); ++k) {
            EXPECT_EQ(item->sceneBlock()->connectorItem(k)->rotation(), c.connectorRotation);
        }
        // Body, outlines and picture take one transform; the labels stay upright.
        const QTransform t = item->sceneBlock()->transform();
        EXPECT_EQ(item->selectionItem()->transform(), t);
        EXPECT_EQ(item->errorItem()->transform(), t);
        // The item itself stays unturned. The turn belongs to the picture and the two outlines, so
        // the item's position and its labels are not affected by it.
        EXPECT_EQ(item->transform(), QTransform());
        const QRectF r = item->sceneBlock()->localBodyRect();
        const double w = r.width();
        const double h = r.height();
        const QGraphicsSimpleTextItem* caption = item->sceneBlock()->captionItem();
        switch (c.orientation) {
        case Ple::Es::OrientationGenerator:
            // A quarter turn clockwise, the former bottom-left corner at the origin.
            EXPECT_TRUE(near(t.map(QPointF(0, h)), QPointF(0, 0)));
            // With a body of 100 by 40, (0, 40) goes to (0, 0), (0, 0) to (40, 0) and (100, 40) to
            // (0, 100): the turned body is 40 wide and 100 high and still starts at the origin.
            EXPECT_TRUE(near(t.map(QPointF(0, 0)), QPointF(h, 0)));
            EXPECT_TRUE(near(t.map(QPointF(w, h)), QPointF(0, w)));
            break;
        case Ple::Es::OrientationGlob:
            // Two points fix the turn. The origin lands on (w, h), and one step along x from there
            // goes √0.5 to the left and √0.5 down, which is 135° clockwise with y pointing down.
            EXPECT_TRUE(near(t.map(QPointF(0, 0)), QPointF(w, h)));
            EXPECT_TRUE(near(t.map(QPointF(1, 0)), QPointF(w - std::sqrt(0.5), h + std::sqrt(0.5))));
            // The caption under the body, turned 180°.
            EXPECT_EQ(caption->rotation(), 180.0);
            // Turned by 180°, the text runs left and up from its position, so it starts at the
            // right edge, 17 pixels below the body, and fills the strip between.
            EXPECT_EQ(caption->pos(), QPointF(w, h + 17.0));
            break;
        case Ple::Es::OrientationOutput:
            // A quarter turn counter-clockwise, the former top-right corner at the origin.
            EXPECT_TRUE(near(t.map(QPointF(w, 0)), QPointF(0, 0)));
            // With a body of 100 by 40, (100, 0) goes to (0, 0), (0, 0) to (0, 100) and (100, 40)
            // to (40, 0), again a box of 40 by 100 at the origin.
            EXPECT_TRUE(near(t.map(QPointF(0, 0)), QPointF(0, w)));
            EXPECT_TRUE(near(t.map(QPointF(w, h)), QPointF(h, 0)));
            break;
        // Functions, parameters and updaters end here: their picture has no turn at all.
        default:
            EXPECT_TRUE(t.isIdentity());
            break;
        }
        if (c.orientation != Ple::Es::OrientationGlob) {
            EXPECT_EQ(caption->rotation(), 0.0);
            // Upright text runs down from its position, so here the same 17 pixels lie above the
            // top edge.
            EXPECT_EQ(caption->pos(), QPointF(0, -17.0));
        }
        // The picture sits at the item's origin; turned bodies still start there.
        const QRectF body = item->bodyRect().translated(-item->pos());
        // The -3 is the border that bodyRect() adds on each side of the body. Globals are left out
        // by comparing the value with itself, as their turned body does not start at the origin.
        EXPECT_NEAR(body.left(), c.orientation == Ple::Es::OrientationGlob ? body.left() : -3.0, 1e-4);
    }
}

// Measures both outlines against the renderer's outline path, then checks when they show and in
// what order they are stacked.
TEST(BlockItem, SelectionAndErrorOutlinesRunFourAndNinePixelsOutsideTheBody)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    // The distances are counted from this path. If it ran from 0 to 100, the selection outline
    // would run from -4 to 104 and the error outline from -9 to 109.
    const QRectF body = item->renderer()->outlinePath().boundingRect();
    const QRectF selection = item->selectionItem()->path().boundingRect();
    const QRectF error = item->errorItem()->path().boundingRect();
    EXPECT_NEAR(selection.left(), body.left() - 4, 0.01);
    EXPECT_NEAR(selection.right(), body.right() + 4, 0.01);
    EXPECT_NEAR(selection.top(), body.top() - 4, 0.01);
    EXPECT_NEAR(selection.bottom(), body.bottom() + 4, 0.01);
    EXPECT_NEAR(error.left(), body.left() - 9, 0.01);
    EXPECT_NEAR(error.bottom(), body.bottom() + 9, 0.01);
    // The item's outline() is the selection path, so a change to the selection distance changes
    // what users of outline() get as well.
    EXPECT_EQ(item->outline(), item->selectionItem()->path());

    // Both outline items exist from the start and are merely hidden; selecting the item is enough
    // to show the selection outline, without a refresh.
    EXPECT_FALSE(item->isSelected());
    EXPECT_FALSE(item->selectionItem()->isVisible());
    EXPECT_FALSE(item->errorItem()->isVisible());
    item->setSelected(true);
    EXPECT_TRUE(item->selectionItem()->isVisible());
    EXPECT_EQ(item->selectionItem()->pen().color(), QColor(0xFF, 0x55, 0x00));
    EXPECT_EQ(item->selectionItem()->pen().widthF(), 3.0);
    EXPECT_EQ(item->errorItem()->pen().style(), Qt::DotLine);
    // Both outlines lie under the picture.
    EXPECT_LT(item->errorItem()->zValue(), item->selectionItem()->zValue());
    EXPECT_LT(item->selectionItem()->zValue(), item->sceneBlock()->zValue());
}

// The style object is shared by the function blocks, so setting a value on it must reach an item
// that is already in a scene, with no refresh() from outside.
TEST(BlockItem, AStyleChangeOfItsFamilyDrawsItAgainWithItsOutline)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    const Ple::Es::Block* item = scene->findBlock(lerp.id());
    Ple::Br::Style* style = Ple::Br::FuncStyle::instance();
    const float cellWidth = style->cellWidth();
    // The count is taken after the scene was built, as building it renders the picture too.
    const uint64_t renders = item->sceneBlock()->renderCount();
    style->setCellWidth(cellWidth + 10.0f);
    // Exactly one more render: the item reacts to the setter itself, and one change of the style
    // does not draw it twice.
    EXPECT_EQ(item->sceneBlock()->renderCount(), renders + 1);
    const double width = item->renderer()->bodyRect().width();
    // The outline's 4 pixels on both sides make 8, and the body border's 3 on both sides make 6.
    // Comparing with the new width shows that the outline was rebuilt along with the picture.
    EXPECT_NEAR(item->selectionItem()->path().boundingRect().width(), width + 8, 0.01);
    EXPECT_NEAR(item->bodyRect().width(), width + 6, 0.01);
    // The style outlives this test, so the old width is put back; otherwise tests running later in
    // the same process would measure wider cells.
    style->setCellWidth(cellWidth);
}

// Follows the two things a redraw depends on, the block's revision and whether it is reflected,
// and shows that one can change without the other.
TEST(BlockItem, RendersAgainOnlyWhenTheRevisionOrTheReflectedStateChanged)
{
    SchemeTest::SchemeProject project;
    Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    const uint64_t renders = item->sceneBlock()->renderCount();
    EXPECT_FALSE(item->refresh());
    // Passing true forces a render although nothing changed, and passing false leaves an
    // up-to-date picture alone. Together with the refresh() above that makes one render, not
    // three.
    EXPECT_TRUE(item->sceneBlock()->refreshPicture(true));
    EXPECT_FALSE(item->sceneBlock()->refreshPicture(false));
    EXPECT_EQ(item->sceneBlock()->renderCount(), renders + 1);
    lerp.setTo(2.0f);
    // The setter raises the revision, so the first refresh draws. It also remembers the revision
    // it drew, which is why the second one has nothing to do.
    EXPECT_TRUE(item->refresh());
    EXPECT_FALSE(item->refresh());

    // A reflected block that becomes the emitter's own keeps its revision but is drawn again.
    Plm::Emitter& reflection = project.addReflectingEmitter();
    ASSERT_EQ(reflection.allBlocks().size(), 1u);
    Plm::Block& copy = reflection.allBlocks().get(0);
    const auto reflectedScene = project.makeScene(reflection);
    Ple::Es::Block* copyItem = reflectedScene->findBlock(copy.id());
    EXPECT_TRUE(copyItem->sceneBlock()->isReflected());
    EXPECT_EQ(copyItem->renderer()->borderColor(), QColor(0x80, 0x80, 0x80));
    // Freshly built, the picture already matches the reflected state, so nothing is due before
    // separate() is called.
    EXPECT_FALSE(copyItem->refresh());
    const auto revision = copy.revision();
    reflection.separate();
    // This is the point of the second half: with the revision unchanged, comparing revisions alone
    // would leave the grey border of a reflected block in place.
    ASSERT_EQ(copy.revision(), revision);
    // isReflected() follows the model at once, while the border colour is checked after the
    // refresh that redraws the picture.
    EXPECT_FALSE(copyItem->sceneBlock()->isReflected());
    EXPECT_TRUE(copyItem->refresh());
    EXPECT_EQ(copyItem->renderer()->borderColor(), QColor(0x1E, 0xFF, 0x00));
}

// Connector items hold state of their own, such as their place on the contour, so a refresh must
// keep them unless the block's set of connectors is a different one.
TEST(BlockItem, ConnectorItemsAreRebuiltOnlyWhenTheConnectorSetChanged)
{
    SchemeTest::SchemeProject project;
    Plm::BlockFuncExpression& expression = project.add(Plm::BlockFuncExpression::create());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(expression.id());
    Ple::SceneBlock* picture = item->sceneBlock();
    // The result and two inputs, which is what a new expression block starts with.
    ASSERT_EQ(picture->numConnectorItems(), 3u);
    std::vector<Ple::Connector*> before;
    for (size_t i = 0; i < 3; ++i) {
        before.push_back(picture->connectorItem(i));
    }
    // Moves a connector away from its built place as a marker: a rebuild would lose the 0.3.
    before[1]->setParam(0.3f);
    // Pinning changes the block, so the refresh redraws, but it leaves the connectors as they are.
    // The pointers taken before must therefore still be the current ones.
    expression.setPinned(true);
    EXPECT_TRUE(item->refresh());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(picture->connectorItem(i), before[i]);
    }
    EXPECT_EQ(before[1]->param(), 0.3f);
    // The position comes from the kept parameter and the contour of the renderer, so it stays
    // right when the outline is drawn again.
    EXPECT_EQ(before[1]->pos(), item->renderer()->contourPoint(0.3f));

    // A third input changes the set, and from here on the pointers in before must not be used.
    expression.setNumInputs(3u);
    EXPECT_TRUE(item->refresh());
    ASSERT_EQ(picture->numConnectorItems(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(picture->connectorItem(i)->connector(), expression.connectorAt(i));
        // New connectors are spread evenly at (i + 1) / (n + 1). With n = 4 that gives 0.2, 0.4,
        // 0.6 and 0.8, and the 0.3 set above is gone.
        EXPECT_EQ(picture->connectorItem(i)->param(), static_cast<float>(i + 1) / 5.0f);
        // Connector 0 is the result, so input names are shifted by one: connector 1 shows the name
        // of input 0.
        EXPECT_EQ(picture->connectorItem(i)->label(),
                  i == 0 ? QStringLiteral("result") : QString::fromStdString(expression.inputName(i - 1)));
    }
}

// Tells apart the target of a connector, the contour point nearest to its linked block, and its
// actual param, which may be pushed aside to keep the distance from its neighbours.
TEST(BlockItem, ConnectorsAimAtTheirLinkedBlocksAndKeepTenPixelsApart)
{
    SchemeTest::SchemeProject project;
    auto left = std::make_unique<Lerp>();
    auto right = std::make_unique<Lerp>();
    right->setPosition({400.0f, 0.0f});
    // References are taken before the blocks move into the project; moving a unique_ptr does not
    // move the block it points to.
    const Lerp& a = *left;
    const Lerp& b = *right;
    project.addBlock(std::move(left));
    project.addBlock(std::move(right));
    // One output feeds two inputs of the same block. Both inputs then have the same target, which
    // forces the spacing to act.
    project.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    project.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::ToKey);
    const auto scene = project.makeScene();
    const Ple::Es::Block* aItem = scene->findBlock(a.id());
    const Ple::Es::Block* bItem = scene->findBlock(b.id());

    // The output faces the block it feeds.
    const Ple::Connector* output = scene->findConnectorItem(a.connectorRefByKey(Lerp::OutputKey));
    // Only the other block's centre counts for the target, not the position of the connector at
    // the far end.
    EXPECT_EQ(output->targetParam(), aItem->nearestOutlineParam(bItem->bodyRect().center()));
    EXPECT_NEAR(output->scenePos().x(), aItem->pos().x() + aItem->renderer()->bodyRect().width(), 1.0);
    EXPECT_GT(output->outwardDirection().x(), 0.99);
    // Both inputs aim at the same point of the left side; they and the unlinked input next to
    // them (which keeps the target it was built with) end up 10 pixels of contour apart.
    const Ple::Connector* from = scene->findConnectorItem(b.connectorRefByKey(Lerp::FromKey));
    const Ple::Connector* to = scene->findConnectorItem(b.connectorRefByKey(Lerp::ToKey));
    const Ple::Connector* interp = scene->findConnectorItem(b.connectorRefByKey(Lerp::InterpKey));
    EXPECT_EQ(from->targetParam(), to->targetParam());
    EXPECT_EQ(from->targetParam(), bItem->nearestOutlineParam(aItem->bodyRect().center()));
    // The evenly spread place of the last of four connectors, (3 + 1) / 5. Without a link there is
    // no block to aim at.
    EXPECT_EQ(interp->targetParam(), 4.0f / 5.0f);
    std::vector<float> params{from->param(), to->param(), interp->param()};
    // Sorted because the test does not prescribe which connector yields to which; only the gaps
    // between neighbours count.
    std::sort(params.begin(), params.end());
    const float length = bItem->renderer()->contourLength();
    // Params are fractions of the contour, so a gap is multiplied by its length to get pixels: on
    // a contour of 200 pixels, 0.05 is just enough.
    EXPECT_GE((params[1] - params[0]) * length, 10.0f);
    EXPECT_GE((params[2] - params[1]) * length, 10.0f);
    EXPECT_LT(from->outwardDirection().x(), -0.9);
    EXPECT_LT(to->outwardDirection().x(), -0.9);
}

// Checks the placing of the labels in scene coordinates, then that a label follows its input's
// name, including an empty one.
TEST(BlockItem, LabelsSitBesideTheirConnectorsAndHideWithoutText)
{
    SchemeTest::SchemeProject project;
    Plm::BlockFuncExpression& expression = project.add(Plm::BlockFuncExpression::create());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(expression.id());
    ASSERT_EQ(item->labels().size(), 3u);
    std::vector<QRectF> placed;
    for (const auto& [connector, label] : item->labels()) {
        const Ple::Connector* owner = item->sceneBlock()->findConnector(connector);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->textItem()->text(), owner->label());
        // The leader starts at the connector.
        const QPointF start = label->leaderItem()->path().elementAt(0);
        // The leader's path is in the label's own coordinates and has to be mapped before it can
        // be compared. The tolerance of one pixel covers the rounding of the position.
        EXPECT_NEAR(label->mapToScene(start).x(), std::round(owner->scenePos().x()), 1.0);
        EXPECT_NEAR(label->mapToScene(start).y(), std::round(owner->scenePos().y()), 1.0);
        placed.push_back(label->mapRectToScene(label->textItem()->boundingRect()));
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        // Starting at i + 1 compares each pair once: three labels make the pairs 0-1, 0-2 and 1-2.
        for (size_t k = i + 1; k < placed.size(); ++k) {
            EXPECT_FALSE(placed[i].intersects(placed[k])) << i << " " << k;
        }
    }
    // The caption's area is taken first; every label's area after it.
    ASSERT_EQ(scene->labelAreas().size(), 4u);
    // The caption's area has to be recorded before labels look for room, or a label could be put
    // on top of it.
    EXPECT_EQ(scene->labelAreas().front(), item->sceneBlock()->captionItem()->sceneBoundingRect());

    // Index 1, as index 0 is the result. The connector serves as the key of labels() and stays the
    // same when the input is renamed.
    const Plm::Connector firstInput = expression.connectorAt(1);
    // An empty name hides the label but keeps its entry in labels(), so at() still finds it and
    // the next name can bring it back.
    expression.setInputName(0, std::string());
    scene->syncWithModel();
    EXPECT_FALSE(item->labels().at(firstInput)->isVisible());
    expression.setInputName(0, std::string("speed"));
    scene->syncWithModel();
    EXPECT_TRUE(item->labels().at(firstInput)->isVisible());
    EXPECT_EQ(item->labels().at(firstInput)->textItem()->text(), QStringLiteral("speed"));
}

// Feeds the item two compile results at once, one with issues and one without, and then takes the
// failing one away again.
TEST(BlockItem, ExportIssuesShowTheErrorOutlineWithItsMessagesAndTheRingsOfListedInputs)
{
    SchemeTest::SchemeProject project;
    Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    // Has nothing to report. In the list with the failing result it must not hide the other's
    // issues.
    auto clean = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    auto failing = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    failing->addInvalidBlock(lerp);
    failing->addUnconnectedInput(lerp.connectorRefByKey(Lerp::ToKey));
    Plm::ExportError first = Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "JS", project.emitter().id(),
                                                  lerp.id());
    first.message = "Not in JavaScript";
    // A copy with the same kind and block but another message. Both texts must reach the tool tip,
    // in the order they were added and with an empty line between them.
    Plm::ExportError second = first;
    second.message = "Nor with a ring";
    failing->addError(first);
    failing->addError(second);

    item->setExportIssues({clean, failing});
    EXPECT_TRUE(item->errorItem()->isVisible());
    EXPECT_EQ(item->errorItem()->toolTip(), QStringLiteral("Not in JavaScript\n\nNor with a ring"));
    for (size_t i = 0; i < item->sceneBlock()->numConnectorItems(); ++i) {
        const Ple::Connector* connector = item->sceneBlock()->connectorItem(i);
        // Compares the ring of each connector with whether it is the listed input, so a ring on a
        // wrong connector fails as well as a missing one.
        EXPECT_EQ(connector->isRingVisible(), connector->connector().index == Lerp::ToKey) << i;
    }
    // The new list replaces the old one instead of adding to it: with the clean result alone,
    // outline, tool tip and rings all go.
    item->setExportIssues({clean});
    EXPECT_FALSE(item->errorItem()->isVisible());
    EXPECT_TRUE(item->errorItem()->toolTip().isEmpty());
    for (size_t i = 0; i < item->sceneBlock()->numConnectorItems(); ++i) {
        EXPECT_FALSE(item->sceneBlock()->connectorItem(i)->isRingVisible());
    }
}

// The expected size is not written down as a number but taken from the same picture built a second
// time, so it holds for whatever font and style are in use.
TEST(BlockImage, ThePictureHasTenPixelsOfMarginOnTheBackground)
{
    SchemeTest::SchemeProject project;
    // Stands outside any project. It is declared before the scene, so it is destroyed after the
    // picture that draws it.
    Plm::BlockFuncExpression expression;
    QString help;
    QString caption;
    const QColor background(0x19, 0x23, 0x2D);
    const std::unique_ptr<QImage> image = Ple::renderBlockImage(nullptr, &expression, background, &help, &caption);
    ASSERT_TRUE(image);
    EXPECT_EQ(caption, QStringLiteral("Expression"));
    EXPECT_FALSE(help.isEmpty());
    // The picture with its caption above it and its connectors.
    auto accessor = std::make_shared<Ple::BlockAccessorDirect>(&expression);
    QGraphicsScene scene;
    // The scene takes ownership in addItem(), so the picture is not deleted here.
    auto* picture = new Ple::SceneBlock(Ple::Br::createRenderer(nullptr, accessor, true), accessor, true);
    scene.addItem(picture);
    const QRectF content = scene.itemsBoundingRect();
    // The sum is cut to a whole number: content 120.6 wide gives 131.6 and thus an image of 131
    // pixels.
    EXPECT_EQ(image->width(), static_cast<int>(content.width() + 10 + 1));
    EXPECT_EQ(image->height(), static_cast<int>(content.height() + 10 + 1));
    EXPECT_EQ(image->pixelColor(image->width() - 1, image->height() - 1), background);
    EXPECT_EQ(image->format(), QImage::Format_ARGB32);
    // The body is drawn where the picture lies.
    const QPointF bodyCentre = picture->mapToScene(picture->localBodyRect().center()) - content.topLeft();
    EXPECT_NE(image->pixelColor(bodyCentre.toPoint()), background);
    // The palette's pictures have no error rings.
    for (size_t i = 0; i < picture->numConnectorItems(); ++i) {
        // There is no ring item at all in such a picture, rather than a hidden one.
        EXPECT_EQ(picture->connectorItem(i)->ringItem(), nullptr);
    }
    // A null block gives a null image, and the help and caption arguments can be omitted.
    EXPECT_EQ(Ple::renderBlockImage(nullptr, nullptr, background), nullptr);
}

} // namespace
