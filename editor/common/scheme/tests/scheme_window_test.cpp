// The emitter scheme as a window, from its styles up: the style holders and the scheme's geometry,
// the scene of an emitter with its layout, the interaction states, the scheme view in the program's
// dock, the scheme without a mouse; and two pictures for a person to look at.
//
// Sections and their suites:
//   1. Styles                                         SchemeStyles, SceneBlock
//   2. Geometry: connector spreading and label areas  SchemeGeometry, ConnectorSpreading, LabelAreas
//   3. Emitter scene                                  SceneTest, ProximityPush
//   4. Interaction states                             SchemeStates
//   5. Scheme view                                    SchemeView
//   6. Keys and the accessibility bus                 SchemeKeys, SchemeKeysRows, SchemeKeysPalette
//   7. Picture of a typical scheme                    TypicalScene
//   8. Picture of a scheme mid-edit                   SchemeEditScreenshot

#include "common/accessors/block_accessor.h"
#include "common/accessors/emitter_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/testing/palette_presets.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/block_reflection_link.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_states.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/link_connectors_dialog.h"
#include "common/scheme/edit/scheme_edits.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/scheme/label_areas.h"
#include "common/scheme/palette/palette_entry_widgets.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/scheme_geometry.h"
#include "common/scheme/scheme_styles.h"
#include "common/scheme/temp_block_link.h"
#include "common/scheme/testing/scheme_project.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/tooltip.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "qt_ext/accessible_events.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"
#include "serializer/vector_serializers.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWheelEvent>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// ---- Styles ----
// The style holders that the application's style sheet sets, a style change reaching the items, and
// the scene block built only with a renderer.

namespace SchemeStylesTests {

// The expected values repeat what the style sheet assigns, so a change there has to be repeated in
// this table. Some values are used further down as well: the rubber band's pen in the scene tests
// is checked against the same F0F0F0 and width 1.
TEST(SchemeStyles, TheApplicationStyleSheetSetsEveryHolder)
{
    BrTest::ensureRendererApp();
    // A row names a holder, a property and a value. QObject::property() looks the name up at run
    // time and returns an invalid QVariant for an unknown one, so a renamed property shows up as a
    // failed row and not as a compile error.
    const struct {
        QObject* holder;
        const char* property;
        QVariant value;
    } cases[] = {
        {Ple::EmitterStyle::instance(), "selectionRectColor", QColor(0xF0, 0xF0, 0xF0)},
        {Ple::EmitterStyle::instance(), "selectionRectWidth", 1.0f},
        {Ple::Es::BlockStyle::instance(), "selectedBlockOutline", QColor(0xFF, 0x55, 0x00)},
        {Ple::SceneBlockStyle::instance(), "shadowEnabled", false},
        {Ple::SceneBlockStyle::instance(), "shadowOffset", 8.0f},
        {Ple::SceneBlockStyle::instance(), "shadowBlurRadius", 15.0f},
        {Ple::SceneBlockStyle::instance(), "shadowAlpha", 32.0f},
        {Ple::SceneBlockStyle::instance(), "captionFontName", QStringLiteral("Sarala")},
        {Ple::SceneBlockStyle::instance(), "captionColor", QColor(0x80, 0x80, 0x80)},
        {Ple::SceneBlockStyle::instance(), "captionFontSize", 8},
        {Ple::SceneBlockStyle::instance(), "captionDisplace", 17.0f},
        {Ple::ConnectorLabelStyle::instance(), "fontName", QStringLiteral("Sarala")},
        {Ple::ConnectorLabelStyle::instance(), "color", QColor(0x00, 0x7a, 0xf6)},
        {Ple::ConnectorLabelStyle::instance(), "backColor", QColor(0x19, 0x23, 0x2D)},
        {Ple::ConnectorLabelStyle::instance(), "fontSize", 8},
        {Ple::ConnectorLabelStyle::instance(), "lineColor", QColor(0x00, 0x7a, 0xf6)},
        {Ple::ConnectorLabelStyle::instance(), "normalAlpha", 128},
        {Ple::ConnectorLabelStyle::instance(), "highlightedAlpha", 255},
        {Ple::BlockLinkStyle::instance(), "color", QColor(0x85, 0x90, 0x9d)},
        {Ple::BlockLinkStyle::instance(), "reflectedColor", QColor(0x5d, 0x67, 0x74)},
        {Ple::BlockLinkStyle::instance(), "errorColor", QColor(0xFF, 0x00, 0x00)},
        {Ple::TempBlockLinkStyle::instance(), "color", QColor(0x85, 0x90, 0x9d)},
    };
    for (const auto& c : cases) {
        // The table mixes several holder classes that share property names, such as "color" and
        // "fontSize", so the message gives the class name as well as the property.
        EXPECT_EQ(c.holder->property(c.property), c.value) << c.holder->metaObject()->className() << " " << c.property;
    }
}

// The picture is built before the style changes and isn't told of the change by the test, so the
// caption can reach its new place only by following the holder itself.
TEST(SchemeStyles, AStyleChangeReachesTheItemsThatDrawWithIt)
{
    BrTest::ensureRendererApp();
    Plm::BlockFuncLerp<float> lerp;
    auto accessor = std::make_shared<Ple::BlockAccessorDirect>(&lerp);
    Ple::SceneBlock picture(Ple::Br::createRenderer(accessor, false), accessor, false);
    Ple::SceneBlockStyle* style = Ple::SceneBlockStyle::instance();
    // The holder is one shared instance. Its value is read here and written back as the last step,
    // since the other tests in this process see the same object.
    const float displace = style->captionDisplace();
    style->setCaptionDisplace(30.0f);
    // The displacement lifts the caption above the block's origin: 30 becomes y = -30.
    EXPECT_EQ(picture.captionItem()->pos(), QPointF(0, -30));
    // A flipped caption stays flipped.
    picture.setCaptionFlipped(true);
    style->setCaptionDisplace(20.0f);
    // Two things have to survive the style change together: the half turn of the flipped caption
    // and its place on the other side of the block. Recomputing the place as for an unflipped
    // caption would give y = -20 here.
    EXPECT_EQ(picture.captionItem()->rotation(), 180.0);
    // A flipped caption is measured from the body's lower edge, so the displacement is added to
    // the height instead of being negated.
    EXPECT_EQ(picture.captionItem()->pos().y(), picture.localBodyRect().height() + 20.0);
    // Reached after failed checks too, because EXPECT records a failure and goes on.
    style->setCaptionDisplace(displace);
}

TEST(SceneBlock, IsBuiltOnlyWithARenderer)
{
    BrTest::ensureRendererApp();
    Plm::BlockFuncLerp<float> lerp;
    auto accessor = std::make_shared<Ple::BlockAccessorDirect>(&lerp);
    // The accessor passed is a working one, so the exception can be put down to the null renderer
    // alone.
    EXPECT_THROW(Ple::SceneBlock(nullptr, accessor, false), std::invalid_argument);
}

} // namespace SchemeStylesTests

// ---- Geometry: connector spreading and label areas ----
// The scheme's geometry: rounding and the link's pull, connectors spread along a block's outline,
// and the areas the labels take.

namespace SchemeGeometryTests {

using Ple::Scheme::spreadAlongOutline;

// The gap from a to b going forward round the closed outline.
float forwardGap(float a, float b)
{
    // Outline parameters run from 0 to 1 and close on themselves. From 0.98 to 0.02 the plain
    // difference is -0.96, and adding 1 gives the true gap of 0.04. Equal parameters give 0, not a
    // whole turn.
    const float gap = b - a;
    return gap < 0.0f ? gap + 1.0f : gap;
}

TEST(SchemeGeometry, RoundsHalvesAwayFromZero)
{
    // The negative halves are what sets this rounding apart from rounding half up: -10.5 has to
    // become -11 where floor(x + 0.5) would give -10. Points are compared whole, so x and y are
    // rounded independently of each other.
    const struct {
        QPointF in;
        QPointF out;
    } cases[] = {
        {{10.5, -10.5}, {11, -11}},
        {{0.49, -0.49}, {0, 0}},
        {{2.5, -2.5}, {3, -3}},
        {{-0.5, 0.5}, {-1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ple::Scheme::roundAwayFromZero(c.in), c.out);
    }
}

TEST(SchemeGeometry, TheLinkPullIsAThirdOfTheDistanceUpTo70)
{
    // The rows fix both sides of the cap. A distance of 210 gives exactly 210 / 3 = 70, a distance
    // of 500 would give 166.7 and is held at 70, and the 3-4-5 triangle of 60 by 80 gives 100 / 3.
    // Coinciding ends give 0.
    const struct {
        QPointF a;
        QPointF b;
        float pull;
    } cases[] = {
        {{0, 0}, {30, 0}, 10.0f},          {{0, 0}, {0, 0}, 0.0f},
        {{10, 10}, {10, 220}, 70.0f},      {{0, 0}, {300, 400}, 70.0f},
        {{0, 0}, {60, 80}, 100.0f / 3.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Ple::Scheme::linkPull(c.a, c.b), c.pull);
    }
}

TEST(ConnectorSpreading, CoincidingTargetsEndUpASpacingApartSymmetricallyAboutTheTarget)
{
    // A push aims at 1.01 spacings, a little more than asked. Here that is 0.0505, split evenly,
    // so the two end at 0.47475 and 0.52525 and the final check of at least 0.05 isn't lost to
    // rounding.
    const float spacing = 0.05f;
    std::vector<float> params{0.5f, 0.5f};
    // The result counts passes over the parameters. A set that needs no push gives 1 in a later
    // test, so 2 means one pass that pushed and one that found nothing more to do.
    EXPECT_EQ(spreadAlongOutline(params, spacing), 2);
    EXPECT_FLOAT_EQ(params[0], 0.5f - spacing * 1.01f / 2);
    EXPECT_FLOAT_EQ(params[1], 0.5f + spacing * 1.01f / 2);
    EXPECT_GE(params[1] - params[0], spacing);
}

TEST(ConnectorSpreading, ThePushWrapsAcrossTheSeam)
{
    // The forward gap from 0.98 to 0.02 is 0.04. What lacks to 0.101 is 0.061, shared as 0.0305
    // each, so the pair ends at 0.9495 and 0.0505. Seen as plain numbers the two are 0.96 apart,
    // and without the wrap nothing would be pushed.
    const float spacing = 0.1f;
    // Sorted by target the pair 0.98 -> 0.02 is the one across the seam.
    std::vector<float> sorted{0.02f, 0.98f};
    spreadAlongOutline(sorted, spacing);
    EXPECT_GE(forwardGap(sorted[1], sorted[0]), spacing);
    EXPECT_NEAR(sorted[0], 0.02f + (spacing * 1.01f - 0.04f) / 2, 1e-6);
    EXPECT_NEAR(sorted[1], 0.98f - (spacing * 1.01f - 0.04f) / 2, 1e-6);
    // Pushed past zero, a parameter wraps onto the outline's end.
    std::vector<float> nearZero{0.01f, 0.01f};
    spreadAlongOutline(nearZero, spacing);
    // Both start at 0.01 and move 0.0505 apart from the target. The first lands on -0.0405, which
    // is stored as 0.9595, and the second on 0.0605. The vector therefore no longer ascends,
    // though the order round the outline is kept.
    EXPECT_NEAR(nearZero[0], 1.0f + 0.01f - spacing * 1.01f / 2, 1e-6);
    EXPECT_NEAR(nearZero[1], 0.01f + spacing * 1.01f / 2, 1e-6);
}

TEST(ConnectorSpreading, OneParameterOrFreeOnesStayWhereTheyAre)
{
    // A lone parameter has no neighbour to keep away from, so it returns 0 passes even at a
    // spacing of half the outline. The three free ones cost one pass that only looks, and their
    // values have to come back bit for bit.
    std::vector<float> single{0.3f};
    EXPECT_EQ(spreadAlongOutline(single, 0.5f), 0);
    EXPECT_EQ(single, std::vector<float>{0.3f});
    std::vector<float> free{0.1f, 0.4f, 0.7f};
    EXPECT_EQ(spreadAlongOutline(free, 0.1f), 1);
    EXPECT_EQ(free, (std::vector<float>{0.1f, 0.4f, 0.7f}));
}

TEST(ConnectorSpreading, ACrowdThatFitsEndsAtLeastASpacingApartInOrder)
{
    for (int n : {3, 5, 12, 24, 40}) {
        SCOPED_TRACE(n);
        // The spacing is chosen so that n of them take 0.9 of the outline. Even at the 1.01
        // spacings the pushes aim at, the crowd needs 0.909 of it, so a solution exists and has to
        // be found before the pass limit.
        const float spacing = 0.9f / static_cast<float>(n);
        std::vector<float> params(static_cast<size_t>(n), 0.25f);
        const int passes = spreadAlongOutline(params, spacing);
        EXPECT_LT(passes, Ple::Scheme::MaxSpreadPasses);
        // The index wraps with the modulus, so the last turn checks the gap from the last
        // parameter to the first, across the seam. The factor 0.999 leaves room for float rounding
        // after many small pushes.
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(forwardGap(params[i], params[(i + 1) % n]), spacing * 0.999f) << i;
        }
    }
}

TEST(ConnectorSpreading, ConnectorsThatCannotKeepTheirSpacingArePlacedEvenlyFromTheFirstTarget)
{
    // 12 connectors at 10 pixels on an outline of 100: n x m >= 1. Spreading would never end.
    std::vector<float> params{0.3f, 0.3f, 0.3f, 0.35f, 0.4f, 0.4f, 0.5f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    const size_t n = params.size();
    // Twelve spacings of 0.1 add up to 1.2 outlines. The function sees that this can't fit and
    // returns 0 passes, having placed the connectors without pushing.
    EXPECT_EQ(spreadAlongOutline(params, 0.1f), 0);
    // The even step is 1/12 from the first target of 0.3: index 1 gives 0.3833, and index 9 gives
    // 0.3 + 0.75 = 1.05, which wraps to 0.05. The other targets no longer count, just the order of
    // the connectors.
    for (size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(params[i], std::fmod(0.3f + static_cast<float>(i) / n, 1.0f), 1e-6) << i;
    }
    // An outline of no length gives a spacing that is not finite.
    std::vector<float> unrendered{0.5f, 0.5f};
    // An infinite spacing takes the same even placement as one too large. Two connectors from 0.5
    // land at 0.5 and 0.5 + 1/2, and the 1.0 stays as it is instead of turning into 0.
    EXPECT_EQ(spreadAlongOutline(unrendered, std::numeric_limits<float>::infinity()), 0);
    EXPECT_FLOAT_EQ(unrendered[1], 1.0f);
}

TEST(ConnectorSpreading, AlmostFullOutlinesStopAfterTheCappedPasses)
{
    // 0.99 < n x m < 1: the pushes aim at 1.01 spacings that cannot all fit.
    std::vector<float> params(20, 0.5f);
    // Twenty spacings of 0.0499 need 0.998 of the outline and so pass as fitting, but at 1.01
    // spacings they need 1.008. Pushes then keep undoing one another, and the pass limit is what
    // ends the loop.
    EXPECT_EQ(spreadAlongOutline(params, 0.0499f), Ple::Scheme::MaxSpreadPasses);
    for (const float t : params) {
        // Both ends of the range are allowed, since a wrapped parameter may be stored as 1.0 as
        // well as 0.0.
        EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << t;
    }
}

TEST(LabelAreas, AnswersAsATestAgainstEveryTakenRectangle)
{
    // The expected answer is worked out by testing the probe against the rectangles one by one,
    // with QRectF::intersects as the measure. A faster lookup inside LabelAreas must not differ
    // from it, including for rectangles that merely touch.
    Ple::LabelAreas areas;
    // The probes sit close to these edges. One starting at x = -61 overlaps the rectangle that
    // ends at -60, one at -59.9 misses it by 0.1; one at (104, 104) overlaps the small square by a
    // unit, and one at (105, 105) just touches its corner.
    const std::vector<QRectF> taken{
        {0, 0, 30, 10}, {100, 100, 5, 5}, {-500, -500, 2000, 2000}, {63, 63, 2, 2}, {-70, 5, 10, 10}};
    // The huge one only from the second round on.
    const std::vector<QRectF> probes{{25, 5, 10, 10},  {31, 0, 10, 10},  {64, 64, 1, 1},
                                     {-61, 0, 5, 6},   {-59.9, 0, 5, 6}, {105, 105, 5, 5},
                                     {104, 104, 5, 5}, {1e9, 0, 1, 1},   {30, 0, 0, 10}};
    for (int round = 0; round < 2; ++round) {
        // The second round reuses the object, so rectangles left behind by clear() would show up
        // as wrong answers against the fresh list that rects() returns.
        areas.clear();
        for (size_t i = 0; i < taken.size(); ++i) {
            if (round == 1 || i != 2) {
                areas.add(taken[i]);
            }
        }
        for (const QRectF& probe : probes) {
            bool expected = false;
            for (const QRectF& rect : areas.rects()) {
                expected = expected || rect.intersects(probe);
            }
            EXPECT_EQ(areas.intersectsAny(probe), expected) << round << " " << probe.x() << "," << probe.y();
        }
    }
}

} // namespace SchemeGeometryTests

// ---- Emitter scene ----
// The scene of an emitter: its sync with the model, the fixed rows and the params column, the
// floating layout with its proximity push, label places and the view point.

namespace EmitterSceneTests {

using Lerp = Plm::BlockFuncLerp<float>;
using Param = Plm::BlockParamUserTyped<float>;
using Uuid = boost::uuids::uuid;

// A cursor position far from the blocks these tests place. Given to floatBlocks, it makes sure
// that no block is kept in place for being under the cursor.
const QPointF Away(-1e6, -1e6);

// Bodies are measured in Qt's doubles and forces in glm floats. Going through the same float
// conversion as the model's positions keeps the expected values comparable.
glm::vec2 centreOf(const QRectF& rect)
{
    return glm::vec2(static_cast<float>(rect.center().x()), static_cast<float>(rect.center().y()));
}

// The model lives in the project and a test adds its blocks there first, then makes the scene,
// which picks them up. Blocks added afterwards stay unknown to the scene until syncWithModel()
// runs. Helpers that look at items need the scene to exist already.
class SceneTest : public ::testing::Test {
protected:
    Plm::Emitter& emitter() const { return project.emitter(); }

