/*
 * Tests the text format that carries curve keys through the clipboard, and the paste that drops
 * them into another curve. The first tests call the writer and reader directly, with textOf
 * building malformed streams. The others drive a widget by simulated input: copyFromSource fills
 * the clipboard from a second widget, startPaste then enters the KeyPaste state, and a left
 * release places the block into target. Expected times follow from the fixture's view, where pixel
 * x stands for time (x - 100) / 100.
 */
#include "plot_ed_fixture.h"

#include "curve_editor/plot_clipboard.h"
#include "serializer/saver_bin_flex.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace PlotEdStates;

namespace {

// Clipboard text around a serializer stream that write fills.
QString textOf(const std::function<void(Sl::Saver&)>& write)
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    write(saver);
    const std::vector<uint8_t> bytes = saver.bytes();
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return QString::fromLatin1(PlotKeysBeginMarker) + "\n" + wrapClipboardBase64(QString::fromLatin1(qCompress(raw).toBase64())) + "\n"
        + QString::fromLatin1(PlotKeysEndMarker);
}

// Writes one key in the layout with a single value: a kind byte, then time and value. It adds no
// segment, so callers write seg_type themselves after the keys.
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
    // Replaces the flat handles that makePlot gives a Bezier segment. The two ends differ in
    // direction and length, so mixing them up shows in the checks on inLength and outCtrl.x.
    plot->segment(0) = PlotSegment::bezier({0.6f, 0.8f}, 0.25f, {-0.8f, -0.6f}, 0.4f);
    return plot;
}

} // namespace

TEST(PlotClipboardText, WrapsBase64IntoLinesOf49)
{
    struct Case {
        int length;
        std::vector<int> lines;
    };
    // 98 must give exactly two lines, since a break after the last full line would make split
    // return an extra entry of size 0. 150 = 3 * 49 + 3 leaves a short last line.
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
    EXPECT_EQ(plotKeysToBytes(*plot, 0, 0).size(), 11u); // flags, count, kind, time, value
    EXPECT_EQ(plotKeysToBytes(*plot, 2, 2).size(), 15u); // in and out values
    EXPECT_EQ(plotKeysToBytes(*plot, 0, 0)[0], 0x04);

    const QString text = plotKeysToClipboardText(*plot, 0, 2);
    EXPECT_TRUE(text.startsWith("------------- BEGIN PLOT KEYS -----------\n"));
    EXPECT_TRUE(text.endsWith("\n------------- END PLOT KEYS -------------"));
    // The source times 10, 10.5 and 11 come back as 0, 0.5 and 1. The corner key is stored with
    // one value, which the reader has to give to outValue too.
    const PlotClipboardReadResult read = readPlotKeysFromClipboardText(text);
    ASSERT_EQ(read.error, PlotClipboardError::None);
    ASSERT_EQ(read.keys.size(), 3u);
    EXPECT_FLOAT_EQ(read.keys[0].time, 0.0f);
    EXPECT_FLOAT_EQ(read.keys[1].time, 0.5f);
    EXPECT_FLOAT_EQ(read.keys[2].time, 1.0f);
    EXPECT_EQ(read.keys[1].type, 51);
    EXPECT_FLOAT_EQ(read.keys[1].outValue, 6.0f);
    EXPECT_FLOAT_EQ(read.keys[2].inValue, 7.0f);
    EXPECT_FLOAT_EQ(read.keys[2].outValue, 8.0f);
    EXPECT_EQ(read.keys[0].segment.type, PlotSegment::Bezier);
    EXPECT_FLOAT_EQ(read.keys[0].segment.inLength, 0.25f);
    EXPECT_FLOAT_EQ(read.keys[0].segment.outCtrl.x, -0.8f);
    EXPECT_EQ(read.keys[1].segment.type, PlotSegment::Linear);
    EXPECT_EQ(read.keys[2].segment.type, PlotSegment::Linear);
}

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

