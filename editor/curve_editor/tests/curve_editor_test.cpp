// The curve editor, from the view up: its view, curves, tool bar and key dialog, the selection of
// keys and segments, the mouse gestures of its state machine, the same done by keys with what a
// screen reader hears, and the key clipboard with its text and paste.
//
// Sections and their suites:
//   1. View, curves, tool bar and key dialog  PlotEdWidgetTest
//   2. Selection of keys and segments         PlotEdSelectionTest
//   3. Mouse gestures                         PlotEdStatesTest
//   4. Keys and the accessibility bus         PlotEdKeysTest
//   5. Key clipboard: its text and paste      PlotClipboardText, PlotPasteTest

#include "curve_editor/plot_clipboard.h"
#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_style.h"

#include "plot_ed_fixture.h"

#include "qt_ext/accessible_events.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/vector_serializers.h"
#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// ---- View, curves, tool bar and key dialog ----
// The widget's view (fitting, grid, snapping, pixel conversions, stored view state), its list of
// curves, the tool bar, the key dialog and the style's colours.

namespace PlotEdWidgetTests {

using PlotEdWidgetTest = PlotEdFixture;

// The expected sizes are the framed range times 1.1. The ramp spans 2 on both axes, so 2 * 1.1 =
// 2.2 around its middle (1, 0). An axis without extent gets position 0.5 and size 1.1, the same as
// with no curves: a single key at (5, 7) does not move the view to it, and the flat curve at value
// 3 takes this range on the value axis alone.
TEST_F(PlotEdWidgetTest, FitViewFramesCurvesAndWidensDegenerateAxes)
{
    struct Case {
        const char* name;
        std::shared_ptr<Plot> plot;
        glm::vec2 pos;
        glm::vec2 size;
    };
    // A null plot means that nothing is added for that case, so fitView runs on an empty list of
    // curves.
    const Case cases[] = {
        {"no plots", nullptr, {0.5f, 0.5f}, {1.1f, 1.1f}},
        {"one key", makePlot({smooth(5, 7)}), {0.5f, 0.5f}, {1.1f, 1.1f}},
        {"flat curve", makePlot({smooth(2, 3), smooth(4, 3)}), {3.0f, 0.5f}, {2.2f, 1.1f}},
        {"ramp", makePlot({smooth(0, -1), smooth(2, 1)}), {1.0f, 0.0f}, {2.2f, 2.2f}},
    };
    for (const Case& c : cases) {
        // clearPlots leaves the view where it was, as PlotListKeepsActivePlotAndViewConsistent
        // checks. Each case therefore starts from the view of the case before, and passes only if
        // fitView sets both position and size anew, also when there is nothing to frame.
        widget->clearPlots();
        if (c.plot) {
            widget->addPlot(c.plot, "p", Qt::red);
        }
        widget->fitView();
        EXPECT_NEAR(widget->viewPos().x, c.pos.x, 1e-5) << c.name;
        EXPECT_NEAR(widget->viewPos().y, c.pos.y, 1e-5) << c.name;
        EXPECT_NEAR(widget->viewSize().x, c.size.x, 1e-5) << c.name;
        EXPECT_NEAR(widget->viewSize().y, c.size.y, 1e-5) << c.name;
    }
}

// Covers the grid step, which follows from the view size and the size in pixels, and the snapping
// built on it. The paint after the resize matters: conversions between pixels and units work from
// the canvas size taken at a paint, and without it the step would belong to the earlier size.
TEST_F(PlotEdWidgetTest, GridStepAndSnapping)
{
    widget->resize(300, 300);
    widget->setViewPos({0, 0});
    widget->setViewSize({2, 2});
    paint();
    EXPECT_NEAR(widget->gridStep().x, 0.1f, 1e-6);
    EXPECT_NEAR(widget->gridStep().y, 0.1f, 1e-6);

    // Within a fifth of a step of a line the point snaps; further away it stays.
    struct Case {
        float in;
        float out;
    };
    // With a step of 0.1 the reach is 0.02. 0.315 is 0.015 above 0.3 and goes down, 0.385 is 0.015
    // below 0.4 and goes up, 0.35 is 0.05 from both lines and stays. -0.319 and 0.219 lie 0.019
    // away, just inside the reach, and the negative case shows that the distance is measured alike
    // below zero.
    const Case cases[] = {{0.315f, 0.3f}, {0.385f, 0.4f}, {0.35f, 0.35f}, {-0.319f, -0.3f}, {0.219f, 0.2f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(widget->snapToGrid({c.in, c.in}).x, c.out, 1e-5) << c.in;
        EXPECT_NEAR(widget->snapToGrid({c.in, c.in}).y, c.out, 1e-5) << c.in;
    }

    // Without the grid nothing snaps, and the snap action is disabled but keeps its check.
    widget->onToolbarGrid();
    EXPECT_FALSE(widget->actionSnap()->isEnabled());
    EXPECT_TRUE(widget->actionSnap()->isChecked());
    EXPECT_FLOAT_EQ(widget->snapToGrid({0.315f, 0.f}).x, 0.315f);

    // Zoomed far in the step stays at 0.01.
    widget->setViewSize({1e-6f, 1e-6f});
    EXPECT_FLOAT_EQ(widget->gridStep().x, 0.01f);
    EXPECT_FLOAT_EQ(widget->gridStep().y, 0.01f);
}

// Sets out the mapping that the pixel positions in the later tests rely on: the canvas is 400 by
// 300 and shows 4 by 3 units around (1, 0.5), so a unit is 100 pixels. Time grows to the right and
// value grows upwards, against the pixel rows, hence (0, 0) at row 200 and value 1 at row 100.
TEST_F(PlotEdWidgetTest, PixelConversionsRoundTrip)
{
    paint();
    EXPECT_EQ(widget->unitsToPixelsInt({0, 0}), QPoint(100, 200));
    EXPECT_EQ(widget->unitsToPixelsInt({2, 1}), QPoint(300, 100));
    // By hand: 1 + (250 - 200) / 100 = 1.5 for the time, and 0.5 + (150 - 50) / 100 = 1.5 for the
    // value.
    const glm::vec2 u = widget->pixelsToUnits({250, 50});
    EXPECT_NEAR(u.x, 1.5f, 1e-6);
    EXPECT_NEAR(u.y, 1.5f, 1e-6);
    // The scale conversion is for lengths: it applies neither the view position nor the flip of
    // the value axis, so both components stay positive.
    EXPECT_EQ(widget->unitsToPixelsScale({1, 1}), glm::vec2(100, 100));
    EXPECT_TRUE(widget->isInView({0, 0}, {2, 1}));
    // The view spans times -1 to 3. One of the two given points being inside is not enough: 3.5
    // puts the second one out and the answer is false.
    EXPECT_FALSE(widget->isInView({0, 0}, {3.5f, 1}));
}

// Saves a view whose settings differ from the starting ones and loads it into a second widget,
// then loads a version 0 record into that same widget. A field added to the stored state needs the
// same care: older records lack it, and loading one must still leave a defined value.
TEST_F(PlotEdWidgetTest, ViewStateRoundTripsAndVersionZeroHasNoColorRepresentation)
{
    widget->setViewPos({3, 4});
    widget->setViewSize({5, 6});
    // Snapping starts on and the colour gradient off, so these two calls flip each of them. The
    // grid is left on, which makes the three flags differ from one another and would reveal a
    // mix-up in their order.
    widget->onToolbarSnap();
    widget->onToolbarPlotColorGradient();
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    widget->saveViewState(saver);
    const std::vector<uint8_t> bytes = saver.bytes();

    PlotEdWidget other(new QToolBar(widget.get()));
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    other.loadViewState(loader);
    EXPECT_EQ(other.viewPos(), glm::vec2(3, 4));
    EXPECT_EQ(other.viewSize(), glm::vec2(5, 6));
    EXPECT_TRUE(other.showGrid());
    EXPECT_FALSE(other.isSnapToGridOn());
    EXPECT_TRUE(other.showColorGradient());
    EXPECT_FALSE(other.colorStrip()->isHidden());

    Sl::SaverBinFlex old(Sl::EnumByteOrder::Host, true);
    {
        // The last argument is the version of the group. The braces end the group object before
        // the bytes are taken from the saver below. The fields have to be written in the order in
        // which loading reads them, and the record stops before the colour gradient flag.
        Sl::SaverGroup group("plot_ed", old, 0);
        Sl::saveVec2("view_pos", old, {1, 2});
        Sl::saveVec2("view_size", old, {3, 4});
        old.writeBool("show_grid", false);
        old.writeBool("snap_to_grid", true);
    }
    const std::vector<uint8_t> oldBytes = old.bytes();
    Sl::LoaderBinArray oldLoader(oldBytes.data(), static_cast<uint32_t>(oldBytes.size()));
    // The widget still shows the gradient from the first load. The checks below thus prove that an
    // old record switches it off and hides the strip, and does not merely leave the setting as it
    // stood.
    other.loadViewState(oldLoader);
    EXPECT_EQ(other.viewSize(), glm::vec2(3, 4));
    EXPECT_FALSE(other.showGrid());
    EXPECT_FALSE(other.showColorGradient());
    EXPECT_TRUE(other.colorStrip()->isHidden());
}

// The active curve is held by index, so removing a curve has to correct it. With curve 2 active,
// removing curve 0 moves that same curve to index 1. Removing index 1 then takes away the active
// curve itself, and no other takes its place although one curve is left.
TEST_F(PlotEdWidgetTest, PlotListKeepsActivePlotAndViewConsistent)
{
    widget->addPlot(makePlot({smooth(0, 0)}), "a", Qt::red);
    EXPECT_EQ(widget->activePlotIndex(), size_t(0));
    widget->addPlot(makePlot({smooth(0, 0)}), "b", Qt::green);
    widget->addPlot(makePlot({smooth(0, 0)}), "c", Qt::blue);
    widget->setActivePlot(2);
    widget->removePlot(0);
    EXPECT_EQ(widget->activePlotIndex(), size_t(1));
    widget->removePlot(1);
    EXPECT_FALSE(widget->activePlotIndex());
    // The loop actions belong to the active curve, so they are hidden when there is none.
    EXPECT_FALSE(widget->actionLoopLeft()->isVisible());

    widget->setViewPos({7, 8});
    widget->clearPlots();
    EXPECT_EQ(widget->plotCount(), 0u);
    // Clearing the curves is not a reset of the view: position and size both survive, so a caller
    // that refills the list keeps what the user was looking at.
    EXPECT_EQ(widget->viewPos(), glm::vec2(7, 8));
    EXPECT_EQ(widget->viewSize(), glm::vec2(4, 3));
}

// Walks through the conditions under which tool bar actions appear: loop actions with an active
// curve, key kinds with a selected key, segment types with a selected segment, the colour gradient
// with three curves. Checks that a trigger changes the curve and then the checked state of the
// action.
TEST_F(PlotEdWidgetTest, ToolBarFollowsSelectionAndPlotCount)
{
    widget->addPlot(makePlot({smooth(0, 0), corner(1, 1), broken(2, 0, 1)}, {0, 1}), "a", Qt::red);
    EXPECT_TRUE(widget->actionLoopLeft()->isVisible());
    EXPECT_FALSE(widget->actionKeySmooth()->isVisible());
    EXPECT_FALSE(widget->actionColorGradient()->isVisible());

    widget->selectKey({1, PlotKeySide::Whole});
    // The key is selected through the widget directly and not by a gesture, so the test refreshes
    // the tool bar itself before it reads the actions.
    widget->updateToolbar();
    EXPECT_TRUE(widget->actionKeySmooth()->isVisible());
    EXPECT_TRUE(widget->actionKeyCorner()->isChecked());
    EXPECT_FALSE(widget->actionSegLinear()->isVisible());

    // Selecting segment 0 also selects the keys at its ends, the smooth key 0 and the corner key
    // 1. Their kinds differ, so no key kind is shown as checked. The segment was built with type
    // 0, a line, which is why the linear action is checked.
    widget->selectSegment(0);
    widget->updateToolbar();
    EXPECT_FALSE(widget->actionKeySmooth()->isChecked()); // mixed kinds
    EXPECT_FALSE(widget->actionKeyCorner()->isChecked());
    EXPECT_TRUE(widget->actionSegLinear()->isVisible());
    EXPECT_TRUE(widget->actionSegLinear()->isChecked());

    widget->actionSegBezier()->trigger();
    EXPECT_TRUE(widget->plot(0)->segment(0).isBezier());
    EXPECT_TRUE(widget->actionSegBezier()->isChecked());

    widget->addPlot(makePlot({}), "b", Qt::green);
    widget->addPlot(makePlot({}), "c", Qt::blue);
    // No refresh is asked for here, so adding a curve must update the tool bar by itself. The two
    // curves added bring the count to three, one for each of red, green and blue.
    EXPECT_TRUE(widget->actionColorGradient()->isVisible());
    QSignalSpy shown(widget.get(), &PlotEdWidget::showColorGradientChanged);
    widget->actionColorGradient()->trigger();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(widget->colorStrip()->isHidden());

    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    widget->actionLoopLeft()->trigger();
    // Adding curves did not change which one is active, so the action still reaches curve 0. It
    // counts as one edit of the curve, unlike the gradient switch above, which reports through a
    // signal of its own.
    EXPECT_TRUE(widget->plot(0)->loopedBack());
    EXPECT_TRUE(widget->actionLoopLeft()->isChecked());
    EXPECT_EQ(edited.count(), 1);
}

// The broken key is counted once, as a whole key, which makes three entries for three keys. Asking
// for its in side still gives true, because a whole entry covers both sides.
TEST_F(PlotEdWidgetTest, SelectAllSelectsEveryKeyAndSegment)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    widget->onActionSelectAll();
    EXPECT_EQ(widget->selectedKeyCount(), 3u);
    EXPECT_EQ(widget->selectedSegmentCount(), 2u);
    EXPECT_TRUE(widget->isKeySelected({1, PlotKeySide::In}));
}

// The dialog is modal: execKeyEditDialog returns once it is closed, and the responder's function
// works on it in the meantime. Field changes reach the curve at once, so two changed fields give
// two edits. Opened for the out side, the dialog shows and writes that side's value and leaves the
// in value at 1.
TEST_F(PlotEdWidgetTest, KeyDialogClampsTimeBetweenNeighboursAndEditsTheSideUnderTheCursor)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    paint();
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    double shownY = 0;
    double shownX = 0;
    ModalResponder responder([&](QDialog* dialog) {
        auto* spinX = dialog->findChild<QDoubleSpinBox*>("spinX");
        // A failed ASSERT leaves this lambda alone, not the test around it. The checks after
        // execKeyEditDialog then still run and report the values as they were left.
        auto* spinY = dialog->findChild<QDoubleSpinBox*>("spinY");
        ASSERT_TRUE(spinX && spinY);
        EXPECT_EQ(dialog->windowTitle(), "Key Value");
        EXPECT_EQ(spinX->decimals(), 4);
        EXPECT_EQ(spinX->locale().decimalPoint(), ".");
        shownY = spinY->value();
        spinY->setValue(5.5);
        // 3.0 lies beyond the next key at time 2, so the field limits it. The key ends on the
        // largest float below 2, which is 2 - 2^-23, and so stays strictly before its neighbour.
        // With four decimals the field shows this as 2, hence the wide tolerance on shownX.
        spinX->setValue(3.0);
        shownX = spinX->value();
        dialog->accept();
    });
    widget->execKeyEditDialog(0, {1, PlotKeySide::Out});
    EXPECT_EQ(responder.seen(), 1);
    const PlotKey& k = widget->plot(0)->key(1);
    EXPECT_DOUBLE_EQ(shownY, 2.0);
    EXPECT_FLOAT_EQ(k.outValue(), 5.5f);
    EXPECT_FLOAT_EQ(k.inValue(), 1.0f);
    EXPECT_FLOAT_EQ(k.time(), 2.0f - 1.1920929e-7f);
    EXPECT_NEAR(shownX, 2.0, 1e-4);
    EXPECT_EQ(edited.count(), 2);
    // The widget must drop its editing mark when the dialog ends.
    EXPECT_FALSE(widget->keyEditing());
}