    // A function block at a position.
    Lerp& func(const glm::vec2& position, int32_t homeForce = 0)
    {
        // The block is configured before it's handed over, so the emitter receives it with its
        // final place. Ownership goes to the project, and the reference returned is good until the
        // block is removed or the resource is reloaded.
        auto block = std::make_unique<Lerp>();
        block->setPosition(position);
        block->setHomeForce(homeForce);
        return project.add(std::move(block));
    }

    // Reads the item and not the model, so it gives the picture as last placed by the scene. The
    // block has to be known to the scene.
    QRectF bodyOf(const Plm::Block& block) const { return scene->findBlock(block.id())->bodyRect(); }

    SchemeTest::SchemeProject project;
    // Declared after the project and so destroyed before it: the scene goes while the model it
    // shows is still there.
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
    // The three anchors exist even in an emitter without blocks, which is why the scene has a
    // bounding rectangle, and a centre for its view point, in the check below.
    for (const QGraphicsPixmapItem* anchor :
         {scene->globalsAnchor(), scene->paramsAnchor(), scene->constructsAnchor()}) {
        EXPECT_EQ(anchor->boundingRect(), QRectF(0, 0, 21, 21));
        EXPECT_EQ(anchor->scene(), scene.get());
    }
    EXPECT_FALSE(scene->selectionRectItem()->isVisible());
    EXPECT_EQ(scene->viewPoint(), scene->itemsBoundingRect().center());
    EXPECT_TRUE(scene->blockItems().empty());

    // One optional value carries both place and visibility of the rubber band: a rectangle shows
    // it and boost::none hides it, so there's no separate flag that could disagree.
    scene->setSelectionRect(QRectF(1, 2, 30, 40));
    EXPECT_TRUE(scene->selectionRectItem()->isVisible());
    EXPECT_EQ(scene->selectionRectItem()->rect(), QRectF(1, 2, 30, 40));
    const QPen pen = scene->selectionRectItem()->pen();
    // Colour and width come from the EmitterStyle holder as the style sheet set it. The dotted
    // line isn't among the styled values.
    EXPECT_EQ(pen.color(), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(pen.style(), Qt::DotLine);
    EXPECT_EQ(pen.widthF(), 1.0);
    scene->setSelectionRect(boost::none);
    EXPECT_FALSE(scene->selectionRectItem()->isVisible());
}

TEST_F(SceneTest, FollowsBlocksAndLinksOfTheModel)
{
    scene = project.makeScene();
    const Lerp& a = func({0, 0});
    const Lerp& b = func({300, 0});
    // The scene isn't told of model changes as they happen. It catches up when syncWithModel() is
    // called, which the tests do by hand in place of the window's tick.
    EXPECT_TRUE(scene->blockItems().empty());
    scene->syncWithModel();
    ASSERT_EQ(scene->blockItems().size(), 2u);
    EXPECT_EQ(scene->findBlock(a.id())->plmBlock(), &a);
    // An id the model doesn't hold. tryFindBlock answers null for it, which lets callers probe for
    // blocks that may have gone.
    EXPECT_EQ(scene->tryFindBlock(boost::uuids::uuid{{7}}), nullptr);

    emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    scene->syncWithModel();
    ASSERT_EQ(scene->linkItems().size(), 1u);
    const Ple::BlockLink* link = scene->linkItems().begin()->second;
    EXPECT_EQ(link->link(), emitter().linkAt(0));

    // An unchanged tick keeps every item.
    const auto revision = scene->cachedRevision();
    // The item's address is kept to show that a tick without model changes leaves the objects in
    // place. Rebuilding them would lose what an item carries besides the model, such as its
    // velocity or its held state.
    const Ple::Es::Block* item = scene->findBlock(b.id());
    scene->syncWithModel();
    EXPECT_EQ(scene->cachedRevision(), revision);
    EXPECT_EQ(scene->findBlock(b.id()), item);
    EXPECT_EQ(scene->linkItems().begin()->second, link);

    // A link that leaves the model loses its item; so does a deleted block.
    emitter().removeLinksAt(a.connectorRefByKey(Lerp::OutputKey));
    // Links and blocks are removed one after the other with a sync between, so the link's item has
    // to go because the link went, and not as a side effect of its block being deleted.
    scene->syncWithModel();
    EXPECT_TRUE(scene->linkItems().empty());
    // Copied before the removal, because b refers to the block and can't be read once the emitter
    // has destroyed it.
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
    // The ids are what survives a reload. The references a and b point at the objects made above
    // and are not used again after the resource is read anew.
    const Uuid aId = a.id();
    const Uuid bId = b.id();
    // The reloads below read the stored state, so both blocks and the link have to be saved first.
    ASSERT_TRUE(project.handler()->save());
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(aId);
    // Kept for its address alone. It's compared with the new pointer after the reload and isn't
    // dereferenced there.
    const Plm::Block* before = item->plmBlock();

    // A reload gives new objects of the same ids: the items reach the new ones.
    project.handler()->reload();
    ASSERT_NE(scene->plmEmitter(), nullptr);
    scene->syncWithModel();
    // The item is the same object while the model block behind it is a new one. Items therefore
    // have to find their block by id and can't hold on to a pointer across a reload.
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
    // An ASSERT, since the next line dereferences the result.
    ASSERT_NE(scene->tryFindBlock(bId), nullptr);
    EXPECT_EQ(scene->tryFindBlock(bId)->plmBlock(), emitter().findBlock(bId));
    EXPECT_EQ(scene->linkItems().size(), 1u);

    // While the resource is not loaded the scene keeps its items and does nothing.
    project.handler()->unload();
    // With the resource unloaded the scene has no emitter to ask. The calls that follow are the
    // ones a tick or a pointer event could make in that time, and they have to return without
    // touching the items.
    EXPECT_EQ(scene->plmEmitter(), nullptr);
    scene->syncWithModel();
    scene->floatBlocks(0.1f, Away);
    scene->refreshLinks();
    scene->layoutAll(true);
    scene->applyParamOrder();
    // The items stay so that a reload can fill them again. They answer null for their model block
    // meanwhile, and refresh() reports false.
    EXPECT_EQ(scene->blockItems().size(), 2u);
    EXPECT_EQ(scene->findBlock(aId)->plmBlock(), nullptr);
    EXPECT_FALSE(scene->findBlock(aId)->refresh());
    EXPECT_FALSE(scene->paramSlotAt(QPointF(0, 0), 100.0f));
    ASSERT_TRUE(project.handler()->load());
    // The kept items are joined to the newly loaded objects by id, without being made again.
    scene->syncWithModel();
    EXPECT_EQ(scene->findBlock(aId)->plmBlock(), emitter().findBlock(aId));
}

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
    // Three different displacements, so that a row laid out from the wrong anchor can't land on
    // the expected numbers by chance.
    emitter().setGlobalsLayoutDisp({100.0f, 20.0f});
    emitter().setParamsLayoutDisp({10.0f, 200.0f});
    emitter().setConstructsLayoutDisp({300.0f, 500.0f});
    scene = project.makeScene();
    const auto pos = [this](const Plm::Block& block) { return scene->findBlock(block.id())->pos(); };

    // Generators advance the row by their width + 15, globals by 65 whatever their width.
    const float generatorWidth = static_cast<float>(bodyOf(generator).width());
    EXPECT_EQ(pos(generator), QPointF(100, 20));
    EXPECT_EQ(pos(time), QPointF(100 + generatorWidth + 15, 20));
    // The step between two globals is a fixed 65, unlike the generator's width + 15, so the
    // globals stay evenly spaced even if their pictures differ in width.
    EXPECT_EQ(pos(position), QPointF(100 + generatorWidth + 15 + 65, 20));
    // The anchor stands 31.5 left of the row's start, one and a half times its side of 21, which
    // leaves 10.5 between the anchor and the first block.
    EXPECT_EQ(scene->globalsAnchor()->pos(), QPointF(100 - 31.5, 20));

    // In this row the blocks follow one another by kind, the positioner, the terminator and then
    // the constructor, with 15 between neighbours whatever their widths.
    const float positionerWidth = static_cast<float>(bodyOf(positioner).width());
    const float terminatorWidth = static_cast<float>(bodyOf(terminator).width());
    EXPECT_EQ(pos(positioner), QPointF(300, 500));
    EXPECT_EQ(pos(terminator), QPointF(300 + positionerWidth + 15, 500));
    EXPECT_EQ(pos(quads), QPointF(300 + positionerWidth + 15 + terminatorWidth + 15, 500));
    // This anchor is raised by its own height of 21 as well as set 31.5 to the left, so it sits
    // above the row's top line, where the globals' anchor is level with it.
    EXPECT_EQ(scene->constructsAnchor()->pos(), QPointF(300 - 31.5, 500 - 21));

    // The column advances by height + 15 as the rows do by width, and its anchor stands 31.5 above
    // the first block.
    const float firstHeight = static_cast<float>(bodyOf(first).height());
    EXPECT_EQ(pos(first), QPointF(10, 200));
    EXPECT_EQ(pos(second), QPointF(10, 200 + firstHeight + 15));
    EXPECT_EQ(scene->paramsAnchor()->pos(), QPointF(10, 200 - 31.5));

    // Dragging the params anchor: the next tick puts the column at the new place.
    emitter().setParamsLayoutDisp({-50.0f, 80.0f});
    // Changing the displacement alone is enough: the sync lays the column out again and moves the
    // anchor with it.
    scene->syncWithModel();
    EXPECT_EQ(pos(first), QPointF(-50, 80));
    EXPECT_EQ(scene->paramsAnchor()->pos(), QPointF(-50, 80 - 31.5));

    // Without a positioner the row starts with the terminator.
    emitter().removeBlock(positioner.id());
    scene->syncWithModel();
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
    // The order is taken from the model and not from the order in which the blocks were added. The
    // expectations below are written in terms of it.
    const std::vector<Uuid> model = scene->paramOrder();
    // The three blocks are of one type, so the height of one gives the step for the whole column.
    const double step = bodyOf(*emitter().findBlock(ids[0])).height() + 15;

