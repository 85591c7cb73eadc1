/*
 * Drives the editor's mouse and keyboard gestures and checks the state they lead to, the curve and
 * the signals. A press leaves Idle for a waiting or dragging state, moves change the curve or
 * view, and a release or a right press brings the editor back to Idle. The curve in the fixture is
 * shared with the widget, so a test reads edits directly through its own pointer. Signals are
 * counted because several gestures must report once at their end and not on the way. Dialogs are
 * answered by a responder set up before the input that opens them.
 */
#include "plot_ed_fixture.h"

#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace PlotEdStates;

// Three smooth keys (0, 0), (1, 1), (2, 0) joined by lines; at pixels (100, 200), (200, 100), (300, 200).
class PlotEdStatesTest : public PlotEdFixture {
protected:
    // The base class has to run first, since it makes the widget used here. The snap call is a
    // toggle, so a test that calls it again turns snapping on. The final paint comes before any
    // input, as a widget that was never painted ignores presses.
    void SetUp() override
    {
        PlotEdFixture::SetUp();
        plot = makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
        widget->addPlot(plot, "curve", Qt::red);
        widget->onToolbarSnap(); // snapping off unless a test turns it on
        paint();
    }

    // There is no move between press and release, so the distance stays 0 and a click never
    // becomes a drag.
    void click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        press(p, Qt::LeftButton, mods);
        release(p, Qt::LeftButton, mods);
    }

    // Returns only the key numbers, in the order of the selection. Sides are dropped, so a key
    // with two entries would appear twice.
    std::vector<size_t> selectedKeys() const
    {
        std::vector<size_t> keys;
        for (size_t i = 0; i < widget->selectedKeyCount(); ++i) {
            keys.push_back(widget->selectedKey(i).key);
        }
        return keys;
    }

    // Shared with the widget's curve 0. A test that puts in another curve has to set this as well
    // if it goes on using it.
    std::shared_ptr<Plot> plot;
};

TEST_F(PlotEdStatesTest, DragStartsAtEightPixelsAndMovesByTheWholeDistance)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    press({200, 100});
    EXPECT_TRUE(isIn<BeforeKeyMove>());
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{1});
    // 7 pixels are not enough to start a drag, so a slightly unsteady click leaves the key where
    // it is.
    move({207, 100});
    EXPECT_TRUE(isIn<BeforeKeyMove>());
    EXPECT_FLOAT_EQ(plot->key(1).time(), 1.0f);
    move({208, 100});
    EXPECT_TRUE(isIn<KeyMove>());
    move({209, 100});
    // The 9 pixels count from the press, not from the point where the drag began, so the key moves
    // by 0.09 and does not lag behind the cursor.
    EXPECT_NEAR(plot->key(1).time(), 1.09f, 1e-5);
    // The curve has already changed, but the signal waits for the release.
    EXPECT_EQ(edited.count(), 0);
    release({209, 100});
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(PlotEdStatesTest, KeysStopAtTheirNeighbours)
{
    press({200, 100});
    // The move is sent twice because the first one takes the state from BeforeKeyMove to KeyMove,
    // and the second is then handled by KeyMove.
    move({390, 100});
    move({390, 100});
    // Pixel 390 is time 2.9, beyond key 2. The moved key stops at time 2 and shares it, and the
    // neighbour is not pushed along. Pixel 20, time -0.8, is held at key 0 in the same way.
    EXPECT_FLOAT_EQ(plot->key(1).time(), 2.0f);
    EXPECT_FLOAT_EQ(plot->key(2).time(), 2.0f);
    move({20, 100});
    EXPECT_FLOAT_EQ(plot->key(1).time(), 0.0f);
    EXPECT_FLOAT_EQ(plot->key(0).time(), 0.0f);
    release({20, 100});
}

TEST_F(PlotEdStatesTest, SnappingPullsOnlyWithinAFifthOfAStep)
{
    widget->onToolbarSnap();
    // The snapping range is a fifth of this step, so the values below only make sense with a step
    // of 1: 0.19 is within 0.2 of a line and 0.5 is not.
    ASSERT_FLOAT_EQ(widget->gridStep().y, 1.0f);
    press({200, 100});
    move({200, 181});
    move({200, 181}); // value 0.19: snaps to 0
    EXPECT_FLOAT_EQ(plot->key(1).inValue(), 0.0f);
    move({200, 150}); // value 0.5: stays
    EXPECT_NEAR(plot->key(1).inValue(), 0.5f, 1e-5);
    release({200, 150});
}