// By keys alone: the value field holds the focus with its text selected; typed digits and Return
// keep the edit and close the dialog, Escape closes it and puts the key back. Both fields are
// named by their labels.
TEST_F(PlotEdWidgetTest, KeyDialogTakesReturnToKeepTheEditAndEscapeToPutTheKeyBack)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}), "a", Qt::red);
    paint();
    struct Case {
        const char* typed;
        Qt::Key closing;
        float value; // the key's value once closed
        int result;
    };
    // The cases run on the same curve one after another, so each starts from the value the one
    // before kept. The third types 9 but expects 7, the value from the second case, which is what
    // Escape has to put back.
    const Case cases[] = {
        {"4.25", Qt::Key_Return, 4.25f, QDialog::Accepted},
        {"7", Qt::Key_Enter, 7.0f, QDialog::Accepted},
        {"9", Qt::Key_Escape, 7.0f, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Neither Accepted nor Rejected has the value -1, so a responder that was not reached, or
        // that stopped at an ASSERT, cannot pass for either result.
        int result = -1;
        QStringList names;
        ModalResponder responder([&](QDialog* dialog) {
            auto* spinX = dialog->findChild<QDoubleSpinBox*>("spinX");
            auto* spinY = dialog->findChild<QDoubleSpinBox*>("spinY");
            ASSERT_TRUE(spinX && spinY);
            names << QAccessible::queryAccessibleInterface(spinX)->text(QAccessible::Name)
                  << QAccessible::queryAccessibleInterface(spinY)->text(QAccessible::Name);
            // Key input goes to the focus widget of the active window. Without this the focus
            // lookup below might not find the dialog's field.
            QApplication::setActiveWindow(dialog);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_EQ(focus, spinY);
            QTest::keyClicks(focus, c.typed);
            QTest::keyClick(focus, c.closing);
            result = dialog->result();
            // If the closing key did not work, the dialog would stay open and execKeyEditDialog
            // would not return. Closing it here turns a hanging run into a failed check.
            if (dialog->isVisible()) {
                dialog->close();
            }
        });
        widget->execKeyEditDialog(0, {1, PlotKeySide::Whole});
        EXPECT_EQ(responder.seen(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_FLOAT_EQ(widget->plot(0)->key(1).inValue(), c.value);
        EXPECT_FLOAT_EQ(widget->plot(0)->key(1).time(), 1.0f);
        EXPECT_EQ(names, (QStringList{"Time", "Value"}));
    }
    // A change that reached the key before Escape is put back too.
    ModalResponder responder([](QDialog* dialog) {
        // Setting the fields directly changes the key at once: it stands at (1.5, 3) when Escape
        // arrives. Both time and value must return to what they were when the dialog opened, (1,
        // 7), and not just the text in the fields.
        dialog->findChild<QDoubleSpinBox*>("spinX")->setValue(1.5);
        dialog->findChild<QDoubleSpinBox*>("spinY")->setValue(3.0);
        QApplication::setActiveWindow(dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    widget->execKeyEditDialog(0, {1, PlotKeySide::Whole});
    EXPECT_FLOAT_EQ(widget->plot(0)->key(1).inValue(), 7.0f);
    EXPECT_FLOAT_EQ(widget->plot(0)->key(1).time(), 1.0f);
}

// While the dialog is open its curve can be exchanged from outside. The dialog was opened for key
// 1, and the replacement has a single key, so a write by index would go past its end. Neither
// curve may change: the old one no longer belongs to the widget, the new one was not what the
// dialog showed.
TEST_F(PlotEdWidgetTest, KeyDialogIgnoresEditsOnceItsCurveWasReplaced)
{
    auto original = makePlot({smooth(0, 0), smooth(1, 1)});
    widget->addPlot(original, "a", Qt::red);
    paint();
    auto replacement = makePlot({smooth(0, 3)});
    ModalResponder responder([&](QDialog* dialog) {
        widget->setPlot(0, replacement, boost::none, boost::none, true);
        dialog->findChild<QDoubleSpinBox*>("spinY")->setValue(9.0);
        dialog->findChild<QDoubleSpinBox*>("spinX")->setValue(0.5);
        dialog->close();
    });
    widget->execKeyEditDialog(0, {1, PlotKeySide::Whole});
    EXPECT_EQ(responder.seen(), 1);
    EXPECT_FLOAT_EQ(original->key(1).inValue(), 1.0f);
    EXPECT_EQ(replacement->numKeys(), 1u);
    EXPECT_FLOAT_EQ(replacement->key(0).inValue(), 3.0f);
    EXPECT_FLOAT_EQ(replacement->key(0).time(), 0.0f);
}

// The first two writes repeat the values already in force and must stay silent. After them come
// two real changes, one by the setter and one by the Qt property system, and each must give one
// signal, so a style sheet and code that sets colours behave alike.
TEST_F(PlotEdWidgetTest, StyleWritesNotifyOnlyOnChange)
{
    PlotEdStyle* style = widget->plotEdStyle();
    QSignalSpy changed(style, &PlotEdStyle::stylePropertyChanged);
    style->setKeySize(4);
    style->setCurveHandleColor(QColor(64, 64, 64));
    EXPECT_EQ(changed.count(), 0);
    style->setKeySize(6);
    EXPECT_TRUE(style->setProperty("curveWidth", 2.5f));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(style->curveWidth(), 2.5f);
    EXPECT_TRUE(style->isHidden());
}

// Each channel moves the same way towards a grey: 255 drops to 191 while 0 rises to 64. The
// numbers fit an even mix with a grey of about 128, where (255 + 128) / 2 is 191 and (0 + 128) / 2
// is 64.
TEST_F(PlotEdWidgetTest, FadedColourBlendsTowardsTheStyleColour)
{
    const QColor faded = widget->fadeColor(QColor(255, 0, 0));
    EXPECT_EQ(faded, QColor(191, 64, 64));
}

} // namespace PlotEdWidgetTests

// ---- Selection of keys and segments ----
// Keys, key sides and segments selected, picked by pixels, deleted and changed in kind.

namespace PlotEdSelectionTests {

using PlotEdSelectionTest = PlotEdFixture;

// Returns a copy in stored order, so comparing it with a list also checks the order of the
// selection. The editor keeps it sorted by key, whatever the order in which keys were selected.
std::vector<PlotKeyRef> keysOf(const PlotEdWidget& w)
{
    return w.selection()->keys;
}

std::vector<size_t> segmentsOf(const PlotEdWidget& w)
{
    return w.selection()->segments;
}

// These three helpers write key references briefly. Whole stands for the entire key. In and Out
// name the sides of a broken key, which has one value for the curve arriving and another for the
// curve leaving.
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

// Both sides of a broken key selected one after the other become a single whole entry. Taking one
// side away again must leave the other, not drop the key. Code that counts selected entries relies
// on this merge to count such a key once.
TEST_F(PlotEdSelectionTest, BrokenKeySidesMergeIntoWholeAndSplitAgain)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    widget->selectKey(in(1));
    widget->selectKey(out(1));
    EXPECT_EQ(keysOf(*widget), std::vector<PlotKeyRef>{whole(1)});
    EXPECT_TRUE(widget->isKeySelected(in(1)));
    widget->deselectKey(in(1));
    EXPECT_EQ(keysOf(*widget), std::vector<PlotKeyRef>{out(1)});
    EXPECT_FALSE(widget->isKeySelected(in(1)));
}

// Segment k runs from the out side of key k to the in side of key k + 1, so segment 2 depends on
// out(2) and in(3). It becomes selected without being asked for when the second of them is, and
// goes when either one goes. Both orders of removal are tried.
TEST_F(PlotEdSelectionTest, SegmentIsSelectedExactlyWhileBothOfItsSidesAre)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 0), broken(2, 0, 1), broken(3, 1, 0), smooth(4, 0)}), "a", Qt::red);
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

// Keys 5 and 0 are selected in that order, yet the list comes out sorted, and segment 3 puts its
// keys 3 and 4 in their places. Deselecting segment 3 removes key 3 but keeps key 4, because
// segment 4, still selected, ends on it.
TEST_F(PlotEdSelectionTest, SegmentSelectionAddsItsKeysInOrderAndKeepsSharedOnes)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 0), smooth(2, 0), smooth(3, 0), smooth(4, 0), smooth(5, 0)}), "a", Qt::red);
    widget->selectKey(whole(5));
    widget->selectKey(whole(0));
    widget->selectSegment(3);
    EXPECT_EQ(keysOf(*widget), (std::vector<PlotKeyRef>{whole(0), whole(3), whole(4), whole(5)}));
    widget->selectSegment(4);
    widget->deselectSegment(3);
    EXPECT_EQ(segmentsOf(*widget), std::vector<size_t>{4});
    EXPECT_EQ(keysOf(*widget), (std::vector<PlotKeyRef>{whole(0), whole(4), whole(5)}));
}

