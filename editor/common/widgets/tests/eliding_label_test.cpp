/*
 * Checks a label that shortens its text to the width it has while keeping the whole text for
 * fullText() and the tool tip. Widths are measured with the label's own font metrics, so the
 * expectations hold for whichever font the platform supplies.
 */
#include "common/widgets/eliding_label.h"

#include "common/widgets/testing/widget_testing.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace {

const QString LongPath = QStringLiteral("/home/artist/projects/fireworks/particles/explosions/large");

TEST(ElidingLabel, ElidesInTheMiddleToItsWidthAndTellsTheWholeTextInItsToolTip)
{
    WidgetTesting::ensureTestApp();
    Ple::ElidingLabel label(nullptr);
    // A hidden widget gets its resize event only when it is shown, so the label must be visible
    // for each resize to elide at once.
    label.show();
    label.setText(LongPath);
    const int full = label.fontMetrics().horizontalAdvance(LongPath);

    label.resize(full / 2, 20);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.fullText(), LongPath);
    // Qt falls back to three dots when the font has no ellipsis character.
    EXPECT_TRUE(label.text().contains(QChar(0x2026)) || label.text().contains(QStringLiteral("...")));
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("/home")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("large")));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), full / 2);
    EXPECT_EQ(label.toolTip(), LongPath);

    // Wide enough again: the whole text and no tool tip.
    label.resize(full + 40, 20);
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.text(), LongPath);
    EXPECT_TRUE(label.toolTip().isEmpty());

    // A new text is elided to the width the label has.
    label.resize(full / 3, 20);
    label.setText(LongPath + "/more");
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.fullText(), LongPath + "/more");
}

TEST(ElidingLabel, AsksForLittleWidthSoALongTextNeverWidensItsWindow)
{
    WidgetTesting::ensureTestApp();
    Ple::ElidingLabel label(nullptr, Qt::ElideRight);
    label.show();
    label.setText(LongPath);
    EXPECT_LT(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(LongPath) / 4);
    EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(LongPath));
    // Three times a hint below a quarter of the text's width is still under three quarters of it,
    // so the text has to be elided. Eliding on the right keeps its beginning.
    label.resize(label.minimumSizeHint().width() * 3, 20);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("/")));
    EXPECT_EQ(label.elideMode(), Qt::ElideRight);
}

} // namespace