TEST_F(PlotEdStatesTest, CtrlLocksTheMoveToTheLargerAxisWithoutSnapping)
{
    widget->onToolbarSnap();
    struct Case {
        QPoint to;
        float time;
        float value;
    };
    // Offsets are counted from the press at (200, 100). The first case moves 30 pixels right and
    // 10 up, so only the time changes, by 0.3.
    const Case cases[] = {
        {{230, 90}, 1.3f, 1.0f},   // horizontal
        {{210, 70}, 1.0f, 1.3f},   // vertical
        {{220, 80}, 1.2f, 1.0f},   // tie: horizontal
        {{195, 120}, 1.0f, 0.8f},  // vertical, unsnapped although 0.2 from a line
    };
    for (const Case& c : cases) {
        // The press itself comes without Ctrl, since a Ctrl press adds to or takes from the
        // selection. Ctrl counts here only during the moves.
        press({200, 100});
        move(c.to, Qt::ControlModifier);
        move(c.to, Qt::ControlModifier);
        EXPECT_NEAR(plot->key(1).time(), c.time, 1e-5) << c.to.x() << "," << c.to.y();
        EXPECT_NEAR(plot->key(1).inValue(), c.value, 1e-5) << c.to.x() << "," << c.to.y();
        // Each case must begin with key 1 back at pixel (200, 100), or the next press would miss
        // it.
        press(c.to, Qt::RightButton); // undo
        release(c.to, Qt::RightButton);
        ASSERT_TRUE(isIn<Idle>());
    }
}

TEST_F(PlotEdStatesTest, RightPressUndoesTheDragButKeepsAShiftInsertedKey)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    press({200, 100});
    move({260, 130});
    press({260, 130}, Qt::RightButton);
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_EQ(*plot, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}));

    // The press is on segment 0 at (0.5, 0.5). The new key gets number 1 and can be dragged at
    // once, without the 8 pixel threshold.
    press({150, 150}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(isIn<KeyMove>());
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{1});
    move({150, 120});
    EXPECT_NEAR(plot->key(1).inValue(), 0.8f, 1e-5);
    press({150, 120}, Qt::RightButton);
    // The right press undoes only the movement: the key returns to where it was inserted and is
    // not removed.
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->key(1).time(), 0.5f, 1e-5);
    EXPECT_NEAR(plot->key(1).inValue(), 0.5f, 1e-5);
    // Neither of the two gestures ended by the right button sends plotEdited, even though the
    // inserted key stays.
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(PlotEdStatesTest, ShiftClickBeyondTheEndsAppendsAndPrependsKeys)
{
    // Row 200 is value 0, on the line that continues from the last key, and pixel 380 is time 2.8.
    press({380, 200}, Qt::LeftButton, Qt::ShiftModifier);
    release({380, 200}, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->key(3).time(), 2.8f, 1e-5);
    press({20, 200}, Qt::LeftButton, Qt::ShiftModifier);
    release({20, 200}, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(plot->numKeys(), 5u);
    // The key put in front takes number 0 and shifts the others up by one, so the selection must
    // name the new key and not an old number.
    EXPECT_NEAR(plot->key(0).time(), -0.8f, 1e-5);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});
}

TEST_F(PlotEdStatesTest, CtrlClickTogglesAndAPlainClickNarrowsTheSelection)
{
    click({100, 200});
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});
    // Ctrl adds the key already on the press. The release must then leave it selected and not
    // toggle it back off.
    press({300, 200}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 2}));
    release({300, 200}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 2}));
    click({300, 200}, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});

    click({300, 200}, Qt::ControlModifier);
    press({100, 200});
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 2})); // the group stays for a drag
    move({100, 180});
    // The drag ends 30 pixels above the press, so both selected keys rise by 0.3 although only key
    // 0 was grabbed.
    move({100, 170});
    release({100, 170});
    EXPECT_NEAR(plot->key(0).inValue(), 0.3f, 1e-5);
    EXPECT_NEAR(plot->key(2).inValue(), 0.3f, 1e-5);
    // This time no drag follows, so the click reduces the group to the key under the cursor.
    click({100, 170});
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});

    // At time 0.5 the segment has the value (0.3 + 1) / 2 = 0.65, which is row 135. Selecting a
    // segment selects the keys at both its ends.
    click({150, 135}); // segment 0, now from (0, 0.3) to (1, 1)
    EXPECT_EQ(widget->selectedSegmentCount(), 1u);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 1}));
}