// The reach of each pick is a distance in pixels and so does not depend on the zoom. At 100 pixels
// per unit a key is found at 8 pixels (0.08) and missed at 8.01. A change to one of these limits
// shows up here first, as each is tried on both sides of its border.
TEST_F(PlotEdSelectionTest, KeyPicksAreMeasuredInPixels)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 1), smooth(2, 0)}, {1, 0}), "a", Qt::red);
    paint();
    // 100 pixels per unit: a broken key with equal sides offers In 4 pixels left, Out 4 right.
    EXPECT_EQ(widget->pickKey(0, {1.0f - 0.03f, 1.0f}), in(1));
    // The point is 3 pixels to the right of the key: 1 pixel from the spot of the out side, 7 from
    // that of the in side. Both are within reach, so the nearer one must win.
    EXPECT_EQ(widget->pickKey(0, {1.0f + 0.03f, 1.0f}), out(1));
    EXPECT_EQ(widget->pickKey(0, {0.0f, 0.08f}), whole(0));
    EXPECT_FALSE(widget->pickKey(0, {0.0f, 0.0801f}));

    // Handles: strictly closer than 6 pixels.
    const glm::vec2 c = widget->plot(0)->controlPoint(0, 0);
    EXPECT_FALSE(widget->pickBezierHandle(0, c + glm::vec2(0.0f, 0.06f)));
    const auto handle = widget->pickBezierHandle(0, c + glm::vec2(0.0f, 0.059f));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->first, 0u);
    // The pair names the segment and the end of it: 0 is the handle at its first key, 1 the one at
    // its second. controlPoint takes the same two numbers.
    EXPECT_EQ(handle->second, 0);

    // Segments: at most 8 pixels from the closest point.
    widget->addPlot(makePlot({smooth(-1, 0.5f), smooth(3, 0.5f)}), "flat", Qt::green);
    // The flat curve at 0.5 lies on pixel row 150, so rows 142 and 158 are exactly 8 pixels off
    // and still count, while row 141 is 9 off and does not.
    EXPECT_EQ(widget->pickSegment(1, widget->pixelsToUnits({250, 142})), size_t(0));
    EXPECT_EQ(widget->pickSegment(1, widget->pixelsToUnits({250, 158})), size_t(0));
    EXPECT_FALSE(widget->pickSegment(1, widget->pixelsToUnits({250, 141})));
    EXPECT_EQ(widget->pickSegment(0, {1.5f, 0.55f}), size_t(1));

    // Lines outside the keys, and the empty curve's line at 0.
    EXPECT_EQ(widget->pickLineBeforeFirstKey(0, {-1.0f, 0.05f}), glm::vec2(-1.0f, 0.0f));
    EXPECT_FALSE(widget->pickLineBeforeFirstKey(0, {0.5f, 0.0f}));
    EXPECT_EQ(widget->pickLineAfterLastKey(0, {3.0f, -0.08f}), glm::vec2(3.0f, 0.0f));
    widget->addPlot(makePlot({}), "empty", Qt::blue);
    EXPECT_EQ(widget->pickLineBeforeFirstKey(2, {5.0f, 0.02f}), glm::vec2(5.0f, 0.0f));
}

// A curve can be chosen by its line or by its name in the legend. The midpoint between the two
// flat curves is 50 pixels from both and gives none.
TEST_F(PlotEdSelectionTest, PlotPickFindsCurvesAndLegendNames)
{
    widget->addPlot(makePlot({smooth(0, 0), smooth(2, 0)}), "first", Qt::red);
    widget->addPlot(makePlot({smooth(0, 1), smooth(2, 1)}), "second", Qt::blue);
    paint();
    EXPECT_EQ(widget->pickPlot({1.0f, 1.0f}), size_t(1));
    EXPECT_EQ(widget->pickPlot({1.0f, 0.0f}), size_t(0));
    EXPECT_FALSE(widget->pickPlot({1.0f, 0.5f}));
    const QRectF name = widget->plotNameRect(1);
    EXPECT_DOUBLE_EQ(name.top(), 30.0);
    EXPECT_DOUBLE_EQ(name.right(), 400.0 - 30.0);
    // pickPlot takes curve units also for the legend, which is laid out in pixels, so the centre
    // of the name has to be converted first. The second name starts at row 30 and ends 30 pixels
    // before the right edge of the 400 pixel canvas.
    EXPECT_EQ(widget->pickPlot(widget->pixelsToUnits({static_cast<float>(name.center().x()), static_cast<float>(name.center().y())})),
              size_t(1));
}

// Deleting the in side (value 1) does not remove the key: it stays at time 1, becomes a corner key
// and takes the value of the side that is left, 5, for both directions. The number of keys is
// unchanged, so indexes held elsewhere stay valid.
TEST_F(PlotEdSelectionTest, DeletingOneSideLeavesACornerKeyWithTheOtherValue)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 5), smooth(2, 0)}), "a", Qt::red);
    paint();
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
    ASSERT_EQ(widget->selectedKeyCount(), 3u);
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    // Key 4 goes before key 2. In rising order, removing key 2 would shift the later keys down by
    // one, and index 4 would then lie past the end. The keys left are those at times 0, 1 and 3,
    // and the whole deletion is reported as one edit.
    key(Qt::Key_Delete);
    const Plot& p = *widget->plot(0);
    ASSERT_EQ(p.numKeys(), 3u);
    EXPECT_FLOAT_EQ(p.key(0).time(), 0.0f);
    EXPECT_FLOAT_EQ(p.key(1).time(), 1.0f);
    EXPECT_FLOAT_EQ(p.key(2).time(), 3.0f);
    EXPECT_EQ(widget->selectedKeyCount(), 0u);
    EXPECT_EQ(edited.count(), 1);
}

// Turning the broken key (1 | 2) into a corner keeps its in value 1 and drops the 2. Turning it
// back to broken therefore gives 1 on both sides: the change of kind loses the out value. Each
// call is one edit however many keys it touches, and the selection survives.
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
    EXPECT_FLOAT_EQ(p.key(1).inValue(), 1.0f);
    widget->setSelectedKeysType(PlotKeyBroken::TypeCode);
    EXPECT_FLOAT_EQ(p.key(1).outValue(), 1.0f);
    EXPECT_EQ(keysOf(*widget), (std::vector<PlotKeyRef>{whole(0), whole(1)}));
    EXPECT_EQ(edited.count(), 2);
}

} // namespace PlotEdSelectionTests

// ---- Mouse gestures ----
// The canvas's gestures through its state machine: drags, snapping, clicks that add and select
// keys, the rubber band, pan and zoom, hover, and the colour strip.

namespace PlotEdStatesTests {

using namespace PlotEdStates;

using PlotEdStatesTest = ThreeKeysFixture;

// A press on a key enters BeforeKeyMove, which waits so that a slightly shaky click does not move
// the key: 7 pixels do nothing, 8 start the drag. From then on the distance counts from the press,
// so at 209 the key has moved 9 pixels, to 1.09, and not just the one pixel past the threshold.
TEST_F(PlotEdStatesTest, DragStartsAtEightPixelsAndMovesByTheWholeDistance)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    press({200, 100});
    EXPECT_TRUE(isIn<BeforeKeyMove>());
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{1});
    move({207, 100});
    EXPECT_TRUE(isIn<BeforeKeyMove>());
    EXPECT_FLOAT_EQ(plot->key(1).time(), 1.0f);
    move({208, 100});
    EXPECT_TRUE(isIn<KeyMove>());
    move({209, 100});
    EXPECT_NEAR(plot->key(1).time(), 1.09f, 1e-5);
    EXPECT_EQ(edited.count(), 0);
    release({209, 100});
    EXPECT_TRUE(isIn<Idle>());
    // The edit is reported once, on release. While the drag goes on the curve already changes but
    // plotEdited stays silent.
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(PlotEdStatesTest, KeysStopAtTheirNeighbours)
{
    press({200, 100});
    // The position is sent twice on purpose. The first move turns the press into a drag, the
    // second is handled by KeyMove itself. Other drags in these tests do the same.
    move({390, 100});
    move({390, 100});
    // Pixel 390 would be time 2.9, but the key stops at exactly the time of its neighbour. Equal
    // times are thus possible after a drag, unlike in the key dialog, which stays one float step
    // below. Neither neighbour is pushed along.
    EXPECT_FLOAT_EQ(plot->key(1).time(), 2.0f);
    EXPECT_FLOAT_EQ(plot->key(2).time(), 2.0f);
    move({20, 100});
    EXPECT_FLOAT_EQ(plot->key(1).time(), 0.0f);
    EXPECT_FLOAT_EQ(plot->key(0).time(), 0.0f);
    release({20, 100});
}

TEST_F(PlotEdStatesTest, SnappingPullsOnlyWithinAFifthOfAStep)
{
    // Snapping is off in this fixture, so this call turns it on. With a step of 1 the reach is 0.2
    // units, or 20 pixels.
    widget->onToolbarSnap();
    ASSERT_FLOAT_EQ(widget->gridStep().y, 1.0f);
    press({200, 100});
    move({200, 181});
    move({200, 181}); // value 0.19: snaps to 0
    EXPECT_FLOAT_EQ(plot->key(1).inValue(), 0.0f);
    move({200, 150}); // value 0.5: stays
    EXPECT_NEAR(plot->key(1).inValue(), 0.5f, 1e-5);
    release({200, 150});
}

// With Ctrl held the key keeps one of its coordinates, the one along which the pointer has moved
// less, and grid snapping is left out although it is switched on. For (230, 90) the pointer went
// 30 right and 10 up, so only the time changes, to 1.3.
TEST_F(PlotEdStatesTest, CtrlLocksTheMoveToTheLargerAxisWithoutSnapping)
{
    widget->onToolbarSnap();
    struct Case {
        QPoint to;
        float time;
        float value;
    };
    const Case cases[] = {
        {{230, 90}, 1.3f, 1.0f},   // horizontal
        {{210, 70}, 1.0f, 1.3f},   // vertical
        {{220, 80}, 1.2f, 1.0f},   // tie: horizontal
        {{195, 120}, 1.0f, 0.8f},  // vertical, unsnapped although 0.2 from a line
    };
    for (const Case& c : cases) {
        press({200, 100});
        move(c.to, Qt::ControlModifier);
        move(c.to, Qt::ControlModifier);
        EXPECT_NEAR(plot->key(1).time(), c.time, 1e-5) << c.to.x() << "," << c.to.y();
        EXPECT_NEAR(plot->key(1).inValue(), c.value, 1e-5) << c.to.x() << "," << c.to.y();
        // A right press during the drag puts the curve back, so each case starts again with the
        // key at (1, 1). The check for Idle stops the loop if that fails, since later cases would
        // then start from a wrong position.
        press(c.to, Qt::RightButton); // undo
        release(c.to, Qt::RightButton);
        ASSERT_TRUE(isIn<Idle>());
    }
}

// Two uses of the right button during a drag. In the first the drag is undone entirely and the
// curve equals the original. In the second the key was inserted by the press itself, and undoing
// takes back the movement but not the insertion.
TEST_F(PlotEdStatesTest, RightPressUndoesTheDragButKeepsAShiftInsertedKey)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    press({200, 100});
    move({260, 130});
    press({260, 130}, Qt::RightButton);
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_EQ(*plot, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}));

    press({150, 150}, Qt::LeftButton, Qt::ShiftModifier);
    // A press with Shift on the curve inserts a key at (0.5, 0.5) and enters KeyMove at once,
    // without the wait for 8 pixels. The key then follows from the first move on, to 0.8 at row
    // 120.
    EXPECT_TRUE(isIn<KeyMove>());
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{1});
    move({150, 120});
    EXPECT_NEAR(plot->key(1).inValue(), 0.8f, 1e-5);
    press({150, 120}, Qt::RightButton);
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->key(1).time(), 0.5f, 1e-5);
    // The key returns to the place where it was inserted, not to the curve as it was before the
    // press.
    EXPECT_NEAR(plot->key(1).inValue(), 0.5f, 1e-5);
    EXPECT_EQ(edited.count(), 0);
}

// The lines drawn before the first and after the last key can take new keys too. Pixel 380 is time
// 2.8 and pixel 20 is -0.8, both on row 200, the value 0 of the end keys. The key put in front
// moves every other index up by one, and the selection must name the new key 0.
TEST_F(PlotEdStatesTest, ShiftClickBeyondTheEndsAppendsAndPrependsKeys)
{
    press({380, 200}, Qt::LeftButton, Qt::ShiftModifier);
    release({380, 200}, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->key(3).time(), 2.8f, 1e-5);
    press({20, 200}, Qt::LeftButton, Qt::ShiftModifier);
    release({20, 200}, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(plot->numKeys(), 5u);
    EXPECT_NEAR(plot->key(0).time(), -0.8f, 1e-5);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});
}

