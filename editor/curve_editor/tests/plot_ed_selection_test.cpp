/*
 * Checks the editor's selection rules, its picking of keys, handles, segments and names, and the
 * edits that act on selected keys. A selection holds key entries, where a broken key can be
 * selected by its In or Out side or as a whole, and segments that follow from the selected sides.
 * The picking tests give positions in curve units but have limits in pixels, so they paint first
 * and count on 100 pixels per unit. The editing tests select, edit, then compare the curve, the
 * entries left and the number of signals.
 */
#include "plot_ed_fixture.h"

#include <QSignalSpy>

using PlotEdSelectionTest = PlotEdFixture;

namespace {

std::vector<PlotKeyRef> keysOf(const PlotEdWidget& w)
{
    return w.selection()->keys;
}

std::vector<size_t> segmentsOf(const PlotEdWidget& w)
{
    return w.selection()->segments;
}

PlotKeyRef whole(size_t k)
{
    return {k, PlotKeySide::Whole};
}

PlotKeyRef in(size_t k)
{
    return {k, PlotKeySide::In};
}

PlotKeyRef out(size_t k)
{
    return {k, PlotKeySide::Out};
}

} // namespace

TEST_F(PlotEdSelectionTest, BrokenKeySidesMergeIntoWholeAndSplitAgain)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    widget->selectKey(in(1));
    widget->selectKey(out(1));
    // The two side entries are replaced by one whole entry, and the whole entry answers for either
    // side.
    EXPECT_EQ(keysOf(*widget), std::vector<PlotKeyRef>{whole(1)});
    EXPECT_TRUE(widget->isKeySelected(in(1)));
    // Removing one side of a whole entry leaves an entry for the other side, so the key stays half
    // selected.
    widget->deselectKey(in(1));
    EXPECT_EQ(keysOf(*widget), std::vector<PlotKeyRef>{out(1)});
    EXPECT_FALSE(widget->isKeySelected(in(1)));
}

TEST_F(PlotEdSelectionTest, SegmentIsSelectedExactlyWhileBothOfItsSidesAre)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 0), broken(2, 0, 1), broken(3, 1, 0), smooth(4, 0)}), "a", Qt::red);
    // Segment 2 lies between keys 2 and 3, so its two sides are Out of key 2 and In of key 3. The
    // test takes away first one and then the other, as either must drop the segment.
    widget->selectKey(out(2));
    EXPECT_TRUE(segmentsOf(*widget).empty());
    widget->selectKey(in(3));
    EXPECT_EQ(segmentsOf(*widget), std::vector<size_t>{2});
    widget->deselectKey(in(3));
    EXPECT_TRUE(segmentsOf(*widget).empty());
    widget->selectKey(in(3));
    widget->deselectKey(out(2));
    EXPECT_TRUE(segmentsOf(*widget).empty());
}

TEST_F(PlotEdSelectionTest, SegmentSelectionAddsItsKeysInOrderAndKeepsSharedOnes)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 0), smooth(2, 0), smooth(3, 0), smooth(4, 0), smooth(5, 0)}), "a", Qt::red);
    widget->selectKey(whole(5));
    widget->selectKey(whole(0));
    widget->selectSegment(3);
    // Segment 3 brings in keys 3 and 4. The entries are sorted by key even though key 5 was
    // selected before key 0.
    EXPECT_EQ(keysOf(*widget), (std::vector<PlotKeyRef>{whole(0), whole(3), whole(4), whole(5)}));
    widget->selectSegment(4);
    // Key 3 belongs to segment 3 alone and leaves with it. Key 4 is also an end of segment 4 and
    // stays, and key 0 was selected on its own.
    widget->deselectSegment(3);
    EXPECT_EQ(segmentsOf(*widget), std::vector<size_t>{4});
    EXPECT_EQ(keysOf(*widget), (std::vector<PlotKeyRef>{whole(0), whole(4), whole(5)}));
}

TEST_F(PlotEdSelectionTest, KeyPicksAreMeasuredInPixels)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 1), smooth(2, 0)}, {1, 0}), "a", Qt::red);
    paint();
    // 100 pixels per unit: a broken key with equal sides offers In 4 pixels left, Out 4 right.
    EXPECT_EQ(widget->pickKey(0, {1.0f - 0.03f, 1.0f}), in(1));
    EXPECT_EQ(widget->pickKey(0, {1.0f + 0.03f, 1.0f}), out(1));
    // The limit for keys includes 8 pixels: 0.08 units is 8 pixels and hits, 0.0801 is just beyond
    // and misses.
    EXPECT_EQ(widget->pickKey(0, {0.0f, 0.08f}), whole(0));
    EXPECT_FALSE(widget->pickKey(0, {0.0f, 0.0801f}));

    // Handles: strictly closer than 6 pixels.
    const glm::vec2 c = widget->plot(0)->controlPoint(0, 0);
    EXPECT_FALSE(widget->pickBezierHandle(0, c + glm::vec2(0.0f, 0.06f)));
    const auto handle = widget->pickBezierHandle(0, c + glm::vec2(0.0f, 0.059f));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->first, 0u);
    EXPECT_EQ(handle->second, 0);

    // Segments: at most 8 pixels from the closest point.
    widget->addPlot(makePlot({smooth(-1, 0.5f), smooth(3, 0.5f)}), "flat", Qt::green);
    // The flat curve at 0.5 runs along row 150, so rows 142 and 158 are exactly 8 pixels away and
    // row 141 is 9.
    EXPECT_EQ(widget->pickSegment(1, widget->pixelsToUnits({250, 142})), size_t(0));
    EXPECT_EQ(widget->pickSegment(1, widget->pixelsToUnits({250, 158})), size_t(0));
    EXPECT_FALSE(widget->pickSegment(1, widget->pixelsToUnits({250, 141})));
    // Segment 1 falls from (1, 1) to (2, 0) and passes 0.5 at time 1.5, so the point is 5 pixels
    // above it.
    EXPECT_EQ(widget->pickSegment(0, {1.5f, 0.55f}), size_t(1));

    // Lines outside the keys, and the empty curve's line at 0.
    EXPECT_EQ(widget->pickLineBeforeFirstKey(0, {-1.0f, 0.05f}), glm::vec2(-1.0f, 0.0f));
    // Time 0.5 is on the line at 0 but after the first key, so it does not count as before it.
    EXPECT_FALSE(widget->pickLineBeforeFirstKey(0, {0.5f, 0.0f}));
    EXPECT_EQ(widget->pickLineAfterLastKey(0, {3.0f, -0.08f}), glm::vec2(3.0f, 0.0f));
    widget->addPlot(makePlot({}), "empty", Qt::blue);
    EXPECT_EQ(widget->pickLineBeforeFirstKey(2, {5.0f, 0.02f}), glm::vec2(5.0f, 0.0f));
}

