/*
 * Checks the connector items of a scheme: their icons, hit area and ring, their movement along a
 * block's outline and the direction they point in. Blocks are first added to a project, then
 * makeScene() builds the items, and a connector is found through its block's reference to it. A
 * parameter given to setParam() becomes a position through the renderer's contourPoint(). The
 * pictures in the scheme carry rings, while those made for the palette do not.
 */
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/emitter.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/testing/scheme_project.h"
#include "common/widgets/pixmap_cache.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/emitter/emitter.h"

#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using Plm::EnumConnectorType;

TEST(Connector, TheIconFollowsDirectionAndValueType)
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
    for (const auto& c : cases) {
        const char* path = Ple::Connector::pixmapPath({c.dir, c.type, 0});
        EXPECT_STREQ(path, c.path);
        // Asking for the size also proves that the image loads, since a null pixmap measures 0 by
        // 0. The Vec2 output is the one connector icon of 9 pixels.
        EXPECT_EQ(Ple::PixmapCache::instance().get(path).size(), QSize(c.size, c.size)) << c.path;
    }
    EXPECT_EQ(Ple::PixmapCache::instance().get(":/editor/images/layout_anchor.png").size(), QSize(21, 21));
}

// The items of a lerp block (three float inputs, one output) in a scheme.
class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The block goes in before makeScene(), so that the scene has an item for it. The project
        // takes ownership, and lerp only borrows the block.
        lerp = &project.add(std::make_unique<Plm::BlockFuncLerp<float>>());
        scene = project.makeScene();
    }

    Ple::SceneBlock* picture(const Plm::Block& block) const { return scene->findBlock(block.id())->sceneBlock(); }
    // Goes from the block's key to a reference and from there to the scene's item; tests check the
    // result for null before relying on it.
    Ple::Connector* connector(int32_t key) const { return scene->findConnectorItem(lerp->connectorRefByKey(key)); }

    SchemeTest::SchemeProject project;
    Plm::BlockFuncLerp<float>* lerp = nullptr;
    // Declared after the project and so destroyed before it, which keeps the blocks alive as long
    // as this fixture's hold on the scene.
    std::shared_ptr<Ple::Emitter> scene;
};

TEST_F(ConnectorTest, ThirteenPixelHitSquareAndAHiddenRingOfRadiusSix)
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
    ASSERT_TRUE(input->ringItem());
    EXPECT_FALSE(input->isRingVisible());
    // The path's rectangle leaves out the pen: radius 6 gives 12 by 12, and the 2 pixel pen adds
    // one more pixel on each side when drawn.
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

TEST_F(ConnectorTest, PalettePicturesHaveNoRing)
{
    Ple::SceneBlock* scheme = picture(*lerp);
    auto accessor = scheme->accessor();
    // Built on the same accessor as the scheme's picture, so the missing rings come from the
    // palette flags and not from another block.
    Ple::SceneBlock palette(Ple::Br::createRenderer(nullptr, accessor, true), accessor, true);
    // Three inputs and one output.
    ASSERT_EQ(palette.numConnectorItems(), 4u);
    for (size_t i = 0; i < palette.numConnectorItems(); ++i) {
        EXPECT_EQ(palette.connectorItem(i)->ringItem(), nullptr);
        // Must be harmless on a connector that has no ring, and must not make one.
        palette.connectorItem(i)->setRingVisible(true);
        EXPECT_FALSE(palette.connectorItem(i)->isRingVisible());
    }
}

TEST_F(ConnectorTest, MovesAlongTheOutlineButNotByLessThanTheSmallestNormalFloat)
{
    Ple::Connector* input = connector(Plm::BlockFuncLerp<float>::ToKey);
    const Ple::BlockRenderer* renderer = picture(*lerp)->renderer();
    input->setParam(0.5f);
    EXPECT_EQ(input->param(), 0.5f);
    EXPECT_EQ(input->pos(), renderer->contourPoint(0.5f));
    // Floats near 0.5 lie about 6e-8 apart, so this sum rounds back to 0.5 exactly. It shows only
    // that an equal value changes nothing; the threshold itself can be tested only near zero.
    input->setParam(0.5f + 1e-39f);
    EXPECT_EQ(input->param(), 0.5f);
    // Near zero, steps just above FLT_MIN still move it.
    input->setParam(0.0f);
    // A step of 1.5 times FLT_MIN from zero is over the threshold and taken. The next one, from
    // 1.5 to 1.75, is a quarter of FLT_MIN and is ignored, so the parameter stays at 1.5.
    input->setParam(FLT_MIN * 1.5f);
    EXPECT_EQ(input->param(), FLT_MIN * 1.5f);
    input->setParam(FLT_MIN * 1.75f);
    EXPECT_EQ(input->param(), FLT_MIN * 1.5f);
    input->setParam(0.25f);
    EXPECT_EQ(input->pos(), renderer->contourPoint(0.25f));
    // The target only records where the layout aims.
    input->setTargetParam(0.75f);
    EXPECT_EQ(input->param(), 0.25f);
    EXPECT_EQ(input->targetParam(), 0.75f);
}

TEST(ConnectorDirection, PointsOutOfTheBodyThroughTheBlocksOrientation)
{
    SchemeTest::SchemeProject project;
    // Each component of a unit vector along a diagonal, about 0.707.
    const double h = std::sqrt(0.5);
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
    std::vector<const Plm::Block*> blocks;
    for (const auto& c : cases) {
        // Noted before the loop below moves the blocks into the project. Moving a unique_ptr
        // leaves the block where it is, so blocks[i] still belongs to cases[i] afterwards.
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
        connector->setParam(cases[i].t);
        // The result is in scene directions, with y growing downwards. On the generator the right
        // side's outward (1, 0) is turned by 90 degrees into (0, 1), which points down.
        const QPointF d = connector->outwardDirection();
        EXPECT_NEAR(d.x(), cases[i].outward.x(), 0.02);
        EXPECT_NEAR(d.y(), cases[i].outward.y(), 0.02);
        EXPECT_NEAR(std::hypot(d.x(), d.y()), 1.0, 1e-6);
        // The icons keep their screen orientation.
        EXPECT_EQ(connector->rotation(), cases[i].connectorRotation);
        // The connector's own rotation has to cancel that of its parents: -90 on the generator
        // against +90 above it leaves 0, so m11 = cos 0 = 1 and m12 = sin 0 = 0.
        EXPECT_NEAR(connector->sceneTransform().m11(), 1.0, 1e-9);
        EXPECT_NEAR(connector->sceneTransform().m12(), 0.0, 1e-9);
    }
}

} // namespace