// Follows the selection through a series of clicks. The moment matters in each: Ctrl acts on the
// press, while narrowing a group to one key has to wait for the release, because the press might
// be the start of a drag of the whole group.
TEST_F(PlotEdStatesTest, CtrlClickTogglesAndAPlainClickNarrowsTheSelection)
{
    click({100, 200});
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});
    press({300, 200}, Qt::LeftButton, Qt::ControlModifier);
    // The press has already added key 2. The release must not toggle it a second time, which would
    // take it out again.
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 2}));
    release({300, 200}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 2}));
    click({300, 200}, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});

    click({300, 200}, Qt::ControlModifier);
    press({100, 200});
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 2})); // the group stays for a drag
    move({100, 180});
    move({100, 170});
    release({100, 170});
    EXPECT_NEAR(plot->key(0).inValue(), 0.3f, 1e-5);
    EXPECT_NEAR(plot->key(2).inValue(), 0.3f, 1e-5);
    // Key 0 was dragged from row 200 up to row 170, so it has to be clicked there. This time the
    // pointer does not move between press and release, and the group shrinks to the clicked key.
    click({100, 170});
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{0});

    click({150, 135}); // segment 0, now from (0, 0.3) to (1, 1)
    EXPECT_EQ(widget->selectedSegmentCount(), 1u);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 1}));
}

// Pixel (250, 150) is (1.5, 0.5), halfway down the second segment, away from every key: a key is
// inserted and selected. On key 0 the same gesture opens the dialog and must insert nothing, so
// the count stays at four.
TEST_F(PlotEdStatesTest, DoubleClickOnACurveInsertsAKeyAndOnAKeyOpensTheDialog)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    doubleClick({250, 150});
    // The second press may leave the editor waiting for a drag of the key under the pointer. A
    // release ends that wait, so the checks after it see the settled state.
    if (isIn<BeforeKeyMove>()) {
        release({250, 150});
    }
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_NEAR(plot->key(2).time(), 1.5f, 1e-5);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{2});
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(isIn<Idle>());

    ModalResponder responder([](QDialog* d) { d->close(); });
    doubleClick({100, 200});
    if (isIn<BeforeKeyMove>()) {
        release({100, 200});
    }
    EXPECT_EQ(responder.seen(), 1);
    EXPECT_EQ(plot->numKeys(), 4u);
}

// Key and handle are both within reach of the pointer, which stands exactly on the key. The handle
// has to win, otherwise one this short could not be grabbed. No dialog may open, and the gesture
// becomes a drag of the handle.
TEST_F(PlotEdStatesTest, HandlesWinOverKeysOnADoubleClick)
{
    auto bezier = makePlot({smooth(0, 0), smooth(2, 0)}, {PlotSegment::Bezier});
    // The handle's offset is its direction times its length times the time the segment spans: 0.02
    // * 2 = 0.04 units straight up, which is 4 pixels and inside the 6 pixel reach of handles.
    bezier->segment(0).inCtrl = glm::vec2(0.0f, 1.0f);
    bezier->segment(0).inLength = 0.02f; // the handle 4 pixels above key 0
    widget->setPlot(0, bezier, boost::none, boost::none, true);
    plot = bezier;
    ModalResponder responder([](QDialog* d) { d->close(); });
    doubleClick({100, 200});
    EXPECT_EQ(responder.seen(), 0);
    EXPECT_TRUE(isIn<BezierMove>());
    move({100, 150});
    release({100, 150});
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_NEAR(bezier->controlPoint(0, 0).y, 0.54f, 1e-4); // grabbed 4 pixels below the handle
}

// The band from (90, 90) to (210, 210) encloses key 0 at (100, 200) and key 1 at (200, 100) but
// not key 2 at (300, 200). Segment 0 comes along because both of its ends are selected.
TEST_F(PlotEdStatesTest, RubberBandSelectsKeysInsideAndCtrlExtends)
{
    press({90, 90});
    EXPECT_TRUE(isIn<RectSelect>());
    move({210, 210});
    ASSERT_TRUE(widget->selection()->rect);
    release({210, 210});
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(widget->selectedSegmentCount(), 1u);
    EXPECT_FALSE(widget->selection()->rect);

    press({290, 190}, Qt::LeftButton, Qt::ControlModifier);
    move({310, 220});
    release({310, 220}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), (std::vector<size_t>{0, 1, 2}));
    // With Ctrl the earlier selection stays, and key 2 joins it. Keys 1 and 2 are now both
    // selected, so segment 1 is as well.
    EXPECT_EQ(widget->selectedSegmentCount(), 2u);

    press({350, 20});
    release({360, 30});
    // A band that catches nothing, drawn without Ctrl, clears the selection.
    EXPECT_EQ(widget->selectedKeyCount(), 0u);
}

// Both gestures change the view while the pointer moves but send viewChanged once, on release, so
// a listener is not called for every move. Panning drags the content along: 50 pixels right and 20
// up take the centre from (1, 0.5) to (0.5, 0.3).
TEST_F(PlotEdStatesTest, PanningAndAxisZoomEmitViewChangedAtTheEnd)
{
    QSignalSpy view(widget.get(), &PlotEdWidget::viewChanged);
    press({200, 150}, Qt::RightButton);
    move({250, 130});
    EXPECT_EQ(view.count(), 0);
    release({250, 130}, Qt::RightButton);
    EXPECT_EQ(view.count(), 1);
    EXPECT_NEAR(widget->viewPos().x, 0.5f, 1e-5);
    EXPECT_NEAR(widget->viewPos().y, 0.3f, 1e-5);

    // Taken after the pan and before the zoom. This is the point under the press, and the zoom has
    // to leave it at pixel (100, 100).
    const glm::vec2 anchor = widget->pixelsToUnits({100, 100});
    press({100, 100}, Qt::MiddleButton);
    move({150, 80});
    // Each pixel of movement scales its own axis by 1.01. Moving 50 right shrinks the time range
    // to about 4 * 0.61, moving 20 up shrinks the value range to about 3 * 0.82. The two axes are
    // independent, so a straight horizontal drag zooms time alone.
    EXPECT_NEAR(widget->viewSize().x, 4.0f * std::pow(1.01f, -50.0f), 1e-4);
    EXPECT_NEAR(widget->viewSize().y, 3.0f * std::pow(1.01f, -20.0f), 1e-4);
    const glm::vec2 fixed = widget->unitsToPixels(anchor);
    EXPECT_NEAR(fixed.x, 100.0f, 1e-2);
    EXPECT_NEAR(fixed.y, 100.0f, 1e-2);
    release({150, 80}, Qt::MiddleButton);
    EXPECT_EQ(view.count(), 2);
    EXPECT_TRUE(isIn<Idle>());
}

// One step of the wheel divides the view size by 1.2 and the opposite step multiplies it again, so
// one of each returns to 4. A delta of 0 counts as zooming in. The point under the cursor keeps
// its pixel, and the wheel does not send viewChanged within this test.
TEST_F(PlotEdStatesTest, WheelZoomsAboutTheCursorAndKeepsTheViewFinite)
{
    QSignalSpy view(widget.get(), &PlotEdWidget::viewChanged);
    const glm::vec2 under = widget->pixelsToUnits({300, 200});
    wheel({300, 200}, 0);
    EXPECT_NEAR(widget->viewSize().x, 4.0f * 0.8333333f, 1e-5);
    EXPECT_NEAR(widget->unitsToPixels(under).x, 300.0f, 1e-3);
    wheel({300, 200}, -120);
    EXPECT_NEAR(widget->viewSize().x, 4.0f, 1e-4);
    EXPECT_EQ(view.count(), 0);

    // 3000 steps without a limit would scale the view by 1.2^3000, roughly 10^237, far outside the
    // range of a float: the size would end as infinity or zero and the conversions would divide by
    // it. The second pass starts where the first ended and has to come back from that extreme.
    for (int delta : {120, -120}) {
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

// Checks what the pointer shows when no button is down: the tool tip and hand over a key, the
// insertion point while Shift is held near the curve, and the plain arrow away from everything.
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
    // The first segment runs from (0, 0) to (1, 1), where time equals value. Equal coordinates
    // therefore prove that the marker lies on the curve, although the pointer at (152, 150) is a
    // little beside it.
    EXPECT_NEAR(widget->hoverPoint()->x, widget->hoverPoint()->y, 1e-4);
    keyRelease(Qt::Key_Shift);
    // The move after the release of Shift gives the editor its chance to drop the marker.
    move({150, 150});
    EXPECT_FALSE(widget->hoverPoint());
    move({380, 60});
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::ArrowCursor);
}

// A listener must be prepared for plotEdited without any change in the curve: Delete sends it once
// per key press, whether or not something was selected.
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

// The widget has a size and a curve but was never painted, so it has no canvas size to convert
// pixels with. A press in this condition must leave the state machine in Idle and select nothing.
TEST_F(PlotEdStatesTest, InputBeforeTheFirstPaintPassesOn)
{
    PlotEdWidget fresh(new QToolBar(widget.get()));
    fresh.resize(400, 300);
    fresh.addPlot(makePlot({smooth(0, 0), smooth(1, 1)}), "a", Qt::red);
    QTest::mousePress(fresh.canvas(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(fresh.stateMachine().currentAs<Idle>());
    EXPECT_EQ(fresh.selectedKeyCount(), 0u);
}

// A drag keeps a copy of the curve for undoing. If the curve is exchanged from outside meanwhile,
// that copy is out of date, so the gesture must end at once. The selection is kept as far as its
// indexes exist in the new curve.
TEST_F(PlotEdStatesTest, ReplacingCurvesFromOutsideEndsTheGestureWithoutRestoringOldCopies)
{
    press({200, 100});
    move({260, 60});
    ASSERT_TRUE(isIn<KeyMove>());
    auto fresh = makePlot({smooth(0, 5), smooth(3, 5)});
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
    // The rubber band is in progress when its curves disappear. The release and the move that
    // follow belong to a gesture that has already ended, and must be handled with no active curve.
    widget->clearPlots();
    EXPECT_TRUE(isIn<Idle>());
    release({200, 200});
    move({210, 210});
    EXPECT_FALSE(widget->activePlot());
}

// With three curves the strip shows them as the red, green and blue of one colour. Shift and a
// press on it open the colour dialog for the time under the pointer, and the chosen colour is
// written as a key into each curve.
TEST_F(PlotEdStatesTest, ColourStripPicksAColourIntoTheThreeCurves)
{
    auto g = makePlot({smooth(0, 0.5f), smooth(2, 0.5f)});
    auto b = makePlot({smooth(0, 1), smooth(2, 1)});
    widget->addPlot(g, "g", Qt::green);
    widget->addPlot(b, "b", Qt::blue);
    widget->setShowColorGradient(true);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), utils::testing::HangGuardMs));
    paint();
    const float W = widget->canvasSize()->x;
    // The strip uses the same horizontal mapping as the canvas. This finds the pixel of time 0.5:
    // for a width of 400, 200 + (0.5 - 1) * 400 / 4 = 150. The width is read after the window is
    // shown, since showing it may change the layout.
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
    EXPECT_EQ(batched.count(), 1);
    // The colour goes in as a new key, the fourth of the red curve. Channels are scaled from
    // 0..255 to 0..1, so (255, 0, 51) gives 1, 0 and 51 / 255 = 0.2. All three curves together are
    // reported once, by allPlotsEditedBatched.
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
    // While the dialog is open the curves follow the colour in it. Cancelling must bring back the
    // copy taken before, including the number of keys, and listeners to the preview learn of it
    // through one signal.
    EXPECT_EQ(*plot, before);
    EXPECT_EQ(preview.count(), 1);

    widget->removePlot(2);
    ModalResponder responder([](QDialog* d) { d->reject(); });
    QTest::mousePress(widget->colorStrip(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(responder.seen(), 0); // two curves: no colour picking
}

// The blue curve is removed while the dialog is still open, and the dialog is then accepted. The
// colour no longer has three curves to go to, so it must not be written into the remaining two,
// and the gesture must still end in Idle.
TEST_F(PlotEdStatesTest, ColourPickingLeavesCurvesAloneOnceTheCurveSetChangedDuringTheDialog)
{
    widget->addPlot(makePlot({smooth(0, 0.5f), smooth(2, 0.5f)}), "g", Qt::green);
    widget->addPlot(makePlot({smooth(0, 1), smooth(2, 1)}), "b", Qt::blue);
    widget->setShowColorGradient(true);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), utils::testing::HangGuardMs));
    paint();
    const Plot red = *plot;
    const Plot green = *widget->plot(1);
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

} // namespace PlotEdStatesTests

// ---- Keys and the accessibility bus ----
// What the mouse does on the canvas, done by keys: a key selected, moved, added and removed, the
// key dialog opened, the active curve switched, the view panned and zoomed; and what a screen
// reader hears of it: the canvas is a tree of the curves, the selected key is its focus.

