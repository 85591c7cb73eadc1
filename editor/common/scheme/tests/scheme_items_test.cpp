// The items of the emitter scheme, from the connectors up: connectors and their labels, block
// items, links; then the editing layer over them (drag data, pop-up buttons, the editable blocks
// with their pop-ups, the editable emitter), and the block palette with the block picker.
//
// Sections and their suites:
//    1. Connectors             ConnectorIcon, ConnectorItem, ConnectorDirection
//    2. Connector labels       ConnectorLabelTest
//    3. Block items            BlockItem, BlockImage
//    4. Links                  BlockLink, BlockReflectionLink, TempBlockLink
//    5. Drag data              DragData
//    6. Pop-up buttons         GraphicsButtonTest
//    7. Editable blocks        EditableBlockTest
//    8. Editable emitter       EditableEmitterTest, FloatingTest
//    9. Block palette          PaletteTest, PaletteMime, PaletteIntoScheme, PaletteScreenshot
//   10. Block picker           BlockPickerTest

#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/testing/geometry_checks.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/properties/property_browser.h"
#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/block_reflection_link.h"
#include "common/scheme/connector.h"
#include "common/scheme/connector_label.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_fsm.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/graphics_button.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/scheme/graphics_item_empty.h"
#include "common/scheme/palette/block_picker_popup.h"
#include "common/scheme/palette/palette_entry_widgets.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/render_block_image.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/temp_block_link.h"
#include "common/scheme/testing/scheme_project.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/pixmap_cache.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/thin_progress_bar.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "qt_ext/arrow_head.h"
#include "qt_ext/testing/window_mapping.h"

#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"
#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDataStream>
#include <QDrag>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QIODevice>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- Connectors ----
// The connectors of the blocks: their icons by direction and value type, their hit squares and
// rings, their moves along the outline and the direction they point.

namespace ConnectorTests {

using Plm::EnumConnectorType;

// Looks up the picture path for a direction and value type, then loads the picture to check its
// size. The size matters because the item test below expects the icon at (-5, -5), which centres a
// picture of 10 pixels. The output with two components is the one picture here of 9 pixels.
TEST(ConnectorIcon, FollowsDirectionAndValueType)
{
    SchemeTest::SchemeProject project;
    const struct {
        int32_t dir;
        EnumConnectorType type;
        const char* path;
        int size;
    } cases[] = {
        {0, EnumConnectorType::Float, ":/editor/images/layout_conn_input1.png", 10},
        {0, EnumConnectorType::Vec2, ":/editor/images/layout_conn_input2.png", 10},
        {0, EnumConnectorType::Vec3, ":/editor/images/layout_conn_input3.png", 10},
        {0, EnumConnectorType::Quat, ":/editor/images/layout_conn_inputR.png", 10},
        {1, EnumConnectorType::Float, ":/editor/images/layout_conn_output1.png", 10},
        {1, EnumConnectorType::Vec2, ":/editor/images/layout_conn_output2.png", 9},
        {1, EnumConnectorType::Vec3, ":/editor/images/layout_conn_output3.png", 10},
        {1, EnumConnectorType::Quat, ":/editor/images/layout_conn_outputR.png", 10},
        // Any other direction is an output, any other value type three components.
        {7, static_cast<EnumConnectorType>(9), ":/editor/images/layout_conn_output3.png", 10},
        {0, static_cast<EnumConnectorType>(-1), ":/editor/images/layout_conn_input3.png", 10},
    };
    // The third value of the reference is 0 in every row, so the table varies the direction and
    // the value type alone. EXPECT_STREQ compares the characters of the paths, not the pointers.
    for (const auto& c : cases) {
        const char* path = Ple::Connector::pixmapPath({c.dir, c.type, 0});
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(Ple::PixmapCache::instance().get(path).size(), QSize(c.size, c.size)) << c.path;
    }
    EXPECT_EQ(Ple::PixmapCache::instance().get(":/editor/images/layout_anchor.png").size(), QSize(21, 21));
}

// The items of a lerp block (three float inputs, one output) in a scheme.
class ConnectorItem : public ::testing::Test {
protected:
    // The block is added before the scene is made, so the scene has an item for it from the start.
    // The project owns the block; lerp merely points to it.
    void SetUp() override
    {
        lerp = &project.add(std::make_unique<Plm::BlockFuncLerp<float>>());
        scene = project.makeScene();
    }

    // Goes from the block's id to its item and from there to the picture. The item is used without
    // a null check, so the block must already be in the scene.
    Ple::SceneBlock* picture(const Plm::Block& block) const { return scene->findBlock(block.id())->sceneBlock(); }
    // Takes one of the lerp's keys, such as FromKey; the block turns the key into a reference, and
    // the scene looks the item up by that reference.
    Ple::Connector* connector(int32_t key) const { return scene->findConnectorItem(lerp->connectorRefByKey(key)); }

    // Members are destroyed in reverse order, so the fixture lets go of the scene while the
    // project with its blocks still exists. Keep scene declared after project.
    SchemeTest::SchemeProject project;
    Plm::BlockFuncLerp<float>* lerp = nullptr;
    std::shared_ptr<Ple::Emitter> scene;
};

// Thirteen pixels are 6.5 on each side of the connector's point. The link tests further down build
// on that width: their curves and arrow heads touch the connector 13 / 2 - 1 = 5.5 pixels from its
// centre, so a changed hit square also moves the links.
TEST_F(ConnectorItem, ThirteenPixelHitSquareAndAHiddenRingOfRadiusSix)
{
    Ple::Connector* input = connector(Plm::BlockFuncLerp<float>::FromKey);
    ASSERT_TRUE(input);
    const QRectF hit = input->boundingRect();
    EXPECT_NEAR(hit.width(), 13.0, 1e-5);
    EXPECT_NEAR(hit.height(), 13.0, 1e-5);
    EXPECT_NEAR(hit.center().x(), 0.0, 1e-9);
    EXPECT_NEAR(hit.center().y(), 0.0, 1e-9);
    // The icon is centred on the connector.
    EXPECT_EQ(input->iconItem()->pos(), QPointF(-5, -5));
    // A scheme's connector has its ring from the start and merely hides it, so showing an error is
    // a change of visibility. The next test covers pictures that are built without any ring.
    ASSERT_TRUE(input->ringItem());
    EXPECT_FALSE(input->isRingVisible());
    // The rectangle of the path leaves the pen out: 12 by 12 around the origin is the radius of 6,
    // and the pen of width 2 is drawn half inside and half outside it.
    EXPECT_EQ(input->ringItem()->path().boundingRect(), QRectF(-6, -6, 12, 12));
    EXPECT_EQ(input->ringItem()->pen().color(), QColor(Qt::red));
    EXPECT_EQ(input->ringItem()->pen().widthF(), 2.0);
    input->setRingVisible(true);
    EXPECT_TRUE(input->isRingVisible());
    input->setRingVisible(false);
    EXPECT_FALSE(input->isRingVisible());
    // The reference names the block and the connector.
    EXPECT_EQ(input->ref(), lerp->connectorRefByKey(Plm::BlockFuncLerp<float>::FromKey));
}

// Builds a second picture of the same block in its palette form. No ring item exists there, so
// setRingVisible() has to accept the call without effect, and isRingVisible() has to answer false
// without one.
TEST_F(ConnectorItem, PalettePicturesHaveNoRing)
{
    Ple::SceneBlock* scheme = picture(*lerp);
    auto accessor = scheme->accessor();
    // This picture shares the accessor with the one in the scheme but stands on the stack, outside
    // any scene. It gets four connector items, the three inputs and the output.
    Ple::SceneBlock palette(Ple::Br::createRenderer(accessor, true), accessor, true);
    ASSERT_EQ(palette.numConnectorItems(), 4u);
    for (size_t i = 0; i < palette.numConnectorItems(); ++i) {
        EXPECT_EQ(palette.connectorItem(i)->ringItem(), nullptr);
        palette.connectorItem(i)->setRingVisible(true);
        EXPECT_FALSE(palette.connectorItem(i)->isRingVisible());
    }
}

// setParam() skips a step that is too small to matter. 0.5f + 1e-39f is already 0.5f in float
// arithmetic, so the rows near zero show the limit: from 0 to 1.5 FLT_MIN is taken, while the next
// step, to 1.75 FLT_MIN, is a quarter of FLT_MIN long and is dropped.
TEST_F(ConnectorItem, MovesAlongTheOutlineButNotByLessThanTheSmallestNormalFloat)
{
    Ple::Connector* input = connector(Plm::BlockFuncLerp<float>::ToKey);
    const Ple::BlockRenderer* renderer = picture(*lerp)->renderer();
    input->setParam(0.5f);
    EXPECT_EQ(input->param(), 0.5f);
    // The position comes from the renderer's outline, so parameter and position have to change
    // together; a parameter stored without moving the item would leave the icon and its links
    // behind.
    EXPECT_EQ(input->pos(), renderer->contourPoint(0.5f));
    input->setParam(0.5f + 1e-39f);
    EXPECT_EQ(input->param(), 0.5f);
    // Near zero, steps just above FLT_MIN still move it.
    input->setParam(0.0f);
    input->setParam(FLT_MIN * 1.5f);
    EXPECT_EQ(input->param(), FLT_MIN * 1.5f);
    input->setParam(FLT_MIN * 1.75f);
    EXPECT_EQ(input->param(), FLT_MIN * 1.5f);
    input->setParam(0.25f);
    EXPECT_EQ(input->pos(), renderer->contourPoint(0.25f));
    // The target only records where the layout aims.
    input->setTargetParam(0.75f);
    EXPECT_EQ(input->param(), 0.25f);
    // Setting the target leaves the connector where it is. The two values are separate because the
    // layout may have to push a connector away from its target to keep its distance from the
    // neighbours.
    EXPECT_EQ(input->targetParam(), 0.75f);
}

// Places one connector of each block family at a known outline parameter and compares the
// direction it points with the one expected on the screen, after the turn that the family gives to
// its body.
TEST(ConnectorDirection, PointsOutOfTheBodyThroughTheBlocksOrientation)
{
    SchemeTest::SchemeProject project;
    const double h = std::sqrt(0.5);
    // The rows are not const because their blocks are moved out below. The outward direction is in
    // scene coordinates with y growing downwards, so {0, 1} points down the screen; {-h, h} has
    // length 1 because h is the square root of one half.
    struct {
        const char* name;
        std::unique_ptr<Plm::Block> block;
        float t;
        QPointF outward;
        double connectorRotation;
    } cases[] = {
        // A function's top edge points up; tab outlines run down the right side.
        {"function", std::make_unique<Plm::BlockFuncLerp<float>>(), 0.1f, {0, -1}, 0.0},
        {"generator", Plm::BlockGenEvenPeriodic::create(), 0.5f, {0, 1}, -90.0},
        {"terminator", Plm::BlockTermLess::create(), 0.5f, {0, -1}, 90.0},
        {"global", Plm::BlockGlobTime::create(), 0.5f, {-h, h}, -135.0},
    };
    // The plain pointers are collected first, since c.block is null once it has been moved into
    // the project. The later loop matches them with the rows by index.
    std::vector<const Plm::Block*> blocks;
    for (const auto& c : cases) {
        blocks.push_back(c.block.get());
    }
    for (auto& c : cases) {
        project.addBlock(std::move(c.block));
    }
    const auto scene = project.makeScene();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_GT(blocks[i]->numConnectors(), 0u);
        Ple::Connector* connector = scene->findConnectorItem(blocks[i]->connectorRefAt(0));
        ASSERT_TRUE(connector);
        // The parameter is set by hand, so the expected direction does not depend on where the
        // layout of the scene has put the connector.
        connector->setParam(cases[i].t);
        const QPointF d = connector->outwardDirection();
        EXPECT_NEAR(d.x(), cases[i].outward.x(), 0.02);
        EXPECT_NEAR(d.y(), cases[i].outward.y(), 0.02);
        // The tolerance of 0.02 above allows for the shape of the outline; the length has to be
        // exact, because callers multiply the direction by distances in pixels, as the link tests
        // do.
        EXPECT_NEAR(std::hypot(d.x(), d.y()), 1.0, 1e-6);
        // The icons keep their screen orientation.
        EXPECT_EQ(connector->rotation(), cases[i].connectorRotation);
        // The connector's own rotation has to cancel the turn of the block. For a generator,
        // turned by 90 degrees, the connector's -90 leaves cos 0 = 1 in m11 and sin 0 = 0 in m12.
        EXPECT_NEAR(connector->sceneTransform().m11(), 1.0, 1e-9);
        EXPECT_NEAR(connector->sceneTransform().m12(), 0.0, 1e-9);
    }
}

} // namespace ConnectorTests

// ---- Connector labels ----
// The labels of the connectors: their opacity, their leader line and its corner.

namespace ConnectorLabelTests {

using BrTest::pointsOf;

// A label "speed" under a parent item at (100, 50) in a scene, the label at (10, 20) in it.
class ConnectorLabelTest : public ::testing::Test {
protected:
    // The label's origin lies at (110, 70) in the scene, its own (10, 20) added to the parent's
    // (100, 50); the leader tests convert with that point. The scene owns the parent and, through
    // it, the label, so neither is deleted by hand. The text rectangle is read last, since it
    // depends on the text.
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        scene = std::make_unique<QGraphicsScene>();
        parent = new Ple::GraphicsItemEmpty;
        scene->addItem(parent);
        parent->setPos(100, 50);
        label = new Ple::ConnectorLabel(parent);
        label->setPos(10, 20);
        label->setText(QStringLiteral("speed"));
        text = label->textItem()->boundingRect();
    }

    // A lower corner of the text as the leader reaches it.
    static QPointF corner(const QPointF& point)
    {
        // A line one pixel wide fills a single row of pixels when its centre lies on a half pixel,
        // so the corner is rounded and then moved by half a pixel to the left and down. (42.3,
        // 15.2) becomes (41.5, 15.5).
        return QPointF(std::round(point.x()) - 0.5, std::round(point.y()) + 0.5);
    }

    std::unique_ptr<QGraphicsScene> scene;
    Ple::GraphicsItemEmpty* parent = nullptr;
    Ple::ConnectorLabel* label = nullptr;
    QRectF text;
};

// Highlighting keeps the text colour and raises its alpha from 128 to 255. The background has
// exactly the text's rectangle and is visible only while the label is highlighted, so that links
// behind the text do not disturb reading.
TEST_F(ConnectorLabelTest, HalfTransparentUntilHighlightedThenOpaqueOnItsBackground)
{
    EXPECT_EQ(label->textItem()->text(), QStringLiteral("speed"));
    EXPECT_FALSE(label->isHighlighted());
    EXPECT_EQ(label->textItem()->brush().color(), QColor(0x00, 0x7a, 0xf6, 128));
    EXPECT_FALSE(label->backgroundItem()->isVisible());
    EXPECT_EQ(label->textItem()->pen().style(), Qt::NoPen);
    label->setHighlighted(true);
    EXPECT_EQ(label->textItem()->brush().color(), QColor(0x00, 0x7a, 0xf6, 255));
    EXPECT_TRUE(label->backgroundItem()->isVisible());
    EXPECT_EQ(label->backgroundItem()->rect(), text);
    EXPECT_EQ(label->backgroundItem()->brush().color(), QColor(0x19, 0x23, 0x2D));
    EXPECT_LT(label->backgroundItem()->zValue(), 0.0);
    label->setHighlighted(false);
    EXPECT_FALSE(label->backgroundItem()->isVisible());
}

TEST_F(ConnectorLabelTest, TheLeaderRunsToTheNearerLowerCornerAndUnderlinesTheText)
{
    // The connector left of the text's centre: to the bottom-left corner, then to the right.
    label->setConnectorPoint(QPointF(100 + 10 - 20.3, 50 + 20 + 30.6));
    // The point given is (89.7, 100.6) in the scene. Less the label's origin (110, 70) it is
    // (-20.3, 30.6), and the leader starts at the rounded (-20, 31).
    const QPointF leftPoint(-20, 31);
    EXPECT_EQ(pointsOf(label->leaderItem()->path()),
              (std::vector<QPointF>{leftPoint, corner(text.bottomLeft()), corner(text.bottomRight())}));
    EXPECT_EQ(label->leaderItem()->pen().color(), QColor(0x00, 0x7a, 0xf6, 128));
    EXPECT_EQ(label->leaderItem()->pen().widthF(), 1.0);

    // Right of the centre: to the bottom-right corner first.
    label->setConnectorPoint(QPointF(100 + 10 + text.right() + 12.5, 50 + 20 - 8.4));
    // Vertically 61.6 - 70 = -8.4 rounds to -8. The two corners come in the opposite order here,
    // so the line still passes under the whole text but begins at the end nearer to the connector.
    const QPointF rightPoint(std::round(text.right() + 12.5), -8);
    EXPECT_EQ(pointsOf(label->leaderItem()->path()),
              (std::vector<QPointF>{rightPoint, corner(text.bottomRight()), corner(text.bottomLeft())}));

    // The colour of the leader follows at once, without placing the connector point again; text
    // and leader have to change together.
    label->setHighlighted(true);
    EXPECT_EQ(label->leaderItem()->pen().color(), QColor(0x00, 0x7a, 0xf6, 255));
}

// Checks when the leader is drawn again: after a move of the rounded point and after a new text,
// but not for a move that rounding swallows.
TEST_F(ConnectorLabelTest, TheLeaderStaysWhileTheRoundedPointStaysAndFollowsANewText)
{
    label->setConnectorPoint(QPointF(90, 100));
    const QPainterPath drawn = label->leaderItem()->path();
    // The path is emptied by hand because a path drawn again at the same point would look like one
    // that was left alone. If it is still empty after the next call, nothing was drawn.
    label->leaderItem()->setPath(QPainterPath());
    // The same point after rounding: nothing is drawn again.
    label->setConnectorPoint(QPointF(90.4, 99.6));
    // In the label's coordinates (90.4, 99.6) is (-19.6, 29.6), which rounds to (-20, 30), the
    // same point as for (90, 100).
    EXPECT_TRUE(label->leaderItem()->path().isEmpty());
    label->setConnectorPoint(QPointF(91, 100));
    EXPECT_FALSE(label->leaderItem()->path().isEmpty());
    // A new text underlines itself at the next placement, even at the same point.
    label->setText(QStringLiteral("a much longer name"));
    label->setConnectorPoint(QPointF(91, 100));
    const QRectF longer = label->textItem()->boundingRect();
    // The connector lies left of the text's centre, so the last point of the path is the lower
    // right corner. It has to follow the longer text although the connector point is unchanged.
    EXPECT_EQ(pointsOf(label->leaderItem()->path()).back(), corner(longer.bottomRight()));
}

} // namespace ConnectorLabelTests

