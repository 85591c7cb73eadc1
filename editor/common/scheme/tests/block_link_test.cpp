/*
 * Checks the lines of the scheme: links between connectors, dotted links from a reflected block to
 * its source, and the dashed link that follows the cursor while one is drawn. The tests build a
 * small project, let makeScene() create the items, and compare path points with values worked out
 * from the connectors' positions and outward directions. Paths are not live: after a block moves
 * or the model changes, refreshLinks(), updatePath() or syncWithModel() has to run before a path
 * is read.
 */
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/testing/geometry_checks.h"
#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/block_reflection_link.h"
#include "common/scheme/connector.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/temp_block_link.h"
#include "common/scheme/testing/scheme_project.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "qt_ext/arrow_head.h"

#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <QPen>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;

using BrTest::pointsOf;

// The straight distance in scene units. The path checks compare it with 0, so one tolerance covers
// both axes.
double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A user parameter whose initial value is fed by another one of the same type.
template <typename T>
Plm::Link linkParams(SchemeTest::SchemeProject& project)
{
    using Param = Plm::BlockParamUserTyped<T>;
    // Adds two blocks and one link per call to the same project, so calls can be repeated to
    // collect links of several types.
    const Param& source = project.add(Param::create());
    const Param& target = project.add(Param::create());
    project.emitter().connectBlocks(source, Param::OutputKey, target, Param::InitKey);
    // The link just made is the last one. It is returned by value, so callers can keep it as a key
    // while more links are added.
    return project.emitter().linkAt(project.emitter().numLinks() - 1);
}

// The width follows the type and not simply the number of components: a quaternion gets the same
// thin pen as a float.
TEST(BlockLink, ThePenWidensWithTheValueType)
{
    SchemeTest::SchemeProject project;
    // Filling the table builds the project: its rows run from top to bottom, each adding its link,
    // and the scene is made afterwards so that it has all four.
    const struct {
        Plm::Link link;
        double width;
    } cases[] = {
        {linkParams<glm::vec3>(project), 2.0},
        {linkParams<glm::vec2>(project), 1.5},
        {linkParams<float>(project), 1.0},
        {linkParams<glm::quat>(project), 1.0},
    };
    ASSERT_EQ(project.emitter().numLinks(), 4u);
    const auto scene = project.makeScene();
    ASSERT_EQ(scene->linkItems().size(), 4u);
    for (const auto& c : cases) {
        // Items are looked up by the link's value, so the copies in the table serve as keys.
        const Ple::BlockLink* item = scene->linkItems().at(c.link);
        EXPECT_EQ(item->link(), c.link);
        EXPECT_EQ(item->pen().widthF(), c.width);
        EXPECT_EQ(item->pen().color(), QColor(0x85, 0x90, 0x9d));
        EXPECT_FALSE(item->path().isEmpty());
        // Below the default of 0, so a link passes under items that keep that default.
        EXPECT_EQ(item->zValue(), -1.0);
        EXPECT_FALSE(item->errorItem()->isVisible());
    }
}

// Shows the same link twice, in the reflecting emitter and in its own, to prove that the colour
// depends on the emitter shown.
TEST(BlockLink, ReflectedLinksTakeTheReflectedColour)
{
    SchemeTest::SchemeProject project;
    const Plm::Link own = linkParams<float>(project);
    Plm::Emitter& reflection = project.addReflectingEmitter();
    ASSERT_EQ(reflection.numLinks(), 1u);
    ASSERT_TRUE(reflection.isReflectedLinkIndex(0));
    const auto scene = project.makeScene(reflection);
    ASSERT_EQ(scene->linkItems().size(), 1u);
    EXPECT_EQ(scene->linkItems().begin()->second->pen().color(), QColor(0x5d, 0x67, 0x74));
    const auto ownScene = project.makeScene();
    EXPECT_EQ(ownScene->linkItems().at(own)->pen().color(), QColor(0x85, 0x90, 0x9d));
}

