/*
 * Pins two sets of style values: those a style object starts with, and those the application's
 * style sheet gives the shared instances. The first test builds its own objects, which the sheet
 * has not touched, and the second reads the objects returned by instance(). Where the sets differ,
 * as with cells of 30 and 31 pixels, a match with the second set shows that the sheet was applied.
 */
#include "common/block_renderers/func/func_styles.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/testing/renderer_test_app.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Ple::Br;

TEST(RendererStyles, ANewStyleHasTheDefaults)
{
    BrTest::ensureRendererApp();
    // Not polished, so the style sheet has not set it.
    Style style;
    EXPECT_EQ(style.color(), QColor(255, 255, 255));
    EXPECT_EQ(style.borderColor(), QColor(255, 255, 255));
    EXPECT_EQ(style.reflectedColor(), QColor(128, 128, 128));
    EXPECT_EQ(style.reflectedBorderColor(), QColor(128, 128, 128));
    EXPECT_EQ(style.contentFontSize(), 9);
    EXPECT_EQ(style.contentFontColor(), QColor(0, 0, 0));
    EXPECT_EQ(style.cellWidth(), 30.0f);
    EXPECT_EQ(style.cellHeight(), 30.0f);
    EXPECT_EQ(style.textRowHeight(), 13.0f);
    FuncGraphStyle graph;
    EXPECT_EQ(graph.graphColorR(), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(graph.graphColorA(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(graph.graphMargin(), 5);
    FuncPathStyle path;
    EXPECT_EQ(path.pathColor(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(path.pathMargin(), 5);

    QSignalSpy changed(&style, &Ple::StaticStyle::stylePropertyChanged);
    // Setting the value already held sends no signal, so renderers are not asked to redraw for
    // nothing; only the step to 31 counts.
    style.setCellWidth(30.0f);
    EXPECT_EQ(changed.count(), 0);
    style.setCellWidth(31.0f);
    EXPECT_EQ(changed.count(), 1);
}

TEST(RendererStyles, TheStyleSheetGivesEachFamilyItsColours)
{
    BrTest::ensureRendererApp();
    const QColor common(0xdc, 0xde, 0x60);
    struct Case {
        const char* family;
        // Points to the shared instance, which the case does not own.
        Style* style;
        // Written as alpha, red, green, blue: 0xe01a5f2a has the alpha 0xe0, so the body colours
        // are slightly transparent.
        QRgb color;
        QRgb border;
        QColor content;
    };
    // Each family under its own class name, which the sheet's selector names.
    const Case cases[] = {
        {"function", FuncStyle::instance(), 0xe01a5f2a, 0xff1EFF00, QColor(0x1E, 0xFF, 0x00)},
        {"generator", GeneratorStyle::instance(), 0xe05d5f2a, 0xffffff00, QColor(0xff, 0xff, 0x00)},
        {"global", GlobStyle::instance(), 0xe0284a63, 0xff62C2FF, QColor(0x62, 0xC2, 0xFF)},
        {"parameter", ParamStyle::instance(), 0xE05d542d, 0xffFFE030, QColor(0xFF, 0xE0, 0x30)},
        {"positioner", PositionerStyle::instance(), 0xe03b3f45, 0xffA0A0A0, common},
        {"terminator", TerminatorStyle::instance(), 0xe05d212a, 0xffFF0000, common},
        {"constructor", ConstructStyle::instance(), 0xe0453a63, 0xffbe8eff, common},
    };
    for (const Case& c : cases) {
        // Names the class in a failure message, since the checks below are the same for all
        // families.
        SCOPED_TRACE(c.style->metaObject()->className());
        // fromRgba() keeps the alpha. Building a QColor directly from the number would make it
        // opaque, and the comparison would fail for the body colours.
        EXPECT_EQ(c.style->color(), QColor::fromRgba(c.color));
        EXPECT_EQ(c.style->reflectedColor(), QColor::fromRgba(c.color));
        EXPECT_EQ(c.style->borderColor(), QColor::fromRgba(c.border));
        // The reflected border is the same grey in all the families, while the reflected body
        // colour equals the normal one.
        EXPECT_EQ(c.style->reflectedBorderColor(), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(c.style->contentFontColor(), c.content);
        EXPECT_EQ(c.style->cellWidth(), 31.0f);
        EXPECT_EQ(c.style->cellHeight(), 31.0f);
        EXPECT_EQ(c.style->textRowHeight(), 14.0f);
        EXPECT_EQ(c.style->contentFontSize(), 9);
    }
    // Repeated calls must give one object, because a change made through one pointer has to reach
    // the renderers that use the style.
    EXPECT_EQ(FuncStyle::instance(), FuncStyle::instance());
    EXPECT_EQ(FuncGraphStyle::instance()->graphColorG(), QColor(0x80, 0xFF, 0x80));
    EXPECT_EQ(FuncGraphStyle::instance()->graphColorB(), QColor(0x80, 0x80, 0xFF));
    // The margins are 7 here against 5 in a new object, so they show that the sheet reaches these
    // two styles as well; the path colour is the same in both.
    EXPECT_EQ(FuncGraphStyle::instance()->graphMargin(), 7);
    EXPECT_EQ(FuncPathStyle::instance()->pathColor(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(FuncPathStyle::instance()->pathMargin(), 7);
}

} // namespace