TEST_F(PlotEdStatesTest, DoubleClickOnACurveInsertsAKeyAndOnAKeyOpensTheDialog)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    doubleClick({250, 150});
    // The release is sent only if the double click left a key press waiting, so that the test ends
    // in Idle either way.
    if (isIn<BeforeKeyMove>()) {
        release({250, 150});
    }
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->key(2).time(), 1.5f, 1e-5);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{2});
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(isIn<Idle>());

    // The responder has to exist before the double click, because a modal dialog holds up that
    // call until it is closed.
    ModalResponder responder([](QDialog* d) { d->close(); });
    doubleClick({100, 200});
    if (isIn<BeforeKeyMove>()) {
        release({100, 200});
    }
    EXPECT_EQ(responder.seen(), 1);
    EXPECT_EQ(plot->numKeys(), 4u);
}

TEST_F(PlotEdStatesTest, HandlesWinOverKeysOnADoubleClick)
{
    auto bezier = makePlot({smooth(0, 0), smooth(2, 0)}, {PlotSegment::Bezier});
    bezier->segment(0).inCtrl = glm::vec2(0.0f, 1.0f);
    bezier->segment(0).inLength = 0.02f; // the handle 4 pixels above key 0
    widget->setPlot(0, bezier, boost::none, boost::none, true);
    plot = bezier;
    ModalResponder responder([](QDialog* d) { d->close(); });
    // The position is right on key 0 and 4 pixels from the handle, so both are within reach. The
    // handle takes the press and no key dialog opens.
    doubleClick({100, 200});
    EXPECT_EQ(responder.seen(), 0);
    EXPECT_TRUE(isIn<BezierMove>());
    move({100, 150});
    release({100, 150});
    EXPECT_TRUE(isIn<Idle>());
    // The handle keeps its distance from the cursor: it starts at 0.04 and rises by 50 pixels, or
    // 0.5, instead of jumping to the cursor at 0.5.
    EXPECT_NEAR(bezier->controlPoint(0, 0).y, 0.54f, 1e-4); // grabbed 4 pixels below the handle
}

TEST_F(PlotEdStatesTest, RubberBandSelectsKeysInsideAndCtrlExtends)
{
    press({90, 90});
    EXPECT_TRUE(isIn<RectSelect>());
    move({210, 210});
    ASSERT_TRUE(widget->selection()->rect);
    release({210, 210});
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 1}));
    // Keys 0 and 1 are both inside, so the segment between them becomes selected too.
    EXPECT_EQ(widget->selectedSegmentCount(), 1u);
    EXPECT_FALSE(widget->selection()->rect);

    press({290, 190}, Qt::LeftButton, Qt::ControlModifier);
    move({310, 220});
    release({310, 220}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 1, 2}));
    // With key 2 added, segment 1 has both its ends selected as well.
    EXPECT_EQ(widget->selectedSegmentCount(), 2u);

    press({350, 20});
    release({360, 30});
    // A band around nothing, drawn without Ctrl, clears the earlier selection.
    EXPECT_EQ(widget->selectedKeyCount(), 0u);
}

TEST_F(PlotEdStatesTest, PanningAndAxisZoomEmitViewChangedAtTheEnd)
{
    QSignalSpy view(widget.get(), &PlotEdWidget::viewChanged);
    press({200, 150}, Qt::RightButton);
    move({250, 130});
    EXPECT_EQ(view.count(), 0);
    release({250, 130}, Qt::RightButton);
    EXPECT_EQ(view.count(), 1);
    // The curve follows the cursor, so the view moves the other way: 50 pixels right takes the
    // centre from 1 to 0.5, and 20 pixels up takes it from 0.5 to 0.3.
    EXPECT_NEAR(widget->viewPos().x, 0.5f, 1e-5);
    EXPECT_NEAR(widget->viewPos().y, 0.3f, 1e-5);

    const glm::vec2 anchor = widget->pixelsToUnits({100, 100});
    press({100, 100}, Qt::MiddleButton);
    move({150, 80});
    // Each axis zooms on its own by a factor of 1.01 per pixel. Moving right by 50 shrinks the
    // width from 4 to about 2.43, and moving up by 20 shrinks the height from 3 to about 2.46.
    EXPECT_NEAR(widget->viewSize().x, 4.0f * std::pow(1.01f, -50.0f), 1e-4);
    EXPECT_NEAR(widget->viewSize().y, 3.0f * std::pow(1.01f, -20.0f), 1e-4);
    const glm::vec2 fixed = widget->unitsToPixels(anchor);
    // The point under the press keeps its pixel, so the zoom is about that point and not the
    // centre of the view.
    EXPECT_NEAR(fixed.x, 100.0f, 1e-2);
    EXPECT_NEAR(fixed.y, 100.0f, 1e-2);
    release({150, 80}, Qt::MiddleButton);
    EXPECT_EQ(view.count(), 2);
    EXPECT_TRUE(isIn<Idle>());
}

