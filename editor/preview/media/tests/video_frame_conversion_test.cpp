/*
 * Checks the conversion of video frames to ARGB32 images. For YUV layouts a computed pattern is
 * written into a frame, converted, and compared with the same pattern put through a floating-point
 * formula, so no stored pictures are needed. Packed frames must keep their pixels exactly, and an
 * invalid frame gives a null image. Clip frames are converted on a plain thread and compared both
 * with Qt's own result and with the colours the clip was made from.
 */
#include "preview/media/video_frame_conversion.h"

#include "media_test_support.h"

#include <QOpenGLContext>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using Ple::Preview::videoFrameToArgb32;
using namespace MediaTesting;

namespace {

struct Yuv {
    int y;
    int u;
    int v;
};

// A test pattern whose luma changes per pixel and whose chroma differs per chroma sample, so a
// wrong plane, order or subsampling shows.
Yuv pattern(int x, int y)
{
    const int cx = x / 2;
    const int cy = y / 2;
    // Luma stays within 16 to 235, and halving the coordinates gives each 2 x 2 block one chroma
    // pair. At (5, 3) the luma is 16 + 44 = 60, and block (2, 1) has u = 40 + 85 = 125 and v = 60
    // + 55 = 115.
    return {16 + (x * 7 + y * 3) % 220, 40 + (cx * 37 + cy * 11) % 180, 60 + (cx * 13 + cy * 29) % 170};
}

// Computes the expected colour from the red and blue luma weights alone, as the green weight is
// what they leave of 1. With the BT.601 weights and video range, the samples 60, 125, 115 become
// luma 51.2, cb -3.4 and cr -14.8, which gives red 30, green 63 and blue 45.
QRgb reference(const Yuv& p, double kr, double kb, bool full)
{
    // Video range spreads luma 16 to 235 over 0 to 255 and chroma over 224 steps; full range uses
    // the samples as they are.
    const double luma = full ? p.y : (p.y - 16) * 255.0 / 219.0;
    const double scale = full ? 1.0 : 255.0 / 224.0;
    const double cb = (p.u - 128) * scale;
    const double cr = (p.v - 128) * scale;
    const double kg = 1.0 - kr - kb;
    // Many YUV triples lie outside the RGB cube, so results are rounded and then cut to 0 to 255.
    auto clamp = [](double c) { return static_cast<int>(std::clamp(std::lround(c), 0L, 255L)); };
    return qRgb(clamp(luma + 2 * (1 - kr) * cr), clamp(luma - 2 * kb * (1 - kb) / kg * cb - 2 * kr * (1 - kr) / kg * cr),
                clamp(luma + 2 * (1 - kb) * cb));
}

// One layout to try, with the weights expected for it. They are given apart from the colour space
// because a frame with an undefined space still has to be converted with some matrix.
struct YuvCase {
    const char* name;
    QVideoFrameFormat::PixelFormat format;
    QSize size;
    QVideoFrameFormat::ColorSpace space;
    QVideoFrameFormat::ColorRange range;
    double kr;
    double kb;
};

QVideoFrame yuvFrame(const YuvCase& c)
{
    QVideoFrameFormat format(c.size, c.format);
    format.setColorSpace(c.space);
    format.setColorRange(c.range);
    QVideoFrame frame(format);
    // EXPECT rather than ASSERT, since gtest's fatal checks can't be used in a function that
    // returns a value.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < c.size.height(); ++y) {
        for (int x = 0; x < c.size.width(); ++x) {
            const Yuv p = pattern(x, y);
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = static_cast<uchar>(p.y);
            // The pixels of a block write the same chroma sample again with equal values. For odd
            // sizes the last column and row get a sample of their own: 17 x 9 pixels use 9 x 5
            // samples.
            const int cx = x / 2;
            const int cy = y / 2;
            switch (c.format) {
            case QVideoFrameFormat::Format_NV12:
            case QVideoFrameFormat::Format_NV21: {
                // U and V lie side by side in plane 1, hence two bytes per sample; NV21 has V
                // first.
                uchar* row = frame.bits(1) + cy * frame.bytesPerLine(1) + cx * 2;
                const bool nv12 = c.format == QVideoFrameFormat::Format_NV12;
                row[0] = static_cast<uchar>(nv12 ? p.u : p.v);
                row[1] = static_cast<uchar>(nv12 ? p.v : p.u);
                break;
            }
            default: {
                // YV12 has the planes of YUV420P in the other order: V in plane 1 and U in plane
                // 2.
                const bool yv12 = c.format == QVideoFrameFormat::Format_YV12;
                frame.bits(yv12 ? 2 : 1)[cy * frame.bytesPerLine(yv12 ? 2 : 1) + cx] = static_cast<uchar>(p.u);
                frame.bits(yv12 ? 1 : 2)[cy * frame.bytesPerLine(yv12 ? 1 : 2) + cx] = static_cast<uchar>(p.v);
            }
            }
        }
    }
    frame.unmap();
    return frame;
}

} // namespace