// Rebuilds the expected curve from the two connectors and compares it point by point.
TEST(BlockLink, LeavesTheInputStraightAndBendsTowardTheOutputWithAPullOfAtMost70)
{
    SchemeTest::SchemeProject project;
    const struct {
        // The targets stand far off, close by, and on the other side of the source, where the link
        // has to bend back.
        glm::vec2 target;
    } cases[] = {{{600.0f, 300.0f}}, {{150.0f, 40.0f}}, {{-300.0f, 0.0f}}};
    for (const auto& c : cases) {
        auto source = std::make_unique<Lerp>();
        auto target = std::make_unique<Lerp>();
        target->setPosition(c.target);
        const Lerp& a = *source;
        const Lerp& b = *target;
        project.addBlock(std::move(source));
        project.addBlock(std::move(target));
        project.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::InterpKey);
        const auto scene = project.makeScene();
        // Each pass adds another pair to the same project and earlier links remain, so the link of
        // this pass is the last one.
        const Plm::Link& link = project.emitter().linkAt(project.emitter().numLinks() - 1);
        const Ple::BlockLink* item = scene->linkItems().at(link);
        const Ple::Connector* input = scene->findConnectorItem(link.input);
        const Ple::Connector* output = scene->findConnectorItem(link.output);
        const QPointF dI = input->outwardDirection();
        const QPointF dO = output->outwardDirection();
        // The tip lies on the input's rim, half the item's width less one pixel from its centre:
        // 12 pixels of width put it 5 pixels out.
        const QPointF tip = input->scenePos() + (input->boundingRect().width() / 2 - 1) * dI;
        // The curve begins where the arrow head ends, 7 pixels further out, which is the length
        // handed to arrowHeadPolygon() below.
        const QPointF start = tip + 7.0 * dI;
        const QPointF end = output->scenePos() + (output->boundingRect().width() / 2 - 1) * dO;
        // A third of the distance, capped from 210 pixels on: ends 150 apart give 50, ends 300
        // apart give 70 instead of 100.
        const double pull = std::min(distance(start, end) / 3, 70.0);
        const std::vector<QPointF> points = pointsOf(item->path());
        // The curve, then the closed arrow head with its point on the input's rim.
        ASSERT_EQ(points.size(), 4u + 4u);
        EXPECT_NEAR(distance(points[0], start), 0.0, 1e-4);
        EXPECT_NEAR(distance(points[1], start + pull * dI), 0.0, 1e-3);
        EXPECT_NEAR(distance(points[2], end + pull * dO), 0.0, 1e-3);
        EXPECT_NEAR(distance(points[3], end), 0.0, 1e-4);
        // The head points against the input's outward direction, into the connector. Its outline
        // has four points.
        const QPolygonF head = QtExt::arrowHeadPolygon(tip, -dI, 7, 3, true);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(distance(points[4 + i], head[i]), 0.0, 1e-4) << i;
        }
        // Nothing moved: the next refresh keeps the path.
        const QPainterPath before = item->path();
        scene->refreshLinks();
        EXPECT_EQ(item->path(), before);
    }
}