// ---- Block items ----
// The block items of the scene: turned by their kind, their outlines, when they draw again, their
// connectors and labels, export issues, and the picture of a block.

namespace BlockItemTests {

using Lerp = Plm::BlockFuncLerp<float>;
using Ple::Es::BlockOrientation;

// Compares with a fixed tolerance per coordinate, since the corners mapped below have gone through
// rotations and carry small rounding errors.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-4 && std::abs(a.y() - b.y()) < 1e-4;
}

// Puts one block of each family into a single scene and checks what follows from the family: the
// turn of body and connectors, the three level flags, the shared transform of the outlines and the
// place of the caption.
TEST(BlockItem, IsTurnedByTheKindOfItsBlock)
{
    SchemeTest::SchemeProject project;
    // The updater is constructed from the parameter, so both are made before the table, and the
    // table then takes them over. They meet again in the project, where the updater refers to its
    // parameter.
    auto param = Plm::BlockParamUserTyped<float>::create();
    auto updater = std::make_unique<Plm::BlockParamUserUpdater>(*param);
    struct Case {
        const char* name;
        std::unique_ptr<Plm::Block> block;
        BlockOrientation orientation;
        int contentRotation;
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
    // The rows give their blocks away in this loop, so the checks afterwards reach the blocks
    // through these pointers, by the same index as the rows.
    std::vector<Plm::Block*> blocks;
    for (Case& c : cases) {
        blocks.push_back(c.block.get());
        project.addBlock(std::move(c.block));
    }
    const auto scene = project.makeScene();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Ple::Es::Block* item = scene->findBlock(blocks[i]->id());
        EXPECT_EQ(item->orientation(), c.orientation);
        // The number is the renderer's code for the turn and not an angle: a generator has 3 with
        // connectors at -90 degrees, a terminator 1 with 90, a global 2 with -135.
        EXPECT_EQ(item->renderer()->orientation(), c.contentRotation);
        EXPECT_EQ(item->isEmitterLevel(), c.emitterLevel);
        EXPECT_EQ(item->isOutputStage(), c.outputStage);
        EXPECT_EQ(item->isParticleParam(), c.particleParam);
        for (size_t k = 0; k < item->sceneBlock()->numConnectorItems(); ++k) {
            EXPECT_EQ(item->sceneBlock()->connectorItem(k)->rotation(), c.connectorRotation);
        }
        // Body, outlines and picture take one transform; the labels stay upright.
        const QTransform t = item->sceneBlock()->transform();
        // The outlines are drawn in the coordinates of the unturned body, so they fit only under
        // the same transform as the picture. The item itself stays without a transform, which
        // would otherwise also turn the labels.
        EXPECT_EQ(item->selectionItem()->transform(), t);
        EXPECT_EQ(item->errorItem()->transform(), t);
        EXPECT_EQ(item->transform(), QTransform());
        const QRectF r = item->sceneBlock()->localBodyRect();
        // Width and height belong to the body before the turn. A generator of 90 by 40 has its
        // corner (0, 40) mapped to (0, 0), (0, 0) to (40, 0) and (90, 40) to (0, 90), so on the
        // screen it takes 40 by 90.
        const double w = r.width();
        const double h = r.height();
        const QGraphicsSimpleTextItem* caption = item->sceneBlock()->captionItem();
        switch (c.orientation) {
        case Ple::Es::OrientationGenerator:
            // A quarter turn clockwise, the former bottom-left corner at the origin.
            EXPECT_TRUE(near(t.map(QPointF(0, h)), QPointF(0, 0)));
            EXPECT_TRUE(near(t.map(QPointF(0, 0)), QPointF(h, 0)));
            EXPECT_TRUE(near(t.map(QPointF(w, h)), QPointF(0, w)));
            break;
        case Ple::Es::OrientationGlob:
            EXPECT_TRUE(near(t.map(QPointF(0, 0)), QPointF(w, h)));
            // A step of 1 to the right becomes (-0.707, 0.707). With y pointing down that is a
            // turn of 135 degrees clockwise, the turn which the connectors' -135 cancels.
            EXPECT_TRUE(near(t.map(QPointF(1, 0)), QPointF(w - std::sqrt(0.5), h + std::sqrt(0.5))));
            // The caption under the body, turned 180°.
            EXPECT_EQ(caption->rotation(), 180.0);
            // This is the usual caption place (0, -17) turned by 180 degrees about the centre of
            // the body: x becomes w - 0 and y becomes h + 17.
            EXPECT_EQ(caption->pos(), QPointF(w, h + 17.0));
            break;
        case Ple::Es::OrientationOutput:
            // A quarter turn counter-clockwise, the former top-right corner at the origin.
            EXPECT_TRUE(near(t.map(QPointF(w, 0)), QPointF(0, 0)));
            EXPECT_TRUE(near(t.map(QPointF(0, 0)), QPointF(0, w)));
            EXPECT_TRUE(near(t.map(QPointF(w, h)), QPointF(h, 0)));
            break;
        default:
            EXPECT_TRUE(t.isIdentity());
            break;
        }
        if (c.orientation != Ple::Es::OrientationGlob) {
            EXPECT_EQ(caption->rotation(), 0.0);
            EXPECT_EQ(caption->pos(), QPointF(0, -17.0));
        }
        // The picture sits at the item's origin; turned bodies still start there.
        const QRectF body = item->bodyRect().translated(-item->pos());
        // The rectangle of the body has a margin of 3 pixels on each side, the same that makes it
        // 6 pixels wider than the renderer's body in the style test below. A global is exempt,
        // since its body lies askew after its turn.
        EXPECT_NEAR(body.left(), c.orientation == Ple::Es::OrientationGlob ? body.left() : -3.0, 1e-4);
    }
}

// The selection outline with its pen of width 3 reaches 4 + 1.5 = 5.5 pixels from the body, so the
// error outline at 9 pixels stays apart from it and both can be seen when a selected block has an
// error.
TEST(BlockItem, SelectionAndErrorOutlinesRunFourAndNinePixelsOutsideTheBody)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    const QRectF body = item->renderer()->outlinePath().boundingRect();
    const QRectF selection = item->selectionItem()->path().boundingRect();
    const QRectF error = item->errorItem()->path().boundingRect();
    EXPECT_NEAR(selection.left(), body.left() - 4, 0.01);
    EXPECT_NEAR(selection.right(), body.right() + 4, 0.01);
    EXPECT_NEAR(selection.top(), body.top() - 4, 0.01);
    EXPECT_NEAR(selection.bottom(), body.bottom() + 4, 0.01);
    EXPECT_NEAR(error.left(), body.left() - 9, 0.01);
    EXPECT_NEAR(error.bottom(), body.bottom() + 9, 0.01);
    // The item's outline is the path of the selection, so whatever works with outline() takes in
    // the 4 pixels around the body as well.
    EXPECT_EQ(item->outline(), item->selectionItem()->path());

    // Both outlines exist from the start and are hidden. Selecting shows the first one; the error
    // outline waits for export issues, which have a test of their own.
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

// Changes a value of the style that function blocks share and expects the item to draw itself
// again at once, with its selection outline and body rectangle following, although nobody calls
// refresh().
TEST(BlockItem, AStyleChangeOfItsFamilyDrawsItAgainWithItsOutline)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    const Ple::Es::Block* item = scene->findBlock(lerp.id());
    Ple::Br::Style* style = Ple::Br::FuncStyle::instance();
    // The style instance outlives this test, so the old width is kept here and put back at the
    // end. Without that, later tests would measure function blocks with cells 10 pixels wider.
    const float cellWidth = style->cellWidth();
    const uint64_t renders = item->sceneBlock()->renderCount();
    style->setCellWidth(cellWidth + 10.0f);
    // One change of the style must cost exactly one render. More than one would mean that the item
    // reacts several times to the same signal.
    EXPECT_EQ(item->sceneBlock()->renderCount(), renders + 1);
    const double width = item->renderer()->bodyRect().width();
    // The selection outline adds 4 pixels on each side, 8 in all, and the body rectangle 3 on each
    // side, 6 in all. Both are compared with the new width of the body.
    EXPECT_NEAR(item->selectionItem()->path().boundingRect().width(), width + 8, 0.01);
    EXPECT_NEAR(item->bodyRect().width(), width + 6, 0.01);
    style->setCellWidth(cellWidth);
}

// A refresh compares what was drawn last with the block's revision and with its reflected state,
// and renders when either differs. The return value tells whether it did, and renderCount()
// confirms it.
TEST(BlockItem, RendersAgainOnlyWhenTheRevisionOrTheReflectedStateChanged)
{
    SchemeTest::SchemeProject project;
    Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    const uint64_t renders = item->sceneBlock()->renderCount();
    EXPECT_FALSE(item->refresh());
    // With true the picture is rendered although nothing has changed, with false it is rendered
    // only for a change. The pair of calls therefore raises the count by one.
    EXPECT_TRUE(item->sceneBlock()->refreshPicture(true));
    EXPECT_FALSE(item->sceneBlock()->refreshPicture(false));
    EXPECT_EQ(item->sceneBlock()->renderCount(), renders + 1);
    // The setter gives the block a new revision. The first refresh draws it and remembers that
    // revision, so the second one finds nothing to do.
    lerp.setTo(2.0f);
    EXPECT_TRUE(item->refresh());
    EXPECT_FALSE(item->refresh());

    // A reflected block that becomes the emitter's own keeps its revision but is drawn again.
    Plm::Emitter& reflection = project.addReflectingEmitter();
    // The reflecting emitter holds a reflected copy of the one lerp block, and the copy is what
    // the second scene shows.
    ASSERT_EQ(reflection.allBlocks().size(), 1u);
    Plm::Block& copy = reflection.allBlocks().get(0);
    const auto reflectedScene = project.makeScene(reflection);
    Ple::Es::Block* copyItem = reflectedScene->findBlock(copy.id());
    EXPECT_TRUE(copyItem->sceneBlock()->isReflected());
    EXPECT_EQ(copyItem->renderer()->borderColor(), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(copyItem->refresh());
    // The revision is remembered and asserted to be unchanged, because otherwise the refresh below
    // would prove nothing about the reflected state.
    const auto revision = copy.revision();
    reflection.separate();
    ASSERT_EQ(copy.revision(), revision);
    EXPECT_FALSE(copyItem->sceneBlock()->isReflected());
    // isReflected() already answers for the separated block, but the picture still has to be drawn
    // again. A refresh that went by the revision alone would keep the grey border of a reflected
    // block.
    EXPECT_TRUE(copyItem->refresh());
    EXPECT_EQ(copyItem->renderer()->borderColor(), QColor(0x1E, 0xFF, 0x00));
}

// Connector items are kept as long as the block has the same connectors, because their place on
// the outline would be lost with them. Only a changed set of connectors makes new items.
TEST(BlockItem, ConnectorItemsAreRebuiltOnlyWhenTheConnectorSetChanged)
{
    SchemeTest::SchemeProject project;
    Plm::BlockFuncExpression& expression = project.add(Plm::BlockFuncExpression::create());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(expression.id());
    Ple::SceneBlock* picture = item->sceneBlock();
    ASSERT_EQ(picture->numConnectorItems(), 3u);
    // The addresses of the items are kept to recognise them later: equal pointers mean that the
    // items were reused and not replaced by equal ones.
    std::vector<Ple::Connector*> before;
    for (size_t i = 0; i < 3; ++i) {
        before.push_back(picture->connectorItem(i));
    }
    // The parameter is put at 0.3, away from the value it was built with, so that a reset would
    // show. Pinning then changes the block's revision without touching its connectors.
    before[1]->setParam(0.3f);
    expression.setPinned(true);
    EXPECT_TRUE(item->refresh());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(picture->connectorItem(i), before[i]);
    }
    EXPECT_EQ(before[1]->param(), 0.3f);
    // The body was drawn again, so the position is compared with the outline of the renderer as it
    // is now and not with the earlier position.
    EXPECT_EQ(before[1]->pos(), item->renderer()->contourPoint(0.3f));

    expression.setNumInputs(3u);
    EXPECT_TRUE(item->refresh());
    ASSERT_EQ(picture->numConnectorItems(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(picture->connectorItem(i)->connector(), expression.connectorAt(i));
        // New items start evenly spaced at (index + 1) / (count + 1), here 1/5, 2/5, 3/5 and 4/5.
        // Item 1 had been moved to 0.3 and is back at 0.4, which shows that the old items were not
        // carried over.
        EXPECT_EQ(picture->connectorItem(i)->param(), static_cast<float>(i + 1) / 5.0f);
        // Connector 0 is the output, named "result". The inputs follow from connector 1, so input
        // names are one index behind the connectors.
        EXPECT_EQ(picture->connectorItem(i)->label(),
                  i == 0 ? QStringLiteral("result") : QString::fromStdString(expression.inputName(i - 1)));
    }
}

// Two blocks side by side with two links from the same output. The test follows the layout in its
// two steps: first the target of each connector on the outline, then the distance kept between
// connectors that aim at nearly the same place.
TEST(BlockItem, ConnectorsAimAtTheirLinkedBlocksAndKeepTenPixelsApart)
{
    SchemeTest::SchemeProject project;
    auto left = std::make_unique<Lerp>();
    auto right = std::make_unique<Lerp>();
    right->setPosition({400.0f, 0.0f});
    // The references are taken before the blocks are moved into the project. They stay valid,
    // since the move hands over the pointer and leaves the blocks where they are.
    const Lerp& a = *left;
    const Lerp& b = *right;
    project.addBlock(std::move(left));
    project.addBlock(std::move(right));
    project.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    project.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::ToKey);
    const auto scene = project.makeScene();
    const Ple::Es::Block* aItem = scene->findBlock(a.id());
    const Ple::Es::Block* bItem = scene->findBlock(b.id());

    // The output faces the block it feeds.
    const Ple::Connector* output = scene->findConnectorItem(a.connectorRefByKey(Lerp::OutputKey));
    // The target is the outline parameter nearest to the centre of the linked block. The checks
    // after it put the result into plain terms: at the right edge of the body, pointing right.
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
    // The unlinked input keeps the parameter from its construction. A lerp has four connectors and
    // this one comes last, so it is (3 + 1) / 5.
    EXPECT_EQ(interp->targetParam(), 4.0f / 5.0f);
    std::vector<float> params{from->param(), to->param(), interp->param()};
    // The test does not say which of the three comes first on the outline. Sorting makes
    // neighbours adjacent, so two differences are enough to check the distances.
    std::sort(params.begin(), params.end());
    const float length = bItem->renderer()->contourLength();
    // Parameters are shares of the outline, so a difference becomes pixels only when multiplied by
    // its length. On an outline of 300 pixels the 10 pixels would be a difference of 0.033.
    EXPECT_GE((params[1] - params[0]) * length, 10.0f);
    EXPECT_GE((params[2] - params[1]) * length, 10.0f);
    EXPECT_LT(from->outwardDirection().x(), -0.9);
    EXPECT_LT(to->outwardDirection().x(), -0.9);
}

// Checks where the labels of a scene end up: each leader begins at its connector, no two texts
// overlap, and the scene's list of taken areas holds the caption and the labels. Afterwards an
// input without a name has to lose its label until it is named again.
TEST(BlockItem, LabelsSitBesideTheirConnectorsAndHideWithoutText)
{
    SchemeTest::SchemeProject project;
    Plm::BlockFuncExpression& expression = project.add(Plm::BlockFuncExpression::create());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(expression.id());
    ASSERT_EQ(item->labels().size(), 3u);
    std::vector<QRectF> placed;
    // The labels are kept in a map from connector to label, so the connector's item is looked up
    // to compare its text and its position.
    for (const auto& [connector, label] : item->labels()) {
        const Ple::Connector* owner = item->sceneBlock()->findConnector(connector);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->textItem()->text(), owner->label());
        // The leader starts at the connector.
        const QPointF start = label->leaderItem()->path().elementAt(0);
        // One pixel of tolerance is needed because the leader's start is rounded in the
        // coordinates of the label, while the connector's position is rounded here in those of the
        // scene.
        EXPECT_NEAR(label->mapToScene(start).x(), std::round(owner->scenePos().x()), 1.0);
        EXPECT_NEAR(label->mapToScene(start).y(), std::round(owner->scenePos().y()), 1.0);
        placed.push_back(label->mapRectToScene(label->textItem()->boundingRect()));
    }
    // Compares each pair once, by starting k after i. The rectangles are in scene coordinates,
    // since each label has a coordinate system of its own.
    for (size_t i = 0; i < placed.size(); ++i) {
        for (size_t k = i + 1; k < placed.size(); ++k) {
            EXPECT_FALSE(placed[i].intersects(placed[k])) << i << " " << k;
        }
    }
    // The caption's area is taken first; every label's area after it.
    ASSERT_EQ(scene->labelAreas().size(), 4u);
    EXPECT_EQ(scene->labelAreas().front(), item->sceneBlock()->captionItem()->sceneBoundingRect());

    // Connector 1 is the first input, after the output at 0. The connector is the key of the label
    // map and does not depend on the name, so it still finds the label after renaming.
    const Plm::Connector firstInput = expression.connectorAt(1);
    expression.setInputName(0, std::string());
    // Renaming changes the model alone. The label follows when the scene is synchronised, and it
    // is then hidden instead of removed, so at() finds it in both states.
    scene->syncWithModel();
    EXPECT_FALSE(item->labels().at(firstInput)->isVisible());
    expression.setInputName(0, std::string("speed"));
    scene->syncWithModel();
    EXPECT_TRUE(item->labels().at(firstInput)->isVisible());
    EXPECT_EQ(item->labels().at(firstInput)->textItem()->text(), QStringLiteral("speed"));
}