TEST_F(PlotEdStatesTest, WheelZoomsAboutTheCursorAndKeepsTheViewFinite)
{
    QSignalSpy view(widget.get(), &PlotEdWidget::viewChanged);
    const glm::vec2 under = widget->pixelsToUnits({300, 200});
    // A wheel step of 0 counts as zooming in, by a factor of 1 / 1.2. The step of -120 below
    // multiplies by 1.2 and restores the size.
    wheel({300, 200}, 0);
    EXPECT_NEAR(widget->viewSize().x, 4.0f * 0.8333333f, 1e-5);
    EXPECT_NEAR(widget->unitsToPixels(under).x, 300.0f, 1e-3);
    wheel({300, 200}, -120);
    EXPECT_NEAR(widget->viewSize().x, 4.0f, 1e-4);
    // Unlike a pan or an axis zoom, the wheel does not send viewChanged here.
    EXPECT_EQ(view.count(), 0);

    for (int delta : {120, -120}) {
        // Without a limit, 3000 steps of 1.2 would run past the float range after a few hundred
        // steps and end at 0 or infinity.
        for (int i = 0; i < 3000; ++i) {
            wheel({300, 200}, delta);
        }
        const glm::vec2 size = widget->viewSize();
        EXPECT_TRUE(std::isfinite(size.x) && size.x > 0.0f) << size.x;
        EXPECT_TRUE(std::isfinite(size.y) && size.y > 0.0f) << size.y;
        EXPECT_TRUE(std::isfinite(widget->viewPos().x));
        widget->canvas()->grab(); // the grid and curves stay drawable at either end
    }
}

TEST_F(PlotEdStatesTest, HoverShowsTheInsertionMarkerWithShiftAndKeyToolTips)
{
    move({200, 100});
    EXPECT_EQ(widget->canvas()->toolTip(), "1; 1");
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::PointingHandCursor);
    move({150, 150});
    EXPECT_FALSE(widget->hoverPoint());
    EXPECT_EQ(widget->canvas()->toolTip(), "");
    keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    move({152, 150});
    ASSERT_TRUE(widget->hoverPoint());
    // Segment 0 runs from (0, 0) to (1, 1), so a marker that lies on the curve has equal time and
    // value. The cursor at (152, 150) is slightly off it.
    EXPECT_NEAR(widget->hoverPoint()->x, widget->hoverPoint()->y, 1e-4);
    keyRelease(Qt::Key_Shift);
    move({150, 150});
    EXPECT_FALSE(widget->hoverPoint());
    move({380, 60});
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PlotEdStatesTest, DeleteNotifiesEvenWithNothingSelected)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    key(Qt::Key_Delete);
    EXPECT_EQ(edited.count(), 1);
    click({200, 100});
    key(Qt::Key_Delete);
    EXPECT_EQ(plot->numKeys(), 2u);
    EXPECT_EQ(edited.count(), 2);
}

