#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

#include <memory>

class QOpenGLFunctions_3_3_Core;

namespace QtExt {
class OffscreenContext;
}

namespace MediaTesting {

// The test program's application with an OpenGL 3.3 core default format, created on first use
// (test discovery runs without one).
void ensureTestApp();

// The committed test clip: 64×32 pixels, 10 frames at 10 frames per second (1 s). Frame n has
// red 20 + 20n on its left half, blue 230 − 20n on its right half, green 220 on its top half
// and 30 on its bottom half.
QString clipPath();
constexpr int ClipFrames = 10;
constexpr qint64 ClipFrameUs = 100000;
// Every frame of the test clip, each shown by a paused media player into a video sink; empty
// when the player fails.
QList<QVideoFrame> clipFrames();
// The clip frame's colour at a pixel, as encoded.
QRgb clipColour(int frame, int x, int y);
// The frame number whose left-half red is nearest to the image's.
int clipFrameOf(const QImage& image);

// Channel-wise distance of two colours: the largest difference of red, green, blue and alpha.
int colourDistance(QRgb a, QRgb b);

// A GL 3.3 core context made current on an off-screen surface for the test's lifetime.
class GlContext {
public:
    GlContext();
    ~GlContext();

    bool isValid() const { return gl_ != nullptr; }
    QOpenGLFunctions_3_3_Core* gl() const { return gl_; }
    // The texture's pixels as an ARGB32 image.
    QImage readTexture(unsigned texture, int width, int height) const;

private:
    std::unique_ptr<QtExt::OffscreenContext> context_;
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
};

// Collects the debug messages written while it lives (from any thread).
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();

    QStringList messages() const;
    // True when a message starts with the text.
    bool contains(const QString& start) const;
};

} // namespace MediaTesting