// Two compilers report on the same block, one without any issue. The item has to collect the
// errors of both and show a ring at precisely the input that is listed as unconnected.
TEST(BlockItem, ExportIssuesShowTheErrorOutlineWithItsMessagesAndTheRingsOfListedInputs)
{
    SchemeTest::SchemeProject project;
    Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto clean = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    auto failing = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    // The invalid block, the unconnected input and the errors are separate entries in the
    // compiler's result. The first goes with the outline, the second with the ring and the errors
    // with the tool tip.
    failing->addInvalidBlock(lerp);
    failing->addUnconnectedInput(lerp.connectorRefByKey(Lerp::ToKey));
    Plm::ExportError first = Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "JS", project.emitter().id(),
                                                  lerp.id());
    first.message = "Not in JavaScript";
    // The copy is made after the first message is set and differs from it in the message alone.
    // Errors that agree in everything else are still both shown, in the order they were added.
    Plm::ExportError second = first;
    second.message = "Nor with a ring";
    failing->addError(first);
    failing->addError(second);

    item->setExportIssues({clean, failing});
    EXPECT_TRUE(item->errorItem()->isVisible());
    EXPECT_EQ(item->errorItem()->toolTip(), QStringLiteral("Not in JavaScript\n\nNor with a ring"));
    for (size_t i = 0; i < item->sceneBlock()->numConnectorItems(); ++i) {
        const Ple::Connector* connector = item->sceneBlock()->connectorItem(i);
        // The loop runs over all connectors, so it checks the rings that must be hidden as well as
        // the one that must show.
        EXPECT_EQ(connector->isRingVisible(), connector->connector().index == Lerp::ToKey) << i;
    }
    // Each call replaces what the previous one set. Passing the clean result alone therefore has
    // to take away the outline, its tool tip and the ring.
    item->setExportIssues({clean});
    EXPECT_FALSE(item->errorItem()->isVisible());
    EXPECT_TRUE(item->errorItem()->toolTip().isEmpty());
    for (size_t i = 0; i < item->sceneBlock()->numConnectorItems(); ++i) {
        EXPECT_FALSE(item->sceneBlock()->connectorItem(i)->isRingVisible());
    }
}

// A block a target runs otherwise than the preview shows the note outline with the notes, each
// once whichever compilers note it, and a screen reader hears them in its description; a block
// refused as well shows the error outline, the notes after the messages in its tool tip.
TEST(BlockItem, ExportNotesShowTheNoteOutlineAndAreOnTheBus)
{
    SchemeTest::SchemeProject project;
    Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto noting = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    // The second compiler gives the same note as the first. The tool tip and the message list
    // below must hold it once.
    auto again = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    auto failing = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    Plm::ExportError note = Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "GPU33", project.emitter().id(),
                                                 lerp.id());
    note.message = "GPU33: Runs its own way.";
    noting->addNote(note);
    again->addNote(note);
    failing->addInvalidBlock(lerp);
    // The refusal starts as a copy of the note and differs in target and message. It is added as
    // an error, which makes the block show the error outline instead of the note outline.
    Plm::ExportError refusal = note;
    refusal.target = "JS";
    refusal.message = "Not in JavaScript";
    failing->addError(refusal);
    // The accessibility support has to be installed before the interface is asked for, since Qt
    // finds interfaces of such objects through what has been installed.
    Ple::installSchemeAccessibility();
    QAccessibleInterface* block = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(block, nullptr);
    // The recorder is created before the issues are set, so it hears the change of the description
    // that the first call causes.
    WidgetTesting::BusRecorder bus;

    item->setExportIssues({noting, again});
    EXPECT_TRUE(item->noteItem()->isVisible());
    EXPECT_FALSE(item->errorItem()->isVisible());
    EXPECT_EQ(item->noteItem()->toolTip(), QStringLiteral("GPU33: Runs its own way."));
    EXPECT_EQ(item->exportMessages(), QStringList{"GPU33: Runs its own way."});
    const QString described = block->text(QAccessible::Description);
    // In the description the parts are separated by ". " and the last one loses its own full stop,
    // so "Runs its own way." is heard without a doubled stop.
    EXPECT_TRUE(described.endsWith(". GPU33: Runs its own way")) << described.toStdString();
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, block->text(QAccessible::Name))) << bus.dump().toStdString();

    item->setExportIssues({noting, failing});
    EXPECT_FALSE(item->noteItem()->isVisible());
    EXPECT_TRUE(item->errorItem()->isVisible());
    // The tool tip separates messages by an empty line and puts the error first, although the
    // compiler with the note comes first in the list.
    EXPECT_EQ(item->errorItem()->toolTip(), QStringLiteral("Not in JavaScript\n\nGPU33: Runs its own way."));
    EXPECT_TRUE(block->text(QAccessible::Description).endsWith(". Not in JavaScript. GPU33: Runs its own way"));

    // Without clearing, the events recorded so far would satisfy the check further down, whether
    // or not the cleared issues are announced.
    bus.clear();
    item->setExportIssues({});
    EXPECT_FALSE(item->noteItem()->isVisible());
    EXPECT_FALSE(item->errorItem()->isVisible());
    EXPECT_TRUE(item->exportMessages().isEmpty());
    EXPECT_FALSE(block->text(QAccessible::Description).contains("GPU33"));
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, block->text(QAccessible::Name)));
    // Nothing new: nothing told.
    bus.clear();
    // The issues are empty already, so the description stays the same. Announcing it all the same
    // would make a screen reader repeat itself at every export that finds nothing.
    item->setExportIssues({});
    EXPECT_FALSE(bus.told(QAccessible::DescriptionChanged, block->text(QAccessible::Name)));
}

// Renders a block into an image and compares its size with a picture of the same block laid out in
// a scene here. The block is never added to an emitter; the function gets it as a plain pointer.
TEST(BlockImage, ThePictureHasTenPixelsOfMarginOnTheBackground)
{
    SchemeTest::SchemeProject project;
    Plm::BlockFuncExpression expression;
    QString help;
    QString caption;
    const QColor background(0x19, 0x23, 0x2D);
    const std::unique_ptr<QImage> image = Ple::renderBlockImage(&expression, background, &help, &caption);
    ASSERT_TRUE(image);
    EXPECT_EQ(caption, QStringLiteral("Expression"));
    EXPECT_FALSE(help.isEmpty());
    // The picture with its caption above it and its connectors.
    auto accessor = std::make_shared<Ple::BlockAccessorDirect>(&expression);
    QGraphicsScene scene;
    auto* picture = new Ple::SceneBlock(Ple::Br::createRenderer(accessor, true), accessor, true);
    scene.addItem(picture);
    // The bounding rectangle of all items includes the caption and the connectors, which stick out
    // of the body. It is the measure of the image before the margin is added.
    const QRectF content = scene.itemsBoundingRect();
    // The 10 pixels are the margins of both sides together and the 1 makes up for cutting off the
    // fraction: a content of 120.4 gives 131 pixels.
    EXPECT_EQ(image->width(), static_cast<int>(content.width() + 10 + 1));
    EXPECT_EQ(image->height(), static_cast<int>(content.height() + 10 + 1));
    // The last pixel of the image lies in the margin, so it has to show the background colour.
    EXPECT_EQ(image->pixelColor(image->width() - 1, image->height() - 1), background);
    EXPECT_EQ(image->format(), QImage::Format_ARGB32);
    // The body is drawn where the picture lies.
    const QPointF bodyCentre = picture->mapToScene(picture->localBodyRect().center()) - content.topLeft();
    EXPECT_NE(image->pixelColor(bodyCentre.toPoint()), background);
    // The palette's pictures have no error rings.
    for (size_t i = 0; i < picture->numConnectorItems(); ++i) {
        EXPECT_EQ(picture->connectorItem(i)->ringItem(), nullptr);
    }
    // Without a block there is no image, and the caller gets a null pointer. Help and caption can
    // be left out of the call.
    EXPECT_EQ(Ple::renderBlockImage(nullptr, background), nullptr);
}

} // namespace BlockItemTests

// ---- Links ----
// The links between connectors, the reflection links and the link being dragged: their pens,
// colours and paths.

namespace BlockLinkTests {

using Lerp = Plm::BlockFuncLerp<float>;

using BrTest::pointsOf;

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A user parameter whose initial value is fed by another one of the same type.
template <typename T>
Plm::Link linkParams(SchemeTest::SchemeProject& project)
{
    using Param = Plm::BlockParamUserTyped<T>;
    // The two parameters are put into the project by this function, so each call adds two blocks
    // and one link. The initial value of the target is its input.
    const Param& source = project.add(Param::create());
    const Param& target = project.add(Param::create());
    project.emitter().connectBlocks(source, Param::OutputKey, target, Param::InitKey);
    // A new link is appended, so the last index is the one just made. It is returned by value, so
    // the caller's copy does not depend on the emitter's list when further links are added.
    return project.emitter().linkAt(project.emitter().numLinks() - 1);
}

// Three components are drawn with 2 pixels, two with 1.5 and one with 1. A quaternion is drawn
// like a single float, although it has four components.
TEST(BlockLink, ThePenWidensWithTheValueType)
{
    SchemeTest::SchemeProject project;
    // The initialisers of the rows run from top to bottom, and each one adds its link to the
    // project. The scene is made after the table, so that it holds all four links.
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
        const Ple::BlockLink* item = scene->linkItems().at(c.link);
        EXPECT_EQ(item->link(), c.link);
        EXPECT_EQ(item->pen().widthF(), c.width);
        EXPECT_EQ(item->pen().color(), QColor(0x85, 0x90, 0x9d));
        EXPECT_FALSE(item->path().isEmpty());
        EXPECT_EQ(item->zValue(), -1.0);
        EXPECT_FALSE(item->errorItem()->isVisible());
    }
}

// The same link is looked at in two emitters. In the reflecting one it is a reflected link with
// the darker colour, while the scene of the source emitter keeps drawing it in the normal one.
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

// Recomputes the expected curve from the connectors' positions and directions and compares it
// point by point with the drawn path, for a target far away, one close by and one on the other
// side of the source.
TEST(BlockLink, LeavesTheInputStraightAndBendsTowardTheOutputWithAPullOfAtMost70)
{
    SchemeTest::SchemeProject project;
    const struct {
        glm::vec2 target;
    } cases[] = {{{600.0f, 300.0f}}, {{150.0f, 40.0f}}, {{-300.0f, 0.0f}}};
    // The blocks and links of the earlier rounds stay in the project. Each round therefore takes
    // the last link of the emitter and makes a new scene.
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
        const Plm::Link& link = project.emitter().linkAt(project.emitter().numLinks() - 1);
        const Ple::BlockLink* item = scene->linkItems().at(link);
        const Ple::Connector* input = scene->findConnectorItem(link.input);
        const Ple::Connector* output = scene->findConnectorItem(link.output);
        // Both directions point away from their blocks. The arrow's tip lies 5.5 pixels out from
        // the input's centre and the curve begins 7 pixels further, at 12.5, which leaves the gap
        // for the head. At the output the curve ends 5.5 pixels out.
        const QPointF dI = input->outwardDirection();
        const QPointF dO = output->outwardDirection();
        const QPointF tip = input->scenePos() + (input->boundingRect().width() / 2 - 1) * dI;
        const QPointF start = tip + 7.0 * dI;
        const QPointF end = output->scenePos() + (output->boundingRect().width() / 2 - 1) * dO;
        // The control points are moved out by a third of the distance, at most 70: a distance of
        // 150 gives 50, a distance of 300 gives 70 instead of 100.
        const double pull = std::min(distance(start, end) / 3, 70.0);
        const std::vector<QPointF> points = pointsOf(item->path());
        // The curve, then the closed arrow head with its point on the input's rim.
        ASSERT_EQ(points.size(), 4u + 4u);
        // The first four points are one cubic curve: its start, two control points and its end.
        // The other four are the head, three corners and the first one again to close it.
        EXPECT_NEAR(distance(points[0], start), 0.0, 1e-4);
        EXPECT_NEAR(distance(points[1], start + pull * dI), 0.0, 1e-3);
        EXPECT_NEAR(distance(points[2], end + pull * dO), 0.0, 1e-3);
        EXPECT_NEAR(distance(points[3], end), 0.0, 1e-4);
        // The head points against the input's outward direction, into the connector. Its length of
        // 7 is the same 7 that was added to the curve's start.
        const QPolygonF head = QtExt::arrowHeadPolygon(tip, -dI, 7, 3, true);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(distance(points[4 + i], head[i]), 0.0, 1e-4) << i;
        }
        // Nothing moved: the next refresh keeps the path.
        const QPainterPath before = item->path();
        // Comparing the paths shows that a refresh without any movement gives the same curve. A
        // refresh that added to the old path would double its points.
        scene->refreshLinks();
        EXPECT_EQ(item->path(), before);
    }
}

// Three links that cannot be drawn in this scene: their input block is unknown, their input
// connector does not exist on a known block, or their output block is unknown.
TEST(BlockLink, ALinkWhoseBlockOrConnectorIsNotShownDrawsNothing)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    const Plm::ConnectorRef output = lerp.connectorRefByKey(Lerp::OutputKey);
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
        // The link item is made directly, because a link like these is not in the emitter and the
        // scene has no item for it. updatePath() looks up both ends and has to leave an empty
        // path, for the highlight too, when one is not found.
        Ple::BlockLink link(scene.get(), c.link);
        link.updatePath();
        EXPECT_TRUE(link.path().isEmpty());
        EXPECT_TRUE(link.errorItem()->path().isEmpty());
    }
}

// Export results mark links as circular one by one. The highlight is a second path item that
// copies the path of its link, so it has to be kept up to date whenever the link is drawn again.
TEST(BlockLink, CircularLinksShowTheirErrorHighlight)
{
    SchemeTest::SchemeProject project;
    const Plm::Link first = linkParams<float>(project);
    const Plm::Link second = linkParams<glm::vec3>(project);
    const auto scene = project.makeScene();
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, project.emitter());
    // Only the second link is listed, so the first one shows that the highlight goes by the link
    // and not by the emitter.
    compiler->addCircularLink(second);
    scene->applyExportResults({compiler});
    EXPECT_FALSE(scene->linkItems().at(first)->errorItem()->isVisible());
    const QGraphicsPathItem* error = scene->linkItems().at(second)->errorItem();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->path(), scene->linkItems().at(second)->path());
    EXPECT_EQ(error->pen().color(), QColor(Qt::red));
    // The marked link carries three components and is drawn with 2 pixels. The red line of 3
    // pixels lies behind it and shows half a pixel on either side.
    EXPECT_EQ(error->pen().widthF(), 3.0);
    EXPECT_LT(error->zValue(), 0.0);
    // The highlight follows the link when a block moves.
    scene->findBlock(second.input.blockId)->moveBy(0, 80);
    // Moving the item alone does not change the paths. The refresh recomputes the link, and the
    // highlight must take over the new path in the same step.
    scene->refreshLinks();
    EXPECT_EQ(error->path(), scene->linkItems().at(second)->path());
    // An empty list of results clears the highlight; results are replaced and do not add up.
    scene->applyExportResults({});
    EXPECT_FALSE(error->isVisible());
}

// The reflection and its source are in the same emitter here, so the line can run between the
// centres of two items in the scene. The name beside the line is for sources from outside and
// stays hidden.
TEST(BlockReflectionLink, ADottedLineFromTheSourceBlockInTheScheme)
{
    SchemeTest::SchemeProject project;
    const Lerp& source = project.add(std::make_unique<Lerp>());
    Plm::Block* copy = project.emitter().addReflectionOf(source);
    ASSERT_TRUE(copy);
    // The copy is moved away from its source so that the two centres differ and the line has a
    // length.
    copy->asFunc()->setPosition({300.0f, 100.0f});
    const auto scene = project.makeScene();
    ASSERT_EQ(scene->reflectionLinkItems().size(), 1u);
    const Ple::BlockReflectionLink* item = scene->reflectionLinkItems().begin()->second;
    EXPECT_EQ(item->sourceId(), source.id());
    EXPECT_EQ(item->blockId(), copy->id());
    EXPECT_EQ(item->pen().style(), Qt::DotLine);
    EXPECT_EQ(item->pen().widthF(), 2.0);
    // The line takes the colour of the reflection's border, so it is compared with the renderer of
    // the copy and not with a fixed value.
    EXPECT_EQ(item->pen().color(), scene->findBlock(copy->id())->renderer()->borderColor());
    EXPECT_FALSE(item->nameItem()->isVisible());
    EXPECT_EQ(pointsOf(item->path()),
              (std::vector<QPointF>{scene->findBlock(source.id())->sceneBlock()->sceneBoundingRect().center(),
                                    scene->findBlock(copy->id())->sceneBlock()->sceneBoundingRect().center()}));

    // The source leaves the scheme: the reflection goes with its source.
    project.emitter().removeBlock(source.id());
    // Removing the source changes the model; the scene drops the items of the block and of the
    // line when it is synchronised.
    scene->syncWithModel();
    EXPECT_TRUE(scene->reflectionLinkItems().empty());
}

// The source is a resource of the effect and has no item in this scheme. In place of the source
// the link draws its name, underlined, and runs from the underline to the reflection.
TEST(BlockReflectionLink, AnEffectLevelSourceIsNamed50PixelsUpAndRight)
{
    SchemeTest::SchemeProject project;
    auto resource = std::make_unique<Plm::SystemResourceBlock>(Plm::BlockFuncRandom::create());
    resource->rename("gusts");
    // The reference is taken before the resource is moved into the effect. The resource keeps
    // owning the block, so the reference stays valid until the resource is removed.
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
    // Items are placed by their upper left corner, so the height of the text is subtracted to put
    // its lower left corner 50 pixels to the right of the centre and 50 above it. With a height of
    // 16 the item sits 66 above.
    EXPECT_EQ(name->pos(), QPointF(e.x() + 50, e.y() - 50 - label.height()));
    // The path starts at the right end of the text, runs under it to the left end and from there
    // down to the centre of the block.
    EXPECT_EQ(pointsOf(item->path()),
              (std::vector<QPointF>{{e.x() + 50 + label.width(), e.y() - 50}, {e.x() + 50, e.y() - 50}, e}));

    // A source that is gone hides the name.
    const boost::uuids::uuid sharedId = shared.id();
    project.effect().removeResource(sharedId);
    // The id was copied because the block goes away with its resource. The link made here names a
    // source that no longer exists and has to hide the name when it is updated.
    Ple::BlockReflectionLink orphan(scene.get(), sharedId, copy->id());
    orphan.updatePath();
    EXPECT_FALSE(orphan.nameItem()->isVisible());
}