TEST_F(PlotEdSelectionTest, PlotPickFindsCurvesAndLegendNames)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(2, 0)}), "first", Qt::red);
    widget->addPlot(makePlot({smooth(0, 1), smooth(2, 1)}), "second", Qt::blue);
    paint();
    EXPECT_EQ(widget->pickPlot({1.0f, 1.0f}), size_t(1));
    EXPECT_EQ(widget->pickPlot({1.0f, 0.0f}), size_t(0));
    // Value 0.5 is 50 pixels from both curves, too far for either.
    EXPECT_FALSE(widget->pickPlot({1.0f, 0.5f}));
    const QRectF name = widget->plotNameRect(1);
    EXPECT_DOUBLE_EQ(name.top(), 30.0);
    EXPECT_DOUBLE_EQ(name.right(), 400.0 - 30.0);
    // The name's rectangle is in pixels while pickPlot takes curve units, so its centre is
    // converted first.
    EXPECT_EQ(widget->pickPlot(widget->pixelsToUnits({static_cast<float>(name.center().x()), static_cast<float>(name.center().y())})),
              size_t(1));
}

TEST_F(PlotEdSelectionTest, DeletingOneSideLeavesACornerKeyWithTheOtherValue)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 5), smooth(2, 0)}), "a", Qt::red);
    paint();
    // The In side held 1 and the Out side 5. Deleting In keeps the key at its time and gives it
    // the single value 5.
    widget->deleteKey(0, in(1));
    const PlotKey& k = widget->plot(0)->key(1);
    EXPECT_EQ(k.type(), PlotKeyCorner::TypeCode);
    EXPECT_FLOAT_EQ(k.inValue(), 5.0f);
    EXPECT_FLOAT_EQ(k.time(), 1.0f);
}

TEST_F(PlotEdSelectionTest, DeleteActsOncePerKeyFromTheHighestDown)
{
    // After a change of kind, key 2 holds a stale side entry beside its whole entry; without the
    // per-key rule the second entry would delete key 3 as well.
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 1), broken(2, 2, 3), smooth(3, 4), smooth(4, 5)}), "a", Qt::red);
    paint();
    widget->selectKey(in(2));
    widget->setSelectedKeysType(PlotKeySmooth::TypeCode);
    widget->selectKey(whole(2));
    widget->selectKey(whole(4));
    // The entries are In of key 2, the whole of key 2 and the whole of key 4.
    ASSERT_EQ(widget->selectedKeyCount(), 3u);
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    key(Qt::Key_Delete);
    const Plot& p = *widget->plot(0);
    // Key 4 goes first, so index 2 still names the right key afterwards. Keys 0, 1 and 3 remain.
    ASSERT_EQ(p.numKeys(), 3u);
    EXPECT_FLOAT_EQ(p.key(0).time(), 0.0f);
    EXPECT_FLOAT_EQ(p.key(1).time(), 1.0f);
    EXPECT_FLOAT_EQ(p.key(2).time(), 3.0f);
    EXPECT_EQ(widget->selectedKeyCount(), 0u);
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(PlotEdSelectionTest, KindChangesKeepTimesAndValues)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    paint();
    widget->selectKey(whole(0));
    widget->selectKey(whole(1));
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    widget->setSelectedKeysType(PlotKeyCorner::TypeCode);
    const Plot& p = *widget->plot(0);
    EXPECT_EQ(p.key(0).type(), PlotKeyCorner::TypeCode);
    EXPECT_EQ(p.key(1).type(), PlotKeyCorner::TypeCode);
    // The broken key had 1 on its In side and 2 on its Out side. A corner key holds one value and
    // takes the In side's.
    EXPECT_FLOAT_EQ(p.key(1).inValue(), 1.0f);
    widget->setSelectedKeysType(PlotKeyBroken::TypeCode);
    // Going back to a broken key does not bring back the 2: both sides start from the corner's
    // value.
    EXPECT_FLOAT_EQ(p.key(1).outValue(), 1.0f);
    EXPECT_EQ(keysOf(*widget), (std::vector<PlotKeyRef>{whole(0), whole(1)}));
    // One signal for each change of kind, not for each of the two keys.
    EXPECT_EQ(edited.count(), 2);
}