namespace PlotEdKeysTests {

// The names of the objects the editor told the bus had the focus, while the recorder lives.
class FocusRecorder {
public:
    // The watcher is given as a plain function without an object, which is why record is static
    // and the names live in a static list. Keeping the previous watcher and putting it back in the
    // destructor lets recorders nest.
    FocusRecorder() { previous_ = QtExt::setAccessibleEventWatcher(&FocusRecorder::record); }
    ~FocusRecorder() { QtExt::setAccessibleEventWatcher(previous_); }
    static QStringList& told()
    {
        // The list outlives each recorder and is shared by all tests in this program. The fixture
        // clears it in SetUp, otherwise names heard in an earlier test would appear in the next
        // one.
        static QStringList names;
        return names;
    }

private:
    static void record(QAccessibleEvent* event)
    {
        if (event->type() == QAccessible::Focus && event->accessibleInterface()) {
            told().append(event->accessibleInterface()->text(QAccessible::Name));
        }
    }
    QtExt::AccessibleEventWatcher previous_ = nullptr;
};

class PlotEdKeysTest : public ThreeKeysFixture {
protected:
    void SetUp() override
    {
        ThreeKeysFixture::SetUp();
        FocusRecorder::told().clear();
    }
    float time(size_t k) const { return plot->key(k).time(); }
    // Reads the in value. For smooth and corner keys this is their one value, for a broken key it
    // is just the side of the arriving curve.
    float value(size_t k) const { return plot->key(k).inValue(); }
};

// Home and End go to the first and last key, Ctrl with Left or Right to the neighbour. At either
// end the step stays where it is and does not go round, as the repeated steps to 2 and to 0 show.
TEST_F(PlotEdKeysTest, KeysSelectAKeyOfTheActiveCurve)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        size_t selected;
    } steps[] = {
        {Qt::Key_Home, {}, 0},
        {Qt::Key_Right, Qt::ControlModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, 2},
        {Qt::Key_Right, Qt::ControlModifier, 2},
        {Qt::Key_Left, Qt::ControlModifier, 1},
        {Qt::Key_End, {}, 2},
        {Qt::Key_Home, {}, 0},
        {Qt::Key_Left, Qt::ControlModifier, 0},
    };
    for (const auto& step : steps) {
        key(step.key, step.mods);
        EXPECT_EQ(selectedKeys(), std::vector<size_t>{step.selected}) << step.key;
    }
    EXPECT_FLOAT_EQ(time(1), 1.0f) << "selecting moves nothing";
}

// A broken key's two sides are two things a click picks: the keys stop at each, in then out, and a
// screen reader hears each as an item of the curve.
TEST_F(PlotEdKeysTest, KeysStopAtEachSideOfABrokenKeyAsAClickPicksIt)
{
    // The sides are at 1 and 0.5, half a unit or 50 pixels apart, so the click on each part below
    // has one side within reach and no doubt about which is meant.
    plot->setKey(1, PlotKeyBroken(1.0f, 1.0f, 0.5f), widget->pixelScale());
    const std::vector<PlotKeyRef> parts = {
        {0, PlotKeySide::Whole}, {1, PlotKeySide::In}, {1, PlotKeySide::Out}, {2, PlotKeySide::Whole}};
    ASSERT_EQ(widget->keyParts(0), parts);
    // Collects every selected entry, so comparing with a list of one part also proves that nothing
    // else remained selected.
    const auto selected = [this] {
        std::vector<PlotKeyRef> refs;
        for (size_t i = 0; i < widget->selectedKeyCount(); ++i) {
            refs.push_back(widget->selectedKey(i));
        }
        return refs;
    };
    // A click on each part picks it alone.
    for (const PlotKeyRef& part : parts) {
        const glm::vec2 at = widget->keyPartPixels(0, part);
        click(QPointF(at.x, at.y).toPoint());
        EXPECT_EQ(selected(), std::vector<PlotKeyRef>{part}) << part;
    }
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        size_t part;
    } steps[] = {
        {Qt::Key_Home, {}, 0},
        {Qt::Key_Right, Qt::ControlModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, 2},
        {Qt::Key_Right, Qt::ControlModifier, 3},
        {Qt::Key_Left, Qt::ControlModifier, 2},
        {Qt::Key_Left, Qt::ControlModifier, 1},
        {Qt::Key_End, {}, 3},
    };
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(widget->canvas());
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* curve = canvas->child(0);
    // Three keys but four items: the accessible children are the key parts, in the order of
    // keyParts. The step table uses one index for both for this reason.
    ASSERT_EQ(curve->childCount(), 4);
    for (const auto& step : steps) {
        key(step.key, step.mods);
        EXPECT_EQ(selected(), std::vector<PlotKeyRef>{parts[step.part]}) << step.key;
        EXPECT_EQ(canvas->focusChild(), curve->child(static_cast<int>(step.part))) << step.key;
    }
    EXPECT_EQ(curve->child(1)->text(QAccessible::Name), "Key 2 of 3, in side: time 1, value 1");
    EXPECT_EQ(curve->child(2)->text(QAccessible::Name), "Key 2 of 3, out side: time 1, value 0.5");
    // A whole broken key chosen otherwise (a band around it) goes on from its in side.
    widget->clearKeySelection();
    widget->selectKey({1, PlotKeySide::Whole});
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(selected(), std::vector<PlotKeyRef>{parts[2]});
}

// What the keys act on: the selected key parts, or the chosen handle.
std::vector<PlotKeyRef> chosenParts(const PlotEdWidget& w)
{
    std::vector<PlotKeyRef> refs;
    for (size_t i = 0; i < w.selectedKeyCount(); ++i) {
        refs.push_back(w.selectedKey(i));
    }
    // The chosen handle is kept apart from the selected keys. Putting both in one list means that
    // a test expecting a single part also checks that choosing a handle clears the keys, and the
    // other way round.
    if (const boost::optional<PlotKeyRef> handle = w.chosenHandle()) {
        refs.push_back(*handle);
    }
    return refs;
}

// The tangent handles of Bezier segments are things a click grabs: the keys stop at each, in the
// order they lie on the curve, and a screen reader hears each as an item of the curve.
TEST_F(PlotEdKeysTest, KeysStopAtEachTangentHandleAsAClickGrabsIt)
{
    // Handles a third of each segment from its keys, level: (0.33, 0), (0.67, 1), (1.33, 0.5), (1.67, 0).
    *plot = *makePlot({smooth(0, 0), broken(1, 1, 0.5f), smooth(2, 0)}, {PlotSegment::Bezier, PlotSegment::Bezier});
    const std::vector<PlotKeyRef> parts = {
        {0, PlotKeySide::Whole}, {0, PlotKeySide::OutHandle}, {1, PlotKeySide::InHandle}, {1, PlotKeySide::In},
        {1, PlotKeySide::Out},   {1, PlotKeySide::OutHandle}, {2, PlotKeySide::InHandle}, {2, PlotKeySide::Whole}};
    ASSERT_EQ(widget->keyParts(0), parts);
    widget->show();
    // The focused state of an item and the focus events on the bus depend on the canvas really
    // having the keyboard focus, so the window is shown and made active first. The test stops here
    // if that cannot be had.
    QApplication::setActiveWindow(widget.get());
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(widget->canvas()->hasFocus());
    // A click on each part picks it alone and moves nothing.
    const Plot before = *plot;
    for (const PlotKeyRef& part : parts) {
        const glm::vec2 at = widget->keyPartPixels(0, part);
        click(QPointF(at.x, at.y).toPoint());
        EXPECT_EQ(chosenParts(*widget), std::vector<PlotKeyRef>{part}) << part;
    }
    // Clicking a handle is a press and release without movement. It must choose the handle and
    // leave the curve exactly equal, with no rounding from a drag of length zero.
    EXPECT_EQ(*plot, before);

    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(widget->canvas());
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* curve = canvas->child(0);
    ASSERT_EQ(curve->childCount(), static_cast<int>(parts.size()));
    FocusRecorder bus;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        size_t part;
    } steps[] = {
        {Qt::Key_Home, {}, 0},
        {Qt::Key_Right, Qt::ControlModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, 2},
        {Qt::Key_Right, Qt::ControlModifier, 3},
        {Qt::Key_Right, Qt::ControlModifier, 4},
        {Qt::Key_Right, Qt::ControlModifier, 5},
        {Qt::Key_Right, Qt::ControlModifier, 6},
        {Qt::Key_Right, Qt::ControlModifier, 7},
        {Qt::Key_Left, Qt::ControlModifier, 6},
        {Qt::Key_Left, Qt::ControlModifier, 5},
        {Qt::Key_Left, Qt::ControlModifier, 4},
        {Qt::Key_Home, {}, 0},
        {Qt::Key_End, {}, 7},
    };
    QStringList heard;
    for (const auto& step : steps) {
        key(step.key, step.mods);
        EXPECT_EQ(chosenParts(*widget), std::vector<PlotKeyRef>{parts[step.part]}) << step.key;
        QAccessibleInterface* item = curve->child(static_cast<int>(step.part));
        EXPECT_EQ(canvas->focusChild(), item) << step.key;
        EXPECT_TRUE(item->state().focused && item->state().selected) << step.key;
        heard << item->text(QAccessible::Name);
    }
    // Every step must be told on the bus exactly once and in order: a missing, doubled or extra
    // focus event would make the lists differ.
    EXPECT_EQ(FocusRecorder::told(), heard);
    EXPECT_EQ(curve->child(1)->text(QAccessible::Name), "Key 1 of 3, out handle: time 0.33, value 0");
    EXPECT_EQ(curve->child(2)->text(QAccessible::Name), "Key 2 of 3, in handle: time 0.67, value 1");
    EXPECT_EQ(curve->child(5)->text(QAccessible::Name), "Key 2 of 3, out handle: time 1.33, value 0.5");
    EXPECT_FALSE(curve->child(1)->state().selected) << "only the chosen handle is selected";
    EXPECT_EQ(*plot, before) << "choosing moves nothing";
    // A handle that is no more (its segment made a line) leaves the focus to the curve.
    key(Qt::Key_Left, Qt::ControlModifier);
    // End is item 7, so one step back is item 6, the in handle of key 2. It belongs to segment 1,
    // the one made a line below, and with the handle gone the choice must read as empty and not
    // point to another part.
    ASSERT_EQ(widget->chosenHandle(), boost::make_optional(parts[6]));
    plot->setSegmentType(1, PlotSegment::Linear, widget->pixelScale());
    EXPECT_FALSE(widget->chosenHandle());
    EXPECT_EQ(canvas->focusChild(), curve);
}

// An arrow moves the chosen handle as a drag of it by a tenth of the grid step (Shift a whole
// step) does: within its segment's time, a smooth key's other handle turning with it, one edit.
TEST_F(PlotEdKeysTest, ArrowsMoveTheChosenHandleAsADragDoes)
{
    // With a grid step of 1, a plain arrow moves by 0.1 and one with Shift by 1. The expected
    // positions in the table rest on this.
    ASSERT_FLOAT_EQ(widget->gridStep().x, 1.0f);
    ASSERT_FLOAT_EQ(widget->gridStep().y, 1.0f);
    *plot = *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}, {PlotSegment::Bezier, PlotSegment::Bezier});
    const PlotKeyRef inHandle{1, PlotKeySide::InHandle};
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    // Each row starts from the result of the one before. The handle begins at about (0.67, 1). In
    // the fourth row 0.77 + 1 would pass key 1 and stops at time 1, in the fifth 1 - 1 reaches
    // time 0, the start of the segment.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        glm::vec2 by;     // the step
        glm::vec2 handle; // key 1's in handle after it
    } steps[] = {
        {Qt::Key_Right, {}, {0.1f, 0.0f}, {0.77f, 1.0f}},
        {Qt::Key_Up, {}, {0.0f, 0.1f}, {0.77f, 1.1f}},
        {Qt::Key_Down, Qt::ShiftModifier, {0.0f, -1.0f}, {0.77f, 0.1f}},
        // Within its segment's time.
        {Qt::Key_Right, Qt::ShiftModifier, {1.0f, 0.0f}, {1.0f, 0.1f}},
        {Qt::Key_Left, Qt::ShiftModifier, {-1.0f, 0.0f}, {0.0f, 0.1f}},
    };
    for (const auto& step : steps) {
        const Plot before = *plot;
        // The drag of the handle the same distance, on a copy.
        const glm::vec2 from = plot->controlPoint(0, 1);
        // The handle is chosen anew for every row, because the mouse drag at the end of the loop
        // has been through a gesture of its own.
        widget->chooseHandle(inHandle);
        const int editsBefore = static_cast<int>(edited.count());
        key(step.key, step.mods);
        EXPECT_EQ(edited.count(), editsBefore + 1) << "each step is one edit";
        EXPECT_EQ(widget->chosenHandle(), boost::make_optional(inHandle)) << "the handle stays chosen";
        const Plot byKeys = *plot;
        const glm::vec2 moved = byKeys.controlPoint(0, 1);
        EXPECT_NEAR(moved.x, step.handle.x, 1e-4) << step.key;
        EXPECT_NEAR(moved.y, step.handle.y, 1e-4) << step.key;
        // The smooth key's out handle points the other way.
        const glm::vec2 k(1.0f, 1.0f);
        const glm::vec2 a = moved - k;
        const glm::vec2 b = byKeys.controlPoint(1, 0) - k;
        // a and b run from key 1 to its two handles. The cross product near zero says that they
        // lie on one line, the negative dot product that they point opposite ways. For a handle
        // right on the key there would be no direction to compare.
        if (glm::length(a) > 1e-4f) {
            EXPECT_NEAR(a.x * b.y - a.y * b.x, 0.0f, 1e-4) << step.key;
            EXPECT_LT(a.x * b.x + a.y * b.y, 0.0f) << step.key;
        }
        // A drag from the handle's pixel by the same step, from the same curve, ends the same.
        *plot = before;
        // The curve was set back to its state before the key step, so key and mouse start alike.
        // The steps are 10 and 100 pixels, whole numbers, so rounding the grab and drop points to
        // pixels does not change the length of the drag.
        const QPoint grab = px(from.x, from.y);
        const QPoint drop = px(from.x + step.by.x, from.y + step.by.y);
        press(grab);
        move(drop);
        release(drop);
        EXPECT_EQ(edited.count(), editsBefore + 2) << "a drag is one edit too";
        for (size_t s = 0; s < 2; ++s) {
            for (int side = 0; side < 2; ++side) {
                // Both ends of both segments are compared, since moving one handle also turns the
                // other handle of the smooth key, which lies in the next segment.
                EXPECT_NEAR(plot->controlPoint(s, side).x, byKeys.controlPoint(s, side).x, 1e-3) << step.key << " " << s << side;
                EXPECT_NEAR(plot->controlPoint(s, side).y, byKeys.controlPoint(s, side).y, 1e-3) << step.key << " " << s << side;
            }
        }
        *plot = byKeys;
    }
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(plot->key(k).time(), static_cast<float>(k)) << "keys stay";
    }
}