// Recomputes the dashed curve of a link being dragged. It has a connector at its start but only a
// point at its end, so the second control point cannot come from a connector's direction and is
// derived from the first one.
TEST(TempBlockLink, LeavesItsConnectorOutwardAndReachesTheCursorAlongTheLineFromTheFirstControlPoint)
{
    SchemeTest::SchemeProject project;
    const Lerp& lerp = project.add(std::make_unique<Lerp>());
    const auto scene = project.makeScene();
    const Ple::Connector* output = scene->findConnectorItem(lerp.connectorRefByKey(Lerp::OutputKey));
    const QPointF s = output->scenePos();
    // The cursor is about 323 pixels away. A third of that is 107.7, more than the cap, so both
    // control points lie 70 pixels from their ends.
    const QPointF e = s + QPointF(120, 300);
    scene->showTempLink(output, e);
    const Ple::TempBlockLink* temp = scene->tempLink();
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->start(), output->ref());
    EXPECT_EQ(temp->pen().style(), Qt::DashLine);
    EXPECT_EQ(temp->pen().color(), QColor(0x85, 0x90, 0x9d));
    const double d = std::min(distance(s, e) / 3, 70.0);
    const QPointF c1 = s + d * output->outwardDirection();
    // This is the unit vector from the cursor toward the first control point. The second control
    // point lies on it, so the curve arrives at the cursor along that line.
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
    // Showing the link again moves the item that exists. During a drag this happens with every
    // mouse move, so a new item each time would be waste.
    EXPECT_EQ(scene->tempLink(), temp);
    EXPECT_EQ(temp->path().currentPosition(), s);
    // The distance is 0 and so is the pull, which puts the first control point on the cursor.
    // Normalising the vector between them would divide 0 by 0; instead all points have to be the
    // connector's position.
    for (const QPointF& point : pointsOf(temp->path())) {
        EXPECT_EQ(point, s);
    }
    scene->hideTempLink();
    // Hiding removes the item, so the next drag starts with a new one and tempLink() tells whether
    // a link is being dragged.
    EXPECT_EQ(scene->tempLink(), nullptr);
}

} // namespace BlockLinkTests

// ---- Drag data ----
// The ids that drags carry: the canonical text is the only one read, the stream's defaults written,
// broken data stops the reading.

namespace DragDataTests {

using Ple::SchemeDrag::parseCanonicalUuid;
using Uuid = boost::uuids::uuid;

// The bytes rise in the first half and fall in the second, and no two are equal, so a swapped or
// reversed byte changes the text.
const Uuid Id{{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};

// The accepted form is 36 characters long: 32 hexadecimal digits in either case with dashes after
// digits 8, 12, 16 and 20. Other spellings of the same id, such as braces or no dashes, are
// refused.
TEST(DragData, CanonicalIdTextIsTheOnlyOneRead)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Several of the refused rows are 36 characters long as well: those with a space at either
    // end, the one with the first dash moved, the one ending in g and the one with a plus sign.
    // They pass a check of the length and have to fail on their characters.
    const Case cases[] = {
        {"01234567-89ab-cdef-fedc-ba9876543210", true},
        {"01234567-89AB-CDEF-FEDC-BA9876543210", true},
        {"01234567-89aB-cDeF-FEdc-bA9876543210", true},
        {"{01234567-89ab-cdef-fedc-ba9876543210}", false},
        {"0123456789abcdeffedcba9876543210", false},
        {"01234567-89ab-cdef-fedc-ba987654321", false},
        {"01234567-89ab-cdef-fedc-ba98765432100", false},
        {" 01234567-89ab-cdef-fedc-ba987654321", false},
        {"01234567-89ab-cdef-fedc-ba987654321 ", false},
        {"0123456-789ab-cdef-fedc-ba9876543210", false},
        {"01234567-89ab-cdef-fedc-ba987654321g", false},
        {"01234567+89ab-cdef-fedc-ba9876543210", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const boost::optional<Uuid> id = parseCanonicalUuid(QByteArray(c.text));
        EXPECT_EQ(id.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*id, Id);
        }
    }
}

TEST(DragData, IdsAreWrittenAsLowerCaseStringsOfTheStreamsDefaults)
{
    // The second id is all zeros, to see that it is written and read like any other and not taken
    // for a missing one.
    const QByteArray payload = Ple::SchemeDrag::writeIdList({Id, Uuid{}});
    // Two strings of 36 UTF-16 code units, each after its byte length (big-endian), no count.
    ASSERT_EQ(payload.size(), 2 * (4 + 72));
    // 0x48 is 72, the length in bytes of 36 characters of two bytes each. The next two bytes,
    // 0x0030, are the first character, the digit 0.
    EXPECT_EQ(payload.left(6), QByteArray("\x00\x00\x00\x48\x00\x30", 6));
    // Reading with a plain QDataStream shows that any reader with the default settings can take
    // the strings, and atEnd() that nothing else was written after them.
    QDataStream stream(payload);
    QString first;
    QString second;
    stream >> first >> second;
    EXPECT_EQ(first, "01234567-89ab-cdef-fedc-ba9876543210");
    EXPECT_EQ(second, "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(Ple::SchemeDrag::readIdList(payload), (std::vector<Uuid>{Id, Uuid{}}));
}

// Reading goes through the strings one after the other. A complete string that is no id is passed
// over, while a string that cannot be read ends the loop and keeps what has been collected.
TEST(DragData, ReadingSkipsItemsThatAreNoIdsAndStopsAtBrokenData)
{
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << QString("not an id") << QString("01234567-89AB-CDEF-FEDC-BA9876543210");
    }
    EXPECT_EQ(Ple::SchemeDrag::readIdList(payload), std::vector<Uuid>{Id});
    // A string whose length runs past the end.
    payload.append(QByteArray("\x00\x00\x10\x00\x00\x41", 6));
    // The appended length is 0x1000, 4096 bytes, but two bytes follow. The id read before it is
    // still returned.
    EXPECT_EQ(Ple::SchemeDrag::readIdList(payload), std::vector<Uuid>{Id});
    EXPECT_TRUE(Ple::SchemeDrag::readIdList(QByteArray()).empty());
}

} // namespace DragDataTests

// ---- Pop-up buttons ----
// The buttons of the blocks' pop-ups: frames from the picture strip, hover and press, and a hidden
// button.

namespace GraphicsButtonTests {

QImage frameOf(const QImage& strip, int i)
{
    // A strip holds square frames of 20 pixels side by side, so frame 2 starts at x = 40. The
    // conversion gives all images one pixel format, so that comparing two of them compares their
    // pixels.
    return strip.copy(20 * i, 0, 20, 20).convertToFormat(QImage::Format_ARGB32);
}

class GraphicsButtonTest : public ::testing::Test {
protected:
    // The group at (100, 50) and the button at (-10, -10) in it give a button from (90, 40) to
    // (110, 60) in the scene, which is where the points in the tests come from. The action merely
    // counts its runs.
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        strip = Ple::PixmapCache::instance().get(Ple::EditableBlock::DeleteStrip).toImage();
        scene = std::make_unique<QGraphicsScene>();
        group = new Ple::GraphicsItemEmpty();
        scene->addItem(group);
        group->setPos(100, 50);
        button = new Ple::GraphicsButton(group, strip, [this] { ++fired; });
        button->setPos(-10, -10);
    }

    // Uses the same format as frameOf(), so the picture shown can be compared directly with a
    // frame.
    QImage shown() const { return button->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Made once the application exists.
    std::unique_ptr<QGraphicsScene> scene;
    QImage strip;
    Ple::GraphicsItemEmpty* group = nullptr;
    Ple::GraphicsButton* button = nullptr;
    int fired = 0;
};

TEST_F(GraphicsButtonTest, EveryStripHoldsThreeDistinctFrames)
{
    for (const char* path : {Ple::EditableBlock::DeleteStrip, Ple::EditableBlock::UpdaterStrip,
                             Ple::EditableBlock::PinStrip, Ple::EditableBlock::SeparateStrip}) {
        SCOPED_TRACE(path);
        const QImage image = Ple::PixmapCache::instance().get(path).toImage();
        // Three frames of 20 pixels make 60. A strip of another size would cut the frames in the
        // wrong places.
        ASSERT_EQ(image.size(), QSize(60, 20));
        EXPECT_NE(frameOf(image, 0), frameOf(image, 1));
        EXPECT_NE(frameOf(image, 1), frameOf(image, 2));
    }
}

// Follows one whole gesture: outside, over the button, pressed, dragged off and released. Frame 0
// is the normal look, 1 the hovered and 2 the pressed one.
TEST_F(GraphicsButtonTest, ShowsTheFrameOfItsHoverAndPress)
{
    EXPECT_EQ(shown(), frameOf(strip, 0));
    EXPECT_EQ(button->sceneBoundingRect(), QRectF(90, 40, 20, 20));

    // The points are in scene coordinates. x = 80 lies 10 pixels left of the button and (95, 45)
    // on it; the return value tells which of the two it was.
    EXPECT_FALSE(button->mouseMove(QPointF(80, 50)));
    EXPECT_TRUE(button->mouseMove(QPointF(95, 45)));
    EXPECT_EQ(shown(), frameOf(strip, 1));
    EXPECT_TRUE(button->mousePress(QPointF(95, 45)));
    EXPECT_EQ(shown(), frameOf(strip, 2));
    // Off the button while pressed: still the pressed frame.
    EXPECT_FALSE(button->mouseMove(QPointF(200, 45)));
    // The press holds the button until the release, so its frame does not follow the cursor
    // meanwhile.
    EXPECT_EQ(shown(), frameOf(strip, 2));
    // A release anywhere fires it; the caller runs the action.
    EXPECT_TRUE(button->mouseRelease());
    EXPECT_EQ(shown(), frameOf(strip, 0));
    EXPECT_FALSE(button->isPressed());
    // The release returns true once and forgets the press. Without that, a second release would
    // run the action twice.
    EXPECT_FALSE(button->mouseRelease()) << "one release per press";
    button->action()();
    // The count is 1 after a single explicit call, so neither the press nor the release has run
    // the action on its own.
    EXPECT_EQ(fired, 1);
}

// Hiding a button has to drop a press that is under way. Otherwise a pop-up that vanished under
// the cursor could still run its action when the mouse button goes up.
TEST_F(GraphicsButtonTest, AHiddenButtonTakesNothingAndAPressItOutlivedDoesNotFire)
{
    EXPECT_FALSE(button->mousePress(QPointF(80, 45)));
    button->setVisible(false);
    EXPECT_FALSE(button->mousePress(QPointF(95, 45)));
    EXPECT_FALSE(button->mouseMove(QPointF(95, 45)));

    button->setVisible(true);
    ASSERT_TRUE(button->mousePress(QPointF(95, 45)));
    button->setVisible(false);
    EXPECT_FALSE(button->mouseRelease());
    // The press is gone after the refused release, which is why showing the button again cannot
    // bring it back.
    EXPECT_FALSE(button->isPressed());
    // Shown again, a later release does not fire the old press.
    button->setVisible(true);
    EXPECT_FALSE(button->mouseRelease());
}

} // namespace GraphicsButtonTests

// ---- Editable blocks ----
// The pop-ups of the scheme's blocks (EditableBlock): their buttons, where they sit, when they show
// and what they do.

namespace EditableBlockTests {

using Lerp = Plm::BlockFuncLerp<float>;
using UserParam = Plm::BlockParamUserTyped<float>;
using Ple::EditableBlock;

// The buttons of a pop-up by their strips, in order.
std::vector<std::string> buttonsOf(const EditableBlock& popup)
{
    std::vector<std::string> names;
    // A slot is recognised by comparing its button with the pop-up's accessors. The order of the
    // names is the order of the slots, hidden ones included.
    for (const EditableBlock::ButtonSlot& slot : popup.buttons()) {
        if (slot.button == popup.deleteButton()) {
            names.push_back("delete");
        } else if (slot.button == popup.updaterButton()) {
            names.push_back("updater");
        } else if (slot.button == popup.pinButton()) {
            names.push_back("pin");
        } else if (slot.button == popup.separateButton()) {
            names.push_back("separate");
        }
    }
    return names;
}

std::vector<std::string> visibleOf(const EditableBlock& popup)
{
    // The names are matched with the slots by index, which holds as long as buttonsOf() finds a
    // name for each slot.
    std::vector<std::string> names = buttonsOf(popup);
    std::vector<std::string> visible;
    for (size_t i = 0; i < names.size(); ++i) {
        // For Qt an item counts as invisible while its parent is hidden, so a pop-up whose group
        // is hidden gives an empty list here, whatever the state of its buttons.
        if (popup.buttons()[i].button->isVisible()) {
            visible.push_back(names[i]);
        }
    }
    return visible;
}

QPointF buttonCentre(const Ple::GraphicsButton& button)
{
    // The result is in scene coordinates. Tests that send the mouse there convert it with toView()
    // first.
    return button.sceneBoundingRect().center();
}

class EditableBlockTest : public ::testing::Test {
protected:
    // Shows the pop-up's buttons by moving the cursor onto the block.
    void hover(const Plm::Block& block) { window.move(window.centreOf(block)); }