// A link item must cope with ends it cannot find in the scene and leave its path empty.
TEST(BlockLink, ALinkWhoseBlockOrConnectorIsNotShownDrawsNothing)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    const Plm::ConnectorRef output = lerp.connectorRefByKey(Lerp::OutputKey);
    // Each row breaks one thing only: an input block that is not there, an input the existing
    // block does not have, and an output block that is not there.
    const struct {
        const char* name;
        Plm::Link link;
    } cases[] = {
        {"no block",
         {output, Plm::ConnectorRef(boost::uuids::uuid{{1}}, Plm::inputConnector(Plm::EnumConnectorType::Float, 0))}},
        {"no connector", {output, Plm::ConnectorRef(lerp.id(), Plm::inputConnector(Plm::EnumConnectorType::Vec3, 9))}},
        {"no source",
         {Plm::ConnectorRef(boost::uuids::uuid{{2}}, Plm::outputConnector(Plm::EnumConnectorType::Float, 0)),
          lerp.connectorRefByKey(Lerp::FromKey)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made by hand, since these links are not in the model. It lives for one pass and is gone
        // before the scene.
        Ple::BlockLink link(scene.get(), c.link);
        link.updatePath();
        EXPECT_TRUE(link.path().isEmpty());
        EXPECT_TRUE(link.errorItem()->path().isEmpty());
    }
}

// Two links, of which only the second is reported, so the highlight must not spread to the other.
TEST(BlockLink, CircularLinksShowTheirErrorHighlight)
{
    SchemeTest::SchemeProject project;
    const Plm::Link first = linkParams<float>(project);
    const Plm::Link second = linkParams<glm::vec3>(project);
    const auto scene = project.makeScene();
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    compiler->addCircularLink(second);
    scene->applyExportResults({compiler});
    EXPECT_FALSE(scene->linkItems().at(first)->errorItem()->isVisible());
    // The pointer stays good to the end of the test, because moving blocks and applying results
    // update the link item and do not replace it.
    const QGraphicsPathItem* error = scene->linkItems().at(second)->errorItem();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->path(), scene->linkItems().at(second)->path());
    EXPECT_EQ(error->pen().color(), QColor(Qt::red));
    EXPECT_EQ(error->pen().widthF(), 3.0);
    EXPECT_LT(error->zValue(), 0.0);
    // The highlight follows the link when a block moves.
    scene->findBlock(second.input.blockId)->moveBy(0, 80);
    // moveBy() alone does not redraw the link; this call does, and the highlight's path must be
    // renewed with it.
    scene->refreshLinks();
    EXPECT_EQ(error->path(), scene->linkItems().at(second)->path());
    // An empty list of results clears the highlight.
    scene->applyExportResults({});
    EXPECT_FALSE(error->isVisible());
}

// With the source in the same scheme, the line joins the two pictures and no name is needed.
TEST(BlockReflectionLink, ADottedLineFromTheSourceBlockInTheScheme)
{
    SchemeTest::SchemeProject project;
    const Lerp& source = project.add(std::make_unique<Lerp>());
    Plm::Block* copy = project.emitter().addReflectionOf(source);
    ASSERT_TRUE(copy);
    // Set before the scene is made, so that the copy does not lie on top of its source.
    copy->asFunc()->setPosition({300.0f, 100.0f});
    const auto scene = project.makeScene();
    ASSERT_EQ(scene->reflectionLinkItems().size(), 1u);
    const Ple::BlockReflectionLink* item = scene->reflectionLinkItems().begin()->second;
    EXPECT_EQ(item->sourceId(), source.id());
    EXPECT_EQ(item->blockId(), copy->id());
    EXPECT_EQ(item->pen().style(), Qt::DotLine);
    EXPECT_EQ(item->pen().widthF(), 2.0);
    EXPECT_EQ(item->pen().color(), scene->findBlock(copy->id())->renderer()->borderColor());
    EXPECT_FALSE(item->nameItem()->isVisible());
    // Exactly two points, the source's centre first and the copy's second.
    EXPECT_EQ(pointsOf(item->path()),
              (std::vector<QPointF>{scene->findBlock(source.id())->sceneBlock()->sceneBoundingRect().center(),
                                    scene->findBlock(copy->id())->sceneBlock()->sceneBoundingRect().center()}));

    // The source leaves the scheme: the reflection goes with its source.
    project.emitter().removeBlock(source.id());
    scene->syncWithModel();
    EXPECT_TRUE(scene->reflectionLinkItems().empty());
}