    // Slots: above the column the first, then one per block, none below the column.
    const struct {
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

    // Takes the block out of place 0 and puts it in at place 2, so the two between move up by one.
    // This changes the scene's order alone; the model keeps the old one until applyParamOrder().
    scene->moveParam(0, 2);
    EXPECT_EQ(scene->paramOrder(), (std::vector<Uuid>{model[1], model[2], model[0]}));
    EXPECT_EQ(scene->paramIndex(model[0]), size_t{2});
    scene->layoutParams(true);
    EXPECT_EQ(scene->findBlock(model[1])->pos(), QPointF(0, 100));
    EXPECT_EQ(scene->findBlock(model[0])->pos(), QPointF(0, 100 + 2 * step));
    // The revision is compared after the write, because it's by its revision that the model shows
    // it has changed.
    const auto revision = emitter().revision();
    scene->applyParamOrder();
    EXPECT_EQ(emitter().paramBlocks().ids(), scene->paramOrder());
    EXPECT_NE(emitter().revision(), revision);
    // A sync after the write must not bring the old order back: the scene reads the model's order,
    // which now agrees with its own.
    scene->syncWithModel();
    EXPECT_EQ(scene->findBlock(model[0])->pos(), QPointF(0, 100 + 2 * step));
}

TEST(ProximityPush, FullWhileTheCirclesOverlapAndNoneBeyondTheRange)
{
    // Rectangles of 20 x 20: circles of radius sqrt(200) around their centres.
    const double r = std::sqrt(200.0);
    const QRectF a(0, 0, 20, 20);
    // The push falls off with the square of the clearance: at 60 of 120 it is 1 - 0.5² = 0.75,
    // where a linear fall would give 0.5. At exactly 120 it's present but zero, and past that
    // there is none. It points left because b lies to the right of a.
    const struct {
        double clearance;
        boost::optional<glm::vec2> push;
    } cases[] = {
        {-20, glm::vec2(-1.0f, 0.0f)}, {0, glm::vec2(-1.0f, 0.0f)}, {60, glm::vec2(-0.75f, 0.0f)},
        {120, glm::vec2(0.0f, 0.0f)},  {121, boost::none},
    };
    for (const auto& c : cases) {
        const QRectF b(2 * r + c.clearance, 0, 20, 20);
        const auto push = Ple::Emitter::proximityPush(a, b, 120.0f);
        // Presence is compared before the values: a zero push and no push are different answers.
        // ASSERT keeps the lines below from reading an empty optional.
        ASSERT_EQ(bool(push), bool(c.push)) << c.clearance;
        if (push) {
            EXPECT_NEAR(push->x, c.push->x, 1e-5) << c.clearance;
            EXPECT_NEAR(push->y, c.push->y, 1e-5) << c.clearance;
        }
    }
    // One rectangle on the other: no direction.
    const auto same = Ple::Emitter::proximityPush(a, a, 120.0f);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, glm::vec2(0.0f, 0.0f));
}

TEST_F(SceneTest, OverlappingFunctionBlocksPushEachOtherApartWith800)
{
    const Lerp& a = func({0, 0});
    const Lerp& b = func({40, 0});
    scene = project.makeScene();
    // The centres are read before the step, since the step moves the items they're taken from.
    const glm::vec2 ca = centreOf(bodyOf(a));
    const glm::vec2 cb = centreOf(bodyOf(b));
    // The unit vector from b to a. Blocks of one type 40 apart in x give (-1, 0), so a goes from 0
    // to -8 and b from 40 to 48.
    const glm::vec2 dir = glm::normalize(ca - cb);
    scene->floatBlocks(0.1f, Away);
    // F = 2 x 400, v' = F x dt = 80, moved by v' x dt = 8.
    EXPECT_NEAR(scene->findBlock(a.id())->velocity().x, 80 * dir.x, 1e-3);
    EXPECT_NEAR(a.position().x, 8 * dir.x, 1e-4);
    EXPECT_NEAR(a.position().y, 8 * dir.y, 1e-4);
    EXPECT_NEAR(b.position().x, 40 - 8 * dir.x, 1e-4);
    // The items follow their model positions.
    EXPECT_EQ(scene->findBlock(a.id())->pos(), QPointF(a.position().x, a.position().y));
}

// The blocks are placed 10 apart, deep inside one another, so the push on them is at its full
// strength. Whatever stays in place does so because it's excluded from floating, not for want of a
// force.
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
    scene->findBlock(held.id())->setHeld(true);
    // The cursor is given in scene coordinates and lies on the hovered block's centre for the ten
    // steps.
    const QPointF cursor = bodyOf(hovered).center();
    // Rows and columns place these two, so they have no floating position in the model and their
    // items' places are compared instead.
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
    // The same step that left both blocks alone now moves them: the hold is over and the cursor is
    // elsewhere.
    scene->floatBlocks(0.1f, Away);
    EXPECT_NE(held.position(), glm::vec2(10, 0));
    EXPECT_NE(hovered.position(), glm::vec2(20, 0));
}

TEST_F(SceneTest, WeakForcesLeaveABlockAndItsVelocityAsTheyAre)
{
    // A single block without links or a home feels just its own drag.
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
    // At (3, 0) the drag is 0.04 x 9 = 0.36, and at (-2, 4) it is 0.04 x 20 = 0.8. Both are too
    // weak to count, so the step is skipped as a whole: the velocity isn't reduced, and the block
    // doesn't move by it either.
    for (const auto& c : cases) {
        item->setVelocity(c.velocity);
        scene->floatBlocks(0.1f, Away);
        EXPECT_EQ(item->velocity(), c.velocity);
        EXPECT_EQ(lone.position(), glm::vec2(0.0f, 0.0f));
    }
}

TEST_F(SceneTest, ADragThatWouldOvershootZeroesTheVelocityForTheStep)
{
    const Lerp& a = func({0, 0});
    // Placed straight below a, so the push on a points up and has no x part. The drag on a's
    // sideways motion can then be read from x alone.
    func({0, 30});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(a.id());
    // 0.04 x 300 x 0.1 >= 1: the push alone decides the new velocity.
    item->setVelocity({300.0f, 0.0f});
    scene->floatBlocks(0.1f, Away);
    EXPECT_NEAR(item->velocity().x, 0.0f, 1e-4);
    // The push of 800 over 0.1 gives 80 upward. Nothing is left of the 300, as the drag's share of
    // it, 0.04 x 300 x 0.1 = 1.2, would have turned the motion round.
    EXPECT_NEAR(item->velocity().y, -80.0f, 1e-3);
    // Slower, the drag of 0.04 |v|² acts against the motion: 800 up, 0.04 x 50² against 50.
    item->setVelocity({50.0f, 0.0f});
    const glm::vec2 before = a.position();
    scene->floatBlocks(0.1f, Away);
    // The drag is 0.04 x 2500 = 100, which over 0.1 takes 10 off, so x goes on at 40.
    EXPECT_NEAR(item->velocity().x, 50.0f - 0.04f * 50.0f * 50.0f * 0.1f, 1e-3);
    // The position moves by the new velocity, 40 x 0.1 = 4, and not by the 50 the step started
    // with.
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
    // Two blocks of one type have equal widths, so their centres are as far apart as their
    // positions, 600. The force is then 1200, the velocity after the step 120 and the way 12: a
    // comes to 12 and b to 588.
    const float pull = centreOf(bodyOf(b)).x - centreOf(bodyOf(a)).x;
    ASSERT_NEAR(pull, 600.0f, 1e-3);
    // No fixed rows yet: no home to pull toward.
    scene->floatBlocks(0.1f, Away);
    // A home force of 2 needs something in the fixed rows to pull toward. Without it the block
    // stays instead of being drawn to some default point.
    EXPECT_EQ(homed.position(), glm::vec2(0.0f, 600.0f));
    EXPECT_NEAR(scene->findBlock(a.id())->velocity().x, 2 * pull * 0.1f, 1e-2);
    EXPECT_NEAR(a.position().x, 2 * pull * 0.1f * 0.1f, 1e-2);
    EXPECT_NEAR(b.position().x, 600.0f - 2 * pull * 0.1f * 0.1f, 1e-2);

    // A positioner far away gives the fixed rows a centre.
    const Plm::Block& positioner = project.add(Plm::BlockPositioner::create());
    emitter().setConstructsLayoutDisp({3000.0f, 3000.0f});
    // The new positioner has no item until this sync, and bodyOf() below would not find it.
    scene->syncWithModel();
    // The positioner is the one block in the fixed rows, so the centre of those rows is its own
    // centre.
    const glm::vec2 home = centreOf(bodyOf(positioner));
    const glm::vec2 c = centreOf(bodyOf(homed));
    scene->floatBlocks(0.1f, Away);
    // The force is twice the distance, and the step applies it as F x dt x dt, which is where 2 x
    // distance x 0.01 comes from. The velocity was zero before, so nothing else adds to it.
    EXPECT_NEAR(homed.position().x, 0.0f + 2 * (home.x - c.x) * 0.01f, 1e-2);
    EXPECT_NEAR(homed.position().y, 600.0f + 2 * (home.y - c.y) * 0.01f, 1e-2);
    // A home force of 0 switches the pull off, even with a fixed row to go to.
    EXPECT_EQ(free.position(), glm::vec2(600.0f, 600.0f));
}

TEST_F(SceneTest, HomeForceOnePullsTowardALineLeftOfTheParamsColumn)
{
    const Lerp& block = func({500, 300}, 1);
    emitter().setParamsLayoutDisp({200.0f, 0.0f});
    scene = project.makeScene();
    const glm::vec2 c = centreOf(bodyOf(block));
    scene->floatBlocks(0.1f, Away);
    // The column stands at x = 200 and the line at x = 100, 100 to its left. The pull is twice the
    // horizontal distance from the block's centre to that line.
    EXPECT_NEAR(block.position().x, 500.0f + 2 * (100.0f - c.x) * 0.01f, 1e-3);
    // The home is a line and not a point, so y is untouched, exactly and not just nearly.
    EXPECT_EQ(block.position().y, 300.0f);
}

TEST_F(SceneTest, NoPositionThatIsNotFiniteIsEverStored)
{
    const Lerp& a = func({0, 0});
    // An overlapping neighbour makes sure there's a force to apply, so the step can't pass merely
    // because the block had nothing to do.
    func({10, 0});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(a.id());
    item->setVelocity({std::numeric_limits<float>::quiet_NaN(), 0.0f});
    scene->floatBlocks(0.1f, Away);
    // The NaN would run from the velocity into the position and from there into the saved model.
    // The step drops its result and resets the velocity to zero, so the next step starts from
    // finite numbers.
    EXPECT_EQ(a.position(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(item->velocity(), glm::vec2(0.0f, 0.0f));
    for (int i = 0; i < 100; ++i) {
        scene->floatBlocks(0.1f, Away);
    }
    for (const auto& [id, block] : scene->blockItems()) {
        EXPECT_TRUE(std::isfinite(block->pos().x()) && std::isfinite(block->pos().y()));
    }
    // A stored position that is not finite leaves the item where it was.
    Lerp& damaged = func({std::numeric_limits<float>::infinity(), 0.0f});
    scene->syncWithModel();
    // The item must not take over the infinity: one such place would make the scene's bounding
    // rectangle infinite, and the view point is derived from that rectangle.
    const QPointF at = scene->findBlock(damaged.id())->pos();
    EXPECT_TRUE(std::isfinite(at.x()));
}

TEST_F(SceneTest, TheViewPointStaysOnTheItemsAndIsRoundedHalfAwayFromZero)
{
    func({-100, -100});
    func({100, 100});
    scene = project.makeScene();
    const QRectF items = scene->itemsBoundingRect();
    // The point is first brought inside the items' rectangle and then rounded, half away from
    // zero. With 1e4 in x and -1e4 in y it lands on the right and top edges. A NaN in one
    // coordinate sends the whole point to the centre, the good coordinate included.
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
    for (const auto& c : cases) {
        // The cases run on one scene, so the result depends on the point given and not on the view
        // point left by the case before.
        scene->setViewPoint(c.in);
        EXPECT_EQ(scene->viewPoint(), c.out) << c.in.x() << "," << c.in.y();
    }
}

TEST_F(SceneTest, TheViewPointIsStoredInTheUiState)
{
    // The two blocks spread the items' rectangle far enough for (12, -7) to lie inside it. In a
    // smaller one the point would be pulled to an edge and the round trip would compare something
    // else.
    func({-100, -100});
    func({100, 100});
    scene = project.makeScene();
    scene->setViewPoint({12.0, -7.0});
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    scene->saveUiState(saver);
    const std::vector<uint8_t> bytes = saver.bytes();

    // A second scene over the same model. It shares no view point with the first, so the value can
    // have come just through the saved bytes.
    const auto other = project.makeScene();
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    other->loadUiState(loader);
    EXPECT_EQ(other->viewPoint(), QPointF(12, -7));

    // Written by hand: a point that is not finite loads as the items' centre; halves round away.
    const auto stored = [](float x, float y, uint32_t version) {
        Sl::SaverBinFlex out(Sl::EnumByteOrder::Host, true);
        {
            // The group is in a scope of its own, so its destructor closes it before the bytes are
            // taken from the saver.
            Sl::SaverGroup group("emitter", out, version);
            Sl::saveVec2("view_point", out, glm::vec2(x, y));
        }
        return out.bytes();
    };
    // The centre is read from the loading scene, because a stored point that isn't finite is
    // replaced when it's loaded, from the items present then.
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
    // Version 1 is later than the one the loader knows. Reading on would misinterpret unknown
    // fields, so loading has to stop with the exception.
    const std::vector<uint8_t> newer = stored(1.0f, 1.0f, 1);
    Sl::LoaderBinArray in(newer.data(), static_cast<uint32_t>(newer.size()));
    EXPECT_THROW(other->loadUiState(in), Sl::OldLoaderVersionException);
}

TEST_F(SceneTest, LabelsArePlacedAwayFromTheBlockUntilFreeOr50PixelsOut)
{
    scene = project.makeScene();
    const QSizeF size(30, 10);
    // The label goes out along a slope of 2 to 1, with (2, 1) / sqrt(5) as the unit vector. Ten
    // pixels out that is 8.94 on the longer axis and 4.47 on the shorter.
    const float major = 2.0f / std::sqrt(5.0f);
    const float minor = 1.0f / std::sqrt(5.0f);
    // Free places: the corner nearest to the anchor 10 steps out, on the side away from q.
    const struct {
        glm::vec2 p;
        glm::vec2 q;
        QPointF nearCorner;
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
        // The near corner depends on the side the label lies on: a label to the right shows its
        // left edge to the anchor, one above shows its bottom edge. That makes the four directions
        // comparable with one point.
        const QPointF corner(c.right ? r.left() : r.right(), c.below ? r.top() : r.bottom());
        EXPECT_NEAR(corner.x(), c.nearCorner.x(), 1e-4) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(corner.y(), c.nearCorner.y(), 1e-4) << c.q.x << "," << c.q.y;
        EXPECT_EQ(r.size(), size);
        // Placing a label also reserves its rectangle, so the next label keeps clear of it without
        // the caller doing anything.
        EXPECT_EQ(scene->labelAreas().back(), r);
    }

    // A neighbour in the way: the label steps outward until it is free of it (5 pixels aside).
    scene->refreshLinks();
    scene->reserveLabelArea(QRectF(100, 100, 60, 20));
    // Going right and down at 2 to 1, the label would still be within the neighbour's width when
    // its top passes 120. That happens about 44.7 pixels out, just before the limit of 50, so it
    // ends below the neighbour and not beside it.
    const QRectF moved = scene->placeLabel({100, 100}, {0, 100}, size);
    EXPECT_FALSE(moved.adjusted(-5, 0, 5, 0).intersects(QRectF(100, 100, 60, 20)));
    EXPECT_GE(moved.top(), 120.0);
    EXPECT_LT(moved.top(), 121.0);

    // Everything taken: the last candidate before 50 pixels, overlapping.
    scene->refreshLinks();
    scene->reserveLabelArea(QRectF(-1000, -1000, 2000, 2000));
    const QRectF crowded = scene->placeLabel({100, 100}, {0, 100}, size);
    // Near the limit of 50 the search gives up and takes its last candidate. A label that overlaps
    // is still preferred to none, and it is recorded as taken like a free one, which makes two
    // areas.
    const double out = std::hypot(crowded.left() - 100, crowded.top() - 100);
    EXPECT_GT(out, 48.9);
    EXPECT_LT(out, 50.0);
    EXPECT_EQ(scene->labelAreas().size(), 2u);
}

TEST_F(SceneTest, FindsBlocksConnectorsAndAnchorsAtAPoint)
{
    const Lerp& a = func({0, 0});
    const Lerp& b = func({10, 5});
    const Lerp& c = func({500, 0});
    scene = project.makeScene();
    // The centre of the overlap lies in both bodies, so the lookup has to return two blocks and to
    // order them by something other than their place.
    const QPointF both = bodyOf(a).intersected(bodyOf(b)).center();
    std::vector<Ple::Es::Block*> found;
    scene->blocksAt(both, found);
    ASSERT_EQ(found.size(), 2u);
    // In block-id order.
    EXPECT_LT(found[0]->sceneBlock()->blockId(), found[1]->sceneBlock()->blockId());
    EXPECT_EQ(scene->blockAt(both), found[0]);
    // Passing the block found before asks for the one after it. The last one has no successor, and
    // the answer is null instead of starting over; it's for the caller to begin again.
    EXPECT_EQ(scene->blockAt(both, found[0]), found[1]);
    EXPECT_EQ(scene->blockAt(both, found[1]), nullptr);
    EXPECT_EQ(scene->blockAt(bodyOf(c).center()), scene->findBlock(c.id()));
    EXPECT_EQ(scene->blockAt(QPointF(300, 300)), nullptr);

    const Ple::Connector* output = scene->findConnectorItem(c.connectorRefByKey(Lerp::OutputKey));
    // The hit area is a square: (6, 6) is about 8.5 from the centre and hits, while (7, 0) is
    // nearer and misses. It is the larger of the two coordinates that counts.
    EXPECT_EQ(scene->connectorAt(output->scenePos() + QPointF(6, 6)), output);
    EXPECT_EQ(scene->connectorAt(output->scenePos() + QPointF(7, 0)), nullptr);

    const QGraphicsPixmapItem* anchor = scene->paramsAnchor();
    // The anchor's picture is 21 x 21, measured from its position: (20, 20) is inside and (22, 0)
    // outside.
    EXPECT_EQ(scene->paramsAnchorAt(anchor->pos() + QPointF(20, 20)), anchor);
    EXPECT_EQ(scene->paramsAnchorAt(anchor->pos() + QPointF(22, 0)), nullptr);
    EXPECT_EQ(scene->globalsAnchorAt(scene->globalsAnchor()->pos() + QPointF(1, 1)), scene->globalsAnchor());
    EXPECT_EQ(scene->constructsAnchorAt(scene->constructsAnchor()->pos()), scene->constructsAnchor());
}

TEST_F(SceneTest, ShowsTheToolTipOfTheTopmostItemUnderThePointer)
{
    Lerp& lerp = func({0, 0});
    scene = project.makeScene();
    Ple::Es::Block* item = scene->findBlock(lerp.id());
    // Sends the scene the event a view would send when the pointer rests. The event is ignored
    // beforehand, so isAccepted() afterwards tells whether the scene showed a tool tip and not how
    // the event was constructed.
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
    EXPECT_EQ(filter->target(), static_cast<QObject*>(item->sceneBlock()));
    ASSERT_TRUE(filter->tooltip());
    EXPECT_EQ(filter->tooltip()->text(), item->sceneBlock()->toolTip());

    // The export messages where the error outline reaches beyond the picture.
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, emitter());
    compiler->addInvalidBlock(lerp);
    Plm::ExportError error = Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "C#", emitter().id(), lerp.id());
    // The message is replaced by a known text, so the tool tip can be compared exactly without
    // depending on how makeExportError words it.
    error.message = "No lerp in C#";
    compiler->addError(error);
    scene->applyExportResults({compiler});
    const QRectF picture = bodyOf(lerp);
    // Three units left of the body the pointer is off the block's picture but still on the error
    // outline around it, so the tool tip has to come from the error item.
    EXPECT_TRUE(help(QPointF(picture.left() - 3, picture.center().y())));
    // The error item isn't handed out as a QObject, so the cast finds the QObject part of the same
    // item for the comparison.
    EXPECT_EQ(filter->target(), dynamic_cast<QObject*>(item->errorItem()));
    EXPECT_EQ(filter->tooltip()->text(), QStringLiteral("No lerp in C#"));

    // Nowhere: the shown tool tip is let go.
    EXPECT_FALSE(help(QPointF(5000, 5000)));
}

} // namespace EmitterSceneTests

// ---- Interaction states ----
// The scheme's interaction states, driven by mouse events on the view as a user drives them.

namespace EmitterStatesTests {

using Lerp = Plm::BlockFuncLerp<float>;
using UserParam = Plm::BlockParamUserTyped<float>;
using Uuid = boost::uuids::uuid;
using Log = std::vector<std::string>;

// Mouse events go to the window's view and the outcome is read in three places: the name of the
// running state, the model, and the window's log. In the log "update" stands for a refresh and
// "commit" for an undo step, so the tests can tell an edit that is recorded from one that isn't.
class SchemeStates : public ::testing::Test {
protected:
    Lerp& func(const glm::vec2& position, bool pinned = false)
    {
        auto block = std::make_unique<Lerp>();
        block->setPosition(position);
        block->setPinned(pinned);
        return window.add(std::move(block));
    }

    std::vector<Uuid> selection() const { return window.editable().selection(); }
    // Gives the place in view coordinates as it is at the time of the call. Once a block has
    // moved, the helper has to be asked again.
    QPoint connectorOf(const Plm::Block& block, int32_t key) const
    {
        const Ple::Connector* item = window.scene()->findConnectorItem(block.connectorRefByKey(key));
        return window.toView(item->scenePos());
    }
    // A point of the view that no item covers.
    QPoint empty() const { return window.toView(window.scene()->itemsBoundingRect().bottomRight() + QPointF(80, 80)); }
    Qt::CursorShape cursor() const { return window.view().cursor().shape(); }
    // Looks the block up in the model by its id and reads the stored position, not the item's. It
    // works for function blocks that are still in the model.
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
    // At a zoom of 1 a pixel is a scene unit, so this is a move of exactly 7, the last distance
    // that still counts as a click.
    window.move(centre + QPoint(7, 0), Qt::LeftButton);
    EXPECT_EQ(window.state(), "BeforeMove");
    window.release(centre + QPoint(7, 0));
    EXPECT_EQ(window.state(), "Idle");
    // The release treats the press as a click and selects, and the block lets go of its held mark,
    // so it may float again.
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(positionOf(a), glm::vec2(0, 0));
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isHeld());
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isSelected());
    EXPECT_EQ(window.log, Log{"update"});

    window.log.clear();
    // The distance is about 44.7, past the threshold, and the block takes the full (40, 20): the
    // first 7 units aren't lost.
    window.drag(centre, centre + QPoint(40, 20));
    EXPECT_EQ(positionOf(a), glm::vec2(40, 20));
    EXPECT_EQ(window.log, Log{"update"}) << "an unpinned block's move takes no commit";
}

