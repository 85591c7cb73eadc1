#include "preview/media/video_frame_provider.h"

#include "preview/media/video_decode_thread.h"

#include "utils/qt_ext/io/image_file.h"

#include <QDebug>
#include <QFile>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <memory>

namespace Ple::Preview {

namespace {

// How close to the reported duration a position counts as the end.
constexpr qint64 EndToleranceMs = 50;
// A stop or end of media at or before this position is the player settling, not a finished pass.
constexpr qint64 LoopRestartMinPositionMs = 100;
// A frame that ends this close to the duration is the last.
constexpr qint64 LastFrameToleranceUs = 1000;

} // namespace

VideoFrameProvider::VideoFrameProvider(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
    , decoder_(new VideoDecodeThread(this))
    , player_(nullptr)
    , sink_(nullptr)
{
    connect(decoder_, &VideoDecodeThread::firstFrameDecoded, this, &VideoFrameProvider::onFirstFrameDecoded,
            Qt::QueuedConnection);
    decoder_->start();

    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);

    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &VideoFrameProvider::onMediaStatusChanged);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &VideoFrameProvider::onPlaybackStateChanged);
    connect(player_, &QMediaPlayer::errorOccurred, this, &VideoFrameProvider::onErrorOccurred);
    connect(sink_, &QVideoSink::videoFrameChanged, this, &VideoFrameProvider::onVideoFrameChanged);

    qDebug() << "[VideoFrameProvider] Created for path:" << path_;
    // The player would wait for good on what is not a regular file (a FIFO, a device): it is handed
    // the file opened here, never the name, which may name something else by the time it opens it.
    QString reason;
    std::unique_ptr<QFile> file = QtExt::openRegularFile(QtExt::filePath(path_), &reason);
    if (!file) {
        qDebug() << "[VideoFrameProvider] error: cannot open" << path_ << ":" << reason;
        failBeforeLoading(reason);
        return;
    }
    // A picture chosen as a video plays as one frame: one too large is refused before the
    // player decodes it.
    const QSize pictureSize = QtExt::imageFileSize(QtExt::filePath(path_));
    if (!QtExt::fitsImageLimit(pictureSize)) {
        failBeforeLoading(QStringLiteral("Frames of ") + QtExt::imageLimitText(pictureSize));
        return;
    }
    // The player's child: it goes after the player has let it go. The player reads it by its
    // descriptor's own name, which names the opened file whatever takes its name meanwhile; a
    // device handed to Qt 6.4's GStreamer backend is read on the GUI thread while its seeks
    // come from the decoder's, and under load the decoder gets bytes from before a seek.
    QFile* source = file.release();
    source->setParent(player_);
    player_->setSource(QtExt::openedFileUrl(*source));
}

VideoFrameProvider::~VideoFrameProvider()
{
    // Nothing the player or the sink reports while they go down reaches a half-destroyed provider.
    player_->disconnect(this);
    sink_->disconnect(this);
    player_->stop();
    // The player lets its media go while it is whole: Qt 6.4's GStreamer backend otherwise drops
    // its decoder only as the player's last parts go, and the decoder then reports the removal of
    // its pads to the player half destroyed (a fault, now and then, in decoderPadRemoved).
    player_->setSource(QUrl());
    decoder_->stop();
}

std::vector<DecodedVideoFrame> VideoFrameProvider::popFrames(int maxCount)
{
    return decoder_->popFrames(maxCount);
}

QSize VideoFrameProvider::frameSize() const
{
    return decoder_->frameSize();
}

void VideoFrameProvider::setLooping(bool looping)
{
    looping_ = looping;
    if (!ready_) {
        return;
    }
    player_->setLoops(looping_ ? QMediaPlayer::Infinite : 1);
    // Stopped at the end, or paused on the last frame.
    if (looping_ && player_->playbackState() != QMediaPlayer::PlayingState) {
        startPass();
        player_->setPosition(0);
        player_->play();
    }
}

void VideoFrameProvider::restart()
{
    if (!ready_) {
        return;
    }
    decoder_->clearQueues();
    startPass();
    player_->setPosition(0);
    if (player_->playbackState() != QMediaPlayer::PlayingState) {
        player_->play();
    }
}

void VideoFrameProvider::seek(qint64 ms)
{
    decoder_->clearQueues();
    startPass();
    player_->setPosition(ms);
}

void VideoFrameProvider::startPass()
{
    newestEndUs_ = -1;
    newestSpanUs_ = -1;
    ended_ = false;
    caughtUpToUs_ = -1;
}