// The arrows act on the selected key, and each row continues from the last: from 1.1 down to 0.1,
// then one more whole step left is cut to 0, the time of key 0, and a step right leads back to
// 0.1. A step cut short by a neighbour still counts as an edit.
TEST_F(PlotEdKeysTest, ArrowsMoveTheSelectedKeysByATenthOfTheGridStepOrAWholeStepWithShift)
{
    ASSERT_FLOAT_EQ(widget->gridStep().x, 1.0f);
    ASSERT_FLOAT_EQ(widget->gridStep().y, 1.0f);
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    key(Qt::Key_Home);
    key(Qt::Key_Right, Qt::ControlModifier);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        float time;
        float value;
    } steps[] = {
        {Qt::Key_Right, {}, 1.1f, 1.0f},  {Qt::Key_Up, {}, 1.1f, 1.1f},
        {Qt::Key_Down, Qt::ShiftModifier, 1.1f, 0.1f}, {Qt::Key_Left, Qt::ShiftModifier, 0.1f, 0.1f},
        // Keys never pass a neighbour.
        {Qt::Key_Left, Qt::ShiftModifier, 0.0f, 0.1f}, {Qt::Key_Right, {}, 0.1f, 0.1f},
    };
    int edits = 0;
    for (const auto& step : steps) {
        key(step.key, step.mods);
        EXPECT_NEAR(time(1), step.time, 1e-5) << step.key;
        EXPECT_NEAR(value(1), step.value, 1e-5) << step.key;
        EXPECT_EQ(edited.count(), ++edits) << "each step is one edit";
    }
    EXPECT_FLOAT_EQ(time(0), 0.0f);
    EXPECT_FLOAT_EQ(time(2), 2.0f);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{1});
    // Moved past the edge, the key takes the view with it.
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Up, Qt::ShiftModifier);
    }
    // Five whole steps bring the value from 0.1 to 5.1. The view reached up to 2 at the start, so
    // it must have followed for the key to be inside.
    const glm::vec2 at(time(1), value(1));
    EXPECT_TRUE(widget->isInView(at, at));
}

// Insert chooses the place by the selection and selects the key it has added, so Delete right
// after it undoes the insertion: the key at time 1 is at index 1 again. Each of the three
// operations is one edit.
TEST_F(PlotEdKeysTest, InsertAddsAKeyAfterTheSelectedOneAndDeleteRemovesIt)
{
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    // Nothing selected: after the last key, a grid step later.
    key(Qt::Key_Insert);
    ASSERT_EQ(plot->numKeys(), 4u);
    EXPECT_FLOAT_EQ(time(3), 3.0f);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{3});
    // The first key selected: halfway to the second, on the curve.
    key(Qt::Key_Home);
    key(Qt::Key_Insert);
    ASSERT_EQ(plot->numKeys(), 5u);
    EXPECT_FLOAT_EQ(time(1), 0.5f);
    EXPECT_FLOAT_EQ(value(1), 0.5f);
    EXPECT_EQ(selectedKeys(), std::vector<size_t>{1});
    EXPECT_EQ(edited.count(), 2);
    // The inserted key is the selected one. Removing it must not touch the keys on either side.
    key(Qt::Key_Delete);
    EXPECT_EQ(plot->numKeys(), 4u);
    EXPECT_FLOAT_EQ(time(1), 1.0f);
    EXPECT_EQ(edited.count(), 3);
}