// With the source outside the scheme there is no block to draw to, so the line ends at the
// source's name instead.
TEST(BlockReflectionLink, AnEffectLevelSourceIsNamed50PixelsUpAndRight)
{
    SchemeTest::SchemeProject project;
    auto resource = std::make_unique<Plm::SystemResourceBlock>(Plm::BlockFuncRandom::create());
    resource->rename("gusts");
    const Plm::Block& shared = resource->block();
    project.effect().addBlockResource(std::move(resource));
    Plm::Block* copy = project.emitter().addReflectionOf(shared);
    ASSERT_TRUE(copy);
    const auto scene = project.makeScene();
    ASSERT_EQ(scene->reflectionLinkItems().size(), 1u);
    const Ple::BlockReflectionLink* item = scene->reflectionLinkItems().begin()->second;
    const QPointF e = scene->findBlock(copy->id())->sceneBlock()->sceneBoundingRect().center();
    const QGraphicsSimpleTextItem* name = item->nameItem();
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("gusts"));
    EXPECT_EQ(name->brush().color(), QColor(0x00, 0x80, 0x00));
    const QRectF label = name->boundingRect();
    // The position is the text's top-left corner, so its height is taken off to put the lower edge
    // 50 above the centre. For a centre of (100, 200) and a text of 30 by 15 that is (150, 135).
    EXPECT_EQ(name->pos(), QPointF(e.x() + 50, e.y() - 50 - label.height()));
    // In the same example the line runs (180, 150), (150, 150), (100, 200): first under the name
    // from right to left, then down to the block's centre.
    EXPECT_EQ(pointsOf(item->path()),
              (std::vector<QPointF>{{e.x() + 50 + label.width(), e.y() - 50}, {e.x() + 50, e.y() - 50}, e}));

    // A source that is gone hides the name.
    const boost::uuids::uuid sharedId = shared.id();
    project.effect().removeResource(sharedId);
    // Built by hand with the id of the removed source, which can no longer be looked up for a
    // name.
    Ple::BlockReflectionLink orphan(scene.get(), sharedId, copy->id());
    orphan.updatePath();
    EXPECT_FALSE(orphan.nameItem()->isVisible());
}

// Unlike a finished link, this one starts at the connector's centre and not at its rim.
TEST(TempBlockLink, LeavesItsConnectorOutwardAndReachesTheCursorAlongTheLineFromTheFirstControlPoint)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    const Ple::Connector* output = scene->findConnectorItem(lerp.connectorRefByKey(Lerp::OutputKey));
    const QPointF s = output->scenePos();
    // About 323 pixels away; a third of that is about 108, so the pull below is at its limit of
    // 70.
    const QPointF e = s + QPointF(120, 300);
    scene->showTempLink(output, e);
    const Ple::TempBlockLink* temp = scene->tempLink();
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->start(), output->ref());
    EXPECT_EQ(temp->pen().style(), Qt::DashLine);
    EXPECT_EQ(temp->pen().color(), QColor(0x85, 0x90, 0x9d));
    const double d = std::min(distance(s, e) / 3, 70.0);
    const QPointF c1 = s + d * output->outwardDirection();
    // The unit vector from the cursor to the first control point. The second control point lies on
    // it, so the curve arrives along that line.
    const QPointF towardC1 = (c1 - e) / distance(c1, e);
    std::vector<QPointF> points = pointsOf(temp->path());
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(distance(points[0], s), 0.0, 1e-4);
    EXPECT_NEAR(distance(points[1], c1), 0.0, 1e-3);
    EXPECT_NEAR(distance(points[2], e + d * towardC1), 0.0, 1e-3);
    EXPECT_NEAR(distance(points[3], e), 0.0, 1e-4);

    // The cursor on the first control point (only where it is on the connector): the direction
    // is none, C2 is the cursor and nothing is not finite.
    scene->showTempLink(output, s);
    // A second call moves the existing item and does not create another.
    EXPECT_EQ(scene->tempLink(), temp);
    EXPECT_EQ(temp->path().currentPosition(), s);
    for (const QPointF& point : pointsOf(temp->path())) {
        // All points fall together on the cursor. A coordinate that is not a number would not
        // compare equal, so this also proves them finite.
        EXPECT_EQ(point, s);
    }
    scene->hideTempLink();
    EXPECT_EQ(scene->tempLink(), nullptr);
}

} // namespace