bool VideoFrameProvider::isAtEnd() const
{
    if (!ready_ || durationSec_ <= 0.0f) {
        return false;
    }
    const qint64 duration = player_->duration();
    return duration > 0 && (ended_ || player_->position() >= duration - EndToleranceMs);
}

void VideoFrameProvider::catchUpToTheEnd()
{
    const qint64 durationUs = player_->duration() * 1000;
    // Frames without an end time do not tell whether the last one came.
    if (newestEndUs_ < 0 || durationUs <= 0 || newestEndUs_ >= durationUs - LastFrameToleranceUs) {
        return;
    }
    // The last frame starts about one frame before the end; where frames differ in length, the
    // one found there leads on to the next.
    const qint64 atUs = std::max(newestEndUs_, durationUs - newestSpanUs_);
    if (atUs <= caughtUpToUs_) {
        return; // the player gave no newer frame where it was asked last
    }
    caughtUpToUs_ = atUs;
    qDebug() << "[VideoFrameProvider] the frames from" << atUs << "us to the end did not come; asking for them";
    // Positioned first, then paused: a pause at the end would show the first frame again.
    player_->setPosition((atUs + 999) / 1000);
    player_->pause();
}

void VideoFrameProvider::pauseAtEnd(float timeSec)
{
    if (ready_ && durationSec_ > 0.0f && !looping_ && timeSec >= durationSec_
        && player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    }
}

void VideoFrameProvider::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    qDebug() << "[VideoFrameProvider] mediaStatusChanged:" << status;
    switch (status) {
    case QMediaPlayer::LoadedMedia:
        if (ready_) {
            return;
        }
        durationSec_ = static_cast<float>(player_->duration()) / 1000.0f;
        qDebug() << "[VideoFrameProvider] loaded, duration =" << durationSec_ << "sec, starting playback";
        player_->setLoops(looping_ ? QMediaPlayer::Infinite : 1);
        player_->play();
        break;
    case QMediaPlayer::EndOfMedia:
        if (looping_ && player_->position() > LoopRestartMinPositionMs) {
            startPass();
            player_->setPosition(0);
            player_->play();
        } else if (!looping_ && ready_) {
            ended_ = true;
            catchUpToTheEnd();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        qDebug() << "[VideoFrameProvider] InvalidMedia";
        fail(QStringLiteral("Invalid media file"));
        break;
    default:
        break;
    }
}

void VideoFrameProvider::onPlaybackStateChanged(QMediaPlayer::PlaybackState state)
{
    if (state == QMediaPlayer::StoppedState && looping_ && ready_
        && player_->position() > LoopRestartMinPositionMs) {
        startPass();
        player_->setPosition(0);
        player_->play();
    }
}

void VideoFrameProvider::onErrorOccurred(QMediaPlayer::Error error, const QString& errorString)
{
    qDebug() << "[VideoFrameProvider] error:" << error << errorString;
    fail(errorString);
}

void VideoFrameProvider::onVideoFrameChanged(const QVideoFrame& frame)
{
    if (!frame.isValid() || refused_) {
        return;
    }
    if (!QtExt::fitsImageLimit(frame.size())) {
        // Nothing more is decoded: the player lets its media go.
        refused_ = true;
        player_->stop();
        player_->setSource(QUrl());
        fail(QStringLiteral("Frames of ") + QtExt::imageLimitText(frame.size()));
        return;
    }
    decoder_->pushFrame(frame);
    if (frame.endTime() > newestEndUs_ && frame.endTime() > frame.startTime()) {
        newestEndUs_ = frame.endTime();
        newestSpanUs_ = frame.endTime() - frame.startTime();
        if (ended_) {
            catchUpToTheEnd();
        }
    }
}

void VideoFrameProvider::onFirstFrameDecoded()
{
    if (ready_) {
        return;
    }
    ready_ = true;
    qDebug() << "[VideoFrameProvider] first frame decoded, size =" << decoder_->frameSize();
    Q_EMIT framesReady();
}

void VideoFrameProvider::failBeforeLoading(const QString& error)
{
    failed_ = true;
    error_ = error;
    // Told once the caller has had the chance to listen.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT loadError(error_); }, Qt::QueuedConnection);
}

void VideoFrameProvider::fail(const QString& error)
{
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
    Q_EMIT loadError(error);
}

} // namespace Ple::Preview

#include "moc_video_frame_provider.cpp"