TEST_F(SchemeStates, ClicksOnOverlappingBlocksSelectTheNextOne)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({0, 0});
    window.showScheme();
    // Both blocks lie in the same place, so what decides between them is the order of their ids,
    // which are generated and can fall either way. The test sorts them the way the scene does.
    const Uuid first = std::min(a.id(), b.id());
    const Uuid second = std::max(a.id(), b.id());
    const QPoint centre = window.centreOf(a);
    window.click(centre);
    EXPECT_EQ(selection(), std::vector<Uuid>{first});
    window.click(centre);
    EXPECT_EQ(selection(), std::vector<Uuid>{second});
    // After the last block under the pointer the clicks begin again with the first.
    window.click(centre);
    EXPECT_EQ(selection(), std::vector<Uuid>{first});

    // With Ctrl: the first unselected is added; when all are, the first goes.
    window.click(centre, Qt::LeftButton, Qt::ControlModifier);
    // The selection keeps the order in which blocks joined it, which is why this compares vectors
    // and not sets.
    EXPECT_EQ(selection(), (std::vector<Uuid>{first, second}));
    window.click(centre, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), std::vector<Uuid>{second});
    EXPECT_FALSE(window.scene()->findBlock(first)->isSelected());
}

TEST_F(SchemeStates, TheBlockAPressHeldIsLetGoWhateverTheClickSelected)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // The block is already selected, so the Ctrl click takes it out. The release then has to let
    // go of a block that is no longer in the selection; going by the selection alone would leave
    // it held and unable to float.
    window.editable().addToSelection(a.id());
    window.press(window.centreOf(a), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(window.scene()->findBlock(a.id())->isHeld());
    window.release(window.centreOf(a), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(selection().empty()) << "the Ctrl click took the block out";
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isHeld());
}

TEST_F(SchemeStates, AMixedSelectionMovesNothingUntilTheRelease)
{
    Lerp& a = func({0, 0});
    // A parameter block lives in its column and a function block floats freely, so there's no
    // single move that suits a selection of both.
    UserParam& p = window.add(UserParam::create());
    window.showScheme();
    window.editable().addToSelection(a.id());
    window.editable().addToSelection(p.id());
    const QPoint centre = window.centreOf(a);
    window.press(centre);
    // Thirty and sixty units are well past the threshold. The state stays BeforeMove all the same,
    // because the selection has no move to change into.
    window.move(centre + QPoint(30, 0), Qt::LeftButton);
    window.move(centre + QPoint(60, 0), Qt::LeftButton);
    EXPECT_EQ(window.state(), "BeforeMove");
    EXPECT_EQ(positionOf(a), glm::vec2(0, 0));
    window.release(centre + QPoint(60, 0));
    EXPECT_EQ(window.state(), "Idle");
    // With no move begun, the release counts as a click, and the click leaves the block under the
    // pointer as the whole selection.
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()});
}

TEST_F(SchemeStates, AReflectedPinnedFunctionStaysButItsIdCanBeDraggedOut)
{
    Plm::Emitter& source = window.emitter();
    func({0, 0}, true);
    auto owned = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    // The reference is taken before the unique_ptr is moved into the effect below. The emitter
    // object itself doesn't move, so the reference holds afterwards.
    Plm::Emitter& reflecting = *owned;
    window.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    // Gives the reflecting emitter its blocks from the source. The lookup of block 0 below relies
    // on it.
    reflecting.syncReflection(nullptr, &source, Plm::ResourceMap{});
    const Plm::Block& reflected = reflecting.allBlocks().get(0);
    ASSERT_TRUE(reflected.isReflected());
    ASSERT_TRUE(reflected.asFunc()->pinned());
    window.showScheme(reflecting);

    const QPoint centre = window.centreOf(reflected);
    // A reflected block takes its place from its source, so a plain drag is refused: the position
    // stays and no drag of ids begins.
    window.drag(centre, centre + QPoint(50, 0));
    EXPECT_EQ(reflected.asFunc()->position(), glm::vec2(0, 0));
    EXPECT_EQ(window.drags, 0);

    // Alt turns the same gesture into a drag and drop of ids, which reads the block without
    // changing it and is therefore open to reflected ones too.
    window.drag(centre, centre + QPoint(50, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(window.drags, 1);
    EXPECT_EQ(Ple::SchemeDrag::readIdList(window.dragPayload), std::vector<Uuid>{reflected.id()});
    // The drag and drop runs inside the move event, so by the time the helper returns the state
    // has to have gone back to Idle.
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
    // A link that found no target leaves no commit, as an undo step that changes nothing would be
    // in the user's way.
    EXPECT_EQ(window.log, Log{"update"});
    EXPECT_EQ(window.scene()->tempLink(), nullptr);

    // Dropped on an input: added and committed.
    window.log.clear();
    window.drag(connectorOf(a, Lerp::OutputKey), connectorOf(b, Lerp::FromKey));
    ASSERT_EQ(model.numLinks(), 1u);
    EXPECT_EQ(model.linkAt(0).input, b.connectorRefByKey(Lerp::FromKey));
    // The commit comes before the update, so what is refreshed is the finished edit.
    EXPECT_EQ(window.log, (Log{"commit", "update"}));

    // Taken off the input and put back: no commit.
    window.updateAll();
    window.log.clear();
    // A pixel further the pointer is still on the same connector, so the link taken off by the
    // press is put back by the release. The log shows two updates for the two steps and no commit,
    // as the model ends as it began.
    window.drag(connectorOf(b, Lerp::FromKey), connectorOf(b, Lerp::FromKey) + QPoint(0, 1));
    EXPECT_EQ(model.numLinks(), 1u);
    EXPECT_EQ(window.log, (Log{"update", "update"}));

    // Taken off and dropped on empty space: it stays removed, committed.
    window.log.clear();
    window.drag(connectorOf(b, Lerp::FromKey), empty());
    EXPECT_EQ(model.numLinks(), 0u);
    // The first update belongs to taking the link off at the press, the commit and the second
    // update to the release that makes the removal final.
    EXPECT_EQ(window.log, (Log{"update", "commit", "update"}));

    // From a block's output to its own input.
    window.updateAll();
    // A block may feed itself: the drag is accepted between two connectors of the same block, as
    // long as one is an output and the other an input.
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
    // Pressing an input takes its link off, so without a link there's nothing to press for and the
    // hand isn't shown. An output shows the hand regardless, since a new link can begin there.
    window.move(connectorOf(b, Lerp::FromKey));
    EXPECT_EQ(cursor(), Qt::ArrowCursor) << "an input without a link";
    window.move(window.toView(window.scene()->globalsAnchor()->sceneBoundingRect().center()));
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    window.move(window.centreOf(a));
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    window.press(connectorOf(a, Lerp::OutputKey));
    // On a connector the link starts with the press itself, without the threshold that blocks
    // have. The hand comes back when the pointer is over a connector that would take the link.
    EXPECT_EQ(window.state(), "ConnMove");
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    window.move(connectorOf(b, Lerp::FromKey), Qt::LeftButton);
    EXPECT_EQ(cursor(), Qt::PointingHandCursor);
    window.move(empty(), Qt::LeftButton);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    window.release(empty());

    window.press(window.centreOf(a));
    window.move(window.centreOf(a) + QPoint(20, 0), Qt::LeftButton);
    EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
    window.release(window.centreOf(a) + QPoint(20, 0));
    // The cross shows from the press on, before there's a rectangle to draw.
    window.press(empty());
    EXPECT_EQ(cursor(), Qt::CrossCursor);
    window.release(empty());
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
}

TEST_F(SchemeStates, TheRubberBandSelectsWhatLiesWhollyInside)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({400, 0});
    window.showScheme();
    // A selection has to be there beforehand, or the check that the click on empty space clears it
    // would prove nothing.
    window.editable().addToSelection(b.id());
    // Without moving: nothing selected, the selection emptied.
    window.click(empty());
    EXPECT_TRUE(selection().empty());

    const QRectF bodyA = window.bodyOf(a);
    const QRectF bodyB = window.bodyOf(b);
    const QPoint from = window.toView(bodyA.topLeft() - QPointF(10, 10));
    // The band's right edge goes through the middle of b, which is thereby half inside, while a is
    // surrounded with 10 units to spare.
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
    // The block selected before stays first and the one caught by the band is added after it.
    EXPECT_EQ(selection(), (std::vector<Uuid>{b.id(), a.id()}));
}

TEST_F(SchemeStates, AnAnchorPressedAndReleasedStillCommits)
{
    func({0, 0});
    window.showScheme();
    const QPoint anchor = window.toView(window.scene()->paramsAnchor()->sceneBoundingRect().center());
    // The anchor's drag commits on its release without comparing places, so a click is an undo
    // step as well. Code that counts steps has to allow for it.
    window.click(anchor);
    EXPECT_EQ(window.log, (Log{"commit", "update"}));

    window.log.clear();
    const glm::vec2 before = window.emitter().paramsLayoutDisp();
    window.drag(anchor, anchor + QPoint(30, -20));
    // The displacement follows the pointer unit for unit and has no threshold to be taken off.
    EXPECT_EQ(window.emitter().paramsLayoutDisp(), before + glm::vec2(30, -20));
    EXPECT_EQ(window.log, (Log{"commit", "update"}));
}

TEST_F(SchemeStates, ARightClickSelectsTheBlockUnderItBeforeTheMenu)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    window.editable().addToSelection(b.id());
    // The press lands on a while b is selected. The selection changes before the menu opens, so
    // the menu's entries act on the block under the pointer.
    window.click(window.centreOf(a), Qt::RightButton);
    EXPECT_EQ(selection(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(window.menus, 1);
    EXPECT_EQ(window.state(), "Idle");

    window.click(empty(), Qt::RightButton);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(window.menus, 1) << "no menu without a selection";
}

TEST_F(SchemeStates, TheRightButtonDragsTheView)
{
    func({0, 0});
    // The second block makes the items' rectangle wide and high enough for the view point to move
    // by (100, 50). With one block it would be held at the edge of that rectangle.
    func({600, 400});
    window.showScheme();
    const QPointF before = window.scene()->viewPoint();
    const QPoint start = window.toView(before);
    // The content follows the pointer, so dragging to the left and up sends the view point to the
    // right and down, with the signs turned round.
    window.drag(start, start + QPoint(-100, -50), Qt::RightButton);
    // The first move past the threshold starts the pan; the view point is kept in whole units.
    EXPECT_EQ(window.scene()->viewPoint(), Ple::Scheme::roundAwayFromZero(before + QPointF(100, 50)));
    const QPointF centre = window.toScene(window.viewport().rect().center());
    EXPECT_NEAR(centre.x(), window.scene()->viewPoint().x(), 1.0) << "the view keeps the view point centred";
    EXPECT_NEAR(centre.y(), window.scene()->viewPoint().y(), 1.0);
    // The right button opens the menu on a click and pans on a drag. Once the pan has begun, the
    // release must not open the menu.
    EXPECT_EQ(window.menus, 0);
    EXPECT_EQ(window.state(), "Idle");
}

TEST_F(SchemeStates, ADoubleClickInvertsThePinOnce)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    window.doubleClick(window.centreOf(a));
    EXPECT_TRUE(a.pinned());
    // A double click arrives as several mouse events. One commit shows that the pin was inverted
    // for one of them and not for the single clicks around it as well.
    EXPECT_EQ(window.count("commit"), 1u);
    window.doubleClick(window.centreOf(a));
    EXPECT_FALSE(a.pinned());
    EXPECT_EQ(window.count("commit"), 2u);
}

TEST_F(SchemeStates, MovesOfPinnedBlocksAreCommitted)
{
    Lerp& a = func({0, 0}, true);
    Lerp& b = func({200, 0});
    window.showScheme();
    window.editable().addToSelection(a.id());
    window.editable().addToSelection(b.id());
    // The revision is compared afterwards because a pinned position is part of the edited model: a
    // changed block has to be marked as such for the undo step to see it.
    const auto revision = a.revision();
    window.drag(window.centreOf(a), window.centreOf(a) + QPoint(10, 30));
    EXPECT_EQ(positionOf(a), glm::vec2(10, 30));
    EXPECT_EQ(positionOf(b), glm::vec2(210, 30));
    EXPECT_NE(a.revision(), revision) << "touched";
    // One pinned block in the selection is enough for the commit, though b is unpinned. A move of
    // unpinned blocks alone logs one update and nothing to undo.
    EXPECT_EQ(window.log, (Log{"update", "commit", "update"}));
}

TEST_F(SchemeStates, ParametersAreReorderedInTheirColumn)
{
    UserParam& p1 = window.add(UserParam::create());
    UserParam& p2 = window.add(UserParam::create());
    UserParam& p3 = window.add(UserParam::create());
    window.showScheme();
    const QPoint from = window.centreOf(p1);
    // Ten units below the centre of the last block, which is within the last slot of the column.
    const QPoint to = window.toView(window.bodyOf(p3).center() + QPointF(0, 10));
    window.press(from);
    // Past the threshold of 7, and with parameters alone selected the state becomes the column's
    // own reordering instead of a free move.
    window.move(from + QPoint(0, 10), Qt::LeftButton);
    EXPECT_EQ(window.state(), "BlockParamMove");
    window.move(to, Qt::LeftButton);
    // During the drag the new order exists in the scene; the model still has its old one. The
    // release writes it with a single commit however many slots were crossed.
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
    // Deletes the block behind the scheme's back, as an edit made elsewhere would. From here on a
    // refers to a destroyed block, so the test goes on with the point saved earlier.
    window.project().del(window.effectPath(), {a.id()});
    window.move(centre + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(window.state(), "Idle");
    // The button is still down when the move ends the state. The release that follows must find
    // nothing to finish.
    window.release(centre + QPoint(40, 0));
    EXPECT_EQ(window.state(), "Idle");
}

TEST_F(SchemeStates, ALinkSourceDeletedWhileTheLinkIsDraggedEndsTheDrag)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    window.showScheme();
    // Pressing the linked input takes the link off, and the loose end now hangs on a's output.
    // That output is what disappears next.
    window.press(connectorOf(b, Lerp::FromKey));
    ASSERT_EQ(window.state(), "ConnMove");
    window.project().del(window.effectPath(), {a.id()});
    // Cleared after the deletion, so the log holds just what the drag does when it ends.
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
    // Changes the model without an update, so the scene has no item for a and none for the link.
    window.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    window.press(connectorOf(b, Lerp::FromKey));
    EXPECT_EQ(window.state(), "Idle");
    // The link can only be dragged from its source's connector. Without an item for it the press
    // does nothing, and above all it doesn't take the link off first and then fail.
    EXPECT_EQ(window.emitter().numLinks(), 1u);
    window.release(connectorOf(b, Lerp::FromKey));
}

TEST_F(SchemeStates, TheEmitterSwitchedDuringTheMenuOrTheDragEndsNothingBadly)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // The QPointer becomes null when the layer is destroyed, so the test can ask whether it still
    // exists without touching it.
    QPointer<Ple::EditableEmitter> first = &window.editable();
    // The hook runs while the menu is open, that is inside the layer's own mouse handler. The
    // layer is replaced under the code that is still running in it.
    window.duringMenu = [this] { window.view().setEmitter(nullptr); };
    window.menuChoice = "Delete";
    window.click(window.centreOf(a), Qt::RightButton);
    EXPECT_EQ(window.view().editableEmitter(), nullptr);
    EXPECT_NE(window.emitter().findBlock(a.id()), nullptr) << "the let-go layer deletes nothing";
    // The layer can't be deleted on the spot, as its handler is further up the call stack. It's
    // handed to deferred deletion and lives until the events are sent below.
    ASSERT_FALSE(first.isNull()) << "deleted once the event loop has it";
    // No event loop runs in the test to carry out deferred deletions, so they're asked for by
    // their event type.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    window.showScheme();
    window.editable().addToSelection(a.id());
    // The same switch in the middle of a drag and drop, which also runs inside the handler of a
    // mouse move.
    window.duringDrag = [this] { window.view().setEmitter(nullptr); };
    window.drag(window.centreOf(a), window.centreOf(a) + QPoint(40, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(window.drags, 1);
    EXPECT_EQ(window.view().editableEmitter(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Held by the layer that is gone, the block would stay fixed in the scene for good if the
    // layer didn't let go of it.
    EXPECT_FALSE(window.scene()->findBlock(a.id())->isHeld());
}

TEST_F(SchemeStates, ABlockDeletedWhileTheMenuIsOpenIsNotDeletedAgain)
{
    Lerp& a = func({0, 0});
    Lerp& b = func({300, 0});
    window.showScheme();
    // Copied by value because the hook deletes the block, and both the hook and the checks after
    // it still need the id.
    const Uuid idA = a.id();
    window.duringMenu = [&] { window.project().del(window.effectPath(), {idA}); };
    window.menuChoice = "Delete";
    window.click(window.centreOf(a), Qt::RightButton);
    EXPECT_EQ(window.emitter().findBlock(idA), nullptr);
    // The menu's Delete was chosen for a block that had gone by then. It must not fall back on
    // some other block.
    EXPECT_NE(window.emitter().findBlock(b.id()), nullptr);
    EXPECT_TRUE(selection().empty());
}

TEST_F(SchemeStates, ADroppedSceneIsNeverUsed)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    // Worked out while the scene exists, as there's nothing to convert the point with afterwards.
    const QPoint centre = window.centreOf(a);
    window.dropScene();
    ASSERT_EQ(window.view().scene(), nullptr);
    window.click(centre);
    window.drag(centre, centre + QPoint(40, 0));
    window.tick();
    window.updateAll();
    EXPECT_EQ(window.state(), "Idle");
    // The model isn't touched by dropping the scene, so a can still be read, and a drag across the
    // empty view must not have moved it.
    EXPECT_EQ(a.position(), glm::vec2(0, 0));
    EXPECT_FALSE(window.editable().timer()->isActive()) << "a dropped scene floats nothing";
}

TEST_F(SchemeStates, WithoutTheModelEmitterNothingStarts)
{
    Lerp& a = func({0, 0});
    window.showScheme();
    const QPoint centre = window.centreOf(a);
    const Uuid emitterId = window.emitter().id();
    // Removes the emitter itself from the model while its scene is on show. The press, the release
    // and the tick then have a scene with items but no emitter behind them.
    window.project().del(window.effectPath(), {emitterId});
    window.press(centre);
    EXPECT_EQ(window.state(), "Idle");
    window.release(centre);
    window.tick();
}

} // namespace EmitterStatesTests

// ---- Scheme view ----
// The scheme view: what the program's dock holds, zoom, drops, the emitter it shows and its UI state.

namespace EmitterWndTests {

using Lerp = Plm::BlockFuncLerp<float>;
using Uuid = boost::uuids::uuid;
using Log = std::vector<std::string>;

// The caller receives the object and owns it; the fixture's drop, enter and dragMove take that
// over. The QByteArray constructor copies the bytes, so the vector they come from may go out of
// scope.
QMimeData* blockData(const Plm::Block& block)
{
    auto* data = new QMimeData();
    const std::vector<uint8_t> bytes = Plm::blockToBytes(block);
    data->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    return data;
}

// Takes the raw payload instead of ids, so that tests can hand in empty or malformed lists.
QMimeData* idData(const QByteArray& payload)
{
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(Ple::SchemeDrag::IdListMime), payload);
    return data;
}

// The helpers build Qt's events and send them straight to the viewport, where QGraphicsView
// receives wheel and drop events. Their results are the flags on the events, which is how a drop
// source learns whether it was accepted.
class SchemeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before a test shows a scheme, so the editors are in place when the first editing
        // layer is built.
        window.useTestEditors();
    }

    Ple::EmitterWnd& view() const { return window.view(); }
    void wheel(int dx, int dy) const
    {
        // The turn is given as the angle delta, with an empty pixel delta. A usual wheel notch is
        // 120.
        QWheelEvent event(QPointF(50, 50), view().viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(dx, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &event);
    }
    // A drop at the view point with the data and the action.
    bool drop(QMimeData* data, const QPoint& at, Qt::DropActions actions = Qt::CopyAction) const
    {
        // Takes ownership of the raw pointer for the length of the call. The events don't own
        // their data, so without it the data would leak.
        std::unique_ptr<QMimeData> owned(data);
        {
            // A drop follows an enter in a real drag, and the view is given the same order. The
            // enter's own answer isn't looked at; the drop's is what is returned.
            QDragEnterEvent entered(at, actions, data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view().viewport(), &entered);
        }
        QDropEvent event(QPointF(at), actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
        return event.isAccepted();
    }
    bool enter(QMimeData* data) const
    {
        std::unique_ptr<QMimeData> owned(data);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
        return event.isAccepted();
    }
    // Whether a move of the data is accepted, and with which action.
    std::pair<bool, Qt::DropAction> dragMove(QMimeData* data, Qt::DropActions actions) const
    {
        std::unique_ptr<QMimeData> owned(data);
        QDragMoveEvent event(QPoint(10, 10), actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
        // The action is returned along with the flag, because the view may accept a drag and still
        // choose which action it stands for.
        return {event.isAccepted(), event.dropAction()};
    }
    SlTest::Bytes saved() const
    {
        return SlTest::bytesOf([this](Sl::Saver& saver) { view().saveUiState(saver); }, SlTest::Tags::On);
    }
    void load(const SlTest::Bytes& bytes) const
    {
        // An exception thrown while loading passes through this helper, which lets a damaged state
        // be tested with the same call.
        SlTest::readAll(bytes, [this](Sl::Loader& loader) { view().loadUiState(loader); });
    }

    SchemeTest::SchemeWindow window;
};

TEST_F(SchemeView, IsTheSchemeDocksWindow)
{
    EXPECT_EQ(window.mainWnd().dock(Ple::DockId::EmitterScheme)->contentWidget(), &view());
    EXPECT_EQ(view().objectName(), "EmitterWnd");
    EXPECT_EQ(view().mainWnd(), &window.mainWnd());
    EXPECT_TRUE(view().testAttribute(Qt::WA_MouseTracking));
    EXPECT_TRUE(view().acceptDrops());
    EXPECT_FALSE(view().autoFillBackground());
    EXPECT_EQ(view().focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(view().renderHints(),
              QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    EXPECT_EQ(view().editableEmitter(), nullptr);
    EXPECT_EQ(view().palette().color(view().backgroundRole()), QColor(0x19, 0x23, 0x2D));
    // Without an emitter the update pass passes it by.
    window.updateAll();
    EXPECT_EQ(view().editableEmitter(), nullptr);
}

TEST_F(SchemeView, ShowsTheSceneAroundItsViewPointWithANewEditingLayerEachTime)
{
    window.add(std::make_unique<Lerp>());
    window.showScheme();
    Ple::EditableEmitter* first = view().editableEmitter();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view().scene(), window.scene().get());
    const QPointF point = window.scene()->viewPoint();
    // The scene rectangle is a 20 x 20 square around the view point and not the extent of the
    // items. Smaller than the viewport, it keeps the view point in the middle and leaves nothing
    // to scroll.
    EXPECT_EQ(view().sceneRect(), QRectF(point - QPointF(10, 10), QSizeF(20, 20)));

    // The layer let go leaves no mark or button on show.
    const Plm::Block& block = window.emitter().allBlocks().get(0);
    // The pop-up buttons need the pointer over the block, so it's moved there before the layer is
    // changed.
    window.move(window.centreOf(block));
    first->addToSelection(block.id());
    ASSERT_TRUE(window.popupOf(block).isShown());
    Ple::EditableBlock& oldPopup = window.popupOf(block);
    QPointer<Ple::EditableEmitter> old(first);
    // Setting the scene already shown still replaces the editing layer, so the old one's selection
    // and buttons must not linger on items that stay.
    view().setEmitter(window.scene().get());
    EXPECT_TRUE(old->isDetached());
    // The old pop-up can still be asked, since its layer is detached but not deleted until the
    // deferred events are sent below.
    EXPECT_FALSE(oldPopup.isShown());
    EXPECT_FALSE(window.scene()->findBlock(block.id())->isSelected());
    // Both layers are alive at this point, so two different addresses mean two different objects;
    // a new one can't have been given the old one's memory.
    EXPECT_NE(view().editableEmitter(), first);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    view().setEmitter(nullptr);
    EXPECT_EQ(view().editableEmitter(), nullptr);
    EXPECT_EQ(view().scene(), nullptr);
    EXPECT_EQ(view().shownGuide(), nullptr);
}

TEST_F(SchemeView, FollowsTheGuideOfTheShownEmitter)
{
    SchemeTest::RecordingGuide& panel = window.guidePanel();
    // The emitter that comes with a new effect. It has a guide, whereas the emitter that
    // showScheme() shows without an argument has none, and the test uses the pair for both cases.
    Plm::Emitter& withGuide = window.effect().emitters().get(0);
    ASSERT_NE(withGuide.guide(), nullptr) << "a new effect's emitter comes with its guide";
    window.showScheme(withGuide);
    EXPECT_EQ(view().shownGuide(), withGuide.guide());
    EXPECT_EQ(panel.shown, withGuide.guide().get());
    // The count is remembered instead of assumed, so the check below is about the update pass and
    // not about how showing the scheme hands the guide over.
    const int handOvers = panel.handOvers;

    // The same guide is not handed again; the panel re-reads it on every update pass.
    window.updateAll();
    EXPECT_EQ(panel.handOvers, handOvers);
    EXPECT_EQ(panel.refreshes, 1);

    // A second guide for the same emitter. The view compares guides and not emitters, or it would
    // miss this change.
    auto next = std::make_shared<Plm::EmitterGuide>(withGuide);
    withGuide.setGuide(next);
    window.updateAll();
    EXPECT_EQ(view().shownGuide(), next);
    EXPECT_EQ(panel.shown, next.get());
    withGuide.setGuide(nullptr);
    // The test's own reference goes along with the model's. The panel must not go on pointing at a
    // guide that nobody else keeps.
    next.reset();
    window.updateAll();
    EXPECT_EQ(view().shownGuide(), nullptr);
    EXPECT_EQ(panel.shown, nullptr) << "a guide that went is let go";

    // An emitter without a guide, and none.
    window.showScheme();
    EXPECT_EQ(panel.shown, nullptr);
    // Given while another emitter is on show, so the guide reaches the panel just when its emitter
    // is shown again.
    withGuide.setGuide(std::make_shared<Plm::EmitterGuide>(withGuide));
    window.showScheme(withGuide);
    EXPECT_EQ(panel.shown, withGuide.guide().get());
    view().setEmitter(nullptr);
    EXPECT_EQ(panel.shown, nullptr);
}

// Counts the key presses that reach the scene.
class KeyCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
        }
        // Returning false lets the event go on to the scene, so counting doesn't change what is
        // counted.
        return false;
    }
    int presses = 0;
};

TEST_F(SchemeView, SpaceIsTheBlockPickersKey)
{
    window.showScheme();
    KeyCounter counter;
    // The scene is what the view passes unhandled keys to. A key press that arrives there is one
    // the view didn't keep for itself.
    window.scene()->installEventFilter(&counter);
    const auto press = [this](Qt::KeyboardModifiers modifiers, bool autoRepeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, modifiers, QStringLiteral(" "), autoRepeat);
        return QApplication::sendEvent(&view(), &event);
    };
    EXPECT_TRUE(press(Qt::NoModifier, false));
    EXPECT_TRUE(press(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false));
    EXPECT_EQ(counter.presses, 0) << "the view takes Space whatever the modifiers";
    // The view takes the first press and leaves the repeats a held key produces, so holding Space
    // doesn't ask for the block picker again and again.
    press(Qt::NoModifier, true);
    EXPECT_EQ(counter.presses, 1) << "an auto-repeat goes on to the standard handling";
}

