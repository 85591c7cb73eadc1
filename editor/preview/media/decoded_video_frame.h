#pragma once

#include <QImage>
#include <QtGlobal>

namespace Ple::Preview {

// One converted video frame: the picture in QImage::Format_ARGB32 (each row width × 4 bytes, the
// bytes of a pixel B, G, R, A in memory) and its start time in microseconds from the start of
// the media.
struct DecodedVideoFrame {
    QImage image;
    qint64 timestampUs = 0;
};

} // namespace Ple::Preview
