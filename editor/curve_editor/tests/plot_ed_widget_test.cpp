/*
 * Exercises the curve editor widget through its setters, toolbar actions and modal key dialog,
 * then checks the resulting view, selection, curve data and signals. GoogleTest builds a new
 * fixture object for each test, so changes one test makes to the view or the plots are not carried
 * on purpose into the next. Curves are held by shared pointers, which lets a test look at a key
 * after the widget has edited or replaced the curve. Signal spies are attached just before the
 * step they measure, so their counts leave out the earlier setup.
 */
#include "plot_ed_fixture.h"

#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_style.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/vector_serializers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <functional>

using PlotEdWidgetTest = PlotEdFixture;

TEST_F(PlotEdWidgetTest, FitViewFramesCurvesAndWidensDegenerateAxes)
{
    struct Case {
        const char* name;
        std::shared_ptr<Plot> plot;
        glm::vec2 pos;
        glm::vec2 size;
    };
    // The view position is the centre of the framed area, and each span gets a tenth added: the
    // ramp covers 0 to 2 in time, giving centre 1 and size 2.2. An axis without extent falls back
    // to the range 0 to 1 instead of centring on its value, so the flat curve at 3 still gets
    // centre 0.5 and size 1.1 vertically.
    const Case cases[] = {
        {"no plots", nullptr, {0.5f, 0.5f}, {1.1f, 1.1f}},
        {"one key", makePlot({smooth(5, 7)}), {0.5f, 0.5f}, {1.1f, 1.1f}},
        {"flat curve", makePlot({smooth(2, 3), smooth(4, 3)}), {3.0f, 0.5f}, {2.2f, 1.1f}},
        {"ramp", makePlot({smooth(0, -1), smooth(2, 1)}), {1.0f, 0.0f}, {2.2f, 2.2f}},
    };
    for (const Case& c : cases) {
        // The widget is shared by all the cases, so a curve left from the previous one would widen
        // the frame.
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
    // With a step of 0.1 the snapping distance is 0.02: 0.315 is 0.015 from 0.3 and snaps, while
    // 0.35 lies midway between two lines and stays. The negative input checks that the distance is
    // measured the same way below zero.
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

TEST_F(PlotEdWidgetTest, PixelConversionsRoundTrip)
{
    paint();
    // One unit is 100 pixels here, and pixel y grows downwards: going from (0, 0) to (2, 1) adds
    // 200 to x and takes 100 from y.
    EXPECT_EQ(widget->unitsToPixelsInt({0, 0}), QPoint(100, 200));
    EXPECT_EQ(widget->unitsToPixelsInt({2, 1}), QPoint(300, 100));
    const glm::vec2 u = widget->pixelsToUnits({250, 50});
    EXPECT_NEAR(u.x, 1.5f, 1e-6);
    EXPECT_NEAR(u.y, 1.5f, 1e-6);
    EXPECT_EQ(widget->unitsToPixelsScale({1, 1}), glm::vec2(100, 100));
    EXPECT_TRUE(widget->isInView({0, 0}, {2, 1}));
    EXPECT_FALSE(widget->isInView({0, 0}, {3.5f, 1}));
}

TEST_F(PlotEdWidgetTest, ViewStateRoundTripsAndVersionZeroHasNoColorRepresentation)
{
    widget->setViewPos({3, 4});
    widget->setViewSize({5, 6});
    // Snapping is on at the start, so this turns it off; the state to be saved then differs from
    // the initial one and the load has something to restore.
    widget->onToolbarSnap();
    widget->onToolbarPlotColorGradient();
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    widget->saveViewState(saver);
    // Kept in a local because the loader is given a raw pointer into these bytes, which must stay
    // valid while it reads.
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
        // The group lives in its own scope so that it is closed before the bytes are taken.
        Sl::SaverGroup group("plot_ed", old, 0);
        Sl::saveVec2("view_pos", old, {1, 2});
        Sl::saveVec2("view_size", old, {3, 4});
        old.writeBool("show_grid", false);
        old.writeBool("snap_to_grid", true);
    }
    const std::vector<uint8_t> oldBytes = old.bytes();
    Sl::LoaderBinArray oldLoader(oldBytes.data(), static_cast<uint32_t>(oldBytes.size()));
    other.loadViewState(oldLoader);
    EXPECT_EQ(other.viewSize(), glm::vec2(3, 4));
    EXPECT_FALSE(other.showGrid());
    // The old state has no field for the gradient, and the gradient was on from the previous load.
    // A missing field therefore has to reset it to off, not leave it as it was.
    EXPECT_FALSE(other.showColorGradient());
    EXPECT_TRUE(other.colorStrip()->isHidden());
}

TEST_F(PlotEdWidgetTest, PlotListKeepsActivePlotAndViewConsistent)
{
    widget->addPlot(makePlot({smooth(0, 0)}), "a", Qt::red);
    // The first plot added becomes active by itself; adding more does not move the choice.
    EXPECT_EQ(widget->activePlotIndex(), size_t(0));
    widget->addPlot(makePlot({smooth(0, 0)}), "b", Qt::green);
    widget->addPlot(makePlot({smooth(0, 0)}), "c", Qt::blue);
    widget->setActivePlot(2);
    widget->removePlot(0);
    // The active index follows its plot: removing plot 0 shifts the active one from 2 to 1.
    EXPECT_EQ(widget->activePlotIndex(), size_t(1));
    widget->removePlot(1);
    // Removing the active plot leaves none active, although "b" is still in the list, and the loop
    // actions are hidden with it.
    EXPECT_FALSE(widget->activePlotIndex());
    EXPECT_FALSE(widget->actionLoopLeft()->isVisible());

    widget->setViewPos({7, 8});
    widget->clearPlots();
    EXPECT_EQ(widget->plotCount(), 0u);
    EXPECT_EQ(widget->viewPos(), glm::vec2(7, 8));
    EXPECT_EQ(widget->viewSize(), glm::vec2(4, 3));
}

TEST_F(PlotEdWidgetTest, ToolBarFollowsSelectionAndPlotCount)
{
    widget->addPlot(makePlot({smooth(0, 0), corner(1, 1), broken(2, 0, 1)}, {0, 1}), "a", Qt::red);
    EXPECT_TRUE(widget->actionLoopLeft()->isVisible());
    EXPECT_FALSE(widget->actionKeySmooth()->isVisible());
    EXPECT_FALSE(widget->actionColorGradient()->isVisible());

    widget->selectKey({1, PlotKeySide::Whole});
    // After a selection made from code the test refreshes the toolbar itself; the triggered
    // actions below need no such call.
    widget->updateToolbar();
    EXPECT_TRUE(widget->actionKeySmooth()->isVisible());
    EXPECT_TRUE(widget->actionKeyCorner()->isChecked());
    EXPECT_FALSE(widget->actionSegLinear()->isVisible());

    widget->selectSegment(0);
    widget->updateToolbar();
    // Segment 0 joins a smooth key and a corner key, so neither kind can be shown as checked.
    EXPECT_FALSE(widget->actionKeySmooth()->isChecked()); // mixed kinds
    EXPECT_FALSE(widget->actionKeyCorner()->isChecked());
    EXPECT_TRUE(widget->actionSegLinear()->isVisible());
    EXPECT_TRUE(widget->actionSegLinear()->isChecked());

    widget->actionSegBezier()->trigger();
    EXPECT_TRUE(widget->plot(0)->segment(0).isBezier());
    EXPECT_TRUE(widget->actionSegBezier()->isChecked());

    // Plots without keys count as well: the gradient action, hidden with one plot, shows with
    // three.
    widget->addPlot(makePlot({}), "b", Qt::green);
    widget->addPlot(makePlot({}), "c", Qt::blue);
    EXPECT_TRUE(widget->actionColorGradient()->isVisible());
    QSignalSpy shown(widget.get(), &PlotEdWidget::showColorGradientChanged);
    widget->actionColorGradient()->trigger();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(widget->colorStrip()->isHidden());

    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    // Plot 0 is still the active one, so the loop applies to it and is reported as a single edit.
    widget->actionLoopLeft()->trigger();
    EXPECT_TRUE(widget->plot(0)->loopedBack());
    EXPECT_TRUE(widget->actionLoopLeft()->isChecked());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(PlotEdWidgetTest, SelectAllSelectsEveryKeyAndSegment)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    widget->onActionSelectAll();
    // The broken key has two sides but counts as one key; its In side alone still reports as
    // selected.
    EXPECT_EQ(widget->selectedKeyCount(), 3u);
    EXPECT_EQ(widget->selectedSegmentCount(), 2u);
    EXPECT_TRUE(widget->isKeySelected({1, PlotKeySide::In}));
}

TEST_F(PlotEdWidgetTest, KeyDialogClampsTimeBetweenNeighboursAndEditsTheSideUnderTheCursor)
{
    widget->addPlot(makePlot({smooth(0, 0), broken(1, 1, 2), smooth(2, 0)}), "a", Qt::red);
    paint();
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    double shownY = 0;
    double shownX = 0;
    // Set up before the dialog is run, because the callback has to act while the dialog is open.
    ModalResponder responder([&](QDialog* dialog) {
        auto* spinX = dialog->findChild<QDoubleSpinBox*>("spinX");
        auto* spinY = dialog->findChild<QDoubleSpinBox*>("spinY");
        ASSERT_TRUE(spinX && spinY);
        EXPECT_EQ(dialog->windowTitle(), "Key Value");
        EXPECT_EQ(spinX->decimals(), 4);
        EXPECT_EQ(spinX->locale().decimalPoint(), ".");
        shownY = spinY->value();
        spinY->setValue(5.5);
        spinX->setValue(3.0);
        shownX = spinX->value();
        dialog->close();
    });
    widget->execKeyEditDialog(0, {1, PlotKeySide::Out});
    EXPECT_EQ(responder.seen(), 1);
    const PlotKey& k = widget->plot(0)->key(1);
    // The dialog was opened for the Out side, so it shows 2, the outgoing value, and the edit must
    // leave the incoming value at 1.
    EXPECT_DOUBLE_EQ(shownY, 2.0);
    EXPECT_FLOAT_EQ(k.outValue(), 5.5f);
    EXPECT_FLOAT_EQ(k.inValue(), 1.0f);
    // The entered time 3 lies past the next key at 2, so it is clamped to the largest float below
    // 2, which keeps the key times strictly increasing.
    EXPECT_FLOAT_EQ(k.time(), 2.0f - 1.1920929e-7f);
    // With four decimals the box shows the clamped time as 2.0000, hence the wider tolerance.
    EXPECT_NEAR(shownX, 2.0, 1e-4);
    // One notification for each spin box changed.
    EXPECT_EQ(edited.count(), 2);
    EXPECT_FALSE(widget->keyEditing());
}

TEST_F(PlotEdWidgetTest, KeyDialogIgnoresEditsOnceItsCurveWasReplaced)
{
    auto original = makePlot({smooth(0, 0), smooth(1, 1)});
    widget->addPlot(original, "a", Qt::red);
    paint();
    auto replacement = makePlot({smooth(0, 3)});
    ModalResponder responder([&](QDialog* dialog) {
        // The replacement has a single key, so index 1, for which the dialog was opened, no longer
        // exists. Later edits must reach neither the old curve nor the new one.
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

TEST_F(PlotEdWidgetTest, StyleWritesNotifyOnlyOnChange)
{
    PlotEdStyle* style = widget->plotEdStyle();
    QSignalSpy changed(style, &PlotEdStyle::stylePropertyChanged);
    // These two writes repeat the values already set, so they must not notify.
    style->setKeySize(4);
    style->setCurveHandleColor(QColor(64, 64, 64));
    EXPECT_EQ(changed.count(), 0);
    style->setKeySize(6);
    // Goes through Qt's property system, where setProperty returns true only for a property
    // declared on the class; the write must notify just as a direct setter does.
    EXPECT_TRUE(style->setProperty("curveWidth", 2.5f));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(style->curveWidth(), 2.5f);
    EXPECT_TRUE(style->isHidden());
}

TEST_F(PlotEdWidgetTest, FadedColourBlendsTowardsTheStyleColour)
{
    const QColor faded = widget->fadeColor(QColor(255, 0, 0));
    // The result matches an even mix with a mid grey of 128: (255 + 128) / 2 gives 191 with the
    // fraction dropped, and 128 / 2 gives 64.
    EXPECT_EQ(faded, QColor(191, 64, 64));
}