TEST_F(SchemeView, TheWheelZooms)
{
    window.showScheme();
    EXPECT_EQ(view().zoom(), 1.0f);
    wheel(0, 120);
    // The factor is 1.2 to the power of delta / 100. A notch of 120 gives 1.2^1.2, about 1.245,
    // and two turns multiply, so equal turns back and forth cancel apart from rounding.
    EXPECT_FLOAT_EQ(view().zoom(), std::pow(1.2f, 1.2f));
    EXPECT_NEAR(view().zoom(), 1.245, 1e-3);
    EXPECT_EQ(view().transform(), QTransform::fromScale(view().zoom(), view().zoom()));
    wheel(0, -120);
    // The product of the two factors may miss 1 by a rounding error. Snapping brings it to exactly
    // 1, where the scheme is drawn unscaled, so the check is for equality.
    EXPECT_EQ(view().zoom(), 1.0f) << "back within 0.05 of 1: exactly 1";
    for (int i = 0; i < 3; ++i) {
        wheel(0, 120);
    }
    // Three notches add up in the exponent: 360 / 100 = 3.6, a zoom of about 1.93.
    EXPECT_NEAR(view().zoom(), std::pow(1.2f, 3.6f), 1e-4);
    wheel(120, 0);
    EXPECT_NEAR(view().zoom(), std::pow(1.2f, 3.6f), 1e-4) << "a horizontal turn leaves it";
    // A small turn near 1 snaps to 1.
    wheel(0, -360);
    // From 1 this would give 1.2^-0.22, about 0.96, which is within 0.05 of 1 and so returns to
    // it.
    wheel(0, -22);
    EXPECT_EQ(view().zoom(), 1.0f);

    // Kept between 1e-3 and 1e3.
    for (int i = 0; i < 30; ++i) {
        // One such turn multiplies by 1.2^12, about 8.9, so the limit is reached after a few turns
        // and the rest push against it.
        wheel(0, 1200);
    }
    EXPECT_EQ(view().zoom(), Ple::EmitterWnd::MaxZoom);
    // The way from 1e3 down to 1e-3 is a factor of a million, about seven of these turns. The
    // others show that the zoom doesn't sink below its limit toward zero, from which no factor
    // would bring it back.
    for (int i = 0; i < 60; ++i) {
        wheel(0, -1200);
    }
    EXPECT_EQ(view().zoom(), Ple::EmitterWnd::MinZoom);

    view().setEmitter(nullptr);
    // The zoom belongs to the view and outlives the emitter, but it can't be changed while none is
    // shown.
    wheel(0, 120);
    EXPECT_EQ(view().zoom(), Ple::EmitterWnd::MinZoom) << "nothing without an emitter";
}

TEST_F(SchemeView, ASecondGeneratorOrConstructorIsRefused)
{
    window.add(Plm::BlockGenPeriodic::create());
    window.add(Plm::BlockConstructQuads::create());
    window.showScheme();
    DocumentsTesting::ModalAnswers answers;
    // Two answers are queued for two message boxes. A box without an answer would wait for a user.
    answers.push({QMessageBox::Ok, QMessageBox::Ok});
    const auto generator = Plm::BlockGenPeriodic::create();
    const auto constructor = Plm::BlockConstructQuads::create();
    // The refusal shows on the drop event too, so the source of the drag learns that its block
    // wasn't taken.
    EXPECT_FALSE(drop(blockData(*generator), QPoint(40, 40)));
    EXPECT_FALSE(drop(blockData(*constructor), QPoint(40, 40)));
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].title, "Generator error");
    EXPECT_EQ(answers.seen[0].text, "Only one generator allowed.");
    EXPECT_EQ(answers.seen[1].title, "Constructor error");
    EXPECT_EQ(answers.seen[1].text, "Only one constructor allowed.");
    EXPECT_EQ(window.emitter().allBlocks().size(), 2u);
    // No update and no step: a refused drop leaves neither a change in the model nor an entry for
    // undo.
    EXPECT_TRUE(window.log.empty());
}

TEST_F(SchemeView, ADroppedFunctionArrivesPinnedAtTheDropPointAndSelected)
{
    const Lerp& present = window.add(std::make_unique<Lerp>());
    window.showScheme();
    const auto block = std::make_unique<Lerp>();
    const QPoint at(60, 70);
    EXPECT_TRUE(drop(blockData(*block), at));
    ASSERT_EQ(window.emitter().allBlocks().size(), 2u);
    // The block is found by its place after the one already there, and the ASSERT on its id makes
    // sure the test isn't looking at the old block.
    const Plm::Block* added = &window.emitter().allBlocks().get(1);
    ASSERT_NE(added->id(), present.id());
    EXPECT_NE(added->asFunc(), nullptr);
    // The block is dropped unpinned and arrives pinned. Otherwise the floating layout would carry
    // it away from where the user put it.
    EXPECT_TRUE(added->asFunc()->pinned());
    const QPointF scenePoint = window.toScene(at);
    // The drop point is in view pixels and the model's position in scene units. The same
    // conversion is applied here, so the comparison can be exact.
    EXPECT_EQ(added->asFunc()->position(), glm::vec2(scenePoint.x(), scenePoint.y()));
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{added->id()});
    EXPECT_EQ(window.mainWnd().currentObjectPropsEditor(), window.popupOf(*added).propsEditor());
    EXPECT_EQ(window.log, (Log{"update", "step"}));
}

TEST_F(SchemeView, AnUnreadableOrEmptyBlockIsRefused)
{
    window.showScheme();
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    auto* truncated = new QMimeData();
    const auto block = std::make_unique<Lerp>();
    const std::vector<uint8_t> bytes = Plm::blockToBytes(*block);
    // Half of a valid block's bytes: the beginning can be read and the end is missing, so the
    // failure comes in the middle of loading.
    truncated->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime),
                       QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size() / 2)));
    EXPECT_FALSE(drop(truncated, QPoint(40, 40)));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Block error");
    EXPECT_EQ(answers.seen[0].text, "The dropped block cannot be read.");

    auto* empty = new QMimeData();
    empty->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime), QByteArray());
    EXPECT_FALSE(drop(empty, QPoint(40, 40)));
    // An empty payload is a drop with nothing in it and is passed over silently, where a damaged
    // one is worth a message. The one queued answer has been used up by then.
    EXPECT_EQ(answers.seen.size(), 1u) << "an empty payload is ignored";
    EXPECT_EQ(window.emitter().allBlocks().size(), 0u);
    EXPECT_TRUE(window.log.empty());
}