    SchemeTest::SchemeWindow window;
};

// Puts a block of each kind into one scheme and lists the slots of its pop-up. Which slots exist
// depends on the kind; which of them show depends on the single block, as the last lines check for
// two of them.
TEST_F(EditableBlockTest, EachKindHasItsButtons)
{
    struct Case {
        const char* name;
        const Plm::Block* block;
        std::vector<std::string> buttons;
    };
    const Plm::Block& user = window.add(UserParam::create());
    const Plm::Block& lifetime = window.add(Plm::BlockParamLifetime::create());
    const Plm::Block& func = window.add(std::make_unique<Lerp>());
    const Plm::Block& glob = window.add(Plm::BlockGlobTime::create());
    const Plm::Block& generator = window.add(Plm::BlockGenPeriodic::create());
    const Plm::Block& terminator = window.add(Plm::BlockTermLess::create());
    const Plm::Block& positioner = window.add(Plm::BlockPositioner::create());
    const Plm::Block& constructor = window.add(Plm::BlockConstructQuads::create());
    window.showScheme();
    const Case cases[] = {
        {"user parameter", &user, {"delete", "updater", "separate"}},
        {"other parameter", &lifetime, {"delete", "separate"}},
        {"function", &func, {"delete", "pin", "separate"}},
        {"global", &glob, {"delete", "separate"}},
        {"generator", &generator, {"delete", "separate"}},
        {"terminator", &terminator, {"delete", "separate"}},
        {"positioner", &positioner, {"delete", "separate"}},
        {"constructor", &constructor, {"delete", "separate"}},
    };
    // The editing layer holds one pop-up per block, no matter whether the pop-up is shown.
    EXPECT_EQ(window.editable().editableBlocks().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditableBlock& popup = window.popupOf(*c.block);
        EXPECT_EQ(buttonsOf(popup), c.buttons);
        EXPECT_FALSE(popup.isShown());
        EXPECT_TRUE(visibleOf(popup).empty());
        EXPECT_EQ(popup.buttonGroup()->scene(), window.scene().get());
        // The buttons are not children of the block's item, so they do not turn with it. For the
        // same reason they do not move with it and have to be placed again when it moves.
        EXPECT_EQ(popup.buttonGroup()->parentItem(), nullptr);
    }
    EXPECT_EQ(window.popupOf(func).deleteButton()->toolTip(), "Delete block.");
    EXPECT_EQ(window.popupOf(func).separateButton()->toolTip(), "Separate block from it's reflection source.");
    EXPECT_TRUE(window.popupOf(func).pinButton()->toolTip().startsWith("Pin/unpin the block."));
    EXPECT_TRUE(window.popupOf(user).updaterButton()->toolTip().startsWith("Create updater for the block."));
    // The positioner is never deleted: its pop-up shows no delete button.
    hover(positioner);
    EXPECT_EQ(visibleOf(window.popupOf(positioner)), std::vector<std::string>{});
    hover(func);
    // The third slot, for separating, stays hidden because this block has no reflection source.
    EXPECT_EQ(visibleOf(window.popupOf(func)), (std::vector<std::string>{"delete", "pin"}));
}

// Looks at two blocks of a reflecting emitter: one that is reflected itself and one that belongs
// to the emitter but names a source. The first cannot be deleted or separated here, the second can
// be both.
TEST_F(EditableBlockTest, ReflectionsHideWhatCannotBeDone)
{
    Plm::Emitter& source = window.emitter();
    Lerp& original = window.add(std::make_unique<Lerp>());
    // The effect takes over the emitter, so a reference is taken first. The synchronisation after
    // it is what brings the copy of the source's block into the reflecting emitter, and the scheme
    // is shown only after that.
    auto owned = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    Plm::Emitter& reflecting = *owned;
    window.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    reflecting.syncReflection(nullptr, &source, Plm::ResourceMap{});
    ASSERT_EQ(reflecting.allBlocks().size(), 1u);
    const Plm::Block& reflected = reflecting.allBlocks().get(0);
    ASSERT_TRUE(reflected.isReflected());
    auto own = std::make_unique<Lerp>();
    own->setPosition({200, 0});
    // The source is named by its id. That is enough to offer the button for separating, although
    // the original lives in the other emitter.
    own->setReflSource(Plm::ReflSource{boost::none, original.id()});
    const Plm::Block& withSource = *own;
    reflecting.addBlock(std::move(own));
    window.showScheme(reflecting);

    // A reflected block keeps only its pin, in its place after the empty delete slot.
    const EditableBlock& reflectedPopup = window.popupOf(reflected);
    hover(reflected);
    EXPECT_EQ(visibleOf(reflectedPopup), std::vector<std::string>{"pin"});
    EXPECT_TRUE(reflectedPopup.buttons()[0].hidden);
    EXPECT_TRUE(reflectedPopup.buttons()[2].hidden);
    // A hidden button keeps its slot. The pin is in slot 1 and sits one step to the left of slot
    // 0, so it does not jump between blocks that can be deleted and blocks that cannot.
    const QPointF pin = buttonCentre(*reflectedPopup.pinButton());
    const QPointF slot0 = buttonCentre(*reflectedPopup.deleteButton());
    EXPECT_EQ(pin, slot0 - QPointF(EditableBlock::ButtonStep, 0));

    // An own block with a reflection source can be separated.
    hover(withSource);
    EXPECT_EQ(visibleOf(window.popupOf(withSource)), (std::vector<std::string>{"delete", "pin", "separate"}));
}

// The buttons form a row that starts beside the body and runs away from it, in a direction that
// depends on the kind of block. The table gives the centre of the first button and the step to the
// next.
TEST_F(EditableBlockTest, ButtonsRunFromTheBlockByItsKind)
{
    const Plm::Block& user = window.add(UserParam::create());
    auto func = std::make_unique<Lerp>();
    // A position other than the origin makes sure that the expected scene coordinates really
    // include the place of the block.
    func->setPosition({300, 200});
    const Plm::Block& f = window.add(std::move(func));
    const Plm::Block& glob = window.add(Plm::BlockGlobTime::create());
    const Plm::Block& generator = window.add(Plm::BlockGenPeriodic::create());
    const Plm::Block& terminator = window.add(Plm::BlockTermLess::create());
    window.showScheme();

    struct Case {
        const char* name;
        const Plm::Block* block;
        // The first button's centre, from the body rectangle in scene coordinates; the step.
        std::function<QPointF(const QRectF& body, const QPointF& item)> first;
        QPointF step;
    };
    const Case cases[] = {
        {"parameter", &user, [](const QRectF& body, const QPointF& item) { return QPointF(item.x() - 15, body.center().y()); },
         {-22, 0}},
        {"function", &f, [](const QRectF& body, const QPointF&) { return body.topRight() - QPointF(15, 15); }, {-22, 0}},
        {"global", &glob, [](const QRectF& body, const QPointF&) { return body.topRight(); }, {22, -22}},
        {"generator", &generator, [](const QRectF& body, const QPointF& item) { return QPointF(body.center().x(), item.y() - 15); },
         {0, -22}},
        {"terminator", &terminator, [](const QRectF& body, const QPointF&) { return QPointF(body.center().x(), body.bottom() + 15); },
         {0, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ple::Es::Block& item = *window.scene()->findBlock(c.block->id());
        const EditableBlock& popup = window.popupOf(*c.block);
        EXPECT_EQ(popup.buttonGroup()->pos(), item.scenePos());
        // The expected centre moves on by one step per slot, hidden slots included. For a function
        // the third button is at -15 - 2 x 22 = -59 from the right edge of the body and 15 above
        // its top.
        QPointF expected = c.first(item.bodyRect(), item.scenePos());
        for (const EditableBlock::ButtonSlot& slot : popup.buttons()) {
            const QPointF centre = buttonCentre(*slot.button);
            EXPECT_NEAR(centre.x(), expected.x(), 1e-3);
            EXPECT_NEAR(centre.y(), expected.y(), 1e-3);
            expected += c.step;
        }
    }
}

// Moves the mouse from the block to a button and then away. The buttons lie outside the body, so
// leaving the picture must not hide them while the cursor is on one of them.
TEST_F(EditableBlockTest, HoverShowsTheButtonsAndHighlightsTheLabels)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    auto other = std::make_unique<Lerp>();
    other->setPosition({400, 0});
    Lerp& b = window.add(std::move(other));
    // The link to the second block gives the first one a connected output, so the highlight is
    // checked on a block as it is used in a scheme.
    window.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    window.showScheme();
    EditableBlock& popup = window.popupOf(a);
    const Ple::Es::Block& item = *window.scene()->findBlock(a.id());
    ASSERT_FALSE(item.labels().empty());
    // The state of the first label stands for those of the whole block.
    const auto highlighted = [&item] { return item.labels().begin()->second->isHighlighted(); };
    EXPECT_FALSE(highlighted());

    window.move(window.centreOf(a));
    EXPECT_TRUE(popup.isShown());
    EXPECT_TRUE(highlighted());
    // From the picture onto a button: they stay.
    window.move(window.toView(buttonCentre(*popup.deleteButton())));
    EXPECT_TRUE(popup.isShown());
    EXPECT_TRUE(popup.deleteButton()->isHovered());
    // Away from both: gone, labels back to normal.
    window.move(window.toView(item.bodyRect().bottomLeft() + QPointF(-60, 60)));
    // The cursor is now 60 pixels to the left of the lower left corner and 60 below it. The
    // buttons of a function run above the top edge, so it is on none of them.
    EXPECT_FALSE(popup.isShown());
    EXPECT_FALSE(highlighted());
    EXPECT_TRUE(visibleOf(popup).empty());
}

// A block can move in the scene while its revision stays the same. A refresh that looked at the
// revision alone would leave the buttons at the old place.
TEST_F(EditableBlockTest, TheButtonsFollowABlockThatMovedWithoutAChange)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    window.showScheme();
    EditableBlock& popup = window.popupOf(a);
    const QPointF before = buttonCentre(*popup.deleteButton());
    const auto revision = a.revision();
    window.scene()->findBlock(a.id())->moveBy(30, 40);
    // The pop-up is refreshed directly here, with no model change in between. Its buttons have to
    // move by the same (30, 40) as the item.
    popup.refresh();
    EXPECT_EQ(a.revision(), revision);
    EXPECT_EQ(buttonCentre(*popup.deleteButton()), before + QPointF(30, 40));
}

// Clicks three buttons and reads the window's log after each. Pinning and creating an updater are
// commits followed by an update, while deleting is recorded by the project and shows as an update
// followed by a step.
TEST_F(EditableBlockTest, TheButtonsEditTheModelAndEachEditIsOneStep)
{
    Lerp& func = window.add(std::make_unique<Lerp>());
    UserParam& user = window.add(UserParam::create());
    window.showScheme();
    // The id is copied now because the block object is gone after the deletion, and the checks
    // afterwards still need to ask for it.
    const boost::uuids::uuid funcId = func.id();

    // Pin: one commit of the main window, then one update pass.
    hover(func);
    window.click(window.toView(buttonCentre(*window.popupOf(func).pinButton())));
    EXPECT_TRUE(func.pinned());
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
    // The pop-up takes the mouse press before the scheme does. If it came through, the scheme
    // would start a selection or a move along with the button's action.
    EXPECT_EQ(window.state(), "Idle") << "the press never reached the scheme";

    // Updater: added, committed, and placed in the parameter column at once.
    window.log.clear();
    hover(user);
    window.click(window.toView(buttonCentre(*window.popupOf(user).updaterButton())));
    // The updater is appended after the parameter it belongs to, so it is the second of two.
    ASSERT_EQ(window.emitter().paramBlocks().size(), 2u);
    const Plm::Block& updater = window.emitter().paramBlocks().get(1);
    ASSERT_NE(updater.asParamUserUpdater(), nullptr);
    EXPECT_EQ(updater.asParamUserUpdater()->paramId(), user.id());
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
    // The item is already in the scene, without a timer tick in between. tryFindBlock() is asked
    // because it is allowed to find nothing.
    EXPECT_NE(window.scene()->tryFindBlock(updater.id()), nullptr);

    // Delete: the project records it: one update pass, one undo step. The pop-up whose button ran
    // it goes in that pass. (The main window's commits reach the undo history with the resource
    // window; here the state before the delete is stored by hand.)
    window.project().pushHistoryState(window.effectPath());
    // The log is emptied after storing the state, so it holds what the deletion causes and nothing
    // else.
    window.log.clear();
    hover(func);
    window.click(window.toView(buttonCentre(*window.popupOf(func).deleteButton())));
    EXPECT_EQ(window.emitter().findBlock(funcId), nullptr);
    EXPECT_FALSE(window.editable().hasEditableBlock(funcId));
    EXPECT_EQ(window.log, (std::vector<std::string>{"update", "step"}));
    window.project().undo(window.effectPath());
    // The undo goes back to the state that was stored by hand above, and the block is found again
    // under its old id.
    EXPECT_NE(window.emitter().findBlock(funcId), nullptr);
}

// A block with a source in its own emitter is separated through its pop-up. The block stays, and
// only the reference to its source is removed.
TEST_F(EditableBlockTest, SeparateClearsTheSource)
{
    Lerp& original = window.add(std::make_unique<Lerp>());
    auto copy = std::make_unique<Lerp>();
    copy->setPosition({300, 0});
    copy->setReflSource(Plm::ReflSource{boost::none, original.id()});
    Lerp& reflection = window.add(std::move(copy));
    window.showScheme();
    window.move(window.centreOf(reflection));
    window.click(window.toView(buttonCentre(*window.popupOf(reflection).separateButton())));
    // The block is looked up again by its id, so the check reads what the emitter holds now.
    EXPECT_FALSE(window.emitter().findBlock(reflection.id())->reflSource());
    // This is the same pair as for a deletion: separating is recorded by the project and gives one
    // undo step.
    EXPECT_EQ(window.log, (std::vector<std::string>{"update", "step"}));
}

} // namespace EditableBlockTests

// ---- Editable emitter ----
// The editing layer: selection and the properties panel, the context actions, the timer (which
// floats the blocks only while they move and the scheme can be seen) and the stored selection.

namespace EditableEmitterTests {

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
    // The test editors are chosen before any test shows a scheme, so the editors of its blocks are
    // of that kind. The signal is recorded from the start, and a test that wants to look at a part
    // of it clears the list.
    void SetUp() override
    {
        window.useTestEditors();
        QObject::connect(&window.view(), &Ple::EmitterWnd::selectedBlockChanged,
                         [this](const Uuid& id) { announced.push_back(id); });
    }

    // Adds a lerp at the given place and returns a reference to it. The emitter owns the block, so
    // the reference ends with a deletion, and also with an undo that replaces the block.
    Lerp& func(const glm::vec2& position)
    {
        auto block = std::make_unique<Lerp>();
        block->setPosition(position);
        return window.add(std::move(block));
    }
    Ple::EditableEmitter& editable() const { return window.editable(); }
    // Selects the blocks in the order given, which some tests rely on. The editor is updated once
    // after the last block, so the states on the way there are not shown or announced.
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
    // Opens the context menu for a selection and returns the entries that were offered, "-" being
    // a separator. When window.menuChoice names an entry, the call also runs it, and several tests
    // use it for that effect alone.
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
    // The keys are compared with the platform's own bindings for deleting, since these differ
    // between systems. The context in the next line limits them to the view and its children, so
    // that the key in another dock does not delete blocks.
    EXPECT_EQ(ee.deleteAction()->shortcuts(), QKeySequence::keyBindings(QKeySequence::Delete));
    EXPECT_EQ(ee.deleteAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // The order is checked as well, because it is the order in which the view lists its actions.
    EXPECT_EQ(window.view().actions(),
              (QList<QAction*>{window.view().linkAction(), ee.reflectAction(), ee.separateAction(),
                               ee.createUpdaterAction(), ee.deleteAction()}));
    EXPECT_TRUE(ee.timer()->isActive());
    EXPECT_EQ(ee.timer()->interval(), 100);
    EXPECT_EQ(ee.fsmHolder().currentState()->name(), std::string("Idle"));
}

// A single selected block puts its editor into the properties panel and is announced. With two
// blocks the panel is empty, since it can show one object, and nothing more is announced.
TEST_F(EditableEmitterTest, TheOnlySelectedBlockShowsItsEditor)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    EXPECT_EQ(current(), editorOf(a));
    // The browser in the panel has to show the same editor that the main window calls current. The
    // two are separate and could get out of step.
    EXPECT_EQ(window.browser().object(), window.popupOf(a).propsEditor());
    EXPECT_EQ(announced, std::vector<Uuid>{a.id()});

    select({&a, &b});
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(window.browser().object(), nullptr);
    EXPECT_EQ(announced, std::vector<Uuid>{a.id()}) << "nothing told for several";
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isSelected());
    EXPECT_TRUE(window.scene()->findBlock(b.id())->isSelected());
}

// The properties panel is shared by the whole main window. When an editor from elsewhere takes it,
// the scheme gives up its selection, so that the panel and the selection do not speak of different
// objects.
TEST_F(EditableEmitterTest, AnEditorOfAnotherWindowEndsTheSelection)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    // One of the scheme's own editors keeps it.
    window.mainWnd().setCurrentObjectPropsEditor(editorOf(b));
    // The editor belongs to another block of the same scheme, and the selection is left as it was.
    // The editor alone does not select its block.
    EXPECT_EQ(editable().selection(), std::vector<Uuid>{a.id()});

    OtherEditor other(nullptr, &window.mainWnd());
    other.setAccessor(std::make_shared<Ple::BlockAccessorDirect>(&a));
    window.mainWnd().setCurrentObjectPropsEditor(&other);
    EXPECT_TRUE(editable().selection().empty());
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isSelected());
    // Clearing the selection must not empty the panel here, or the editor that has just been
    // opened would be closed again.
    EXPECT_EQ(current(), &other) << "the other window's editor stays";
}

// An entry is offered when it applies to every selected block. Going through the rows: one block
// with a source gets "Separate"; together with one that has none it is dropped; a function with a
// parameter shares "Delete" alone.
TEST_F(EditableEmitterTest, TheMenuOffersWhatEverySelectedBlockAllows)
{
    Lerp& plain = func({0, 0});
    auto owned = std::make_unique<Lerp>();
    owned->setReflSource(Plm::ReflSource{boost::none, plain.id()});
    const Lerp& withSource = window.add(std::move(owned));
    UserParam& p1 = window.add(UserParam::create());
    UserParam& p2 = window.add(UserParam::create());
    window.showScheme();

    EXPECT_EQ(menuOf({&withSource}), (Entries{"Reflect", "Pin", "Separate", "-", "Delete"}));
    EXPECT_EQ(menuOf({&plain, &p1}), Entries{"Delete"});
    // Both are user parameters, so the entries for updaters and for the order of the column are
    // there, while "Reflect" and "Pin" are missing.
    EXPECT_EQ(menuOf({&p1, &p2}), (Entries{"Create updater", "Move up", "Move down", "-", "Delete"}));
    EXPECT_EQ(menuOf({&plain, &withSource}), (Entries{"Reflect", "Pin", "-", "Delete"}));

    // Without a selection, or with only ids the model no longer has, there is no menu.
    const int menus = window.menus;
    menuOf({});
    window.emitter().removeBlock(p1.id());
    editable().clearSelection();
    // The first parameter is gone by now, so index 0 is the second one. It is selected while it
    // exists and removed afterwards, which leaves an id without a block in the selection.
    editable().addToSelection(window.emitter().paramBlocks().get(0).id());
    window.emitter().removeBlock(p2.id());
    editable().showContextMenu(QPoint());
    // The counter is compared with its earlier value, since the rows above have opened menus of
    // their own.
    EXPECT_EQ(window.menus, menus);
}

// The menu's "Pin" does what the pop-up's pin button does, for every selected function block:
// checked while all are pinned, it unpins them; otherwise it pins them all.
TEST_F(EditableEmitterTest, PinInTheMenuPinsAndUnpinsTheSelectedFunctionBlocks)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    // One of the two is pinned at the start. A mixed selection counts as not pinned, so the first
    // choice pins both instead of toggling each one.
    b.setPinned(true);
    window.showScheme();
    window.menuChoice = "Pin";
    menuOf({&a, &b});
    EXPECT_TRUE(a.pinned());
    EXPECT_TRUE(b.pinned());
    EXPECT_TRUE(editable().pinAction()->isChecked()) << "both pinned now";
    // The choice is still "Pin", so opening the menu runs it a second time, now with both blocks
    // pinned.
    menuOf({&a, &b});
    EXPECT_FALSE(a.pinned());
    EXPECT_FALSE(b.pinned());
    menuOf({&b});
    EXPECT_TRUE(b.pinned());
    EXPECT_FALSE(a.pinned()) << "only the selection";
}

// The block is a reflected copy, which is managed by the source emitter. The separator is missing
// along with "Delete", so the menu does not end in a line.
TEST_F(EditableEmitterTest, AReflectedBlockIsNotOfferedForDeletion)
{
    Plm::Emitter& source = window.emitter();
    func({0, 0});
    auto owned = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    Plm::Emitter& reflecting = *owned;
    window.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    reflecting.syncReflection(nullptr, &source, Plm::ResourceMap{});
    window.showScheme(reflecting);
    EXPECT_EQ(menuOf({&reflecting.allBlocks().get(0)}), (Entries{"Reflect", "Pin"}));
}

// Reflects two selected blocks at once. The copies are placed as a group beside the originals and
// become the new selection, in the order of the originals.
TEST_F(EditableEmitterTest, ReflectPlacesTheReflectionsBesideTheirMeanAndSelectsThem)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({100, 50});
    window.showScheme();
    window.menuChoice = "Reflect";
    menuOf({&a, &b});
    // Two originals and two reflections. The ids of the new blocks are not known in advance, so
    // they are taken from the selection.
    ASSERT_EQ(window.emitter().allBlocks().size(), 4u);
    const std::vector<Uuid> selected = editable().selection();
    ASSERT_EQ(selected.size(), 2u);
    const Plm::Block* first = window.emitter().findBlock(selected[0]);
    const Plm::Block* second = window.emitter().findBlock(selected[1]);
    EXPECT_EQ(first->reflSource()->id, a.id());
    EXPECT_EQ(second->reflSource()->id, b.id());
    // The mean (50, 25) moved by (100, -100); each keeps its offset from the mean.
    EXPECT_EQ(first->asFunc()->position(), glm::vec2(100, -100));
    // The group's new centre is (50, 25) + (100, -100) = (150, -75). The first block lies (-50,
    // -25) from the centre, which gives (100, -100), and the second (50, 25), which gives (200,
    // -50).
    EXPECT_EQ(second->asFunc()->position(), glm::vec2(200, -50));
    // Both reflections are made in one edit, so a single undo takes them back together.
    EXPECT_EQ(window.log, (Log{"update", "step"}));
}

// The updaters are added after the existing parameters and in the order of the selection, so
// indices 2 and 3 belong to the first and the second parameter.
TEST_F(EditableEmitterTest, UpdatersAreCreatedForEachSelectedUserParameter)
{
    UserParam& p1 = window.add(UserParam::create());
    UserParam& p2 = window.add(UserParam::create());
    window.showScheme();
    window.menuChoice = "Create updater";
    menuOf({&p1, &p2});
    ASSERT_EQ(window.emitter().paramBlocks().size(), 4u);
    EXPECT_EQ(window.emitter().paramBlocks().get(2).asParamUserUpdater()->paramId(), p1.id());
    EXPECT_EQ(window.emitter().paramBlocks().get(3).asParamUserUpdater()->paramId(), p2.id());
    // The parameters stay selected; unlike reflecting, this action does not move the selection to
    // the new blocks.
    EXPECT_EQ(editable().selection(), (std::vector<Uuid>{p1.id(), p2.id()}));
    // Each updater is an edit of its own, so there are two steps and two undos for two parameters.
    EXPECT_EQ(window.count("step"), 2u);
}

// The emitter is removed from the project while its scheme is still open and a block is selected.
// The actions have to look the emitter up and give up when it is gone, instead of using what they
// remember.
TEST_F(EditableEmitterTest, WithoutTheModelEmitterTheActionsDoNothing)
{
    UserParam& p = window.add(UserParam::create());
    window.showScheme();
    select({&p});
    // The id is copied before the deletion, which ends the emitter it is read from.
    const Uuid emitterId = window.emitter().id();
    window.project().del(window.effectPath(), {emitterId});
    // The deletion itself may have written to the log. Emptying it makes sure that an entry found
    // later comes from one of the actions.
    window.log.clear();
    editable().createUpdaterAction()->trigger();
    editable().reflectAction()->trigger();
    editable().showContextMenu(QPoint());
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(window.menus, 0);
}