TEST(VideoFrameConversion, YuvLayoutsConvertWithTheFramesMatrixAndRange)
{
    constexpr double Kr601 = 0.299, Kb601 = 0.114, Kr709 = 0.2126, Kb709 = 0.0722;
    // The last two cases leave the colour space undefined and differ in height: 16 rows expect the
    // BT.601 weights, 720 rows the BT.709 ones. The 17 x 9 case covers chroma samples cut off at
    // the right and bottom edges.
    const YuvCase cases[] = {
        {"YUV420P", QVideoFrameFormat::Format_YUV420P, {18, 10}, QVideoFrameFormat::ColorSpace_BT601,
         QVideoFrameFormat::ColorRange_Video, Kr601, Kb601},
        {"YV12", QVideoFrameFormat::Format_YV12, {18, 10}, QVideoFrameFormat::ColorSpace_BT601,
         QVideoFrameFormat::ColorRange_Video, Kr601, Kb601},
        {"NV12 odd size", QVideoFrameFormat::Format_NV12, {17, 9}, QVideoFrameFormat::ColorSpace_BT709,
         QVideoFrameFormat::ColorRange_Full, Kr709, Kb709},
        {"NV21", QVideoFrameFormat::Format_NV21, {16, 8}, QVideoFrameFormat::ColorSpace_BT709,
         QVideoFrameFormat::ColorRange_Video, Kr709, Kb709},
        {"YUV420P full range", QVideoFrameFormat::Format_YUV420P, {16, 6}, QVideoFrameFormat::ColorSpace_BT601,
         QVideoFrameFormat::ColorRange_Full, Kr601, Kb601},
        {"undefined space, SD", QVideoFrameFormat::Format_YUV420P, {32, 16}, QVideoFrameFormat::ColorSpace_Undefined,
         QVideoFrameFormat::ColorRange_Unknown, Kr601, Kb601},
        {"undefined space, HD", QVideoFrameFormat::Format_NV12, {8, 720}, QVideoFrameFormat::ColorSpace_Undefined,
         QVideoFrameFormat::ColorRange_Unknown, Kr709, Kb709},
    };
    ensureTestApp();
    for (const YuvCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Ple::Preview::convertsOnCpu(c.format));
        const QImage image = videoFrameToArgb32(yuvFrame(c));
        ASSERT_EQ(image.format(), QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), c.size);
        // An unknown range is expected to be treated as video range.
        const bool full = c.range == QVideoFrameFormat::ColorRange_Full;
        int worst = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                // Only the largest error is kept, so a wrong matrix gives one failure per case
                // instead of one per pixel.
                worst = std::max(worst, colourDistance(image.pixel(x, y), reference(pattern(x, y), c.kr, c.kb, full)));
            }
        }
        // One level of difference leaves room for rounding in the converter.
        EXPECT_LE(worst, 1);
    }
}

TEST(VideoFrameConversion, PackedRgbFramesKeepTheirPixels)
{
    ensureTestApp();
    QImage source(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            source.setPixel(x, y, qRgba(x * 50, y * 100, 7, 255));
        }
    }
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 3; ++y) {
        // Copied row by row, as the frame's stride may differ from the image's 20 bytes.
        std::copy_n(source.constScanLine(y), 5 * 4, frame.bits(0) + y * frame.bytesPerLine(0));
    }
    frame.unmap();

    const QImage image = videoFrameToArgb32(frame);
    EXPECT_EQ(image, source);
    // The result owns its pixels: the frame may go.
    frame = QVideoFrame();
    EXPECT_EQ(image.pixel(4, 2), qRgba(200, 200, 7, 255));
}

TEST(VideoFrameConversion, InvalidFramesGiveNullImages)
{
    EXPECT_TRUE(videoFrameToArgb32(QVideoFrame()).isNull());
}

// The conversion runs on the decode thread; it must agree with Qt's own conversion done on the
// GUI thread and with the colours the clip was made of, and leave no OpenGL context behind on
// its thread (QVideoFrame::toImage makes one there, on an off-screen surface of that thread).
TEST(VideoFrameConversion, ClipFramesOffTheGuiThreadMatchQtsConversion)
{
    // The player shows the clip in real time and may drop a late frame on a busy machine: each
    // frame that arrives is checked against the clip frame its start time names.
    const QList<QVideoFrame> frames = clipFrames();
    // clipFrames() returns an empty list when the player fails, so this check also stops the test
    // from passing without any frame.
    ASSERT_GE(frames.size(), ClipFrames / 2);
    for (const QVideoFrame& frame : frames) {
        ASSERT_EQ(frame.startTime() % ClipFrameUs, 0) << frame.startTime();
        // A start time of 300000 µs names clip frame 3.
        const int n = static_cast<int>(frame.startTime() / ClipFrameUs);
        SCOPED_TRACE(n);
        ASSERT_LT(n, ClipFrames);
        QImage converted;
        QOpenGLContext* contextLeft = nullptr;
        // The current context belongs to a thread, so it has to be read on the worker itself,
        // after the conversion and before the thread ends. The join makes both results readable
        // here.
        std::thread worker([&] {
            converted = videoFrameToArgb32(frame);
            contextLeft = QOpenGLContext::currentContext();
        });
        worker.join();
        EXPECT_EQ(contextLeft, nullptr);
        ASSERT_EQ(converted.size(), QSize(64, 32));
        const QImage qt = frame.toImage().convertToFormat(QImage::Format_ARGB32);
        // One point in each quarter of the picture, away from the colour borders at x = 32 and y =
        // 16, where shared chroma samples mix the two sides. The margin of 6 is well below the 20
        // levels between neighbouring clip frames, so a wrong frame still fails.
        for (const QPoint p : {QPoint(8, 8), QPoint(56, 8), QPoint(8, 24), QPoint(56, 24)}) {
            EXPECT_LE(colourDistance(converted.pixel(p), qt.pixel(p)), 6) << p.x() << "," << p.y();
            EXPECT_LE(colourDistance(converted.pixel(p), clipColour(n, p.x(), p.y())), 6) << p.x() << "," << p.y();
        }
    }
}