TEST_F(SchemeView, IdsDraggedInWithTheLinkActionBecomeReflections)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    auto second = std::make_unique<Lerp>();
    second->setPosition({200, 0});
    Lerp& b = window.add(std::move(second));
    EXPECT_FALSE(enter(idData(QByteArray()))) << "no emitter shown";
    window.showScheme();
    EXPECT_TRUE(enter(idData(QByteArray())));
    EXPECT_TRUE(enter(blockData(a)));
    auto* other = new QMimeData();
    other->setText("text");
    EXPECT_FALSE(enter(other));

    // Ids become reflections through the link action alone. Offered as a copy they're refused,
    // while a serialized block is content that can be copied.
    EXPECT_EQ(dragMove(idData(QByteArray()), Qt::CopyAction).first, false);
    EXPECT_EQ(dragMove(idData(QByteArray()), Qt::LinkAction), std::make_pair(true, Qt::LinkAction));
    EXPECT_TRUE(dragMove(blockData(a), Qt::CopyAction).first);

    QByteArray payload;
    {
        // The stream has a scope of its own and is finished before the payload is used. The list
        // is written by hand so that it can hold a string that isn't an id.
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << QString("no id") << QString::fromStdString(boost::uuids::to_string(b.id()))
               << QString::fromStdString(boost::uuids::to_string(a.id()));
    }
    drop(idData(payload), QPoint(100, 100), Qt::LinkAction);
    // Two blocks and their two reflections. The string that is no id was passed over without
    // giving up the rest of the list.
    ASSERT_EQ(window.emitter().allBlocks().size(), 4u);
    const std::vector<Uuid> selected = window.editable().selection();
    ASSERT_EQ(selected.size(), 2u);
    // The payload names b before a, against the order of the model, and the selection follows the
    // payload.
    EXPECT_EQ(window.emitter().findBlock(selected[0])->reflSource()->id, b.id());
    EXPECT_EQ(window.emitter().findBlock(selected[1])->reflSource()->id, a.id());
    // Two reflections in one drop make one undo step.
    EXPECT_EQ(window.log, (Log{"update", "step"}));

    window.log.clear();
    drop(idData(Ple::SchemeDrag::writeIdList({})), QPoint(100, 100), Qt::LinkAction);
    EXPECT_TRUE(window.log.empty()) << "no id, nothing done";
}

TEST_F(SchemeView, TheUiStateKeepsTheSelectionAndTheZoom)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    window.showScheme();
    window.editable().addToSelection(a.id());
    wheel(0, 120);
    const float zoom = view().zoom();
    // The state is taken with the block selected and the zoom changed, so both parts can be told
    // from their defaults when it's loaded.
    const SlTest::Bytes withEmitter = saved();

    // Into a view without an emitter: the selection is passed over, the zoom restored.
    view().setEmitter(nullptr);
    wheel(0, 0);
    // The state holds a selection for which there is no editing layer. It has to be read past
    // correctly all the same, since the zoom is stored after it.
    load(withEmitter);
    EXPECT_EQ(view().zoom(), zoom);

    // Without an emitter into a view with one: the selection stays.
    const SlTest::Bytes withoutEmitter = saved();
    window.showScheme();
    window.editable().addToSelection(a.id());
    // A state saved without an emitter says nothing about a selection, so it must not empty the
    // present one.
    load(withoutEmitter);
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{a.id()});

    window.editable().clearSelection();
    load(withEmitter);
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(view().transform(), QTransform::fromScale(zoom, zoom));
}

TEST_F(SchemeView, AStoredZoomThatIsNoScaleLoadsAsOneAndAnOldGroupHasNone)
{
    window.showScheme();
    // Writes the view's group by hand. A group of version 0 ends before the zoom, so the loader
    // has to go by the version and not try to read a float that isn't there.
    const auto stateWith = [](uint32_t version, float zoom) {
        return SlTest::bytesOf(
            [&](Sl::Saver& saver) {
                const Sl::SaverGroup group("emitter_wnd", saver, version);
                saver.writeBool("has_emitter", false);
                if (version >= 1) {
                    saver.writeFloat(nullptr, zoom);
                }
            },
            SlTest::Tags::On);
    };
    struct Case {
        uint32_t version;
        float stored;
        float loaded;
    };
    // Values that are no scale, namely NaN, infinity, zero and negatives, load as 1. Those that
    // are a scale but out of range are brought to the nearer limit.
    const Case cases[] = {
        {1, 2.5f, 2.5f},
        {1, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {1, std::numeric_limits<float>::infinity(), 1.0f},
        {1, -2.0f, 1.0f},
        {1, 0.0f, 1.0f},
        {1, 1e9f, Ple::EmitterWnd::MaxZoom},
        {1, 1e-9f, Ple::EmitterWnd::MinZoom},
        {0, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Moves the zoom away from 1 first. Where 1 is expected, a load that left the zoom
        // untouched would otherwise pass.
        wheel(0, 360);
        load(stateWith(c.version, c.stored));
        EXPECT_EQ(view().zoom(), c.loaded);
    }
    // Version 2 is one more than the view knows, and reading it has to fail instead of guessing at
    // its content.
    const SlTest::Bytes newer = stateWith(2, 1.0f);
    EXPECT_THROW(SlTest::readAll(newer, [this](Sl::Loader& loader) { view().loadUiState(loader); }),
                 Sl::OldLoaderVersionException);
}

} // namespace EmitterWndTests

// ---- Keys and the accessibility bus ----
// The scheme without a mouse: the arrows' choices and moves, the Menu key, the links chosen and
// removed, the link dialog, palette entries by keys, and what a screen reader finds of the scheme
// on the accessibility bus.

namespace SchemeKeysTests {

using Lerp = Plm::BlockFuncLerp<float>;
using Uuid = boost::uuids::uuid;

// The watcher is a plain function and can't capture a test's variables, so the objects are
// collected in a static list. A test that uses it has to clear it first.
std::vector<QObject*>& focusedObjects()
{
    static std::vector<QObject*> objects;
    return objects;
}

void recordFocus(QAccessibleEvent* event)
{
    // The other kinds of events are let pass, so a test sees the path of the focus alone.
    if (event->type() == QAccessible::Focus) {
        focusedObjects().push_back(event->object());
    }
}

// Three pinned function blocks: b to the right of a, c below it.
class SchemeKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.useTestEditors();
        // The offsets of 10 keep the blocks from being exactly level, so the arrows have to find a
        // nearest block in a direction and not one on the same line.
        a = &place(0, 0);
        b = &place(220, 10);
        c = &place(10, 160);
        window.showScheme();
    }

    Lerp& place(float x, float y)
    {
        Lerp& block = window.add(std::make_unique<Lerp>());
        // Pinned, so the floating layout doesn't move the blocks and their places stay what the
        // tests expect.
        block.setPinned(true);
        block.setPosition(glm::vec2(x, y));
        return block;
    }

    Ple::EmitterWnd& view() const { return window.view(); }
    void select(const Plm::Block& block) const
    {
        // addToSelection() adds to what is there, so the selection is emptied first to leave this
        // block alone in it.
        window.editable().clearSelection();
        window.editable().addToSelection(block.id());
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(&view(), Qt::Key(k), modifiers);
    }
    QString blockNameOf(const Plm::Block& block) const
    {
        return Ple::blockAccessibleName(*window.scene()->findBlock(block.id()));
    }
    Uuid selected() const
    {
        const std::vector<Uuid>& s = window.editable().selection();
        // Gives the id just when exactly one block is selected; with none or several it gives the
        // nil id, which matches no block and fails the comparison.
        return s.size() == 1 ? s.front() : Uuid{};
    }
    Plm::ConnectorRef outputOf(const Plm::Block& block) const
    {
        for (const Ple::LinkEnd& end : Ple::connectorsOf(*window.scene()->findBlock(block.id()))) {
            if (end.ref.connector.isOutput()) {
                return end.ref;
            }
        }
        // A helper that returns a value can't use ASSERT, so it records the failure and returns an
        // empty reference.
        ADD_FAILURE() << "no output";
        return {};
    }
    Plm::ConnectorRef inputOf(const Plm::Block& block, size_t n) const
    {
        for (const Ple::LinkEnd& end : Ple::connectorsOf(*window.scene()->findBlock(block.id()))) {
            // The count goes down for inputs alone, because && doesn't evaluate n-- for an output.
            // With n = 1 the first input takes it to 0 and the second one matches.
            if (end.ref.connector.isInput() && n-- == 0) {
                return end.ref;
            }
        }
        ADD_FAILURE() << "no such input";
        return {};
    }
    // Links from a's and c's outputs into b's first and second inputs, shown.
    std::pair<Plm::Link, Plm::Link> linkIntoB() const
    {
        const Plm::Link ab{outputOf(*a), inputOf(*b, 0)};
        const Plm::Link cb{outputOf(*c), inputOf(*b, 1)};
        window.emitter().addLink(ab);
        window.emitter().addLink(cb);
        // The links go straight into the model, so the scene needs an update before it has items
        // for them.
        window.updateAll();
        return {ab, cb};
    }
    // The main window active, the view holding the focus: the bus is told of the focus in it.
    void focusView() const
    {
        // Returns nothing so that it can use ASSERT. That leaves just this helper, and the caller
        // has to wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        window.mainWnd().show();
        window.mainWnd().activateWindow();
        // Keyboard focus in Qt needs an active window. It's set by hand here, so the test doesn't
        // depend on a window manager doing it.
        QApplication::setActiveWindow(&window.mainWnd());
        view().setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(view().hasFocus());
    }
    Ple::BlockLink* itemOf(const Plm::Link& link) const
    {
        const auto found = window.scene()->linkItems().find(link);
        // Null for a link without an item, so the result tells whether the scene shows the link at
        // all.
        return found != window.scene()->linkItems().end() ? found->second : nullptr;
    }

    SchemeTest::SchemeWindow window;
    // These point into the model. A test that deletes one of the blocks copies the id first and
    // leaves the pointer alone afterwards.
    Lerp* a = nullptr;
    Lerp* b = nullptr;
    Lerp* c = nullptr;
};

TEST_F(SchemeKeys, TheViewIsReachedByTabAndCtrlArrowsSelectTheNearestBlockInTheirDirection)
{
    EXPECT_EQ(view().focusPolicy(), Qt::StrongFocus);
    struct Case {
        const char* what;
        const Lerp* from;
        int key;
        const Lerp* to;
    };
    // The last row has nowhere to go: to the left of a there is no block, and the selection stays
    // instead of wrapping round or being emptied.
    const std::vector<Case> cases{
        {"right of a", a, Qt::Key_Right, b},       {"below a", a, Qt::Key_Down, c},
        {"left of b", b, Qt::Key_Left, a},         {"above c", c, Qt::Key_Up, a},
        {"nothing left of a", a, Qt::Key_Left, a},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        select(*t.from);
        key(t.key, Qt::ControlModifier);
        EXPECT_EQ(selected(), t.to->id());
    }
    // The selected block's editor is the panel's, as after a click.
    select(*a);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{b->id()});
    // With Shift the block joins the selection, last.
    select(*a);
    // The new block is added at the end, and the last one selected is where the next arrow starts
    // from and what the bus is told of.
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.editable().selection(), (std::vector<Uuid>{a->id(), b->id()}));
    // Without a selection a plain arrow picks a block, and moves none.
    window.editable().clearSelection();
    // The plain arrow moves blocks when there is a selection. The position is kept to show that
    // the press which makes the selection doesn't also move the block.
    const glm::vec2 before = a->position();
    key(Qt::Key_Down);
    EXPECT_EQ(window.editable().selectionSize(), 1u);
    EXPECT_EQ(a->position(), before);
}

// Each arrow moves the selected function blocks a tenth of the grid step (Shift: a whole step),
// pins them where they land and is one undo step, told on the bus as the last selected block's
// place in its description.
TEST_F(SchemeKeys, ArrowsMoveTheSelectedFunctionBlocksEachAnUndoStepToldWithTheirPlace)
{
    // The fixture pins its blocks. This one is released so that the check after the first move can
    // see the keys pin it.
    b->setPinned(false);
    const float step = Ple::EditableEmitter::KeyGridStep / 10;
    select(*a);
    window.editable().addToSelection(b->id());
    const glm::vec2 startA = a->position();
    const glm::vec2 startB = b->position();
    struct Move {
        int key;
        Qt::KeyboardModifiers modifiers;
        glm::vec2 by;
    };
    // The offsets are totals from the start and not single moves. Shift makes the third move ten
    // times as long, which gives step - 10 x step in y, and the last one takes x back to 0.
    const Move moves[] = {
        {Qt::Key_Right, {}, {step, 0}},
        {Qt::Key_Down, {}, {step, step}},
        {Qt::Key_Up, Qt::ShiftModifier, {step, step - 10 * step}},
        {Qt::Key_Left, Qt::KeypadModifier, {0, step - 10 * step}},
    };
    QAccessibleInterface* blockB = QAccessible::queryAccessibleInterface(window.scene()->findBlock(b->id()));
    ASSERT_NE(blockB, nullptr);
    size_t commits = window.count("commit");
    for (const Move& move : moves) {
        SCOPED_TRACE(move.key);
        // A fresh recorder for each move, so the last event is this move's own and not one left
        // from the move before.
        WidgetTesting::BusRecorder bus;
        key(move.key, move.modifiers);
        EXPECT_EQ(a->position(), startA + move.by);
        EXPECT_EQ(b->position(), startB + move.by);
        EXPECT_EQ(window.scene()->findBlock(b->id())->pos(), QPointF(b->position().x, b->position().y))
            << "the item follows";
        // The counter is raised along with the check, so two commits for one key, or none, fail at
        // the move where it happens.
        EXPECT_EQ(window.count("commit"), ++commits) << "one undo step";
        EXPECT_TRUE(b->pinned()) << "pinned where the keys put it";
        // Built from the model's position after the move, so the spoken place has to be the new
        // one.
        const QString place = QStringLiteral("At x %1, y %2, pinned").arg(b->position().x).arg(b->position().y);
        EXPECT_TRUE(blockB->text(QAccessible::Description).startsWith(place + ". Inputs: "))
            << blockB->text(QAccessible::Description).toStdString();
        ASSERT_FALSE(bus.events().empty());
        EXPECT_EQ(bus.events().back().type, QAccessible::DescriptionChanged);
        EXPECT_EQ(bus.events().back().name, blockB->text(QAccessible::Name)) << "the last selected block";
        EXPECT_TRUE(bus.events().back().description.startsWith(place));
    }
}

TEST_F(SchemeKeys, TheMenuKeyShiftF10AndAKeyboardMenuEventOpenTheSelectedBlocksMenu)
{
    key(Qt::Key_Menu);
    EXPECT_EQ(window.menus, 0) << "no block selected, no menu";
    select(*b);
    key(Qt::Key_Menu);
    EXPECT_EQ(window.menus, 1);
    EXPECT_NE(std::find(window.menuEntries.begin(), window.menuEntries.end(), "Delete"), window.menuEntries.end());
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(window.menus, 2);
    // The platform can send a menu event of its own with the keyboard as its reason. The menu then
    // belongs to the selected block and not to whatever lies under the event's position.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), view().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&view(), &event);
    EXPECT_EQ(window.menus, 3);
    // The menu acts on the block: Delete removes it.
    const Uuid deleted = b->id();
    window.menuChoice = "Delete";
    key(Qt::Key_Menu);
    EXPECT_EQ(window.emitter().findBlock(deleted), nullptr);
}

// F1 shows the selected block's help, the tool tip the pointer shows, in a box whose
// "Read more..." link Tab reaches.
TEST_F(SchemeKeys, F1ShowsTheSelectedBlocksHelpInABox)
{
    const auto shownBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                return box;
            }
        }
        // The cast gives both returns the type QMessageBox*, which a lambda without a declared
        // return type needs.
        return static_cast<QMessageBox*>(nullptr);
    };
    key(Qt::Key_F1);
    EXPECT_EQ(shownBox(), nullptr) << "no block selected, no help";
    select(*b);
    key(Qt::Key_F1);
    // The key press returns with the box on show, so the box doesn't block. The QPointer tells
    // later whether it was deleted.
    QPointer<QMessageBox> help = shownBox();
    ASSERT_TRUE(help);
    const Ple::Es::Block* shown = window.scene()->findBlock(b->id());
    EXPECT_EQ(help->windowTitle(), Ple::blockAccessibleName(*shown) + " help");
    // The text is the very tool tip of the picture, so keys and pointer give the same help, its
    // link included.
    EXPECT_EQ(help->text(), shown->sceneBlock()->toolTip());
    EXPECT_TRUE(help->text().contains("Read more..."));
    EXPECT_TRUE(help->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));
    help->close();
    // The box goes by deferred deletion after it is closed, and the test has to send those events
    // itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull());
}