// Separating keeps the block and its id, so the selection by id still holds afterwards and the
// user can go on working with the same block.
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
    // Copied because the reference is no longer usable after the deletion.
    const Uuid idA = a.id();
    window.log.clear();
    editable().deleteAction()->trigger();
    EXPECT_EQ(window.emitter().findBlock(idA), nullptr);
    EXPECT_NE(window.emitter().findBlock(b.id()), nullptr);
    EXPECT_TRUE(editable().selection().empty());
    EXPECT_EQ(current(), nullptr);
    // The first two entries are the project's edit, the last one is the refresh that the action
    // asks for in any case; the second half of the test sees that one alone.
    EXPECT_EQ(window.log, (Log{"update", "step", "update"}));

    // With nothing selected: nothing removed, the panel emptied, every window refreshed.
    window.mainWnd().setCurrentObjectPropsEditor(editorOf(b));
    // An editor has been put into the panel without a selection, to see that the action empties
    // the panel even though it removes no block.
    window.log.clear();
    editable().deleteAction()->trigger();
    EXPECT_NE(window.emitter().findBlock(b.id()), nullptr);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(window.log, Log{"update"});
}

// The block is removed from the model directly, so nobody tells the editing layer. Its timer
// compares the layer with the model and has to drop the selection, the editor and the pop-up of
// the missing block.
TEST_F(EditableEmitterTest, ABlockDeletedElsewhereLeavesTheSelectionAtTheNextTick)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    select({&a});
    ASSERT_EQ(current(), editorOf(a));
    window.emitter().removeBlock(a.id());
    // Exactly one timer has to fire. Another number would mean that the timer is stopped, and the
    // checks after it would look at an unchanged layer.
    EXPECT_EQ(WidgetTesting::fireTimers(editable().timer(), 100), 1);
    EXPECT_TRUE(editable().selection().empty());
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(window.browser().object(), nullptr);
    EXPECT_EQ(editable().editableBlocks().size(), 1u);
    EXPECT_TRUE(editable().hasEditableBlock(b.id()));
}

// An undo replaces the block objects, so an editor made for the old object must not stay in the
// panel. The selection goes by id and still holds, and the new editor takes the place of the old
// one.
TEST_F(EditableEmitterTest, TheSelectedBlocksEditorIsMadeAgainAfterAnUndo)
{
    Lerp& a = func({0, 0});
    // This stores the state the undo returns to. The state after pinning is stored as well below,
    // so that there is one step to undo.
    window.project().pushHistoryState(window.effectPath());
    window.showScheme();
    select({&a});
    Ple::BlockPropsEditor* before = window.popupOf(a).propsEditor();
    a.setPinned(true);
    window.project().pushHistoryState(window.effectPath());
    window.project().undo(window.effectPath());
    EXPECT_FALSE(before->isValid()) << "undo made a new block object";
    // The block is fetched from the emitter again, because the reference a belongs to the object
    // from before the undo.
    Ple::BlockPropsEditor* after = window.popupOf(window.emitter().allBlocks().get(0)).propsEditor();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isValid());
    EXPECT_EQ(current(), after);
    EXPECT_EQ(window.browser().object(), after);
}

// Saves a selection of three blocks, removes one of them and loads the selection again. The rest
// comes back in its old order, and ids that no longer have a block are ignored.
TEST_F(EditableEmitterTest, TheStoredSelectionComesBackWithoutBlocksThatWentAway)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({200, 0});
    Lerp& c = func({400, 0});
    window.showScheme();
    // The order differs from the order in which the blocks were made, so the check after loading
    // can tell the two apart.
    select({&c, &a, &b});
    const SlTest::Bytes stored = SlTest::bytesOf([this](Sl::Saver& saver) { editable().saveUiState(saver); }, SlTest::Tags::On);
    window.emitter().removeBlock(b.id());
    // The tick lets the layer notice the removal before the selection is loaded, so the loading
    // finds no pop-up for the block.
    window.tick();
    editable().clearSelection();
    SlTest::readAll(stored, [this](Sl::Loader& loader) { editable().loadUiState(loader); });
    EXPECT_EQ(editable().selection(), (std::vector<Uuid>{c.id(), a.id()}));
    EXPECT_TRUE(window.scene()->findBlock(c.id())->isSelected());
    EXPECT_EQ(current(), nullptr) << "two selected";

    // Repeated ids and ids without a block are dropped; the one left shows its editor.
    const SlTest::Bytes written = SlTest::bytesOf(
        [&](Sl::Saver& saver) {
            // These bytes are written by hand in the groups that loadUiState() reads: a list with
            // its count, followed by the ids. This allows a repeated id and an unknown one, which
            // saving a real selection would not produce.
            const Sl::SaverGroup group("editable_emitter", saver, 0);
            const Sl::SaverGroup selected("selected_blocks", saver, 0);
            // The count has to match the number of ids written after it, because the reader goes
            // by the count.
            saver.writeUInt32("num_items", 3);
            Sl::saveUuid(nullptr, saver, a.id());
            Sl::saveUuid(nullptr, saver, Plm::randomUuid());
            Sl::saveUuid(nullptr, saver, a.id());
        },
        SlTest::Tags::On);
    SlTest::readAll(written, [this](Sl::Loader& loader) { editable().loadUiState(loader); });
    EXPECT_EQ(editable().selection(), std::vector<Uuid>{a.id()});
    // One valid id is left, so this is a single selection again and its editor has to be shown
    // without a further call.
    EXPECT_EQ(current(), editorOf(a));
}

// The timer has two tasks, and the test takes them in turn: noticing a block that was added to the
// model behind its back, and pushing overlapping blocks apart.
TEST_F(EditableEmitterTest, TheTimerFollowsTheModelAndLetsBlocksFloat)
{
    Lerp& a = func({0, 0});
    func({6000, 6000});
    window.showScheme();
    // Added after the scheme is shown and almost on top of the first block. It has no pop-up until
    // the timer has fired.
    Lerp& b = func({5, 3});
    EXPECT_FALSE(editable().hasEditableBlock(b.id()));
    EXPECT_EQ(WidgetTesting::fireTimers(editable().timer(), 100), 1);
    EXPECT_TRUE(editable().hasEditableBlock(b.id()));
    // The view far from them, so that the cursor, wherever it is on the screen, is not over them
    // (a block under the cursor stays where it is).
    window.scene()->setViewPoint(QPointF(6000, 6000));
    window.view().centerOnViewPoint();
    // The positions are about 5.8 apart at the start, the length of (5, 3), while the bodies are
    // far larger and overlap. Five steps are enough to see that the distance grows.
    const float before = glm::distance(a.position(), b.position());
    for (int i = 0; i < 5; ++i) {
        window.tick();
    }
    EXPECT_GT(glm::distance(a.position(), b.position()), before) << "overlapping blocks push each other apart";
}

// Two overlapping blocks and one far off, with the view on the far one: wherever the cursor is on
// the screen, it is not over the two (a block under the cursor stays where it is).
class FloatingTest : public EditableEmitterTest {
protected:
    // The scheme is shown after the blocks are there, so that floating starts with the overlap.
    // The view is moved last, since it needs the scheme.
    void SetUp() override
    {
        EditableEmitterTest::SetUp();
        a = &func({0, 0});
        b = &func({5, 3});
        func({6000, 6000});
        window.showScheme();
        window.scene()->setViewPoint(QPointF(6000, 6000));
        window.view().centerOnViewPoint();
    }

    // Steps the floating by its timer until the blocks rest; the steps taken, none when they do not
    // rest within a thousand.
    std::optional<int> settle()
    {
        // Zero is returned when the blocks rest already, so callers can use it to reach a known
        // state. A timer that does not fire although blocks still float gives no value, and so
        // does a movement that goes on for too long.
        for (int steps = 0; steps < 1000; ++steps) {
            if (!editable().isFloating()) {
                return steps;
            }
            if (WidgetTesting::fireTimers(editable().timer(), Ple::EditableEmitter::TimerIntervalMs) != 1) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool waitForSight(bool inSight) const
    {
        // Hiding, raising and mapping windows go through the event loop and the window system, so
        // the state of the view may change some time after the call. The wait handles events until
        // it does or the guard time is over.
        return QTest::qWaitFor([&] { return window.view().inSight() == inSight; }, utils::testing::HangGuardMs);
    }

    Lerp* a = nullptr;
    Lerp* b = nullptr;
};

// The timer stops at the first step that moves no block; a step after it moves none either.
TEST_F(FloatingTest, TheTimerStopsOnceTheBlocksRest)
{
    // Both are asserted before stepping: without them, settle() would return zero and the test
    // would say nothing about stopping.
    ASSERT_TRUE(editable().isFloating());
    ASSERT_TRUE(editable().timer()->isActive());
    const std::optional<int> steps = settle();
    ASSERT_TRUE(steps) << "at rest within a thousand steps";
    // One step would mean that the very first one moved nothing, because the timer stops after a
    // step without movement.
    EXPECT_GT(*steps, 1) << "the overlapping blocks moved apart first";
    EXPECT_FALSE(editable().timer()->isActive());
    const glm::vec2 restA = a->position();
    const glm::vec2 restB = b->position();
    // The timer is stopped, so the step is made by hand. The positions are compared exactly: at
    // rest means no movement at all, not a small one.
    window.tick();
    EXPECT_EQ(a->position(), restA);
    EXPECT_EQ(b->position(), restB);
    EXPECT_FALSE(editable().isFloating());
    EXPECT_FALSE(editable().timer()->isActive());
}

// What may move a resting block starts the timer again: a model change (told by the update pass),
// the mouse over the view, the pointer leaving it (a block it rested on floats again), the wheel.
TEST_F(FloatingTest, AChangeOfTheModelOrThePointerWakesTheBlocks)
{
    // Each row is a function that makes one change. They run one after the other on the same
    // scheme, and the loop lets the blocks come to rest before each.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a block added",
         [this] {
             // Adding to the emitter does not reach the editing layer by itself; the update pass
             // after it does. The same holds for the row that moves a block.
             func({10, 10});
             window.updateAll();
         }},
        {"a block moved",
         [this] {
             a->setPosition(b->position());
             window.updateAll();
         }},
        {"the mouse over the view", [this] { window.move(QPoint(10, 10)); }},
        {"the pointer gone from the view",
         [this] {
             // The event is sent straight to the viewport, so the test does not depend on where
             // the real cursor is.
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&window.viewport(), &leave);
         }},
        {"the wheel",
         [this] {
             // An angle of 120 is one notch of an ordinary wheel. No button and no key is held.
             const QPointF at(10.0, 10.0);
             QWheelEvent wheel(at, window.viewport().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(&window.viewport(), &wheel);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Needed in every round, since the change of the round before has set the blocks floating
        // again. With the timer already running, the checks below would pass without any effect of
        // the change.
        ASSERT_TRUE(settle());
        ASSERT_FALSE(editable().timer()->isActive());
        c.change();
        EXPECT_TRUE(editable().isFloating());
        EXPECT_TRUE(editable().timer()->isActive());
    }
}

// The timer runs only while the scheme can be seen, and again once it is back with its blocks still
// to float; a change out of sight starts no timer.
TEST_F(FloatingTest, TheBlocksFloatOnlyWhileTheSchemeCanBeSeen)
{
    Ple::MainWnd& wnd = window.mainWnd();
    // Four ways for a scheme to go out of sight, each with the way back. They end up in the same
    // state of the view, inSight(), although Qt reports them by different events.
    const struct {
        const char* what;
        std::function<void()> leave;
        std::function<void()> comeBack;
    } ways[] = {
        {"the scheme's tab behind the preview's", [&] { wnd.dock(Ple::DockId::Preview)->raise(); },
         [&] { wnd.dock(Ple::DockId::EmitterScheme)->raise(); }},
        {"the scheme's dock closed", [&] { wnd.dock(Ple::DockId::EmitterScheme)->toggleView(false); },
         [&] { wnd.dock(Ple::DockId::EmitterScheme)->toggleView(true); }},
        {"the window minimized", [&] { wnd.showMinimized(); }, [&] { wnd.showNormal(); }},
        // As a window manager does to a window on another workspace: neither hidden nor minimized.
        {"the window unmapped", [&] { ASSERT_TRUE(QtExtTesting::unmapWindow(wnd)); },
         [&] { ASSERT_TRUE(QtExtTesting::mapWindow(wnd)); }},
    };
    // The loop needs a scheme that is in sight and still moving; otherwise a stopped timer would
    // not show that the view was the reason.
    ASSERT_TRUE(window.view().inSight());
    ASSERT_TRUE(editable().timer()->isActive());
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.leave();
        ASSERT_TRUE(waitForSight(false));
        EXPECT_FALSE(editable().timer()->isActive());
        // Whether the blocks still have to float and whether the timer runs are two separate
        // things. The first survives being out of sight and decides that the timer starts again on
        // return.
        EXPECT_TRUE(editable().isFloating()) << "the blocks still to float";
        // The new block gives the scheme a reason to move, so a timer that stays stopped is due to
        // the view. It also makes sure that there is something left to float in the next round.
        func({20, 20});
        window.updateAll();
        EXPECT_FALSE(editable().timer()->isActive()) << "a change out of sight";
        way.comeBack();
        ASSERT_TRUE(waitForSight(true));
        EXPECT_TRUE(editable().timer()->isActive());
    }
}

// Presses and releases over a pop-up's button and watches the state of the scheme in between. The
// button has to take both events, so that no selection or drag begins below it.
TEST_F(EditableEmitterTest, APopUpsPressNeverReachesTheStates)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    window.move(window.centreOf(a));
    const QPoint button = window.toView(window.popupOf(a).pinButton()->sceneBoundingRect().center());
    window.press(button);
    EXPECT_EQ(window.state(), "Idle");
    // The press marks the button as pressed, and the action runs at the release, which is where
    // the pin changes.
    EXPECT_TRUE(window.popupOf(a).pinButton()->isPressed());
    window.release(button);
    EXPECT_EQ(window.state(), "Idle");
    EXPECT_TRUE(a.pinned());
    EXPECT_TRUE(editable().selection().empty()) << "the click selected nothing";
}

// A retired layer says nothing more, yet its end reaches whoever keeps the object.
TEST_F(EditableEmitterTest, ARetiredLayerIsSilentAndItsEndIsHeard)
{
    window.showScheme();
    const Lerp& a = func({0, 0});
    select({&a});
    // Selecting the block above may have been announced. The list is emptied so that it shows what
    // comes from retiring the layer.
    announced.clear();
    QObject guard;
    bool ended = false;
    // The connection is made while the layer can still be reached through the view. The guard is
    // its context object, so the connection ends with the guard at the end of the test.
    QObject::connect(&editable(), &QObject::destroyed, &guard, [&ended] { ended = true; });
    window.view().setEmitter(nullptr);
    EXPECT_TRUE(announced.empty()) << "the retired layer's cleared selection is not announced";
    // The layer is deleted later through the event queue. The pending deletions are delivered here
    // by hand, because the test does not return to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ended);
}

} // namespace EditableEmitterTests

// ---- Block palette ----
// The block palette: its groups, entries and presets, the pictures rendered one per tick, the drags
// of fresh copies, and entries dragged into a real scheme.