TEST_F(PlotEdStatesTest, InputBeforeTheFirstPaintPassesOn)
{
    PlotEdWidget fresh(new QToolBar(widget.get()));
    fresh.resize(400, 300);
    fresh.addPlot(makePlot({smooth(0, 0), smooth(1, 1)}), "a", Qt::red);
    // Nothing has been painted in this widget, so the press must neither start a gesture nor
    // select.
    QTest::mousePress(fresh.canvas(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(fresh.stateMachine().currentAs<Idle>());
    EXPECT_EQ(fresh.selectedKeyCount(), 0u);
}

TEST_F(PlotEdStatesTest, ReplacingCurvesFromOutsideEndsTheGestureWithoutRestoringOldCopies)
{
    press({200, 100});
    move({260, 60});
    ASSERT_TRUE(isIn<KeyMove>());
    auto fresh = makePlot({smooth(0, 5), smooth(3, 5)});
    // The drag holds an old state of the curve for undoing. Replacing the curve has to end the
    // drag, so that this state can no longer be written back.
    widget->setPlot(0, fresh, boost::none, boost::none, false);
    EXPECT_TRUE(isIn<Idle>());
    press({200, 100}, Qt::RightButton); // would have restored the old copy over the new curve
    release({200, 100}, Qt::RightButton);
    EXPECT_EQ(*fresh, *makePlot({smooth(0, 5), smooth(3, 5)}));
    EXPECT_EQ(widget->selectedKeyCount(), 1u); // key 1 exists in the new curve too

    widget->setPlot(0, makePlot({smooth(0, 5)}), boost::none, boost::none, false);
    EXPECT_EQ(widget->selectedKeyCount(), 0u); // pruned: key 1 is gone

    press({90, 90});
    ASSERT_TRUE(isIn<RectSelect>());
    widget->clearPlots();
    EXPECT_TRUE(isIn<Idle>());
    // The gesture ended with the curves, so the rest of its input arrives in Idle with no active
    // curve and must do no harm.
    release({200, 200});
    move({210, 210});
    EXPECT_FALSE(widget->activePlot());
}

TEST_F(PlotEdStatesTest, ColourStripPicksAColourIntoTheThreeCurves)
{
    auto g = makePlot({smooth(0, 0.5f), smooth(2, 0.5f)});
    auto b = makePlot({smooth(0, 1), smooth(2, 1)});
    widget->addPlot(g, "g", Qt::green);
    widget->addPlot(b, "b", Qt::blue);
    widget->setShowColorGradient(true);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    paint();
    const float W = widget->canvasSize()->x;
    const int x = static_cast<int>(std::lround(W / 2 + (0.5f - widget->viewPos().x) * W / widget->viewSize().x));

    QSignalSpy batched(widget.get(), &PlotEdWidget::allPlotsEditedBatched);
    QSignalSpy preview(widget.get(), &PlotEdWidget::allPlotsPreviewChanged);
    {
        ModalResponder responder([](QDialog* d) {
            auto* colour = qobject_cast<QColorDialog*>(d);
            ASSERT_TRUE(colour);
            colour->setCurrentColor(QColor(255, 0, 51));
            colour->accept();
        });
        QTest::mousePress(widget->colorStrip(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 10));
        EXPECT_EQ(responder.seen(), 1);
    }
    // One signal stands for the change to the three curves together.
    EXPECT_EQ(batched.count(), 1);
    // The red curve had no key at time 0.5 and gains one there. The colour's parts become values
    // by dividing by 255, so 51 gives 0.2.
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->value(0.5f), 1.0f, 1e-4);
    EXPECT_NEAR(g->value(0.5f), 0.0f, 1e-4);
    EXPECT_NEAR(b->value(0.5f), 0.2f, 1e-4);

    const Plot before = *plot;
    {
        ModalResponder responder([](QDialog* d) {
            qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(0, 0, 0));
            d->reject();
        });
        QTest::mousePress(widget->colorStrip(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x + 60, 10));
        EXPECT_EQ(responder.seen(), 1);
    }
    // The colour was changed in the dialog before it was cancelled, so the curve must be back to
    // its earlier state.
    EXPECT_EQ(*plot, before);
    EXPECT_EQ(preview.count(), 1);

    widget->removePlot(2);
    // If a dialog did open, the responder would close it and the test would fail on the count
    // instead of hanging.
    ModalResponder responder([](QDialog* d) { d->reject(); });
    QTest::mousePress(widget->colorStrip(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(responder.seen(), 0); // two curves: no colour picking
}

TEST_F(PlotEdStatesTest, ColourPickingLeavesCurvesAloneOnceTheCurveSetChangedDuringTheDialog)
{
    widget->addPlot(makePlot({smooth(0, 0.5f), smooth(2, 0.5f)}), "g", Qt::green);
    widget->addPlot(makePlot({smooth(0, 1), smooth(2, 1)}), "b", Qt::blue);
    widget->setShowColorGradient(true);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    paint();
    const Plot red = *plot;
    const Plot green = *widget->plot(1);
    // The curve is removed while the dialog is open, after a colour was chosen and before it is
    // accepted. The pick then has no three curves to write to, and the two that remain must match
    // the copies taken above.
    ModalResponder responder([&](QDialog* d) {
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(0, 255, 0));
        widget->removePlot(2);
        qobject_cast<QColorDialog*>(d)->accept();
    });
    QTest::mousePress(widget->colorStrip(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 10));
    EXPECT_EQ(responder.seen(), 1);
    EXPECT_EQ(*plot, red);
    EXPECT_EQ(*widget->plot(1), green);
    EXPECT_TRUE(isIn<Idle>());
}
