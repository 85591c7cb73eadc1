/*
 * Renders the curve editor and the small curve preview into images and compares single pixels with
 * positions worked out from the view. A test sets up curves, view and selection first and grabs
 * afterwards, so a pixel shows the state at the moment of the grab. Unless a test changes the
 * view, the fixture's canvas is 400 by 300 pixels, shows 4 by 3 units and is centred on (1, 0.5).
 * A point (t, v) then lands at pixel (100 + 100 t, 200 - 100 v), and the pixel numbers in the
 * tests rest on that mapping.
 */
#include "plot_ed_fixture.h"

#include "curve_editor/plot_ed_style.h"
#include "curve_editor/plot_preview.h"
#include "qt_ext/testing/qt_test_files.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver_bin_flex.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

using PlotEdPaintingTest = PlotEdFixture;

namespace {

// Renders the canvas at once and needs no window on screen, so a grab straight after a change
// already shows it.
QImage grabCanvas(PlotEdWidget& w)
{
    return w.canvas()->grab().toImage();
}

QString outputPath(const char* name)
{
    return QDir(QStringLiteral(CURVE_EDITOR_TEST_OUTPUT_DIR)).filePath(QString::fromLatin1(name));
}

} // namespace

TEST_F(PlotEdPaintingTest, ScreenshotOfSeveralCurves)
{
    PlotEdWidget editor;
    editor.resize(720, 420);
    auto red = makePlot({smooth(0, 0.1f), smooth(0.3f, 0.9f), smooth(0.7f, 0.4f), smooth(1, 0.8f)}, {1, 1, 1});
    for (size_t k = 0; k < red->numKeys(); ++k) {
        red->updateSmoothTangents(k, {500, 300});
    }
    auto green = makePlot({corner(0, 0.2f), broken(0.5f, 0.7f, 0.3f), corner(1, 0.6f)});
    green->setLoopedBack(true);
    green->setLoopedFront(true);
    auto blue = makePlot({smooth(0, 0.9f), smooth(1, 0.1f)});
    editor.addPlot(red, "Red", QColor(230, 60, 60));
    editor.addPlot(green, "Green", QColor(60, 180, 60));
    editor.addPlot(blue, "Blue", QColor(60, 90, 230));
    editor.setShowColorGradient(true);
    editor.setViewPos({0.7f, 0.5f});
    editor.setViewSize({2.2f, 1.3f});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, utils::testing::HangGuardMs));
    editor.canvas()->grab();
    editor.setActivePlot(0);
    editor.selectKey({1, PlotKeySide::Whole});
    editor.selectKey({2, PlotKeySide::Whole});
    editor.setHoverPoint(glm::vec2(0.15f, red->value(0.15f)));
    editor.updateToolbar();
    QCoreApplication::processEvents(); // the tool bar lays out its newly shown actions
    // Keys 1 and 2 of the red curve are both smooth, so the action for that kind must be offered
    // and ticked.
    EXPECT_TRUE(editor.actionKeySmooth()->isVisible());
    EXPECT_TRUE(editor.actionKeySmooth()->isChecked());
    const QImage image = editor.grab().toImage();
    ASSERT_TRUE(QtTestFiles::savePicture(image, outputPath("plot_ed_widget.png")));

    // The colour strip shows the three curves as a colour at each column.
    const QImage strip = editor.colorStrip()->grab().toImage();
    const float W = editor.canvasSize()->x;
    // The middle column stands for time viewPos().x, here 0.7, so time 0.5 lies 0.2 units, or 0.2
    // * W / 2.2 pixels, to its left.
    const int column = static_cast<int>(W / 2 + (0.5f - editor.viewPos().x) * W / editor.viewSize().x);
    // The cast to int moved the column slightly off time 0.5. The curves are therefore sampled at
    // the column's own time, as the exact colour comparison could otherwise be off by one level.
    const float t = (column - W / 2) * editor.viewSize().x / W + editor.viewPos().x;
    // The curves supply red, green and blue in the order they were added, scaled to 255 and
    // truncated rather than rounded.
    const QColor expected(static_cast<int>(red->value(t) * 255), static_cast<int>(green->value(t) * 255), static_cast<int>(blue->value(t) * 255));
    EXPECT_EQ(strip.pixelColor(column, 12), expected);

    // The paste preview over the same curves.
    editor.setActivePlot(1);
    // The copied keys come from the green curve, and the blue one is made active before pasting,
    // so source and target differ.
    editor.selectKey({0, PlotKeySide::Whole});
    editor.selectKey({1, PlotKeySide::Whole});
    QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
    editor.setActivePlot(2);
    QCursor::setPos(editor.canvas()->mapToGlobal(QPoint(400, 200)));
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    // Without this state the picture below would show no preview, so the test stops here if the
    // paste did not start.
    ASSERT_TRUE(editor.stateMachine().currentAs<PlotEdStates::KeyPaste>());
    QCoreApplication::processEvents();
    ASSERT_TRUE(QtTestFiles::savePicture(editor.grab().toImage(), outputPath("plot_ed_paste_preview.png")));
}