TEST(PlotClipboardText, RejectsMalformedAndHostileText)
{
    const QString begin = QString::fromLatin1(PlotKeysBeginMarker);
    const QString end = QString::fromLatin1(PlotKeysEndMarker);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // qCompress puts the uncompressed size in front as four big-endian bytes. For 16 bytes that is
    // 00 00 00 10, and the changed first byte makes it 7f 00 00 10, while the zlib data behind it
    // stays as it was.
    QByteArray lyingSize = qCompress(QByteArray(16, 'x'));
    lyingSize[0] = char(0x7f); // claims about 2 GB
    struct Case {
        const char* name;
        QString text;
        PlotClipboardError error;
    };
    // The cases go from the outermost layer inwards: markers, then decompression, then the key
    // stream. Those built by textOf have sound outer layers, so their error comes from the stream
    // alone.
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
             // Six handle floats follow seg_type 1 and the NaN is the fifth, so checking just the
             // first few would not find it.
             for (float v : {1.0f, 0.0f, 0.3f, -1.0f, nan, 0.3f}) {
                 s.writeFloat("h", v);
             }
         }), PlotClipboardError::Parse},
        {"times going back", textOf([](Sl::Saver& s) {
             s.writeUInt32("num_keys", 2);
             smoothKey(s, 0, 1);
             smoothKey(s, -1, 1);
             s.writeUInt8("seg_type", 0);
         }), PlotClipboardError::Parse},
    };
    for (const Case& c : cases) {
        const PlotClipboardReadResult read = readPlotKeysFromClipboardText(c.text);
        EXPECT_EQ(read.error, c.error) << c.name;
        // A failed read must hand back no keys, even where a valid key came before the bad data,
        // as with 5 keys claimed and one held.
        EXPECT_TRUE(read.keys.empty()) << c.name;
    }
    EXPECT_EQ(plotClipboardErrorMessage(PlotClipboardError::Parse), "Failed to parse clipboard data");
}

// The target curve: smooth keys (0, 0), (1, 1), (2, 0), linear.
class PlotPasteTest : public PlotEdFixture {
protected:
    // The base SetUp creates the widget, so it runs first. Snapping to the grid is left on here,
    // unlike in ThreeKeysFixture, and FirstKeyLandsOnTheUnsnappedCursorTime relies on that.
    void SetUp() override
    {
        PlotEdFixture::SetUp();
        target = makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)});
        widget->addPlot(target, "target", Qt::red);
        paint();
    }

    // Puts keys first..last of the source curve on the clipboard with Ctrl+C in another widget.
    void copyFromSource(size_t first, size_t last)
    {
        PlotEdWidget source(new QToolBar(widget.get()));
        source.resize(400, 300);
        source.addPlot(sourcePlot(), "source", Qt::blue);
        source.canvas()->grab();
        // Selecting the two ends is enough to copy the whole run: after copyFromSource(0, 2) the
        // tests expect three pasted keys, although key 1 was not selected here.
        source.selectKey({first, PlotKeySide::Whole});
        if (last != first) {
            source.selectKey({last, PlotKeySide::Whole});
        }
        QTest::keyClick(&source, Qt::Key_C, Qt::ControlModifier);
    }

    void startPaste(QPoint at)
    {
        // The cursor is set before Ctrl+V, so the paste starts with the pointer at the wanted
        // point; the move below then sends the same point to the canvas as a mouse event.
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

    // Shared with the widget, so edits made by a paste can be read here. To reset the curve,
    // assign to *target; a new pointer would leave the widget with the old object.
    std::shared_ptr<Plot> target;
};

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
    // Pixel 150 is time 0.5, so the block of length 1 lands at 0.5, 1 and 1.5. The old key at 0
    // stays, and those at 1 and 2 move by the block's length to 2 and 3.
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f}));
    // The cursor's height plays no part: pixel y 120 is value 0.8, yet the key keeps its copied
    // value 5.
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
    // Pixels 50, 200 and 350 are times -0.5, 1 and 2.5. Before all keys, the block of length 0.5
    // takes -0.5 and 0 and moves the old keys to 0.5, 1.5 and 2.5. The last case replaces the span
    // from 1 to 2 with its ends, so the old keys at 1 and 2 both go.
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
    // With snapping off this test would pass even if the paste snapped its keys, so the setting is
    // checked first. Pixel 163 is time 0.63, and the second key follows 0.5 later at 1.13.
    ASSERT_TRUE(widget->isSnapToGridOn());
    copyFromSource(0, 1);
    startPaste({163, 150});
    release({163, 150});
    const float x = widget->pixelsToUnits({163, 150}).x;
    EXPECT_FLOAT_EQ(target->key(1).time(), x);
    EXPECT_FLOAT_EQ(target->key(2).time(), x + 0.5f);
}

