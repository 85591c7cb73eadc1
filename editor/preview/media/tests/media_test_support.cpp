/*
 * Gives the media tests their shared ground: an application made on first use, the test clip with
 * its expected colours, a current OpenGL context and a record of Qt's log messages. Both the
 * context and the clip reader call ensureTestApp first, so tests that start with them need no
 * set-up of their own. The clip reader steps a paused player from frame to frame and waits for
 * each start time. Log capture works through file-level globals, as a Qt message handler is a
 * plain function without an object.
 */
#include "media_test_support.h"

#include "qt_ext/offscreen_context.h"
#include "utils/testing/hang_guard.h"

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QTest>
#include <QUrl>
#include <QVideoSink>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace MediaTesting {

namespace {

std::mutex g_messagesMutex;
QStringList g_messages;
// Taken when a capture starts and put back when it ends. Captures must not overlap: a second one
// would store recordMessage here, which would then call itself without end.
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        const std::lock_guard lock(g_messagesMutex);
        g_messages << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

} // namespace

void ensureTestApp()
{
    // QGuiApplication keeps referring to argc and argv, so they need static storage.
    static int argc = 1;
    static char name[] = "preview_media_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        // Set before the application exists, so that contexts made later from the default format
        // ask for 3.3 core.
        QSurfaceFormat::setDefaultFormat(format);
        // Lives until the process ends; destroying it among the static objects gains nothing.
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

QString clipPath()
{
    return QStringLiteral(CORVANE_MEDIA_TEST_DATA "/clip.webm");
}

QRgb clipColour(int frame, int x, int y)
{
    // At (8, 8) frame 3 is red 80, green 220, blue 0; at (56, 24) it is red 0, green 30, blue 170.
    const bool left = x < 32;
    const bool top = y < 16;
    return qRgb(left ? 20 + 20 * frame : 0, top ? 220 : 30, left ? 0 : 230 - 20 * frame);
}

int clipFrameOf(const QImage& image)
{
    const int red = qRed(image.pixel(8, 8));
    // Adding half a step rounds to the nearest frame: red 97 gives 87 / 20 = 4, whose encoded red
    // is 100. The clamp keeps stray reds within the clip.
    return std::clamp((red - 20 + 10) / 20, 0, ClipFrames - 1);
}

int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

GlContext::GlContext()
{
    ensureTestApp();
    context_ = std::make_unique<QtExt::OffscreenContext>(nullptr, nullptr);
    // When the context can't be made current, gl_ stays null and isValid() tells the test.
    if (context_->makeCurrent()) {
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context_->context());
    }
}

GlContext::~GlContext()
{
    if (context_ && context_->context()) {
        context_->context()->doneCurrent();
    }
}

QImage GlContext::readTexture(unsigned texture, int width, int height) const
{
    // ARGB32 lies in memory as B, G, R, A on little-endian machines, which is what GL_BGRA with
    // unsigned bytes writes. The size must be the texture's own, since glGetTexImage writes the
    // whole level whatever the image holds.
    QImage image(width, height, QImage::Format_ARGB32);
    gl_->glBindTexture(GL_TEXTURE_2D, texture);
    gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_->glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.bits());
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

DebugCapture::DebugCapture()
{
    {
        // Emptied before the handler goes in, so the list starts without an earlier capture's
        // messages and loses none of this one's.
        const std::lock_guard lock(g_messagesMutex);
        g_messages.clear();
    }
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

DebugCapture::~DebugCapture()
{
    qInstallMessageHandler(g_previousHandler);
}

QStringList DebugCapture::messages() const
{
    const std::lock_guard lock(g_messagesMutex);
    return g_messages;
}

bool DebugCapture::contains(const QString& start) const
{
    const QStringList all = messages();
    return std::any_of(all.begin(), all.end(), [&](const QString& m) { return m.startsWith(start); });
}

QList<QVideoFrame> clipFrames()
{
    ensureTestApp();
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    // The sink reports from the player's thread; the frames are taken on this one.
    QVideoFrame latest;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &player, [&latest](const QVideoFrame& frame) {
        if (frame.isValid()) {
            latest = frame;
        }
    });
    bool loaded = false;
    bool failed = false;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus status) {
        loaded = loaded || status == QMediaPlayer::LoadedMedia;
        failed = failed || status == QMediaPlayer::InvalidMedia;
    });
    // Set after both connections, so a status reported at once is still seen.
    player.setSource(QUrl::fromLocalFile(clipPath()));
    if (!QTest::qWaitFor([&] { return loaded || failed; }, utils::testing::HangGuardMs) || failed) {
        return {};
    }
    // Paused, the player hands over the frame it is put on: every frame in turn, however slowly
    // the machine runs (played, it drops the frames it is late for).
    player.pause();
    QList<QVideoFrame> frames;
    for (int n = 0; n < ClipFrames; ++n) {
        // Start times count microseconds and player positions milliseconds: frame 3 starts at
        // 300000 and is sought at 300. Until the new frame arrives, latest still holds the one
        // before, hence the wait for the exact start time.
        const qint64 start = n * ClipFrameUs;
        player.setPosition(start / 1000);
        if (!QTest::qWaitFor([&] { return latest.isValid() && latest.startTime() == start; },
                             utils::testing::HangGuardMs)) {
            return {};
        }
        frames << latest;
    }
    player.stop();
    return frames;
}

} // namespace MediaTesting