TEST_F(PlotEdPaintingTest, ColourStripShowsOutOfRangeValuesAsARedMarkAndNeedsThreeCurves)
{
    // Two keys at time 0.5 make a step from 1 to 1.0001. Red is thus exactly at the upper limit
    // before the step and barely above it afterwards, which tests the limit itself as in range.
    widget->addPlot(makePlot({smooth(-10, 1), smooth(0.5f, 1), smooth(0.5f, 1.0001f), smooth(10, 1.0001f)}), "r", Qt::red);
    widget->addPlot(makePlot({smooth(-10, 0.5f), smooth(10, 0.5f)}), "g", Qt::green);
    widget->addPlot(makePlot({smooth(-10, 0), smooth(10, 0)}), "b", Qt::blue);
    widget->setShowColorGradient(true);
    paint();
    // The strip is as wide as the canvas, so its columns use the same times: column 50 is 1 + (50
    // - 200) / 100 = -0.5 and column 300 is 2.
    QImage strip(400, 24, QImage::Format_RGB32);
    strip.fill(Qt::black);
    {
        QPainter painter(&strip);
        widget->paintColorStrip(painter);
    }
    EXPECT_EQ(strip.pixelColor(50, 0), QColor(255, 127, 0)); // time -0.5: in range
    EXPECT_EQ(strip.pixelColor(300, 10), QColor(255, 0, 0)); // time 2: red above 1
    EXPECT_EQ(strip.pixelColor(300, 2), QColor(Qt::black));  // the mark is 12 pixels high
    EXPECT_EQ(strip.pixelColor(300, 20), QColor(Qt::black));

    // A stored flag can show the strip with two curves: it then stays empty.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    // The state is saved while three curves exist and the strip is on. Loading it after one curve
    // is gone brings the flag back with too few curves.
    widget->saveViewState(saver);
    widget->removePlot(2);
    const std::vector<uint8_t> bytes = saver.bytes();
    // The loader gets a raw pointer, so the bytes stay in a named vector until the loading is
    // done.
    Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    widget->loadViewState(loader);
    strip.fill(Qt::black);
    {
        QPainter painter(&strip);
        widget->paintColorStrip(painter);
    }
    EXPECT_EQ(strip.pixelColor(50, 12), QColor(Qt::black));
}