TEST_F(SchemeKeys, LinkConnectorsListsOnlyCompatibleConnectorsAndLinksTheChosenOnes)
{
    EXPECT_EQ(view().linkAction()->text(), "Link connectors...");
    EXPECT_EQ(view().linkAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // With the shortcut limited to the view and its children, the same keys stay free for other
    // windows of the program.
    EXPECT_EQ(view().linkAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);

    // From a's output: the inputs of b and c, none of a's own.
    const std::vector<Ple::LinkEnd> targets = Ple::compatibleConnectors(*window.scene(), outputOf(*a));
    // Six is two blocks with three inputs each. The block's own inputs are left out here, although
    // a link to them can be drawn with the mouse.
    ASSERT_EQ(targets.size(), 6u);
    for (const Ple::LinkEnd& end : targets) {
        EXPECT_TRUE(end.ref.connector.isInput());
        EXPECT_NE(end.ref.blockId, a->id());
        EXPECT_TRUE(end.text.startsWith("Function")) << end.text.toStdString();
    }
    // From an input: the outputs of the other blocks.
    const std::vector<Ple::LinkEnd> sources = Ple::compatibleConnectors(*window.scene(), targets.front().ref);
    // From an input it goes the other way round: the two other blocks have an output each.
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[0].ref.connector.isOutput());

    // Without one selected block the dialog is not offered and the user is told so.
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    view().linkAction()->trigger();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Link connectors");

    select(*a);
    Plm::Link chosen;
    // The runner stands in for running the dialog. It sets the controls as a user would and
    // returns the code the dialog would have ended with, so nothing waits for input.
    view().setDialogRunner([&](QDialog& dialog) {
        auto& links = dynamic_cast<Ple::LinkConnectorsDialog&>(dialog);
        EXPECT_EQ(links.windowTitle(), "Link connectors");
        EXPECT_EQ(links.fromBox()->accessibleName(), "From connector");
        EXPECT_EQ(links.toList()->accessibleName(), "To connector");
        // a's output chosen; the targets follow the chosen connector.
        for (int i = 0; i < links.fromBox()->count(); ++i) {
            if (links.fromBox()->itemText(i).endsWith("output)")) {
                links.fromBox()->setCurrentIndex(i);
            }
        }
        EXPECT_EQ(links.toList()->count(), 6);
        // Row 1 of the list has to be targets[1] from above: the dialog shows the compatible
        // connectors in the order in which the function returns them.
        links.toList()->setCurrentRow(1);
        // Copied out while the dialog exists, to be compared after it has gone.
        chosen = *links.chosenLink();
        return static_cast<int>(QDialog::Accepted);
    });
    const size_t commits = window.count("commit");
    view().linkAction()->trigger();
    EXPECT_EQ(chosen.output, outputOf(*a));
    EXPECT_EQ(chosen.input, targets[1].ref);
    EXPECT_TRUE(window.emitter().findLink(chosen).has_value());
    EXPECT_EQ(window.count("commit"), commits + 1);

    // Cancelled, nothing changes.
    view().setDialogRunner([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    const uint32_t links = window.emitter().numLinks();
    view().linkAction()->trigger();
    EXPECT_EQ(window.emitter().numLinks(), links);
}

// Page Down and Page Up choose the links at the last selected block, its inputs' and outputs' in
// its connectors' order, each told as the focus and drawn chosen; Escape goes back to the block;
// Delete takes the chosen link off as one undo step, the block keeping the focus, and tells the
// removal by the link's ends.
TEST_F(SchemeKeys, ALinkIsChosenByPageDownToldAndRemovedByDeleteAsOneUndoStep)
{
    const auto [ab, cb] = linkIntoB();
    // Stops the test when the view couldn't take the focus, because the focus events below would
    // then be missing for a reason that has nothing to do with links.
    ASSERT_NO_FATAL_FAILURE(focusView());
    select(*b);
    const QString nameOfB = blockNameOf(*b);
    QAccessibleInterface* scheme = QAccessible::queryAccessibleInterface(&view());
    // The two links form a ring. The third Page Down comes from the last back to the first, and
    // Page Up from the first goes round to the last.
    const struct {
        int key;
        Plm::Link chosen;
    } choices[] = {{Qt::Key_PageDown, ab}, {Qt::Key_PageDown, cb}, {Qt::Key_PageDown, ab}, {Qt::Key_PageUp, cb}};
    for (const auto& choice : choices) {
        WidgetTesting::BusRecorder bus;
        key(choice.key);
        ASSERT_TRUE(window.editable().chosenLink().has_value());
        EXPECT_EQ(*window.editable().chosenLink(), choice.chosen);
        const QString name = Ple::linkAccessibleName(*window.scene(), choice.chosen);
        EXPECT_EQ(bus.lastFocusName(), name) << bus.dump().toStdString();
        // The focus is checked from both sides: the event that was sent and what the view answers
        // when it's asked for its focused child.
        EXPECT_EQ(scheme->focusChild()->text(QAccessible::Name), name);
        EXPECT_TRUE(itemOf(choice.chosen)->isChosen());
        // Choosing a link has to take the mark off the one chosen before.
        EXPECT_FALSE(itemOf(choice.chosen == ab ? cb : ab)->isChosen());
    }
    WidgetTesting::BusRecorder bus;
    key(Qt::Key_Escape);
    EXPECT_FALSE(window.editable().chosenLink().has_value());
    EXPECT_EQ(bus.lastFocusName(), nameOfB);
    // Escape gives up the choice and not the link, so the model still holds both.
    EXPECT_FALSE(itemOf(cb)->isChosen());
    EXPECT_EQ(window.emitter().numLinks(), 2u);

    key(Qt::Key_PageDown);
    const size_t commits = window.count("commit");
    // The name is made from the scene's blocks and the link, so it's read while the link is there
    // and compared with the announcement after it has gone.
    const QString nameOfAb = Ple::linkAccessibleName(*window.scene(), ab);
    bus.clear();
    key(Qt::Key_Delete);
    EXPECT_FALSE(window.emitter().findLink(ab).has_value()) << "Delete took the chosen link off";
    // The other link into the same block is the one that a removal by block or by connector side
    // could have taken along.
    EXPECT_TRUE(window.emitter().findLink(cb).has_value());
    EXPECT_NE(window.emitter().findBlock(b->id()), nullptr) << "and left the block";
    EXPECT_EQ(window.count("commit"), commits + 1);
    EXPECT_FALSE(window.editable().chosenLink().has_value());
    EXPECT_EQ(bus.lastFocusName(), nameOfB);
    // The removal is told, after the focus went back to the block.
    ASSERT_FALSE(bus.events().empty());
    // An announcement made before the focus moved would be cut off by the screen reader speaking
    // the block's name, so the alert has to be the last event.
    EXPECT_EQ(bus.events().back().type, QAccessible::Alert) << bus.dump().toStdString();
    EXPECT_EQ(bus.events().back().object, &view());
    EXPECT_EQ(bus.events().back().description, nameOfAb + " removed");
    // Another block chosen, its links are chosen from.
    select(*a);
    key(Qt::Key_PageDown);
    EXPECT_FALSE(window.editable().chosenLink().has_value()) << "a has no link left";
}

// The block menu takes each own link at the selected block off, one entry a link, and tells the
// removal; the link dialog marks a linked pair and its button unlinks it. Each is one undo step.
TEST_F(SchemeKeys, TheBlockMenuAndTheLinkDialogTakeALinkOff)
{
    const auto [ab, cb] = linkIntoB();
    select(*b);
    size_t commits = window.count("commit");
    // The entry for a link is its spoken name, so the same string picks the entry here and is the
    // beginning of the expected announcement below.
    window.menuChoice = Ple::linkAccessibleName(*window.scene(), cb);
    WidgetTesting::BusRecorder bus;
    key(Qt::Key_Menu);
    EXPECT_NE(std::find(window.menuEntries.begin(), window.menuEntries.end(), "Remove link"), window.menuEntries.end());
    EXPECT_FALSE(window.emitter().findLink(cb).has_value());
    EXPECT_TRUE(window.emitter().findLink(ab).has_value());
    EXPECT_EQ(window.count("commit"), ++commits);
    ASSERT_FALSE(bus.events().empty());
    EXPECT_EQ(bus.events().back().type, QAccessible::Alert) << bus.dump().toStdString();
    EXPECT_EQ(bus.events().back().description, window.menuChoice + " removed");

    select(*a);
    QString marked;
    QString button;
    // The runner fills in variables of the test, because what it sees on the dialog is to be
    // checked after the dialog has gone.
    view().setDialogRunner([&](QDialog& dialog) {
        auto& links = dynamic_cast<Ple::LinkConnectorsDialog&>(dialog);
        for (int i = 0; i < links.fromBox()->count(); ++i) {
            if (links.fromBox()->itemText(i).endsWith("output)")) {
                links.fromBox()->setCurrentIndex(i);
            }
        }
        for (int i = 0; i < links.toList()->count(); ++i) {
            // The linked pair is told by its mark in the list. Choosing that row turns the dialog
            // from linking to unlinking.
            if (links.toList()->item(i)->text().endsWith(" (linked)")) {
                marked = links.toList()->item(i)->text();
                links.toList()->setCurrentRow(i);
            }
        }
        // The button's spoken name is read after the row is chosen, since it depends on whether
        // the chosen pair is linked.
        button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->accessibleName();
        EXPECT_TRUE(links.unlinks());
        return static_cast<int>(QDialog::Accepted);
    });
    view().linkAction()->trigger();
    EXPECT_TRUE(marked.startsWith(Ple::blockAccessibleName(*window.scene()->findBlock(b->id()))))
        << marked.toStdString();
    EXPECT_EQ(button, "Unlink");
    EXPECT_FALSE(window.emitter().findLink(ab).has_value());
    // Taking a link off through the dialog costs one undo step, as it did through the menu.
    EXPECT_EQ(window.count("commit"), ++commits);
}

TEST_F(SchemeKeys, EachBlockAndLinkIsOnTheBusByKindAndTitleWithConnectorsLinksAndButtons)
{
    Plm::ConnectorRef inputOfB;
    for (const Ple::LinkEnd& end : Ple::connectorsOf(*window.scene()->findBlock(b->id()))) {
        if (end.ref.connector.isInput()) {
            inputOfB = end.ref;
            break;
        }
    }
    window.emitter().addLink(Plm::Link{outputOf(*a), inputOfB});
    // The link's entry on the bus comes from its item, which the scene makes in this update.
    window.updateAll();
    QAccessibleInterface* scheme = QAccessible::queryAccessibleInterface(&view());
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->role(), QAccessible::List);
    EXPECT_EQ(scheme->text(QAccessible::Name), "Emitter Scheme");
    // The blocks, then the link.
    ASSERT_EQ(scheme->childCount(), 4);
    QAccessibleInterface* link = scheme->child(3);
    ASSERT_NE(link, nullptr);
    // The index and the child lookup have to agree, as a screen reader goes both ways. The same is
    // checked for the blocks below.
    EXPECT_EQ(scheme->indexOfChild(link), 3);
    EXPECT_EQ(link->parent(), scheme);
    EXPECT_EQ(link->role(), QAccessible::ListItem);
    EXPECT_EQ(link->text(QAccessible::Name),
              Ple::linkAccessibleName(*window.scene(), Plm::Link{outputOf(*a), inputOfB}));
    EXPECT_TRUE(link->text(QAccessible::Name).startsWith("Link from Function: "))
        << link->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(link->state().focusable);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* block = scheme->child(i);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(scheme->indexOfChild(block), i);
        EXPECT_EQ(block->parent(), scheme);
        EXPECT_EQ(block->role(), QAccessible::ListItem);
        const QString name = block->text(QAccessible::Name);
        EXPECT_TRUE(name.startsWith("Function: ")) << name.toStdString();
        EXPECT_GT(name.size(), QString("Function: ").size());
        EXPECT_TRUE(block->state().focusable);
        EXPECT_TRUE(block->text(QAccessible::Description).contains("Inputs: "));
    }

    // a's children: its connectors, then its pop-up buttons, each named.
    Ple::Es::Block* itemA = window.scene()->findBlock(a->id());
    QAccessibleInterface* blockA = QAccessible::queryAccessibleInterface(itemA);
    // The children are split at this number: the connectors come first and the pop-up buttons
    // after them. Both loops below rely on it.
    const int connectors = static_cast<int>(itemA->sceneBlock()->numConnectorItems());
    ASSERT_GT(blockA->childCount(), connectors);
    QAccessibleInterface* output = nullptr;
    for (int i = 0; i < connectors; ++i) {
        QAccessibleInterface* connector = blockA->child(i);
        ASSERT_NE(connector, nullptr);
        // Asked twice, the block has to give the same object. The relations further down compare
        // interfaces by address.
        EXPECT_EQ(blockA->child(i), connector) << "one interface per connector";
        EXPECT_EQ(connector->parent(), blockA);
        const QString name = connector->text(QAccessible::Name);
        EXPECT_TRUE(name.endsWith("(float input)") || name.endsWith("(float output)")) << name.toStdString();
        if (name.endsWith("output)")) {
            output = connector;
        }
    }
    ASSERT_NE(output, nullptr);
    // The link: a relation to the input it feeds, and words in the description.
    const auto related = output->relations(QAccessible::Controlled);
    ASSERT_EQ(related.size(), 1);
    EXPECT_EQ(related[0].first->parent()->object(), window.scene()->findBlock(b->id()));
    EXPECT_TRUE(output->text(QAccessible::Description).startsWith("Linked to Function: "));
    const auto back = related[0].first->relations(QAccessible::Controller);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].first, output);

    QStringList buttons;
    // Kept for the end of the test, where the block is deleted through this very interface.
    QAccessibleInterface* deleteButton = nullptr;
    for (int i = connectors; i < blockA->childCount(); ++i) {
        QAccessibleInterface* button = blockA->child(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->parent(), blockA);
        buttons << button->text(QAccessible::Name);
        if (button->text(QAccessible::Name) == "Delete block.") {
            deleteButton = button;
        }
    }
    EXPECT_TRUE(buttons.contains("Pin/unpin the block.")) << buttons.join('|').toStdString();
    ASSERT_NE(deleteButton, nullptr);
    ASSERT_NE(deleteButton->actionInterface(), nullptr);
    EXPECT_EQ(deleteButton->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    // The focus follows the selection made by keys.
    window.mainWnd().show();
    window.mainWnd().activateWindow();
    QApplication::setActiveWindow(&window.mainWnd());
    // The view needs the real keyboard focus, or a change of selection would not be reported as a
    // change of focus.
    view().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(view().hasFocus());
    select(*a);
    // The list is shared and may hold objects from earlier, so it's emptied just before the key.
    focusedObjects().clear();
    // What the scheme hands the bus, seen whether a screen reader listens or not.
    const QtExt::AccessibleEventWatcher previous = QtExt::setAccessibleEventWatcher(&recordFocus);
    key(Qt::Key_Right, Qt::ControlModifier);
    QtExt::setAccessibleEventWatcher(previous);
    Ple::Es::Block* itemB = window.scene()->findBlock(b->id());
    // The event is looked for anywhere in the list, as the way to it may report the focus more
    // than once.
    EXPECT_NE(std::find(focusedObjects().begin(), focusedObjects().end(), itemB), focusedObjects().end());
    EXPECT_EQ(scheme->focusChild(), QAccessible::queryAccessibleInterface(itemB));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(itemB)->state().selected);

    // Pressing the delete button through the bus deletes the block.
    const Uuid deleted = a->id();
    // The press through the bus deletes the block that owns the button, and with it the interface,
    // so neither is used after this line.
    deleteButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window.emitter().findBlock(deleted), nullptr);
}