// Return needs a selected key and does nothing without one. End followed by one step back selects
// the middle key, whose value 1 tells it apart from its neighbours at 0.
TEST_F(PlotEdKeysTest, ReturnOpensTheKeyDialogOfTheSelectedKey)
{
    double shown = 0;
    ModalResponder responder([&](QDialog* dialog) {
        shown = dialog->findChild<QDoubleSpinBox*>("spinY")->value();
        dialog->close();
    });
    key(Qt::Key_Return);
    EXPECT_EQ(responder.seen(), 0) << "no key selected";
    key(Qt::Key_End);
    key(Qt::Key_Left, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(responder.seen(), 1);
    EXPECT_DOUBLE_EQ(shown, 1.0);
}

TEST_F(PlotEdKeysTest, ReturnOnAHandleOpensTheDialogOfItsKeySide)
{
    *plot = *makePlot({smooth(0, 0), broken(1, 1, 0.5f), smooth(2, 0)}, {PlotSegment::Bezier, PlotSegment::Bezier});
    // The value shown is that of the key side the handle belongs to, not the height of the handle
    // itself. The two handles of the broken key 1 therefore show different values, 1 for the in
    // side and 0.5 for the out side.
    const struct {
        PlotKeyRef handle;
        double value;
    } cases[] = {
        {{0, PlotKeySide::OutHandle}, 0.0},
        {{1, PlotKeySide::InHandle}, 1.0},
        {{1, PlotKeySide::OutHandle}, 0.5},
    };
    for (const auto& c : cases) {
        double shown = -1;
        ModalResponder responder([&](QDialog* dialog) {
            shown = dialog->findChild<QDoubleSpinBox*>("spinY")->value();
            dialog->close();
        });
        widget->chooseHandle(c.handle);
        key(Qt::Key_Return);
        EXPECT_EQ(responder.seen(), 1) << c.handle;
        EXPECT_DOUBLE_EQ(shown, c.value) << c.handle;
    }
}

// The same arrows serve two purposes: with nothing selected they move the view by a tenth of its
// size, here 0.4 in time and 0.3 in value, and the curve stays as it is. Unlike the mouse
// gestures, every key press is complete in itself and sends viewChanged, five in all.
TEST_F(PlotEdKeysTest, WithoutASelectedKeyTheArrowsPanAndPlusAndMinusZoom)
{
    QSignalSpy viewChanged(widget.get(), &PlotEdWidget::viewChanged);
    const glm::vec2 pos = widget->viewPos();
    const glm::vec2 size = widget->viewSize();
    key(Qt::Key_Right);
    EXPECT_NEAR(widget->viewPos().x, pos.x + size.x * 0.1f, 1e-5);
    key(Qt::Key_Down);
    EXPECT_NEAR(widget->viewPos().y, pos.y - size.y * 0.1f, 1e-5);
    key(Qt::Key_Plus);
    EXPECT_LT(widget->viewSize().x, size.x);
    key(Qt::Key_Minus);
    key(Qt::Key_Minus);
    // One step in and two steps out must end beyond the starting size.
    EXPECT_GT(widget->viewSize().x, size.x);
    EXPECT_EQ(viewChanged.count(), 5);
    EXPECT_FLOAT_EQ(time(1), 1.0f);
    EXPECT_FLOAT_EQ(value(1), 1.0f);
}

// The curves form a ring: Down from the last goes to the first, Up from the first to the last.
// Switching clears the selection, because the selected indexes belong to the curve that was
// active.
TEST_F(PlotEdKeysTest, CtrlUpAndDownMakeTheOtherCurvesActive)
{
    widget->addPlot(makePlot({smooth(0, 2), smooth(2, 3)}), "second", Qt::blue);
    ASSERT_EQ(widget->activePlotIndex(), boost::make_optional<size_t>(0));
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(widget->activePlotIndex(), boost::make_optional<size_t>(1));
    key(Qt::Key_Home);
    EXPECT_EQ(widget->selectedKey(0).key, 0u);
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(widget->activePlotIndex(), boost::make_optional<size_t>(0)) << "round to the first";
    EXPECT_EQ(widget->selectedKeyCount(), 0u);
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(widget->activePlotIndex(), boost::make_optional<size_t>(1));
}

// The canvas takes the keys and a screen reader hears the curves and their keys; the key the keys
// act on is the canvas's focus and is told on the bus as each key moves it.
TEST_F(PlotEdKeysTest, TheCanvasIsATreeOfTheCurvesWhoseFocusIsTheSelectedKey)
{
    EXPECT_EQ(widget->canvas()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(widget->focusProxy(), widget->canvas());
    widget->show();
    widget->activateWindow();
    QApplication::setActiveWindow(widget.get());
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(widget->canvas()->hasFocus());

    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(widget->canvas());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->role(), QAccessible::Tree);
    EXPECT_EQ(canvas->text(QAccessible::Name), "Curves");
    ASSERT_EQ(canvas->childCount(), 1);
    QAccessibleInterface* curve = canvas->child(0);
    EXPECT_EQ(curve->text(QAccessible::Name), "curve");
    ASSERT_EQ(curve->childCount(), 3);
    EXPECT_EQ(curve->child(1)->text(QAccessible::Name), "Key 2 of 3: time 1, value 1");
    EXPECT_EQ(curve->child(1)->parent(), curve);
    EXPECT_EQ(canvas->focusChild(), curve) << "no key selected: the active curve";

    FocusRecorder bus;
    // From here on the keys go straight to the canvas widget, as they would from a real keyboard,
    // so its own focus handling is part of what is checked.
    QTest::keyClick(widget->canvas(), Qt::Key_Home);
    QTest::keyClick(widget->canvas(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(canvas->focusChild(), curve->child(1));
    EXPECT_TRUE(curve->child(1)->state().focused);
    EXPECT_TRUE(curve->child(1)->state().selected);
    // The focus has one owner. Once a key is selected the curve above it must stop reporting
    // itself as focused.
    EXPECT_FALSE(curve->state().focused);
    QTest::keyClick(widget->canvas(), Qt::Key_Up);
    EXPECT_EQ(FocusRecorder::told(),
              (QStringList{"Key 1 of 3: time 0, value 0", "Key 2 of 3: time 1, value 1", "Key 2 of 3: time 1, value 1.1"}));
    QTest::keyClick(widget->canvas(), Qt::Key_Insert);
    // The name of an item contains its position and values, so moving the same key was told again
    // above under a new name. The new key lies halfway between (1, 1.1) and (2, 0), at (1.5,
    // 0.55), and the total in the name has grown to four.
    EXPECT_EQ(FocusRecorder::told().back(), "Key 3 of 4: time 1.5, value 0.55");
}

// The keys are the canvas's: Delete, Insert or Return that a focused tool-bar button leaves moves,
// adds or removes no key and opens no dialog.
TEST_F(PlotEdKeysTest, KeysThatAToolBarButtonLeavesActOnNoKey)
{
    // The editor with its own tool bar, as the Graph Editor's dock holds it.
    PlotEdWidget own(nullptr);
    // This editor is given the same curve object as the fixture's widget. The helpers time and
    // value and the checks on plot therefore show what is done in this one.
    own.addPlot(plot, "curve", Qt::red);
    own.resize(400, 300);
    own.show();
    QApplication::setActiveWindow(&own);
    own.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(own.canvas()->hasFocus());
    QTest::keyClick(own.canvas(), Qt::Key_Home);
    ASSERT_EQ(own.selectedKeyCount(), 1u);
    QWidget* button = nullptr;
    // Takes the first button that is visible, enabled and able to hold the keyboard focus. Others
    // could not receive the keys in the first place.
    for (QAction* action : own.toolBar()->actions()) {
        QWidget* w = own.toolBar()->widgetForAction(action);
        if (w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            button = w;
            break;
        }
    }
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    int dialogs = 0;
    QTimer watch;
    // A key dialog opened by mistake would run its own event loop and block the test. The timer
    // keeps firing inside that loop, counts the dialog and closes it, so the mistake shows as a
    // wrong count.
    QObject::connect(&watch, &QTimer::timeout, [&dialogs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    watch.start(0);
    for (const Qt::Key k : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Return, Qt::Key_Plus}) {
        SCOPED_TRACE(k);
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // A key event that a widget does not accept is passed on to its parents by Qt, and so can
        // reach the editor from a button in its tool bar. The first key is still selected, so a
        // Delete acted on there would be visible at once.
        QApplication::sendEvent(button, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        EXPECT_EQ(plot->numKeys(), 3u);
        EXPECT_FLOAT_EQ(time(0), 0.0f);
        EXPECT_FLOAT_EQ(value(0), 0.0f);
    }
    EXPECT_EQ(dialogs, 0);
    // Back on the canvas, the same keys are its own.
    own.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(own.canvas(), Qt::Key_Delete);
    // The selection made before the focus moved is still in force, so the first key goes.
    EXPECT_EQ(plot->numKeys(), 2u);
}

} // namespace PlotEdKeysTests

// ---- Key clipboard: its text and paste ----
// Keys on the clipboard: the text format and reading hostile texts, and where pasted keys land
// through the paste state.

namespace PlotClipboardTests {

using namespace PlotEdStates;

// Clipboard text around a serializer stream that write fills.
QString textOf(const std::function<void(Sl::Saver&)>& write)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    write(saver);
    const std::vector<uint8_t> bytes = saver.bytes();
    // The layers from inside out are the serializer's bytes, qCompress, Base64, the line wrapping
    // and the two markers. Tests that use this helper have a valid wrapping, so a refusal comes
    // from reading the keys and not from an earlier stage.
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return QString::fromLatin1(PlotKeysBeginMarker) + "\n" + wrapClipboardBase64(QString::fromLatin1(qCompress(raw).toBase64())) + "\n"
        + QString::fromLatin1(PlotKeysEndMarker);
}

// 50 is the kind code of a smooth key, which stores one value. The order of the three fields is
// the order of reading. The names do not take up room in the bytes, as the sizes checked in
// StoresKeysRelativeToTheFirstAndOneValueUnlessBroken show.
void smoothKey(Sl::Saver& s, float time, float value)
{
    s.writeUInt8("type", 50);
    s.writeFloat("time", time);
    s.writeFloat("value", value);
}

// A source curve: smooth (10, 5), corner (10.5, 6) with a Bezier segment between them, a
// broken (11, 7 | 8) after a line, then one more key.
std::shared_ptr<Plot> sourcePlot()
{
    auto plot = makePlot({smooth(10, 5), corner(10.5f, 6), broken(11, 7, 8), smooth(12, 0)}, {PlotSegment::Bezier, 0, 0});
    // The two directions are different unit vectors and the two lengths differ, so a swap of the
    // ends or of the fields in writing or reading would be noticed.
    plot->segment(0) = PlotSegment::bezier({0.6f, 0.8f}, 0.25f, {-0.8f, -0.6f}, 0.4f);
    return plot;
}

// The length 98 is the one to watch: exactly two full lines must not be followed by an empty
// third. The last line holds the rest, as 150 = 3 * 49 + 3 shows.
TEST(PlotClipboardText, WrapsBase64IntoLinesOf49)
{
    struct Case {
        int length;
        std::vector<int> lines;
    };
    const Case cases[] = {{49, {49}}, {50, {49, 1}}, {98, {49, 49}}, {150, {49, 49, 49, 3}}};
    for (const Case& c : cases) {
        const QStringList lines = wrapClipboardBase64(QString(c.length, 'A')).split('\n');
        std::vector<int> sizes;
        for (const QString& line : lines) {
            sizes.push_back(static_cast<int>(line.size()));
        }
        EXPECT_EQ(sizes, c.lines) << c.length;
    }
}

TEST(PlotClipboardText, StoresKeysRelativeToTheFirstAndOneValueUnlessBroken)
{
    const auto plot = sourcePlot();
    // Flags, count and kind take one byte each and the two floats four each: 3 + 8 = 11. The
    // broken key adds one more float for its second value, which makes 15. A single key has no
    // segment to store.
    EXPECT_EQ(plotKeysToBytes(*plot, 0, 0).size(), 11u); // flags, count, kind, time, value
    EXPECT_EQ(plotKeysToBytes(*plot, 2, 2).size(), 15u); // in and out values
    EXPECT_EQ(plotKeysToBytes(*plot, 0, 0)[0], 0x04);

    const QString text = plotKeysToClipboardText(*plot, 0, 2);
    EXPECT_TRUE(text.startsWith("------------- BEGIN PLOT KEYS -----------\n"));
    EXPECT_TRUE(text.endsWith("\n------------- END PLOT KEYS -------------"));
    const PlotClipboardReadResult read = readPlotKeysFromClipboardText(text);
    ASSERT_EQ(read.error, PlotClipboardError::None);
    ASSERT_EQ(read.keys.size(), 3u);
    // The source times 10, 10.5 and 11 are stored less the first one, so the block can be put at
    // any time by adding the position where it is pasted.
    EXPECT_FLOAT_EQ(read.keys[0].time, 0.0f);
    EXPECT_FLOAT_EQ(read.keys[1].time, 0.5f);
    EXPECT_FLOAT_EQ(read.keys[2].time, 1.0f);
    EXPECT_EQ(read.keys[1].type, 51);
    // A corner key stores one value, and reading it fills both the in and the out value.
    EXPECT_FLOAT_EQ(read.keys[1].outValue, 6.0f);
    EXPECT_FLOAT_EQ(read.keys[2].inValue, 7.0f);
    EXPECT_FLOAT_EQ(read.keys[2].outValue, 8.0f);
    EXPECT_EQ(read.keys[0].segment.type, PlotSegment::Bezier);
    EXPECT_FLOAT_EQ(read.keys[0].segment.inLength, 0.25f);
    EXPECT_FLOAT_EQ(read.keys[0].segment.outCtrl.x, -0.8f);
    EXPECT_EQ(read.keys[1].segment.type, PlotSegment::Linear);
    // A segment is held by the key at its start. The last key of the block has none to its right
    // within the copied range and reads as a line.
    EXPECT_EQ(read.keys[2].segment.type, PlotSegment::Linear);
}

// Text around the markers is ignored and carriage returns inside the wrapped data do not disturb
// it, so keys survive a trip through a mail or a Windows editor.
TEST(PlotClipboardText, ReadsAroundForeignTextAndWindowsLineBreaks)
{
    const QString text = plotKeysToClipboardText(*sourcePlot(), 0, 3);
    QString crlf = text;
    crlf.replace("\n", "\r\n");
    for (const QString& variant : {"mail says:\n" + text + "\nbye", crlf}) {
        const PlotClipboardReadResult read = readPlotKeysFromClipboardText(variant);
        EXPECT_EQ(read.error, PlotClipboardError::None);
        EXPECT_EQ(read.keys.size(), 4u);
    }
}

// The cases follow the stages of reading: finding the markers in order, decoding and
// decompressing, then reading the keys. Each stage has its own error, and the expected one shows
// how far a text got before it was refused.
TEST(PlotClipboardText, RejectsMalformedAndHostileText)
{
    const QString begin = QString::fromLatin1(PlotKeysBeginMarker);
    const QString end = QString::fromLatin1(PlotKeysEndMarker);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QByteArray lyingSize = qCompress(QByteArray(16, 'x'));
    // qCompress puts the uncompressed size in front of the data as four bytes, the highest first.
    // With 0x7f there, the 16 byte block claims almost 2 GB, and the reader has to answer with an
    // error instead of taking the claim for granted.
    lyingSize[0] = char(0x7f); // claims about 2 GB
    struct Case {
        const char* name;
        QString text;
        PlotClipboardError error;
    };
    const Case cases[] = {
        {"empty", "", PlotClipboardError::NoMarkers},
        {"begin only", begin + "\nAAAA", PlotClipboardError::NoMarkers},
        {"end before begin", end + "\n" + begin, PlotClipboardError::NoMarkers},
        {"not base64 of zlib", begin + "\n!!!!\n" + end, PlotClipboardError::Decompress},
        {"lying uncompressed size", begin + "\n" + QString::fromLatin1(lyingSize.toBase64()) + "\n" + end, PlotClipboardError::Decompress},
        {"count 0", textOf([](Sl::Saver& s) { s.writeUInt32("num_keys", 0); }), PlotClipboardError::NoKeys},
        {"more keys claimed than held", textOf([](Sl::Saver& s) {
             s.writeUInt32("num_keys", 5);
             smoothKey(s, 0, 1);
         }), PlotClipboardError::Parse},
        {"count near 2^32", textOf([](Sl::Saver& s) {
             // The count must be checked against the data at hand before it is used to reserve
             // memory or in a product, where a number this large could wrap round to a small one.
             s.writeUInt32("num_keys", 0xffffffffu);
             smoothKey(s, 0, 1);
         }), PlotClipboardError::Parse},
        {"unknown key kind", textOf([](Sl::Saver& s) {
             s.writeUInt32("num_keys", 1);
             s.writeUInt8("type", 49);
             s.writeFloat("time", 0);
             s.writeFloat("value", 0);
         }), PlotClipboardError::Parse},
        {"unknown segment type", textOf([](Sl::Saver& s) {
             s.writeUInt32("num_keys", 2);
             smoothKey(s, 0, 1);
             smoothKey(s, 1, 1);
             // The segment follows the two keys it joins. The types in use are 0 for a line and 1
             // for a Bezier segment with its handles, so 2 has no meaning here.
             s.writeUInt8("seg_type", 2);
         }), PlotClipboardError::Parse},
        {"NaN value", textOf([nan](Sl::Saver& s) {
             s.writeUInt32("num_keys", 1);
             smoothKey(s, 0, nan);
         }), PlotClipboardError::Parse},
        {"infinite time", textOf([inf](Sl::Saver& s) {
             s.writeUInt32("num_keys", 1);
             smoothKey(s, inf, 0);
         }), PlotClipboardError::Parse},
        {"NaN handle", textOf([nan](Sl::Saver& s) {
             s.writeUInt32("num_keys", 2);
             smoothKey(s, 0, 1);
             smoothKey(s, 1, 1);
             s.writeUInt8("seg_type", 1);
             // The six floats are the direction and length of the two handles. One NaN among them
             // is enough to refuse the block, since it would otherwise spread through every later
             // calculation on the segment.
             for (float v : {1.0f, 0.0f, 0.3f, -1.0f, nan, 0.3f}) {
                 s.writeFloat("h", v);
             }
         }), PlotClipboardError::Parse},
        {"times going back", textOf([](Sl::Saver& s) {
             s.writeUInt32("num_keys", 2);
             smoothKey(s, 0, 1);
             // The second key lies before the first. A curve's keys are in order of time, and a
             // block that breaks this could not be inserted as one piece.
             smoothKey(s, -1, 1);
             s.writeUInt8("seg_type", 0);
         }), PlotClipboardError::Parse},
    };
    for (const Case& c : cases) {
        const PlotClipboardReadResult read = readPlotKeysFromClipboardText(c.text);
        EXPECT_EQ(read.error, c.error) << c.name;
        // A refused text must yield no keys at all, not those read before the fault was met.
        EXPECT_TRUE(read.keys.empty()) << c.name;
    }
    EXPECT_EQ(plotClipboardErrorMessage(PlotClipboardError::Parse), "Failed to parse clipboard data");
}

// The target curve: smooth keys (0, 0), (1, 1), (2, 0), linear.
class PlotPasteTest : public PlotEdFixture {
protected:
    void SetUp() override
    {
        // The base class makes the widget, so it comes first. The paint at the end gives the
        // canvas its size, without which the pixel positions used for pasting could not be
        // converted.
        PlotEdFixture::SetUp();
        target = makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
        widget->addPlot(target, "target", Qt::red);
        paint();
    }

    // Puts keys first..last of the source curve on the clipboard with Ctrl+C in another widget.
    void copyFromSource(size_t first, size_t last)
    {
        // The source widget ends with this function, while the text stays on the clipboard. Its
        // curve runs from time 10 to 12, far from the target, so a paste that failed to move the
        // block would stand out.
        PlotEdWidget source(new QToolBar(widget.get()));
        source.resize(400, 300);
        source.addPlot(sourcePlot(), "source", Qt::blue);
        source.canvas()->grab();
        source.selectKey({first, PlotKeySide::Whole});
        if (last != first) {
            // Only the two outer keys are selected. Copying takes everything from the first to the
            // last selected key, so the keys between them come along.
            source.selectKey({last, PlotKeySide::Whole});
        }
        QTest::keyClick(&source, Qt::Key_C, Qt::ControlModifier);
    }

    void startPaste(QPoint at)
    {
        // The pointer has to be over the canvas before Ctrl+V: with the pointer elsewhere the
        // paste would start from the selected key or the centre of the view. Expects keys on the
        // clipboard, otherwise the check for KeyPaste fails.
        QCursor::setPos(widget->canvas()->mapToGlobal(at));
        key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(isIn<KeyPaste>());
        move(at);
    }

    std::vector<float> times() const
    {
        std::vector<float> result;
        for (size_t k = 0; k < target->numKeys(); ++k) {
            result.push_back(target->key(k).time());
        }
        return result;
    }

    std::shared_ptr<Plot> target;
};

// Pixel 150 is time 0.5, so the block of span 1 lands on 0.5, 1 and 1.5. The old keys at 1 and 2
// lie after the insertion point and move by that span to 2 and 3, while the key at 0 stays. The
// pasted keys end up selected, as one edit.
TEST_F(PlotPasteTest, InsertPlacesTheBlockAtTheCursorAndMovesLaterKeysAside)
{
    copyFromSource(0, 2);
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    startPaste({150, 120});
    EXPECT_FLOAT_EQ(widget->stateMachine().currentAs<KeyPaste>()->duration(), 1.0f);
    EXPECT_EQ(*target, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)})); // nothing placed yet
    press({150, 120});
    release({150, 120});
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(target->key(1).inValue(), 5.0f);
    EXPECT_EQ(target->key(3).type(), PlotKeyBroken::TypeCode);
    EXPECT_FLOAT_EQ(target->key(3).outValue(), 8.0f);
    // Joins to the old keys are lines; the copied Bezier stays with its handles.
    EXPECT_EQ(target->segment(0).type, PlotSegment::Linear);
    EXPECT_EQ(target->segment(1).type, PlotSegment::Bezier);
    EXPECT_FLOAT_EQ(target->segment(1).inLength, 0.25f);
    EXPECT_EQ(target->segment(2).type, PlotSegment::Linear);
    EXPECT_EQ(target->segment(3).type, PlotSegment::Linear);
    EXPECT_EQ(widget->selectedKeyCount(), 3u);
    EXPECT_EQ(widget->selectedKey(0).key, 1u);
}

TEST_F(PlotPasteTest, InsertAndReplaceBordersFollowTheBlockSpan)
{
    struct Case {
        const char* name;
        size_t first;
        size_t last;
        int pixelX;
        bool replace;
        std::vector<float> times;
    };
    // Inserting shifts old keys at or after the cursor by the span of the block. At time -0.5 with
    // span 0.5 all three move by 0.5, and a single key has span 0 and shifts nothing. Replacing
    // removes the old keys within the span, borders included: a block over 1 to 2 takes out the
    // keys at 1 and 2.
    const Case cases[] = {
        {"one key on a key: nothing shifts", 1, 1, 200, false, {0, 1, 1, 2}},
        {"before all keys: all shift", 0, 1, 50, false, {-0.5f, 0, 0.5f, 1.5f, 2.5f}},
        {"after all keys: none shift", 0, 1, 350, false, {0, 1, 2, 2.5f, 3}},
        {"replace one key: only that time", 1, 1, 200, true, {0, 1, 2}},
        {"replace includes both borders", 0, 2, 200, true, {0, 1, 1.5f, 2}},
    };
    for (const Case& c : cases) {
        *target = *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
        copyFromSource(c.first, c.last);
        startPaste({c.pixelX, 150});
        if (c.replace) {
            // Shift is pressed before the click and held through it, because the mode is read when
            // the block is placed. It is let go at the end so that the next case starts in insert
            // mode.
            keyPress(Qt::Key_Shift, Qt::ShiftModifier);
            ASSERT_TRUE(widget->stateMachine().currentAs<KeyPaste>()->isReplaceMode());
        }
        press({c.pixelX, 150});
        release({c.pixelX, 150});
        keyRelease(Qt::Key_Shift);
        EXPECT_EQ(times(), c.times) << c.name;
    }
}

TEST_F(PlotPasteTest, FirstKeyLandsOnTheUnsnappedCursorTime)
{
    ASSERT_TRUE(widget->isSnapToGridOn());
    copyFromSource(0, 1);
    startPaste({163, 150});
    // The release alone places the block, no press is needed on the canvas.
    release({163, 150});
    const float x = widget->pixelsToUnits({163, 150}).x;
    EXPECT_FLOAT_EQ(target->key(1).time(), x);
    // The expected time is computed by the same conversion the editor uses, so exact float
    // comparison is fair: pixel 163 is 0.63, and the second key follows half a unit later, at the
    // distance it had in the source.
    EXPECT_FLOAT_EQ(target->key(2).time(), x + 0.5f);
}

TEST_F(PlotPasteTest, PreviewSwitchesModeAtOnceCancelsAndPansWithoutPlacing)
{
    copyFromSource(0, 2);
    startPaste({150, 150});
    // Refers to the state the machine is in now, so it is read only while the paste goes on and no
    // more after Escape.
    const KeyPaste* paste = widget->stateMachine().currentAs<KeyPaste>();
    ASSERT_TRUE(paste);
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::CrossCursor);
    keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(paste->isReplaceMode());
    keyRelease(Qt::Key_Shift);
    EXPECT_FALSE(paste->isReplaceMode());

    QSignalSpy view(widget.get(), &PlotEdWidget::viewChanged);
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    // The view stays usable while a paste is pending: a right drag pans and the wheel zooms, and
    // neither places the block nor ends the preview. The 30 pixels to the right move the centre
    // from 1 to 0.7.
    press({150, 150}, Qt::RightButton);
    move({180, 150});
    release({180, 150}, Qt::RightButton);
    EXPECT_EQ(view.count(), 1);
    EXPECT_NEAR(widget->viewPos().x, 0.7f, 1e-5);
    wheel({180, 150}, 120);
    EXPECT_TRUE(isIn<KeyPaste>());
    EXPECT_EQ(edited.count(), 0);

    key(Qt::Key_Escape);
    EXPECT_TRUE(isIn<Idle>());
    // The preview must not have written to the curve, so cancelling has nothing to take back and
    // sends no edit.
    EXPECT_EQ(*target, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}));
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::ArrowCursor);
}

