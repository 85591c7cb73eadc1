/*
 * Checks that the application's style sheet fills the style holders, that a later change of a
 * style value moves the caption of a scene block already built, and that a scene block without a
 * renderer is refused. The holders are reached through instance() and shared by the tests, so the
 * test that changes the caption displacement reads the old value first and puts it back at its
 * end. BrTest::ensureRendererApp() comes first in the tests, before a holder is read or a graphics
 * item is built.
 */
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/scheme_styles.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include <QColor>
#include <QVariant>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(SchemeStyles, TheApplicationStyleSheetSetsEveryHolder)
{
    BrTest::ensureRendererApp();
    // The values are read through the Qt property system by name, so a property that was renamed
    // gives an invalid QVariant and fails its row instead of breaking the build.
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
        EXPECT_EQ(c.holder->property(c.property), c.value) << c.holder->metaObject()->className() << " " << c.property;
    }
}

TEST(SchemeStyles, AStyleChangeReachesTheItemsThatDrawWithIt)
{
    BrTest::ensureRendererApp();
    Plm::BlockFuncLerp<float> lerp;
    auto accessor = std::make_shared<Ple::BlockAccessorDirect>(&lerp);
    Ple::SceneBlock picture(Ple::Br::createRenderer(nullptr, accessor, false), accessor, false);
    Ple::SceneBlockStyle* style = Ple::SceneBlockStyle::instance();
    const float displace = style->captionDisplace();
    style->setCaptionDisplace(30.0f);
    // The displacement is applied upward from the block's origin, so 30 gives y = -30.
    EXPECT_EQ(picture.captionItem()->pos(), QPointF(0, -30));
    // A flipped caption stays flipped.
    picture.setCaptionFlipped(true);
    style->setCaptionDisplace(20.0f);
    EXPECT_EQ(picture.captionItem()->rotation(), 180.0);
    // Flipped, the caption hangs below the body and its displacement counts from the lower edge:
    // body height + 20.
    EXPECT_EQ(picture.captionItem()->pos().y(), picture.localBodyRect().height() + 20.0);
    // The checks above are EXPECTs, which don't leave the test, so a failed one still lets the
    // shared style get its old value back.
    style->setCaptionDisplace(displace);
}

TEST(SceneBlock, IsBuiltOnlyWithARenderer)
{
    BrTest::ensureRendererApp();
    Plm::BlockFuncLerp<float> lerp;
    auto accessor = std::make_shared<Ple::BlockAccessorDirect>(&lerp);
    // The accessor is valid here, so the null renderer is the one reason left for the exception.
    EXPECT_THROW(Ple::SceneBlock(nullptr, accessor, false), std::invalid_argument);
}

} // namespace