// A parameter block moves a place up or down its column with the arrows (at an end it stays and
// its place is told again), its column with Alt+arrows; a block of the globals or constructs row
// moves its row with the arrows, or with Alt+arrows. Each move is one undo step told as the block's
// place in its description.
TEST(SchemeKeysRows, ArrowsReorderParametersAndMoveTheRowsEachAnUndoStepToldWithTheirPlace)
{
    using UserParam = Plm::BlockParamUserTyped<float>;
    SchemeTest::SchemeWindow window;
    window.useTestEditors();
    // Ids are kept instead of references, since the column is reordered again and again and the
    // checks are about the order of ids.
    const Uuid p1 = window.add(UserParam::create()).id();
    const Uuid p2 = window.add(UserParam::create()).id();
    const Uuid p3 = window.add(UserParam::create()).id();
    const Uuid generator = window.add(Plm::BlockGenEvenPeriodic::create()).id();
    const Uuid quads = window.add(Plm::BlockConstructQuads::create()).id();
    window.showScheme();
    Plm::Emitter& emitter = window.emitter();
    const float step = Ple::EditableEmitter::KeyGridStep / 10;
    // The key on the block; whether it was one undo step, and what the bus was told last.
    const auto keyOn = [&window](const Uuid& block, int key, Qt::KeyboardModifiers modifiers) {
        window.editable().clearSelection();
        window.editable().addToSelection(block);
        const size_t commits = window.count("commit");
        WidgetTesting::BusRecorder bus;
        QTest::keyClick(&window.view(), Qt::Key(key), modifiers);
        EXPECT_FALSE(bus.events().empty());
        // The lambda returns a value and so can't stop the test with ASSERT. An empty event keeps
        // back() from being called on an empty list after the check above has failed.
        const WidgetTesting::BusRecorder::Event told = bus.events().empty() ? WidgetTesting::BusRecorder::Event{}
                                                                            : bus.events().back();
        EXPECT_EQ(told.type, QAccessible::DescriptionChanged);
        return std::make_pair(window.count("commit") == commits + 1, told.description);
    };
    // Writes a float with up to six significant digits and without trailing zeros, so the expected
    // text reads like the place that is told.
    const auto number = [](float v) { return QString::number(static_cast<double>(v), 'g', 6); };

    struct Reorder {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<Uuid> order;
        bool edit;
        int place;
    };
    // The rows build on one another, with p1 moving through the column. At the end the key changes
    // nothing and makes no undo step, yet the place is told again, so the user hears that the key
    // arrived.
    const Reorder reorders[] = {
        {"Down: a place down", Qt::Key_Down, {}, {p2, p1, p3}, true, 2},
        {"and again", Qt::Key_Down, {}, {p2, p3, p1}, true, 3},
        {"at the end it stays", Qt::Key_Down, {}, {p2, p3, p1}, false, 3},
        {"Shift+Up: a place up", Qt::Key_Up, Qt::ShiftModifier, {p2, p1, p3}, true, 2},
    };
    for (const Reorder& r : reorders) {
        SCOPED_TRACE(r.what);
        const auto [edit, told] = keyOn(p1, r.key, r.modifiers);
        EXPECT_EQ(emitter.paramBlocks().ids(), r.order);
        EXPECT_EQ(edit, r.edit);
        EXPECT_TRUE(told.startsWith(QStringLiteral("Place %1 of 3 in the parameters column. ").arg(r.place)))
            << told.toStdString();
    }
    // Left and Right leave a parameter block where it is.
    const size_t commits = window.count("commit");
    // The selection is still p1 from the last row above. A sideways arrow has no meaning inside a
    // column, so neither the order nor the number of commits changes.
    QTest::keyClick(&window.view(), Qt::Key_Left);
    EXPECT_EQ(emitter.paramBlocks().ids(), (std::vector<Uuid>{p2, p1, p3}));
    EXPECT_EQ(window.count("commit"), commits);

    using Anchor = Ple::Es::SchemeAnchor;
    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    struct RowMove {
        const char* what;
        Uuid block;
        int key;
        Qt::KeyboardModifiers modifiers;
        Anchor row;
        glm::vec2 by;
    };
    // Alt is needed for a parameter, whose plain arrows already reorder it. The other two kinds
    // have no order to change, and the plain arrow moves their row. Shift makes the step ten times
    // as long here too.
    const RowMove rows[] = {
        {"Alt+Right: the parameters column", p1, Qt::Key_Right, Qt::AltModifier, Anchor::Params, {step, 0}},
        {"Right: the globals row", generator, Qt::Key_Right, {}, Anchor::Globals, {step, 0}},
        {"Alt+Shift+Up: the constructs row", quads, Qt::Key_Up, altShift, Anchor::Constructs, {0, -10 * step}},
    };
    for (const RowMove& m : rows) {
        SCOPED_TRACE(m.what);
        // Read before each key, so the check is about this one move and doesn't depend on where
        // the row began.
        const glm::vec2 before = Ple::Es::anchorDisplacement(emitter, m.row);
        const auto [edit, told] = keyOn(m.block, m.key, m.modifiers);
        const glm::vec2 after = Ple::Es::anchorDisplacement(emitter, m.row);
        EXPECT_EQ(after, before + m.by);
        EXPECT_TRUE(edit);
        const QString at = QStringLiteral(" row at x %1, y %2").arg(number(after.x), number(after.y));
        // After the reorderings p1 stands second of three. Moving the column leaves that place as
        // it was, so the column's text gives a place number while the rows' text gives
        // coordinates.
        const QString place = m.row == Anchor::Params    ? QStringLiteral("Place 2 of 3 in the parameters column")
                              : m.row == Anchor::Globals ? "In the globals" + at
                                                         : "In the constructs" + at;
        EXPECT_TRUE(told.startsWith(place)) << told.toStdString();
    }
    // The block menu moves a parameter block as the arrows do.
    window.editable().clearSelection();
    window.editable().addToSelection(p1);
    const size_t before = window.count("commit");
    window.menuChoice = "Move up";
    QTest::keyClick(&window.view(), Qt::Key_Menu);
    // The entry takes p1 from the second place to the first, as Up would, with one commit.
    EXPECT_EQ(emitter.paramBlocks().ids(), (std::vector<Uuid>{p1, p2, p3}));
    EXPECT_EQ(window.count("commit"), before + 1);
}

TEST(SchemeKeysPalette, EnterOnAPaletteEntryPutsItsBlockInTheMiddleOfTheScheme)
{
    SchemeTest::SchemeWindow window(true);
    window.useTestEditors();
    // Draws the entries before one is looked up by its index, so the lookup below has widgets to
    // go through.
    window.renderPalette();
    window.showScheme();
    Ple::PaletteWnd& palette = window.palette();
    Ple::Pal::BlockWidget* entry = nullptr;
    for (auto* w : palette.findChildren<Ple::Pal::BlockWidget*>()) {
        // The entries carry their index as a dynamic property. It's compared with the index of the
        // preset by its name, so the test doesn't depend on where the entry stands.
        if (w->property("blockEntryIndex").toULongLong() == BrTest::presetIndex("func_expression a + b")) {
            entry = w;
        }
    }
    ASSERT_NE(entry, nullptr);
    // It takes the focus (a click, or the arrows from another entry).
    EXPECT_TRUE(entry->focusPolicy() & Qt::ClickFocus);
    // A box would say the scheme was not found; answered, it cannot hang the test.
    DocumentsTesting::ModalAnswers answers;
    // The pointer is far from the view: the block lands in the view's middle.
    QCursor::setPos(window.view().mapToGlobal(QPoint(-4000, -4000)));
    QTest::keyClick(entry, Qt::Key_Return);
    const Plm::Emitter& emitter = window.emitter();
    ASSERT_EQ(emitter.funcBlocks().size(), 1u);
    const Plm::Block& added = emitter.funcBlocks().get(0);
    // The middle of the viewport turned into scene units, which is what the block's position has
    // to be when the pointer gives no place of its own.
    const QPointF middle = window.toScene(window.view().viewport()->rect().center());
    EXPECT_EQ(added.asFunc()->position(), glm::vec2(middle.x(), middle.y()));
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{added.id()});
    // Space does the same; the entries keep their blocks.
    QTest::keyClick(entry, Qt::Key_Space);
    // A second block and not the first one moved: the palette gives out a new block with a new id
    // each time.
    EXPECT_EQ(emitter.funcBlocks().size(), 2u);
    EXPECT_NE(emitter.funcBlocks().get(1).id(), added.id());
    EXPECT_TRUE(answers.seen.empty());
}

// The palette is one Tab stop, its entry focused last; the arrows go from entry to entry in
// palette order, and the entry that takes the focus is scrolled into view.
TEST(SchemeKeysPalette, ThePaletteIsOneTabStopAndTheArrowsShowEachEntryTheyReach)
{
    SchemeTest::SchemeWindow window(true);
    window.renderPalette();
    Ple::PaletteWnd& palette = window.palette();
    const std::vector<Ple::Pal::BlockWidget*>& entries = palette.entryWidgets();
    // Enough entries for the short window below to hide some of them; with a few the scrolling
    // would not be tested.
    ASSERT_GT(entries.size(), 20u);
    const auto tabStops = [&entries] {
        std::vector<size_t> stops;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Compares with the whole TabFocus value, because Qt's focus policies are combinations
            // of bits and a plain test for nonzero could match another policy.
            if ((entries[i]->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                stops.push_back(i);
            }
        }
        return stops;
    };
    EXPECT_EQ(tabStops(), std::vector<size_t>{0});

    // A short palette: most entries lie below its bottom.
    palette.resize(260, 200);
    palette.show();
    palette.activateWindow();
    QApplication::setActiveWindow(&palette);
    QApplication::processEvents();
    // The first entry is the one Tab reaches, and it gets the focus for the same reason a Tab
    // would give.
    entries[0]->setFocus(Qt::TabFocusReason);
    QWidget* viewport = palette.tree()->viewport();
    for (size_t i = 1; i < entries.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        // Stops at the first wrong entry, as the ones after it would fail for the same reason. The
        // key goes to whatever has the focus, so the walk depends on each step before it.
        ASSERT_EQ(QApplication::focusWidget(), entries[i]) << i;
        // The entry lies in nested widgets, so its corner is mapped to the viewport before the two
        // rectangles are compared. The entry has to be visible as a whole and not just in part.
        const QRect shown(entries[i]->mapTo(viewport, QPoint(0, 0)), entries[i]->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << i << " lies out of view";
    }
    // The single Tab stop has moved along with the focus, so leaving the palette and coming back
    // returns to the entry used last.
    EXPECT_EQ(tabStops(), std::vector<size_t>{entries.size() - 1});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), entries[entries.size() - 2]);
    EXPECT_EQ(tabStops(), std::vector<size_t>{entries.size() - 2});
}

TEST(SchemeKeysPalette, WithoutAShownEmitterEnterSaysWhy)
{
    SchemeTest::SchemeWindow window(true);
    window.renderPalette();
    // Which entry this is doesn't matter, as the missing scheme stops them alike.
    auto* entry = window.palette().findChild<Ple::Pal::BlockWidget*>();
    ASSERT_NE(entry, nullptr);
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    QTest::keyClick(entry, Qt::Key_Return);
    // One box with a title the user can place. Doing nothing would leave the key press
    // unexplained.
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Add block");
}

} // namespace SchemeKeysTests

// ---- Picture of a typical scheme ----
// The scheme of a typical emitter, <build>/screenshots/scheme_typical_emitter.png, for a person
// to look at: a new effect's emitter with its generator, parameters, linked functions, output
// stage and updater, plus globals, a block reflecting another block of the scheme and a block
// an export target cannot handle, after the floating layout settled. The test itself checks
// that the layout settles without leaving finite positions.

namespace TypicalSceneTests {

using Lerp = Plm::BlockFuncLerp<float>;

TEST(TypicalScene, ANewEffectsEmitterWithGlobalsAReflectionAndAnExportErrorSettles)
{
    SchemeTest::SchemeProject project;
    Plm::Emitter& emitter = project.effect().emitterList().get(0);
    auto time = Plm::BlockGlobTime::create();
    // The address is taken before the unique_ptr is moved away. The block itself stays where it is
    // and is owned by the emitter from then on.
    const Plm::Block* timeBlock = time.get();
    emitter.addBlock(std::move(time));
    emitter.addBlock(Plm::BlockGlobEmitterPos::create());
    auto lerp = std::make_unique<Lerp>();
    lerp->setPosition({420.0f, 330.0f});
    Lerp& fade = *lerp;
    emitter.addBlock(std::move(lerp));
    emitter.connectBlocks(*timeBlock, 0, fade, Lerp::InterpKey);
    // A reflection of the random vector, beside it.
    const Plm::IdList<Plm::BlockFunc>& funcs = emitter.funcBlocks();
    const Plm::Block* random = nullptr;
    for (const Plm::BlockFunc& func : funcs) {
        if (dynamic_cast<const Plm::BlockFuncRandomVec*>(&func)) {
            random = &func;
        }
    }
    // The source has to be among the emitter's own blocks; without it there would be nothing to
    // reflect and the picture would lack its reflection.
    ASSERT_TRUE(random);
    Plm::Block* reflection = emitter.addReflectionOf(*random);
    ASSERT_TRUE(reflection);
    // Set apart from its source, because two blocks with the same centre have no direction in
    // which to push each other.
    reflection->asFunc()->setPosition(random->asFunc()->position() + glm::vec2(150.0f, 40.0f));

    // The scene is built directly, without a window or a project behind it, since the picture
    // needs just the model that the accessor reaches.
    auto scene = std::make_shared<Ple::Emitter>(nullptr, nullptr, nullptr,
                                                Ple::EmitterAccessor::create(project.handler(), emitter.id()));
    // An export target that cannot take the fade: the block, its unlinked inputs and its link.
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, emitter);
    compiler->addInvalidBlock(fade);
    // From and To are reported because they carry no link. The third input is fed by the time
    // block and is left out.
    compiler->addUnconnectedInput(fade.connectorRefByKey(Lerp::FromKey));
    compiler->addUnconnectedInput(fade.connectorRefByKey(Lerp::ToKey));
    compiler->addError(Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "Test", emitter.id(), fade.id()));
    scene->applyExportResults({compiler});

    // The 100 ms tick of the scheme window, for a minute of floating.
    const QPointF away(-1e6, -1e6);
    // 600 steps of 0.1 make 60 seconds of floating. The sync comes before each step, as it does in
    // the window, so the forces are worked out on current items.
    for (int tick = 0; tick < 600; ++tick) {
        scene->syncWithModel();
        scene->floatBlocks(0.1f, away);
    }
    for (const auto& [id, item] : scene->blockItems()) {
        EXPECT_TRUE(std::isfinite(item->pos().x()) && std::isfinite(item->pos().y()));
    }
    EXPECT_EQ(scene->linkItems().size(), emitter.numLinks());
    // The reflection is in the same emitter as its source, and that pair gets one line.
    EXPECT_EQ(scene->reflectionLinkItems().size(), 1u);

    QGraphicsView view(scene.get());
    view.setBackgroundBrush(QColor(0x19, 0x23, 0x2D));
    view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Taken after the blocks have settled, with 40 units of margin, so the picture shows where
    // they ended and not where they were put.
    const QRectF content = scene->itemsBoundingRect().adjusted(-40, -40, 40, 40);
    view.resize(static_cast<int>(content.width()) + 4, static_cast<int>(content.height()) + 4);
    view.setSceneRect(content);
    // Without scroll bars the picture shows the scheme alone, and the bars can't take room from a
    // view sized to fit its content.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTesting::saveScreenshot(&view, QStringLiteral("scheme_typical_emitter"));
}

} // namespace TypicalSceneTests

// ---- Picture of a scheme mid-edit ----
// A scheme mid-edit, <build>/screenshots/scheme_mid_edit.png, for a person to look at: a new
// effect's emitter in the main window, two blocks selected (the panel empty for two), and a link
// dragged from one function block to the cursor over another, whose pop-up buttons show. The test
// checks what the picture must show.

namespace SchemeEditScreenshotTests {

using Lerp = Plm::BlockFuncLerp<float>;

TEST(SchemeEditScreenshot, ASchemeMidEdit)
{
    SchemeTest::SchemeWindow window;
    Plm::Emitter& emitter = window.effect().emitters().get(0);
    // The lambda runs at once and returns the id, copied before the block is moved into the
    // emitter. The reference then comes from the emitter and not from the pointer that was given
    // away.
    const Plm::Block& time = *emitter.findBlock([&] {
        auto glob = Plm::BlockGlobTime::create();
        const auto id = glob->id();
        emitter.addBlock(std::move(glob));
        return id;
    }());
    auto first = std::make_unique<Lerp>();
    first->setPosition({420, 170});
    // A reference to the block itself, taken before the pointer is moved, so it stays good under
    // the emitter's ownership.
    Lerp& fade = *first;
    emitter.addBlock(std::move(first));
    auto second = std::make_unique<Lerp>();
    second->setPosition({470, 390});
    // Pinned, so the block the pointer is sent to doesn't float away between working out its
    // centre and the last move.
    second->setPinned(true);
    Lerp& mix = *second;
    emitter.addBlock(std::move(second));
    emitter.connectBlocks(time, 0, fade, Lerp::InterpKey);
    window.showScheme(emitter);
    window.mainWnd().resize(1280, 900);
    // The new size has to be taken in before points are converted to view coordinates, or the
    // presses below would miss.
    BeTest::processEvents();

    // Two blocks selected.
    const std::vector<boost::uuids::uuid> funcs = emitter.funcBlocks().ids();
    // The two selected blocks are read by index, so the list must be long enough. Ending the test
    // here is better than reading past it.
    ASSERT_GE(funcs.size(), 3u);
    window.editable().addToSelection(funcs[0]);
    window.editable().addToSelection(funcs[1]);
    // The selection was changed by calls and not by a click, so the panel has to be brought up to
    // date by hand.
    window.editable().updateCurrentEditor();
    // The link from fade's output ends at the cursor over mix, whose buttons show.
    const Ple::Connector* output = window.scene()->findConnectorItem(fade.connectorRefByKey(Lerp::OutputKey));
    window.press(window.toView(output->scenePos()));
    // Two moves, the first ending 20 above the centre, so the pointer arrives over the block in
    // steps as a real drag does.
    window.move(window.centreOf(mix) + QPoint(0, -20), Qt::LeftButton);
    window.move(window.centreOf(mix), Qt::LeftButton);
    // The picture is worth taking just in the middle of the drag. The button stays down until the
    // last line of the test.
    ASSERT_EQ(window.state(), "ConnMove");
    ASSERT_NE(window.scene()->tempLink(), nullptr);
    const Ple::EditableBlock& popup = window.popupOf(mix);
    ASSERT_TRUE(popup.isShown());
    BeTest::processEvents();

    const QString path = WidgetTesting::saveScreenshot(&window.mainWnd(), "scheme_mid_edit");
    // The picture is read back from the path, which shows that the file was written and can be
    // decoded.
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    // The view's background, and the pressed-free pop-up buttons drawn over it.
    const QImage view = window.view().grab().toImage();
    EXPECT_EQ(view.pixelColor(2, 2), QColor(0x19, 0x23, 0x2D));
    // The button's centre is converted to a pixel of the grabbed view. Any colour other than the
    // background there means that something is drawn over it.
    const QPoint button = window.toView(popup.deleteButton()->sceneBoundingRect().center());
    EXPECT_NE(view.pixelColor(button), QColor(0x19, 0x23, 0x2D));
    // Ends the drag before the window goes, so the temporary link isn't still in use while it is
    // torn down.
    window.release(window.centreOf(mix));
}

} // namespace SchemeEditScreenshotTests

} // namespace