// By keys alone, with the pointer away from the canvas: Ctrl+V starts the paste at the selected
// key's time (else at the view's centre), the keys move it, Return, Enter or Space place it
// (Shift replacing) as one edit, Escape leaves the curve as it was; a screen reader hears where
// the paste stands.
TEST_F(PlotPasteTest, ByKeysThePasteStartsAtTheSelectedKeyAndReturnPlacesIt)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    struct Case {
        const char* name;
        boost::optional<Qt::Key> choose; // the key that selects a key before Ctrl+V
        float start;                     // where the preview starts
        std::vector<Step> steps;         // then, up to the key that places it
        std::vector<float> times;
    };
    // The copied block has two keys with a span of 0.5. Placed at 2 it gives 2 and 2.5, and the
    // old key at 2 moves to 2.5 as well. The case with Home and End walks 2, 0, 2, then one grid
    // step left to 1, so the block gives 1 and 1.5 and the old keys move to 1.5 and 2.5.
    const std::vector<Case> cases = {
        {"Return at the selected key", Qt::Key_End, 2, {{Qt::Key_Return, {}}}, {0, 1, 2, 2.5f, 2.5f}},
        {"Enter at the first key", Qt::Key_Home, 0, {{Qt::Key_Enter, {}}}, {0, 0.5f, 0.5f, 1.5f, 2.5f}},
        {"Space after Ctrl+Left to the key before", Qt::Key_End, 2,
         {{Qt::Key_Left, Qt::ControlModifier}, {Qt::Key_Space, {}}}, {0, 1, 1.5f, 1.5f, 2.5f}},
        {"Right moves it a grid step", Qt::Key_Home, 0, {{Qt::Key_Right, {}}, {Qt::Key_Return, {}}},
         {0, 1, 1.5f, 1.5f, 2.5f}},
        {"Home and End go to the first and last key", Qt::Key_End, 2,
         {{Qt::Key_Home, {}}, {Qt::Key_End, {}}, {Qt::Key_Left, {}}, {Qt::Key_Return, {}}}, {0, 1, 1.5f, 1.5f, 2.5f}},
        {"nothing selected: the view's centre", boost::none, 1, {{Qt::Key_Return, {}}}, {0, 1, 1.5f, 1.5f, 2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *target = *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
        widget->clearKeySelection();
        copyFromSource(0, 1);
        // Moves the pointer off the canvas, so that the start can come from the selected key or
        // the view and not from wherever the pointer was left.
        QCursor::setPos(widget->canvas()->mapToGlobal(QPoint(-200, -200)));
        if (c.choose) {
            key(*c.choose);
        }
        QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
        key(Qt::Key_V, Qt::ControlModifier);
        const KeyPaste* paste = widget->stateMachine().currentAs<KeyPaste>();
        ASSERT_TRUE(paste);
        EXPECT_FLOAT_EQ(paste->position(), c.start);
        // The description of the canvas is rebuilt from the state of the paste, so it has to name
        // the same time as position().
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget->canvas())->text(QAccessible::Description).toStdString(),
                  QString("Pasting 2 keys at time %1: Return places them, Escape cancels").arg(c.start).toStdString());
        for (const Step& step : c.steps) {
            key(step.key, step.mods);
        }
        EXPECT_TRUE(isIn<Idle>());
        EXPECT_EQ(times(), c.times);
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(widget->selectedKeyCount(), 2u) << "the pasted keys are selected";
    }

    // Shift replaces the keys the block spans; Escape cancels.
    *target = *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
    key(Qt::Key_End);
    key(Qt::Key_V, Qt::ControlModifier);
    keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    key(Qt::Key_Return, Qt::ShiftModifier);
    keyRelease(Qt::Key_Shift);
    // The block at 2 spans 2 to 2.5, so in replace mode the old key at 2 is dropped instead of
    // moved, leaving four keys and not five. The clipboard still holds the two keys from the last
    // case.
    EXPECT_EQ(times(), (std::vector<float>{0, 1, 2, 2.5f}));
    *target = *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    key(Qt::Key_Home);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Right);
    key(Qt::Key_Escape);
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_EQ(*target, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}));
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(PlotPasteTest, RoundTripsKeysIntoAnotherWidgetByCopyAndPaste)
{
    copyFromSource(1, 3);
    startPaste({250, 150});
    release({250, 150});
    ASSERT_EQ(target->numKeys(), 6u);
    EXPECT_EQ(times(), (std::vector<float>{0, 1, 1.5f, 2, 3, 3.5f}));
    EXPECT_EQ(target->key(2).type(), PlotKeyCorner::TypeCode);
    EXPECT_FLOAT_EQ(target->key(3).inValue(), 7.0f);
    EXPECT_FLOAT_EQ(target->key(4).inValue(), 0.0f);
}

// The text is well wrapped but claims three keys and holds one. The editor must report this
// through its error signal, start no preview and leave the curve alone. Text without markers takes
// the same way with a message of its own.
TEST_F(PlotPasteTest, HostileClipboardReportsAnErrorAndStaysIdle)
{
    QSignalSpy errors(widget.get(), &PlotEdWidget::error);
    QGuiApplication::clipboard()->setText(textOf([](Sl::Saver& s) {
        s.writeUInt32("num_keys", 3);
        smoothKey(s, 0, 1);
    }));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(isIn<Idle>());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toInt(), 0);
    EXPECT_EQ(errors[0][1].toString(), "Failed to parse clipboard data");

    QGuiApplication::clipboard()->setText("hello");
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors[1][1].toString(), "Clipboard does not contain valid plot keys");
    EXPECT_EQ(*target, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}));
}

// Ctrl+C with nothing selected must not overwrite the clipboard with an empty block, or the user
// would lose what was there before.
TEST_F(PlotPasteTest, CopyWithoutSelectionKeepsTheClipboard)
{
    QGuiApplication::clipboard()->setText("kept");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// The curve is exchanged while the preview runs, which has to end the paste. The Escape and the
// release that follow are then ordinary input in Idle and may neither place the block in the new
// curve nor write back a copy of the old one.
TEST_F(PlotPasteTest, ClearingCurvesDuringThePreviewLeavesNoStaleCopy)
{
    copyFromSource(0, 1);
    startPaste({150, 150});
    auto fresh = makePlot({smooth(5, 5)});
    widget->setPlot(0, fresh, boost::none, boost::none, true);
    EXPECT_TRUE(isIn<Idle>());
    key(Qt::Key_Escape);
    release({150, 150});
    EXPECT_EQ(*fresh, *makePlot({smooth(5, 5)}));
}

} // namespace PlotClipboardTests

} // namespace
