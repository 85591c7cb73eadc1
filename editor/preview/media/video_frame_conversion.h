#pragma once

#include <QVideoFrameFormat>

class QImage;
class QVideoFrame;

namespace Ple::Preview {

// True when videoFrameToArgb32 converts frames of this pixel format itself, on the CPU.
bool convertsOnCpu(QVideoFrameFormat::PixelFormat format);

// The frame as an image in QImage::Format_ARGB32, or a null image when it cannot be converted.
// Frames in memory of the packed RGB, planar and semi-planar 8-bit YUV layouts are mapped and
// converted here with no GPU work, so the call is safe on any thread; QVideoFrame::toImage
// would create an OpenGL context and an off-screen surface on the calling thread. Other frames
// go through QVideoFrame::toImage.
QImage videoFrameToArgb32(const QVideoFrame& frame);

} // namespace Ple::Preview