namespace PaletteTests {

using Bytes = std::vector<uint8_t>;

// Palette entries and drags carry blocks as bytes. The tests turn them back into blocks to look at
// their contents, which does not depend on the layout of the bytes.
std::unique_ptr<Plm::Block> load(const Bytes& bytes)
{
    return Plm::loadBlockFromBytes(bytes);
}

Bytes bytesOf(const QMimeData& data)
{
    return Ple::PaletteWnd::serializedBlockFromMime(&data);
}

std::vector<boost::uuids::uuid> idsOf(const Plm::Block& block)
{
    // The revision is an id of the same type as the others, so it is compared along with them: a
    // fresh copy must differ in each of the four.
    return {block.id(), block.emitterId(), block.systemId(), block.revision()};
}

void sendMouse(QWidget& target, QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons)
{
    // Qt reports a move without a button that caused it; the buttons held down go in the other
    // argument. For a release the caller passes no held buttons, as the button is already up.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), target.mapToGlobal(QPointF(point)), button, buttons, Qt::NoModifier);
    // The event is delivered directly and handled before the call returns, so tests can check the
    // effect at once.
    QApplication::sendEvent(&target, &event);
}

// The tree as lines: a group's title, its entries container as "[first-last]" of entry indices;
// one space per level below the top.
std::vector<std::string> outline(QTreeWidget& tree)
{
    std::vector<std::string> lines;
    const auto index = [](QWidget* w) { return std::to_string(w->property("blockEntryIndex").toULongLong()); };
    // The function calls itself for the children, which a plain lambda could not do by name; hence
    // std::function, captured by reference.
    std::function<void(QTreeWidgetItem*, size_t)> walk = [&](QTreeWidgetItem* item, size_t depth) {
        QWidget* widget = tree.itemWidget(item, 0);
        if (auto* header = qobject_cast<Ple::Pal::HeaderWidget*>(widget)) {
            // Titles are indented by their depth: "Math" under "Functions" becomes " Math". An
            // item with any other widget adds no line, but its children are still visited.
            lines.push_back(std::string(depth, ' ') + header->label()->text().toStdString());
        } else if (auto* list = qobject_cast<Ple::WidgetsList*>(widget)) {
            const auto& widgets = list->widgets();
            // The container is a child item of its group, so one level less puts it in line with
            // the title. It must not be at the top level, where depth - 1 would be out of range.
            // Entries 4 to 6 are written as "[4-6]".
            lines.push_back(std::string(depth - 1, ' ') + "[" +
                            (widgets.empty() ? "" : index(widgets.front()) + "-" + index(widgets.back())) + "]");
        }
        for (int i = 0; i < item->childCount(); ++i) {
            walk(item->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        walk(tree.topLevelItem(i), 0);
    }
    return lines;
}

Ple::Pal::HeaderWidget* headerOf(const Ple::PaletteWnd& palette, const QString& title)
{
    // Finds a header by its exact title and returns null when there is none. The titles in the
    // palette have to differ for this to find the right one.
    for (auto* header : palette.findChildren<Ple::Pal::HeaderWidget*>()) {
        if (header->label()->text() == title) {
            return header;
        }
    }
    return nullptr;
}

class PaletteTest : public ::testing::Test {
protected:
    // The host widget owns the palette. The timer is stopped at once, so that pictures are
    // rendered when a test calls for them and the numbers of pending and finished ones are exact.
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        host = std::make_unique<QWidget>();
        palette = new Ple::PaletteWnd(host.get());
        palette->renderTimer()->stop();
    }

    Ple::Pal::BlockWidget* widgetOf(size_t entry) const
    {
        // Widgets carry the index of their entry as a property, which connects a widget in the
        // tree with its record in entries(). The result is null when no widget has the index.
        for (auto* widget : palette->findChildren<Ple::Pal::BlockWidget*>()) {
            if (widget->property("blockEntryIndex").toULongLong() == entry) {
                return widget;
            }
        }
        return nullptr;
    }
    void renderAll() const
    {
        // Each call renders one picture, so the loop ends when none is pending. The additional
        // tick that hides the progress bar is not made here.
        while (palette->pendingPictures() != 0) {
            palette->renderNextEntry();
        }
    }

    std::unique_ptr<QWidget> host;
    Ple::PaletteWnd* palette = nullptr;
};

// The constructor prepares all the bytes but renders nothing, so the palette can be shown quickly.
// Pixmap, caption and help text are filled in together with the picture, and until then a
// placeholder holds the space.
TEST_F(PaletteTest, RightAfterConstructionEveryEntryHasItsBytesAndAPlaceholder)
{
    EXPECT_EQ(palette->objectName(), "PaletteWnd");
    EXPECT_EQ(palette->tree()->objectName(), "PaletteTree");
    EXPECT_TRUE(palette->tree()->isHeaderHidden());
    EXPECT_FALSE(palette->tree()->rootIsDecorated());
    EXPECT_EQ(palette->tree()->indentation(), 10);
    EXPECT_EQ(palette->tree()->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(palette->progressBar()->thickness(), 4);
    EXPECT_FALSE(palette->progressBar()->isHidden());
    EXPECT_EQ(palette->progressBar()->progress(), 0.0f);
    EXPECT_EQ(palette->blocksBackgroundColor(), QColor(0x19, 0x23, 0x2D)) << "set by the style sheet before rendering";

    const auto& entries = palette->entries();
    const std::vector<std::unique_ptr<Plm::Block>> presets = BrTest::palettePresets();
    // The presets are made again here and compared with the entries one by one, so a missing entry
    // or a different order shows at its index.
    ASSERT_EQ(entries.size(), presets.size());
    ASSERT_EQ(palette->pendingPictures(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const Ple::PaletteWnd::Entry& entry = entries[i];
        ASSERT_FALSE(entry.serializedBlock.empty());
        EXPECT_EQ(entry.serializedBlock[0], 0x04) << "untagged, host order, variable group headers";
        EXPECT_EQ(load(entry.serializedBlock)->factoryName().text(), presets[i]->factoryName().text());
        EXPECT_TRUE(entry.pixmap.isNull());
        EXPECT_TRUE(entry.caption.isEmpty());
        EXPECT_TRUE(entry.helpText.isEmpty());
        Ple::Pal::BlockWidget* widget = widgetOf(i);
        ASSERT_NE(widget, nullptr);
        // The minimum size keeps the tile from collapsing before its picture is there. It is taken
        // away when the picture arrives, as the rendering test checks.
        EXPECT_EQ(widget->label()->minimumSize(), QSize(50, 30));
        EXPECT_EQ(widget->cursor().shape(), Qt::OpenHandCursor);
    }
}

// Compares the whole tree with a list of lines. The ranges of entries are taken from the preset
// table, so a preset added to a group does not break the test, while a group in the wrong place
// does.
TEST_F(PaletteTest, TheGroupsShowTheGlobalsOwnEntriesAboveTheCustomProperties)
{
    using enum Ple::Br::PaletteGroup;
    // The entries of a group: its presets, which follow each other in the palette's order.
    const auto range = [](Ple::Br::PaletteGroup group) {
        std::vector<size_t> indices;
        const auto table = Ple::Br::palettePresetTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].group == group) {
                indices.push_back(i);
            }
        }
        EXPECT_FALSE(indices.empty());
        // A range written as first and last is only right when the group has no gaps. For the
        // indices 4, 5 and 6 the difference plus one is 3, the number of indices; an entry of
        // another group in between would make it larger.
        EXPECT_EQ(indices.empty() ? 0 : indices.back() - indices.front() + 1, indices.size()) << "a group apart";
        return indices.empty() ? std::string("[]")
                               : "[" + std::to_string(indices.front()) + "-" + std::to_string(indices.back()) + "]";
    };
    EXPECT_EQ(outline(*palette->tree()), (std::vector<std::string>{"Particle's properties",
                                                                   range(ParticleProperties),
                                                                   "Functions",
                                                                   " Value providers",
                                                                   " " + range(ValueProviders),
                                                                   " Math",
                                                                   " " + range(Math),
                                                                   " Random",
                                                                   " " + range(Random),
                                                                   " Converters",
                                                                   " " + range(Converters),
                                                                   " Curves & Areas",
                                                                   " " + range(CurvesAndAreas),
                                                                   " Move",
                                                                   " " + range(Move),
                                                                   " Transform",
                                                                   " " + range(Transform),
                                                                   " Noise",
                                                                   " " + range(Noise),
                                                                   "Globals",
                                                                   range(Globals),
                                                                   " Emitter's custom properties",
                                                                   " " + range(CustomProperties),
                                                                   "Generators",
                                                                   range(Generators),
                                                                   "Terminators",
                                                                   range(Terminators),
                                                                   "Constructors",
                                                                   range(Constructors)}));
    // The property marks the headers of the top level, and the style sheet uses it to give them a
    // larger font. Nested groups must not have it.
    const QStringList tops{"Particle's properties", "Functions", "Globals", "Generators", "Terminators", "Constructors"};
    for (auto* header : palette->findChildren<Ple::Pal::HeaderWidget*>()) {
        EXPECT_EQ(header->property("topHeader").toBool(), tops.contains(header->label()->text()))
            << header->label()->text().toStdString();
    }
    // Widgets get the fonts of the style sheet when they are first shown, so the sizes can be
    // checked only after this.
    host->show();
    EXPECT_EQ(headerOf(*palette, "Functions")->label()->font().pointSizeF(), 11.0) << "top headers in 11 pt";
    EXPECT_NE(headerOf(*palette, "Math")->label()->font().pointSizeF(), 11.0);
}

// Loads a few presets from their bytes and checks the settings that set them apart from other
// entries of the same kind: the expression and its inputs, the keys of the curves, the name of the
// property.
TEST_F(PaletteTest, ThePresetsAreThoseOfTheKinds)
{
    const auto& entries = palette->entries();
    // Both arrays go by the same index: "a" has one input and the three others have two.
    const char* const expressions[] = {"a", "a + b", "a * b", "a / b"};
    const unsigned int inputs[] = {1, 2, 2, 2};
    for (size_t k = 0; k < 4; ++k) {
        const auto block = load(
            entries[BrTest::presetIndex(std::string("func_expression ") + expressions[k])].serializedBlock);
        const auto* expression = dynamic_cast<const Plm::BlockFuncExpression*>(block.get());
        ASSERT_NE(expression, nullptr);
        EXPECT_EQ(expression->expression(), expressions[k]);
        EXPECT_EQ(expression->numInputs(), inputs[k]);
    }
    // The values go by track: the first runs from 0 to 1, the second from 0.8 to 0, the third from
    // 0.3 to 0.7. An entry with n tracks has the first n of them.
    const float firstValues[] = {0.0f, 0.8f, 0.3f};
    const float secondValues[] = {1.0f, 0.0f, 0.7f};
    for (unsigned int n = 1; n <= 3; ++n) {
        // The preset's name has the singular for one track, "func_curves 1 track", and the plural
        // for more.
        const auto block = load(
            entries[BrTest::presetIndex("func_curves " + std::to_string(n) + (n == 1 ? " track" : " tracks"))]
                .serializedBlock);
        const auto* curves = dynamic_cast<const Plm::BlockFuncCurves*>(block.get());
        ASSERT_NE(curves, nullptr);
        ASSERT_EQ(curves->numTracks(), n);
        for (unsigned int k = 0; k < n; ++k) {
            const Plot& track = curves->track(k);
            ASSERT_EQ(track.numKeys(), 2u);
            EXPECT_EQ(track.key(0).time(), 0.0f);
            EXPECT_EQ(track.key(0).inValue(), firstValues[k]);
            EXPECT_EQ(track.key(1).time(), 1.0f);
            EXPECT_EQ(track.key(1).inValue(), secondValues[k]);
        }
    }
    const auto property = load(entries[BrTest::presetIndex("param_user_float")].serializedBlock);
    const auto* user = dynamic_cast<const Plm::BlockParamUserTyped<float>*>(property.get());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->name(), "Property");
    EXPECT_FALSE(user->isInitExternal());
}

// Renders the entries one at a time and follows the signal, the progress bar and the entries
// themselves. The order of rendering is the order of the entries.
TEST_F(PaletteTest, EachTickRendersTheNextEntryAndTheBarFollows)
{
    QSignalSpy rendered(palette, &Ple::PaletteWnd::blockEntryRendered);
    const size_t total = palette->entries().size();
    for (size_t n = 1; n <= total; ++n) {
        palette->renderNextEntry();
        ASSERT_EQ(rendered.count(), static_cast<int>(n));
        // After n calls the bar stands at n / total, so it reaches 1 with the last picture and not
        // with the tick after it.
        EXPECT_FLOAT_EQ(palette->progressBar()->progress(), static_cast<float>(n) / static_cast<float>(total));
        // All entries are looked at after the third and after the last picture. After the third,
        // entries 0 to 2 have picture, caption and help text, and the others still have none of
        // them.
        if (n == 3 || n == total) {
            for (size_t i = 0; i < total; ++i) {
                const Ple::PaletteWnd::Entry& entry = palette->entries()[i];
                EXPECT_EQ(!entry.pixmap.isNull(), i < n) << i;
                EXPECT_EQ(!entry.caption.isEmpty(), i < n) << i;
                EXPECT_EQ(!entry.helpText.isEmpty(), i < n) << i;
            }
        }
    }
    EXPECT_FALSE(palette->progressBar()->isHidden()) << "hidden at the tick after the last picture";
    // SetUp() stopped the timer. It is started again so that the next call, which finds nothing to
    // render, can be seen to stop it.
    palette->renderTimer()->start(0);
    palette->renderNextEntry();
    EXPECT_TRUE(palette->progressBar()->isHidden());
    EXPECT_FALSE(palette->renderTimer()->isActive());
    // The closing tick hides the bar without announcing another picture.
    EXPECT_EQ(rendered.count(), static_cast<int>(total));

    const size_t lifetime = BrTest::presetIndex("param_lifetime");
    Ple::Pal::BlockWidget* first = widgetOf(lifetime);
    EXPECT_EQ(first->label()->minimumSize(), QSize(0, 0));
    EXPECT_EQ(first->toolTip(), palette->entries()[lifetime].helpText);
    EXPECT_EQ(palette->entries()[lifetime].caption, "LifeTime");
    EXPECT_EQ(palette->entries()[lifetime].pixmap.toImage().pixelColor(1, 1), QColor(0x19, 0x23, 0x2D));
}

// Here the timer does the work instead of the test. An interval of 0 makes it fire once per pass
// of the event loop, which keeps the window responsive between two pictures.
TEST_F(PaletteTest, TheTimerRendersOnePicturePerPassOfTheEventLoop)
{
    palette->renderTimer()->start(0);
    EXPECT_EQ(palette->renderTimer()->interval(), 0);
    // The bar is hidden one tick after the last picture, so waiting for it also covers the
    // rendering of all entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->progressBar()->isHidden(); }, utils::testing::HangGuardMs));
    EXPECT_EQ(palette->pendingPictures(), 0u);
    for (const Ple::PaletteWnd::Entry& entry : palette->entries()) {
        EXPECT_FALSE(entry.pixmap.isNull());
    }
}

// The colour is set twice to the same value and the change is signalled once. Pictures that are
// finished keep the old background, since they are not rendered again.
TEST_F(PaletteTest, ANewBackgroundLeavesThePicturesAsTheyAre)
{
    renderAll();
    const QImage before = palette->entries()[10].pixmap.toImage();
    QSignalSpy changed(palette, &Ple::PaletteWnd::stylePropertyChanged);
    palette->setBlocksBackgroundColor(QColor(Qt::red));
    palette->setBlocksBackgroundColor(QColor(Qt::red));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(palette->entries()[10].pixmap.toImage(), before);
}

// Drives the mouse by hand over one tile and counts the drags. The runner takes the place of a
// real drag, which would wait for the user to drop something.
TEST_F(PaletteTest, DragsCarryFreshCopiesOnlyPastTheStartDistance)
{
    std::vector<Bytes> dragged;
    std::vector<QObject*> sources;
    palette->setDragRunner([&](QDrag& drag) {
        // The bytes are copied out now, since the drag and its data are only lent to the runner
        // for this call.
        dragged.push_back(bytesOf(*drag.mimeData()));
        sources.push_back(drag.source());
    });
    const size_t expressionA = BrTest::presetIndex("func_expression a");
    Ple::Pal::BlockWidget* widget = widgetOf(expressionA);
    const int distance = QApplication::startDragDistance();
    const QPoint from(5, 5);

    // Short of the distance, and a release in between: no drag.
    sendMouse(*widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance - 1, 0), Qt::LeftButton);
    sendMouse(*widget, QEvent::MouseButtonRelease, from, Qt::NoButton);
    // The move is long enough and claims that the button is held, but the press before it has been
    // released. The widget has to go by its own record of the press.
    sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance, distance), Qt::LeftButton);
    EXPECT_TRUE(dragged.empty());

    for (int i = 0; i < 2; ++i) {
        sendMouse(*widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Half to the right and the rest down: with a start distance of 10 that is 5 + 5, which
        // reaches the distance as the sum of both directions. The next move goes further, and the
        // gesture must still give one drag.
        sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance / 2, distance - distance / 2), Qt::LeftButton);
        sendMouse(*widget, QEvent::MouseMove, from + QPoint(distance, distance), Qt::LeftButton);
        sendMouse(*widget, QEvent::MouseButtonRelease, from, Qt::NoButton);
    }
    ASSERT_EQ(dragged.size(), 2u) << "one drag per gesture";
    EXPECT_EQ(sources[0], palette);
    const auto first = load(dragged[0]);
    const auto second = load(dragged[1]);
    const auto record = load(palette->entries()[expressionA].serializedBlock);
    EXPECT_EQ(dragged[0][0], 0x04);
    for (size_t k = 0; k < 4; ++k) {
        // The four ids are compared between the two copies, and between a copy and the stored
        // entry. A shared id would make two blocks in one emitter indistinguishable.
        EXPECT_NE(idsOf(*first)[k], idsOf(*second)[k]) << k;
        EXPECT_NE(idsOf(*first)[k], idsOf(*record)[k]) << k;
    }
    const auto* expression = dynamic_cast<const Plm::BlockFuncExpression*>(first.get());
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->expression(), "a");
}

// Data without the palette's format gives no bytes, and neither does a null pointer, so a caller
// can treat an empty result as not meant for it.
TEST(PaletteMime, OnlyTheSerializedBlockFormatGivesBytes)
{
    QMimeData text;
    text.setText("func_expression");
    EXPECT_TRUE(Ple::PaletteWnd::serializedBlockFromMime(&text).empty());
    EXPECT_TRUE(Ple::PaletteWnd::serializedBlockFromMime(nullptr).empty());
    QMimeData block;
    block.setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime), QByteArray("\x04\x01", 2));
    // The bytes come back exactly as they were stored, without being read as a block at this
    // point.
    EXPECT_EQ(Ple::PaletteWnd::serializedBlockFromMime(&block), (Bytes{0x04, 0x01}));
}

// Entries dragged into the scheme of the main window arrive there, each a block of its own.
TEST(PaletteIntoScheme, DraggedEntriesArriveInTheSchemeAsBlocksOfTheirOwn)
{
    SchemeTest::SchemeWindow window(true);
    window.useTestEditors();
    window.renderPalette();
    window.showScheme();
    Ple::PaletteWnd& palette = window.palette();
    // The refusal at the end opens a message box, which would wait for the user. The answer is put
    // in line beforehand, and the box is recorded in seen.
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);

    QPoint at(80, 90);
    bool accepted = false;
    // The runner drops the data on the scheme right away. It holds the drop point by reference, so
    // changing the variable below moves the next drop.
    palette.setDragRunner([&](QDrag& drag) { accepted = window.dropAt(*drag.mimeData(), at); });
    // Presses, moves and releases over the tile of an entry, which runs the drag from inside the
    // move. The assertion in it leaves only this function, not the test.
    const auto dragEntry = [&](size_t entry) {
        Ple::Pal::BlockWidget* widget = nullptr;
        for (auto* w : palette.findChildren<Ple::Pal::BlockWidget*>()) {
            if (w->property("blockEntryIndex").toULongLong() == entry) {
                widget = w;
            }
        }
        ASSERT_NE(widget, nullptr);
        // Reset for each drag, so that an earlier success cannot be mistaken for the result of
        // this one.
        accepted = false;
        sendMouse(*widget, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
        sendMouse(*widget, QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
        sendMouse(*widget, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::NoButton);
    };

    // The "a + b" expression, twice, and a generator.
    dragEntry(BrTest::presetIndex("func_expression a + b"));
    EXPECT_TRUE(accepted);
    at = QPoint(200, 120);
    dragEntry(BrTest::presetIndex("func_expression a + b"));
    dragEntry(BrTest::presetIndex("gen_periodic"));
    const Plm::Emitter& emitter = window.emitter();
    ASSERT_EQ(emitter.funcBlocks().size(), 2u);
    ASSERT_EQ(emitter.generatorBlocks().size(), 1u);
    const Plm::Block& first = emitter.funcBlocks().get(0);
    const Plm::Block& second = emitter.funcBlocks().get(1);
    EXPECT_NE(first.id(), second.id());
    // A dropped block is pinned, so that it stays where the user let go of it instead of floating
    // away from its neighbours.
    EXPECT_TRUE(first.asFunc()->pinned());
    const QPointF scenePoint = window.toScene(QPoint(80, 90));
    // The drop point is in the viewport's coordinates, and the block has to lie at the matching
    // scene point.
    EXPECT_EQ(first.asFunc()->position(), glm::vec2(scenePoint.x(), scenePoint.y()));
    EXPECT_EQ(dynamic_cast<const Plm::BlockFuncExpression&>(first).expression(), "a + b");
    // Each drop selects the new block in place of the selection before it, so after three drops
    // the generator alone is selected.
    EXPECT_EQ(window.editable().selection(), std::vector<boost::uuids::uuid>{emitter.generatorBlocks().ids()[0]});
    window.updateAll();
    EXPECT_NE(window.scene()->findBlock(first.id()), nullptr) << "the scene shows the new block";
    EXPECT_NE(window.scene()->findBlock(second.id()), nullptr);

    // A second generator is refused.
    dragEntry(BrTest::presetIndex("gen_distance"));
    // The entry is a generator of another kind, and it is refused all the same: the limit is one
    // generator per emitter, whatever its kind.
    EXPECT_FALSE(accepted);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Generator error");
    EXPECT_EQ(emitter.generatorBlocks().size(), 1u);
}

// Saves a picture of the palette's dock with its pictures rendered, for a person to look at. The
// checks cover that the file can be read and has a reasonable height.
TEST(PaletteScreenshot, ThePaletteDockWithEveryPicture)
{
    SchemeTest::SchemeWindow window(true);
    window.renderPalette();
    window.mainWnd().resize(1280, 900);
    // The dock may share its place with others as a tab, so it is raised to be visible in the
    // picture.
    window.mainWnd().dock(Ple::DockId::BlocksPalette)->raise();
    BeTest::processEvents();
    Ple::PaletteWnd& palette = window.palette();
    EXPECT_TRUE(palette.progressBar()->isHidden() || palette.pendingPictures() == 0);
    const QString path = WidgetTesting::saveScreenshot(&palette, "palette");
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.height(), 200);
}

} // namespace PaletteTests