TEST_F(PlotEdPaintingTest, GridUsesMainLinesAtEveryTenthStep)
{
    widget->resize(300, 300);
    widget->setViewPos({0.5f, 0.5f});
    widget->setViewSize({2, 2});
    // At 150 pixels per unit, x = 0.9 falls on column 150 + 0.4 * 150 = 210 and x = 1.0 on column
    // 225. Row 158 lies between the horizontal lines at 0.5 (row 150) and 0.4 (row 165), so only
    // vertical lines can colour it.
    const QImage image = grabCanvas(*widget);
    // Step 0.1: x = 0.9 is an odd line in the second colour, x = 1.0 a main line between labels.
    const QColor second = image.pixelColor(210, 158);
    const QColor main = image.pixelColor(225, 158);
    // The main line is told by its red tint, while the second colour is close to neutral grey.
    EXPECT_GT(main.red() - main.green(), 10);
    EXPECT_LT(std::abs(second.red() - second.green()), 6);
    EXPECT_NE(second, image.pixelColor(217, 158)); // between lines: background
}

TEST_F(PlotEdPaintingTest, SelectionHighlightsSegmentsAndBrokenKeySides)
{
    widget->addPlot(makePlot({smooth(-1, 0.5f), broken(1, 0.5f, 0.5f), smooth(3, 0.5f)}), "a", QColor(255, 0, 0));
    paint();
    widget->selectKey({1, PlotKeySide::Out});
    QImage image = grabCanvas(*widget);
    // The key at pixel (200, 150): only the right-pointing triangle is filled white.
    EXPECT_EQ(image.pixelColor(202, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(197, 150), QColor(255, 0, 0));
    EXPECT_LT(image.pixelColor(250, 150).green(), 60); // segment 1 not selected yet

    // Segment 1 runs from the Out side of key 1 to key 2. With both ends selected it becomes
    // selected itself, although no call names it.
    widget->selectKey({2, PlotKeySide::Whole});
    ASSERT_TRUE(widget->isSegmentSelected(1));
    image = grabCanvas(*widget);
    EXPECT_GT(image.pixelColor(250, 150).green(), 150); // white line over the red one
    // Column 150 lies on segment 0, which stays unselected because neither key 0 nor the In side
    // of key 1 is.
    EXPECT_LT(image.pixelColor(150, 150).green(), 60);
}

TEST_F(PlotEdPaintingTest, TheChosenHandleIsFilledWhiteAsASelectedKeyIs)
{
    // Handles at (0.33, 0) and (0.67, 1): pixels (133, 200) and (167, 100).
    widget->addPlot(makePlot({smooth(0, 0), smooth(1, 1)}, {PlotSegment::Bezier}), "a", QColor(255, 0, 0));
    paint();
    const QColor handle = widget->plotEdStyle()->curveHandleColor();
    QImage image = grabCanvas(*widget);
    EXPECT_EQ(image.pixelColor(133, 200), handle);
    EXPECT_EQ(image.pixelColor(167, 100), handle);
    widget->chooseHandle({1, PlotKeySide::InHandle});
    image = grabCanvas(*widget);
    EXPECT_EQ(image.pixelColor(167, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(133, 200), handle);
}

TEST_F(PlotEdPaintingTest, ExtremeViewsStayBoundedAndDrawable)
{
    // The curve repeats every 0.002 units in both directions, so a view 1e12 units wide spans
    // about 5e14 repeats and cannot be drawn one by one.
    auto looped = makePlot({smooth(0, 0), smooth(1e-3f, 1), smooth(2e-3f, 0)});
    looped->setLoopedBack(true);
    looped->setLoopedFront(true);
    widget->addPlot(looped, "looped", Qt::red);
    const glm::vec2 views[][2] = {
        {{1e30f, 1e30f}, {1.0f, 1.0f}},      // far from the origin: steps below float precision
        {{0.0f, 0.0f}, {1e12f, 1e12f}},      // everything in a pixel: one-pixel repeats
        {{-1e6f, 0.0f}, {1e-6f, 1e-6f}},     // far left of the curve, zoomed in
        {{1e6f, 0.5f}, {3.0f, 3.0f}},        // far right of the curve
        {{0.0f, 0.0f}, {1e-6f, 1e-6f}},
    };
    for (const auto& view : views) {
        widget->setViewPos(view[0]);
        widget->setViewSize(view[1]);
        // What matters is that the grab returns for each view. At 1e30 adding a small grid step
        // leaves a float unchanged, so a loop that advances only by adding the step would never
        // end.
        const QImage image = grabCanvas(*widget);
        EXPECT_EQ(image.width(), 400);
    }
}

TEST(PlotPreview, FramesTheCurvesAndWidensFlatAxes)
{
    ensureTestApp();
    // The flat curve has no height and the single key has neither width nor height, so scaling by
    // their plain extent would divide by zero.
    auto flat = makePlot({smooth(0, 2), smooth(1, 2)});
    auto single = makePlot({smooth(0, 5)});
    const Plot* plots[] = {flat.get(), single.get()};
    // The first colour has alpha 0 and must still come out as solid red: the preview ignores
    // alpha.
    const QRgb colors[] = {qRgba(255, 0, 0, 0), qRgb(0, 0, 255)};
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawPlotsPreview(painter, image.size(), plots, colors, 2);
    }
    int redRows = 0;
    for (int y = 0; y < 50; ++y) {
        if (image.pixelColor(50, y) == QColor(255, 0, 0)) {
            ++redRows;
            // Value 2 sits in the middle row, so the lone key at 5 does not take part in the
            // framing. If it did, the range would be 2 to 5 and the flat line would lie near the
            // bottom.
            EXPECT_NEAR(y, 25, 1);
        }
    }
    // The loop above checks only the rows that are red, so it would pass on a blank picture
    // without this count.
    EXPECT_GE(redRows, 1);

    // A curve with one key draws nothing, so the picture must stay entirely white.
    const Plot* none[] = {single.get()};
    QImage empty(100, 50, QImage::Format_RGB32);
    empty.fill(Qt::white);
    {
        QPainter painter(&empty);
        drawPlotsPreview(painter, empty.size(), none, colors, 1);
    }
    QImage white(100, 50, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(empty, white);

    // A rising curve runs from the bottom left to the top right.
    auto ramp = makePlot({smooth(0, 0), smooth(1, 1)});
    const Plot* rising[] = {ramp.get()};
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawPlotsPreview(painter, image.size(), rising, colors, 1);
    }
    // Looks for a pixel that is not white in a span of rows, which leaves room for line width and
    // margins. The image is held by reference, so the lambda sees its current content. Rows count
    // downwards, so low values are at high rows.
    auto inked = [&image](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inked(5, 40, 49));
    EXPECT_FALSE(inked(5, 0, 30));
    EXPECT_TRUE(inked(95, 0, 9));
}

TEST_F(PlotEdPaintingTest, SegmentsCrossingTheCanvasAreDrawnWhenTheirKeysAreOutside)
{
    // A line between keys far left and far right, and a Bezier arch whose keys lie below the
    // canvas while its middle rises into it.
    widget->addPlot(makePlot({smooth(-100, 0.5f), smooth(100, 0.5f)}), "line", QColor(255, 0, 0));
    // The canvas ends at value 0.5 - 1.5 = -1, so both keys at -3 are two units below it. Only the
    // handles, which point straight up, bring the curve into view.
    auto arch = makePlot({corner(0, -3), corner(2, -3)}, {PlotSegment::Bezier});
    arch->segment(0) = PlotSegment::bezier({0.0f, 1.0f}, 4.0f, {0.0f, 1.0f}, 4.0f);
    widget->addPlot(arch, "arch", QColor(0, 0, 255));
    const QImage image = grabCanvas(*widget);
    EXPECT_EQ(image.pixelColor(350, 150).red(), 255);
    // The whole canvas is searched, since the test asks only that the arch appears and not where.
    // The limits on red and green keep the red line from counting as blue.
    bool archShows = false;
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 300; ++y) {
            const QColor c = image.pixelColor(x, y);
            archShows = archShows || (c.blue() > 150 && c.red() < 100 && c.green() < 100);
        }
    }
    EXPECT_TRUE(archShows);
}
