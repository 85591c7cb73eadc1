/*
 * Turns a video frame into an ARGB32 image that owns its pixels. videoFrameToArgb32 picks one of
 * three paths: 4:2:0 YCbCr frames are converted here with integer arithmetic, RGB frames are
 * wrapped and copied through QImage, and the rest are left to QVideoFrame::toImage. On the first
 * two paths the frame is mapped, its planes are measured before a pixel is read, and it is
 * unmapped at the end. Failure shows as a null image.
 */
#include "preview/media/video_frame_conversion.h"

#include <QImage>
#include <QVideoFrame>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Ple::Preview {

namespace {

// Frames at least this high without a colour space of their own are high-definition video,
// whose matrix is BT.709; lower ones are standard-definition BT.601.
constexpr int HighDefinitionHeight = 720;
// With 16 fractional bits 1.0 is 65536. The largest sums, a luma and two chroma products of 8-bit
// samples, stay far below the limit of a 32-bit int.
constexpr int FixedShift = 16;

// Fixed-point factors of one YCbCr to RGB matrix, already scaled for the frame's range.
struct YuvMatrix {
    int luma = 0;
    // In sample units, not fixed point: it is subtracted before the multiplication.
    int lumaOffset = 0;
    int redFromV = 0;
    int greenFromU = 0;
    int greenFromV = 0;
    int blueFromU = 0;
};

int fixedPoint(double value)
{
    return static_cast<int>(std::lround(value * (1 << FixedShift)));
}

// Derives all factors from the red and blue luma weights kr and kb. For limited-range BT.601,
// redFromV is 2 × 0.701 × 255/224 = 1.596, stored as 104597.
YuvMatrix matrixFor(const QVideoFrameFormat& format)
{
    // The BT.601 weights also serve any colour space without a branch below.
    double kr = 0.299;
    double kb = 0.114;
    QVideoFrameFormat::ColorSpace space = format.colorSpace();
    if (space == QVideoFrameFormat::ColorSpace_Undefined) {
        space = format.frameHeight() >= HighDefinitionHeight ? QVideoFrameFormat::ColorSpace_BT709
                                                              : QVideoFrameFormat::ColorSpace_BT601;
    }
    if (space == QVideoFrameFormat::ColorSpace_BT709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (space == QVideoFrameFormat::ColorSpace_BT2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    // A range that is not stated counts as limited.
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    // Limited-range luma spans 219 steps (16 to 235) and chroma 224, and both are stretched to
    // 255.
    const double lumaScale = full ? 1.0 : 255.0 / 219.0;
    const double chromaScale = full ? 1.0 : 255.0 / 224.0;
    const double kg = 1.0 - kr - kb;
    YuvMatrix m;
    m.luma = fixedPoint(lumaScale);
    m.lumaOffset = full ? 0 : 16;
    m.redFromV = fixedPoint(2.0 * (1.0 - kr) * chromaScale);
    // Both green factors are stored positive; chromaTerms subtracts them.
    m.greenFromU = fixedPoint(2.0 * kb * (1.0 - kb) / kg * chromaScale);
    m.greenFromV = fixedPoint(2.0 * kr * (1.0 - kr) / kg * chromaScale);
    m.blueFromU = fixedPoint(2.0 * (1.0 - kb) * chromaScale);
    return m;
}

inline int channel(int fixed)
{
    // Saturated colours can leave the range on either side, and without the clamp they would wrap
    // to a wrong colour.
    return std::clamp(fixed >> FixedShift, 0, 255);
}

// The chroma terms of one chroma sample, shared by the pixels it covers.
struct ChromaTerms {
    int red;
    int green;
    int blue;
};

inline ChromaTerms chromaTerms(const YuvMatrix& m, int u, int v)
{
    // 128 is neutral chroma: with u and v both 128 all terms are 0 and the pixel is grey.
    const int cb = u - 128;
    const int cr = v - 128;
    return {m.redFromV * cr, -m.greenFromU * cb - m.greenFromV * cr, m.blueFromU * cb};
}

inline QRgb toRgb(const YuvMatrix& m, int y, const ChromaTerms& c)
{
    // The added half rounds all three channels to nearest. Limited-range white, y = 235, gives 219
    // × 76309 = 16711671, which would shift down to 254; with the half it becomes 255.
    const int luma = (y - m.lumaOffset) * m.luma + (1 << (FixedShift - 1));
    return qRgb(channel(luma + c.red), channel(luma + c.green), channel(luma + c.blue));
}

// Where the chroma samples of one 4:2:0 layout are (one sample per 2×2 pixels): their planes
// and, for an interleaved plane, their order.
struct YuvLayout {
    int uPlane = 1;
    int vPlane = 2;
    int chromaStep = 1;  // bytes from one chroma sample to the next of the same kind
    int uOffset = 0;     // byte of U within a sample pair of an interleaved plane
    int vOffset = 0;
};

std::optional<YuvLayout> yuvLayoutOf(QVideoFrameFormat::PixelFormat format)
{
    // The planar formats differ in which plane holds U. The interleaved ones keep both in plane 1,
    // two bytes apart, and differ in which comes first.
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        return YuvLayout{1, 2, 1, 0, 0};
    case QVideoFrameFormat::Format_YV12:
        return YuvLayout{2, 1, 1, 0, 0};
    case QVideoFrameFormat::Format_NV12:
        return YuvLayout{1, 1, 2, 0, 1};
    case QVideoFrameFormat::Format_NV21:
        return YuvLayout{1, 1, 2, 1, 0};
    default:
        return std::nullopt;
    }
}

// Expects a mapped frame that has passed holdsYuv; it does no bounds checks of its own.
QImage convertYuv(const QVideoFrame& frame, const YuvLayout& layout)
{
    const int width = frame.width();
    const int height = frame.height();
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    const YuvMatrix m = matrixFor(frame.surfaceFormat());
    const uchar* yPlane = frame.bits(0);
    // With the offset in the pointer, the same index c reaches U and V in every layout.
    const uchar* uPlane = frame.bits(layout.uPlane) + layout.uOffset;
    const uchar* vPlane = frame.bits(layout.vPlane) + layout.vOffset;
    const int yStride = frame.bytesPerLine(0);
    const int uStride = frame.bytesPerLine(layout.uPlane);
    const int vStride = frame.bytesPerLine(layout.vPlane);
    const int step = layout.chromaStep;
    for (int row = 0; row < height; ++row) {
        const uchar* ys = yPlane + row * yStride;
        // Rows 0 and 1 share chroma row 0, rows 2 and 3 share row 1.
        const uchar* us = uPlane + (row >> 1) * uStride;
        const uchar* vs = vPlane + (row >> 1) * vStride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < width; x += 2) {
            const int c = (x >> 1) * step;
            const ChromaTerms terms = chromaTerms(m, us[c], vs[c]);
            out[x] = toRgb(m, ys[x], terms);
            // In an odd width the last column has a chroma sample but no right neighbour: at width
            // 5, x = 4 writes one pixel.
            if (x + 1 < width) {
                out[x + 1] = toRgb(m, ys[x + 1], terms);
            }
        }
    }
    return image;
}

// An image already in ARGB32 needs copy(), because convertToFormat would return it still sharing
// the mapped memory.
QImage convertRgb(const QVideoFrame& frame, QImage::Format format)
{
    const QImage wrapped(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), format);
    // The wrapped image points into the mapped frame: the result must own its pixels.
    return wrapped.format() == QImage::Format_ARGB32 ? wrapped.copy() : wrapped.convertToFormat(QImage::Format_ARGB32);
}