// ---- Block picker ----
// The block picker: its place and size, the filter, the arrow keys by tile position, Enter
// inserting at the scene point it was opened for, tile drags and damaged entries.

namespace BlockPickerTests {

class BlockPickerTest : public ::testing::Test {
protected:
    // The palette's "a + b" and "a * b" expressions.
    const size_t APlusB = BrTest::presetIndex("func_expression a + b");
    // The two numbers index the palette's entries. In an unfiltered picker they are also the
    // places of the tiles, which select() and the drag test rely on.
    const size_t ATimesB = BrTest::presetIndex("func_expression a * b");

    // The pictures are rendered before the picker is used, because the captions and help texts
    // that the filter searches come with them.
    void SetUp() override
    {
        window = std::make_unique<SchemeTest::SchemeWindow>(true);
        window->useTestEditors();
        window->renderPalette();
        window->showScheme();
    }

    // Opens the picker with the cursor over the viewport point.
    Ple::BlockPickerPopup& open(const QPoint& at = QPoint(120, 100))
    {
        // The picker takes its scene point from the real cursor, so the cursor is moved there and
        // waited for. Opened too early, it would insert at the old place.
        const QPoint global = window->viewport().mapToGlobal(at);
        QCursor::setPos(global);
        if (!QTest::qWaitFor([&] { return QCursor::pos() == global; }, utils::testing::HangGuardMs)) {
            // The function returns a reference, and the ASSERT macros need a function without a
            // result. An exception ends the test as well and leaves no invalid reference behind.
            throw std::runtime_error("the cursor did not move");
        }
        window->view().showBlockPicker();
        auto* picker = qobject_cast<Ple::BlockPickerPopup*>(window->view().blockPicker());
        if (!picker) {
            throw std::runtime_error("no picker opened");
        }
        if (!QTest::qWaitFor([&] { return picker->isVisible(); }, utils::testing::HangGuardMs)) {
            throw std::runtime_error("the picker is not shown");
        }
        return *picker;
    }

    // The keys go to the filter field, which has the focus while the picker is open; the picker
    // acts on those that are not text.
    void key(Ple::BlockPickerPopup& picker, Qt::Key k) { QTest::keyClick(picker.filterField(), k); }
    // Selects the tile of the entry in the unfiltered picker with the Right key.
    void select(Ple::BlockPickerPopup& picker, size_t entry)
    {
        // Starts from the first tile, which is selected when the picker opens, so entry n takes n
        // steps to the right. It works for a freshly opened picker without a filter, and the
        // assertion checks the arrival.
        for (size_t i = 0; i < entry; ++i) {
            key(picker, Qt::Key_Right);
        }
        ASSERT_EQ(picker.shownEntries()[static_cast<size_t>(picker.selected())], entry);
    }

    // The event loop's passes and the deletions they left pending.
    static void settle()
    {
        // Handling events does not by itself deliver deletions that wait for a return to the event
        // loop, so these are sent separately. Afterwards a closed picker is really gone.
        BeTest::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const std::vector<Ple::PaletteWnd::Entry>& entries() const { return window->palette().entries(); }

    std::unique_ptr<SchemeTest::SchemeWindow> window;
};

TEST_F(BlockPickerTest, OpensFramelessAtItsSizeCentredOnTheMainWindowWithEveryEntry)
{
    // A known size of the main window leaves room for the picker, so that centring it does not
    // push it off the screen.
    window->mainWnd().resize(1000, 700);
    BeTest::processEvents();
    Ple::BlockPickerPopup& picker = open();
    EXPECT_EQ(picker.size(), QSize(400, 350));
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(picker.filterField()->placeholderText(), "Type to filter blocks...");
    EXPECT_TRUE(picker.filterField()->hasFocus());
    const QRect area = window->mainWnd().screen()->availableGeometry();
    const QPoint centre = window->mainWnd().geometry().center();
    // Centres are whole pixels and are rounded, so the two may differ by one.
    EXPECT_LE(std::abs(picker.geometry().center().x() - centre.x()), 1);
    EXPECT_LE(std::abs(picker.geometry().center().y() - centre.y()), 1);
    EXPECT_TRUE(area.contains(picker.geometry()));
    EXPECT_EQ(picker.shownEntries().size(), entries().size());
    EXPECT_EQ(picker.selected(), 0);
    EXPECT_TRUE(picker.items()[0]->isSelected());
    const QPointF scene = window->toScene(QPoint(120, 100));
    // The picker remembers a point of the scene and not of the viewport, so the block is inserted
    // there even if the view has moved in between.
    EXPECT_EQ(picker.position(), glm::vec2(scene.x(), scene.y()));
}

// The expected list is built with the same two rules in plain loops: captions first, then help
// texts, each group in the order of the palette and without regard to case.
TEST_F(BlockPickerTest, TheFilterListsCaptionMatchesFirstThenHelpTextMatches)
{
    Ple::BlockPickerPopup& picker = open();
    // A word of many help texts and a few captions.
    for (const QString& text : {QStringLiteral("curve"), QStringLiteral("EMITTER"), QStringLiteral("particle")}) {
        SCOPED_TRACE(text.toStdString());
        picker.filterField()->clear();
        QTest::keyClicks(picker.filterField(), text);
        std::vector<size_t> captions;
        std::vector<size_t> helps;
        for (size_t i = 0; i < entries().size(); ++i) {
            if (entries()[i].caption.contains(text, Qt::CaseInsensitive)) {
                // An entry whose caption matches is not looked at again, so it is listed once even
                // if its help text has the word too.
                captions.push_back(i);
            } else if (entries()[i].helpText.contains(text, Qt::CaseInsensitive)) {
                helps.push_back(i);
            }
        }
        std::vector<size_t> expected = captions;
        expected.insert(expected.end(), helps.begin(), helps.end());
        EXPECT_EQ(picker.shownEntries(), expected);
        EXPECT_EQ(picker.items().size(), expected.size());
        // The selection returns to the first tile with each new filter, since the old index could
        // point past the end of a shorter list.
        EXPECT_EQ(picker.selected(), 0);
    }
    picker.filterField()->clear();
    QTest::keyClicks(picker.filterField(), "no block has this");
    EXPECT_TRUE(picker.items().empty());
    // With no tile shown there is no selection to move or insert. Both keys have to be ignored.
    key(picker, Qt::Key_Down);
    key(picker, Qt::Key_Return);
    EXPECT_EQ(window->emitter().funcBlocks().size(), 0u) << "nothing to insert";
}

// Left and Right go through the tiles in order, while Up and Down look at where the tiles are on
// the screen. The number of tiles in a row depends on their widths, so the test finds the row's
// end by position.
TEST_F(BlockPickerTest, ArrowKeysMoveByTheTilesPlaces)
{
    Ple::BlockPickerPopup& picker = open();
    BeTest::processEvents();
    const auto& items = picker.items();
    ASSERT_GT(items.size(), 10u);
    key(picker, Qt::Key_Right);
    key(picker, Qt::Key_Right);
    EXPECT_EQ(picker.selected(), 2);
    key(picker, Qt::Key_Left);
    EXPECT_EQ(picker.selected(), 1);
    key(picker, Qt::Key_Left);
    // Two presses from index 1: the first reaches 0 and the second has nowhere to go. The
    // selection does not wrap to the end.
    key(picker, Qt::Key_Left);
    EXPECT_EQ(picker.selected(), 0) << "stops at the first tile";

    const QPoint first = items[0]->pos();
    key(picker, Qt::Key_Down);
    const int below = picker.selected();
    ASSERT_GT(below, 0);
    const QPoint down = items[static_cast<size_t>(below)]->pos();
    EXPECT_GT(down.y(), first.y());
    for (int i = 0; i < below; ++i) {
        // If all tiles before the one reached are in the first row, that one is the first of the
        // second row, directly below the tile where the key was pressed.
        EXPECT_EQ(items[static_cast<size_t>(i)]->pos().y(), first.y()) << "the next row starts at the tile below";
    }
    EXPECT_TRUE(items[static_cast<size_t>(below)]->isSelected());
    EXPECT_FALSE(items[0]->isSelected());
    key(picker, Qt::Key_Up);
    EXPECT_EQ(picker.selected(), 0);
    key(picker, Qt::Key_Up);
    EXPECT_EQ(picker.selected(), 0) << "no row above the first";

    // One press more than is needed to reach the end from the first tile, so the last one checks
    // that the selection stops there.
    for (size_t i = 0; i < items.size(); ++i) {
        key(picker, Qt::Key_Right);
    }
    EXPECT_EQ(picker.selected(), static_cast<int>(items.size()) - 1);
    key(picker, Qt::Key_Down);
    EXPECT_EQ(picker.selected(), static_cast<int>(items.size()) - 1);
}

// A screen reader hears the picker and its filter by name, each tile by its entry's caption, and
// the tile that Return adds as the focus, whenever typing or an arrow highlights another.
TEST_F(BlockPickerTest, TheHighlightedTileIsToldAsTheFocusWhileTheKeysStayInTheFilter)
{
    // Created before the picker, to hear the focus that is told while it opens.
    WidgetTesting::BusRecorder bus;
    Ple::BlockPickerPopup& picker = open();
    BeTest::processEvents();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&picker)->text(QAccessible::Name), "Add block");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker.filterField())->text(QAccessible::Name), "Filter blocks");
    EXPECT_EQ(bus.lastFocusName(), entries()[picker.shownEntries()[0]].caption) << "told when it opens";
    for (size_t i = 0; i < picker.items().size(); ++i) {
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(picker.items()[i]);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->role(), QAccessible::ListItem);
        EXPECT_EQ(tile->text(QAccessible::Name), entries()[picker.shownEntries()[i]].caption);
        // Of all tiles the first one alone is marked as selected, matching the highlight that the
        // eye sees after opening.
        EXPECT_EQ(tile->state().selected, i == 0);
    }

    key(picker, Qt::Key_Right);
    const QString second = entries()[picker.shownEntries()[1]].caption;
    EXPECT_EQ(bus.lastFocusName(), second);
    EXPECT_EQ(picker.filterField()->accessibleDescription(), "Return adds " + second);
    // The keyboard focus stays in the field, so typing goes on working. The focus that is told to
    // a screen reader is the highlighted tile, and the two differ on purpose.
    EXPECT_TRUE(picker.filterField()->hasFocus());

    // Typed, a caption of its own: the entry Return adds is told by that caption.
    const QString wanted = entries()[ATimesB].caption;
    picker.filterField()->clear();
    QTest::keyClicks(picker.filterField(), wanted);
    ASSERT_FALSE(picker.items().empty());
    EXPECT_EQ(bus.lastFocusName(), entries()[picker.shownEntries()[0]].caption);
    // Typed after the caption that is still in the field, so the filter is now both texts together
    // and matches nothing.
    QTest::keyClicks(picker.filterField(), "no block has this");
    EXPECT_EQ(picker.filterField()->accessibleDescription(), "No block matches");
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Filter blocks"));
}

TEST_F(BlockPickerTest, EnterInsertsTheSelectedBlockAtTheScenePointAndClosesThePicker)
{
    Ple::BlockPickerPopup& picker = open(QPoint(150, 90));
    // Read while the picker exists; it deletes itself after the insertion.
    const glm::vec2 position = picker.position();
    select(picker, APlusB);
    const size_t entry = APlusB;
    const QPointer<Ple::BlockPickerPopup> guard(&picker);
    // Steps are counted as a difference, since the log may hold entries from before.
    const size_t steps = window->count("step");
    key(picker, Qt::Key_Return);
    settle();
    EXPECT_FALSE(guard) << "the picker deletes itself";
    EXPECT_EQ(window->view().blockPicker(), nullptr);
    ASSERT_EQ(window->emitter().funcBlocks().size(), 1u);
    const Plm::Block& block = window->emitter().funcBlocks().get(0);
    EXPECT_EQ(block.asFunc()->position(), position);
    // As with a drop from the palette, the block is pinned at the place that was asked for.
    EXPECT_TRUE(block.asFunc()->pinned());
    EXPECT_EQ(window->count("step"), steps + 1);
    // The entry is loaded again to get the id it has in the palette. Inserting the block with that
    // id would give two blocks the same id at the second insertion.
    const std::unique_ptr<Plm::Block> palettes = Plm::loadBlockFromBytes(entries()[entry].serializedBlock);
    EXPECT_NE(block.id(), palettes->id()) << "an insertion has ids of its own";
    EXPECT_EQ(window->editable().selection(), std::vector<boost::uuids::uuid>{block.id()});

    // The same entry again: a second block.
    Ple::BlockPickerPopup& again = open(QPoint(60, 60));
    select(again, APlusB);
    key(again, Qt::Key_Return);
    BeTest::processEvents();
    ASSERT_EQ(window->emitter().funcBlocks().size(), 2u);
    // The first block is compared with the second through the emitter, which appends new ones at
    // the end.
    EXPECT_NE(window->emitter().funcBlocks().get(1).id(), block.id());
}

// An emitter takes one generator and one constructor. For each kind the first insertion passes
// without a message, and the second one is refused with a box that names the reason.
TEST_F(BlockPickerTest, ASecondGeneratorOrConstructorIsRefused)
{
    struct Case {
        const char* factory;
        const char* title;
    };
    for (const Case c : {Case{"gen_periodic", "Generator error"}, Case{"construct_quads", "Constructor error"}}) {
        SCOPED_TRACE(c.factory);
        // The number of entries stands for not found, since it is no valid index; the assertion
        // after the loop catches it.
        size_t entry = entries().size();
        for (size_t i = 0; i < entries().size(); ++i) {
            if (Plm::loadBlockFromBytes(entries()[i].serializedBlock)->factoryName().text() == c.factory) {
                entry = i;
                break;
            }
        }
        ASSERT_LT(entry, entries().size());
        // Goes through the whole way of a user: open, walk to the tile and press Return. A new
        // picker is needed each time, as the one before closes itself.
        const auto insert = [&] {
            Ple::BlockPickerPopup& picker = open();
            select(picker, entry);
            key(picker, Qt::Key_Return);
            BeTest::processEvents();
        };
        // Made anew for each kind, so the boxes counted below are those of this round.
        DocumentsTesting::ModalAnswers answers;
        answers.push(QMessageBox::Ok);
        insert();
        insert();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, c.title);
    }
    // The counts are taken after both rounds: each refused insertion has left the emitter with the
    // block that was there before.
    EXPECT_EQ(window->emitter().generatorBlocks().size(), 1u);
    EXPECT_EQ(window->emitter().constructBlocks().size(), 1u);
}

TEST_F(BlockPickerTest, ADamagedEntryIsRefusedWithAMessage)
{
    Ple::BlockPickerPopup& picker = open();
    // Damage the first entry's bytes in place, as a broken copy would be.
    auto& bytes = const_cast<std::vector<uint8_t>&>(entries()[0].serializedBlock);
    // Half of the bytes are cut off, so the data starts like a block and ends too early. The
    // picker reads the palette's entry when Return is pressed and finds the damage then.
    bytes.resize(bytes.size() / 2);
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    const size_t steps = window->count("step");
    // The first tile is selected when the picker opens, and its entry is the damaged one.
    key(picker, Qt::Key_Return);
    BeTest::processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Block error");
    // The refusal must not leave an empty step in the undo history, nor a half-read block in the
    // emitter.
    EXPECT_EQ(window->count("step"), steps);
    EXPECT_EQ(window->emitter().funcBlocks().size() + window->emitter().paramBlocks().size(), 0u);
}

TEST_F(BlockPickerTest, ATileDragsItsBlockIntoTheSchemeAndSurvivesARenderTick)
{
    Ple::BlockPickerPopup& picker = open();
    ASSERT_GT(picker.items().size(), ATimesB);
    Ple::BlockPickerPopup::BlockItem* tile = picker.items()[ATimesB];
    const QPointer<Ple::BlockPickerPopup> guard(&picker);
    bool accepted = false;
    int drags = 0;
    // Stands in for the real drag and drops the data on the scheme. The checks in it run while the
    // drag is under way, when the picker is already closed but may not be deleted yet, so the
    // guard is asked first.
    window->palette().setDragRunner([&](QDrag& drag) {
        ++drags;
        EXPECT_FALSE(guard && guard->isVisible()) << "the picker closes before the drag runs";
        // A palette picture rendered during the drag rebuilds no tiles.
        const std::vector<Ple::BlockPickerPopup::BlockItem*> before = guard ? guard->items() : decltype(before){};
        Q_EMIT window->palette().blockEntryRendered();
        if (guard) {
            // The tiles are compared by address, so a list that was rebuilt with the same number
            // of tiles would be noticed.
            EXPECT_EQ(guard->items(), before);
        }
        accepted = window->dropAt(*drag.mimeData(), QPoint(90, 70));
    });
    // From (5, 5) to (40, 40) the mouse goes 35 pixels in each direction, well over the usual
    // distance at which a drag starts.
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), tile->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
    settle();
    EXPECT_EQ(drags, 1);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(guard);
    ASSERT_EQ(window->emitter().funcBlocks().size(), 1u);
    // The block that arrives has to be the one of the dragged tile, although another tile, the
    // first, was selected.
    EXPECT_EQ(dynamic_cast<const Plm::BlockFuncExpression&>(window->emitter().funcBlocks().get(0)).expression(),
              "a * b");
}

TEST_F(BlockPickerTest, EscapeClosesItWithoutInserting)
{
    Ple::BlockPickerPopup& picker = open();
    const QPointer<Ple::BlockPickerPopup> guard(&picker);
    key(picker, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(guard);
    // The count covers the whole test, so neither opening nor closing the picker may record a
    // step.
    EXPECT_EQ(window->count("step"), 0u);
}

TEST_F(BlockPickerTest, Screenshot)
{
    Ple::BlockPickerPopup& picker = open();
    // A filter is typed so that the picture shows the field in use and a shortened list.
    QTest::keyClicks(picker.filterField(), "vec");
    BeTest::processEvents();
    const QString path = WidgetTesting::saveScreenshot(&picker, "block_picker");
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 350));
}

} // namespace BlockPickerTests

} // namespace