TEST_F(PlotPasteTest, PreviewSwitchesModeAtOnceCancelsAndPansWithoutPlacing)
{
    copyFromSource(0, 2);
    startPaste({150, 150});
    const KeyPaste* paste = widget->stateMachine().currentAs<KeyPaste>();
    ASSERT_TRUE(paste);
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::CrossCursor);
    keyPress(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(paste->isReplaceMode());
    keyRelease(Qt::Key_Shift);
    EXPECT_FALSE(paste->isReplaceMode());

    QSignalSpy view(widget.get(), &PlotEdWidget::viewChanged);
    QSignalSpy edited(widget.get(), &PlotEdWidget::plotEdited);
    press({150, 150}, Qt::RightButton);
    move({180, 150});
    release({180, 150}, Qt::RightButton);
    EXPECT_EQ(view.count(), 1);
    // Dragging 30 pixels to the right at 100 pixels per unit takes the view position from 1.0 down
    // by 0.3. The right release ends the pan and places nothing.
    EXPECT_NEAR(widget->viewPos().x, 0.7f, 1e-5);
    wheel({180, 150}, 120);
    EXPECT_TRUE(isIn<KeyPaste>());
    EXPECT_EQ(edited.count(), 0);

    key(Qt::Key_Escape);
    EXPECT_TRUE(isIn<Idle>());
    EXPECT_EQ(*target, *makePlot({smooth(0, 0), smooth(1, 1), smooth(2, 0)}));
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PlotPasteTest, RoundTripsKeysIntoAnotherWidgetByCopyAndPaste)
{
    copyFromSource(1, 3);
    startPaste({250, 150});
    release({250, 150});
    ASSERT_EQ(target->numKeys(), 6u);
    // The copied times 10.5, 11 and 12 have offsets 0, 0.5 and 1.5. Pixel 250 is time 1.5, which
    // gives 1.5, 2 and 3, and the old key at 2 moves by the length 1.5 to 3.5.
    EXPECT_EQ(times(), (std::vector<float>{0, 1, 1.5f, 2, 3, 3.5f}));
    EXPECT_EQ(target->key(2).type(), PlotKeyCorner::TypeCode);
    EXPECT_FLOAT_EQ(target->key(3).inValue(), 7.0f);
    EXPECT_FLOAT_EQ(target->key(4).inValue(), 0.0f);
}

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

TEST_F(PlotPasteTest, CopyWithoutSelectionKeepsTheClipboard)
{
    QGuiApplication::clipboard()->setText("kept");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

TEST_F(PlotPasteTest, ClearingCurvesDuringThePreviewLeavesNoStaleCopy)
{
    copyFromSource(0, 1);
    startPaste({150, 150});
    // setPlot swaps the curve under a running preview, so the state has to drop back to Idle by
    // itself. Escape and the release then try both ways out of a paste, cancel and place, and
    // neither may change fresh.
    auto fresh = makePlot({smooth(5, 5)});
    widget->setPlot(0, fresh, boost::none, boost::none, true);
    EXPECT_TRUE(isIn<Idle>());
    key(Qt::Key_Escape);
    release({150, 150});
    EXPECT_EQ(*fresh, *makePlot({smooth(5, 5)}));
}