// True when the mapped plane holds rows of rowBytes bytes each, so reading them never runs past
// the mapping.
bool planeHolds(const QVideoFrame& frame, int plane, int rows, int rowBytes)
{
    if (plane >= frame.planeCount() || frame.bits(plane) == nullptr) {
        return false;
    }
    // Held in 64 bits so that the product with the row count cannot overflow an int.
    const qint64 stride = frame.bytesPerLine(plane);
    // The last row may lack its padding: 4 rows of 6 bytes at stride 8 need 8 × 3 + 6 = 30 bytes,
    // not 32.
    return stride >= rowBytes && frame.mappedBytes(plane) >= stride * (rows - 1) + rowBytes;
}

bool holdsYuv(const QVideoFrame& frame, const YuvLayout& layout)
{
    const int width = frame.width();
    const int height = frame.height();
    // Rounded up, since an odd last row or column has chroma of its own: a 5×3 NV12 frame needs 2
    // chroma rows of 6 bytes.
    const int chromaRows = (height + 1) / 2;
    const int chromaBytes = (width + 1) / 2 * layout.chromaStep;
    return planeHolds(frame, 0, height, width) && planeHolds(frame, layout.uPlane, chromaRows, chromaBytes)
        && planeHolds(frame, layout.vPlane, chromaRows, chromaBytes);
}

} // namespace

bool convertsOnCpu(QVideoFrameFormat::PixelFormat format)
{
    // Judges the pixel format alone; a frame with a GPU handle takes the toImage path whatever its
    // format.
    return yuvLayoutOf(format).has_value() || QVideoFrameFormat::imageFormatFromPixelFormat(format) != QImage::Format_Invalid;
}

QImage videoFrameToArgb32(const QVideoFrame& frame)
{
    // Past this point width and height are at least 1, which the plane checks rely on.
    if (!frame.isValid() || frame.size().isEmpty()) {
        return {};
    }
    const QVideoFrameFormat::PixelFormat pixelFormat = frame.pixelFormat();
    const std::optional<YuvLayout> yuv = yuvLayoutOf(pixelFormat);
    const QImage::Format rgb = QVideoFrameFormat::imageFormatFromPixelFormat(pixelFormat);
    if (frame.handleType() != QVideoFrame::NoHandle || (!yuv && rgb == QImage::Format_Invalid)) {
        const QImage image = frame.toImage();
        return image.isNull() || image.format() == QImage::Format_ARGB32 ? image
                                                                         : image.convertToFormat(QImage::Format_ARGB32);
    }
    // Mapping needs a non-const frame; this copy refers to the same buffer.
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly)) {
        return {};
    }
    // Stays null when a plane is too small, so that case still reaches the unmap below.
    QImage image;
    if (yuv) {
        if (holdsYuv(mapped, *yuv)) {
            image = convertYuv(mapped, *yuv);
        }
    } else if (planeHolds(mapped, 0, mapped.height(), mapped.width() * QImage::toPixelFormat(rgb).bitsPerPixel() / 8)) {
        image = convertRgb(mapped, rgb);
    }
    // Allowed only now that the conversion has finished reading; the image keeps no pointer into
    // the mapping.
    mapped.unmap();
    return image;
}

} // namespace Ple::Preview
