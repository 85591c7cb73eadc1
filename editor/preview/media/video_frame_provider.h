#pragma once

#include "preview/media/decoded_video_frame.h"

#include <QMediaPlayer>
#include <QObject>
#include <QSize>
#include <QString>

#include <vector>

class QVideoFrame;
class QVideoSink;

namespace Ple::Preview {

class VideoDecodeThread;

// Plays one video file without sound and keeps its newest frames converted to ARGB32 images,
// which the preview takes on every tick. Loading: no frames, no size; ready once the first frame
// is converted (framesReady, emitted once). The player reads the file opened as a regular file,
// by its descriptor, never by its name. A file that cannot be played, is not a regular file
// (never handed to the player, which would wait on a FIFO for good), or whose frames are larger
// than the preview's image limit, reports loadError and stays loading for good; hasFailed tells
// so. A video played once ends on its last frame however late the player ran: frames it dropped
// at the end are asked for again once it reports the end. Everything runs on the GUI thread
// except the conversion, which runs on the provider's own decode thread.
class VideoFrameProvider : public QObject {
    Q_OBJECT

public:
    VideoFrameProvider(const QString& path, QObject* parent = nullptr);
    ~VideoFrameProvider() override;

    // Removes and returns up to maxCount converted frames, oldest first; all of them for 0 or less.
    std::vector<DecodedVideoFrame> popFrames(int maxCount);
    // The size of the converted frames; invalid until the first one.
    QSize frameSize() const;

    const QString& path() const { return path_; }
    // The media duration in seconds; 0 until the media is loaded.
    float durationSec() const { return durationSec_; }
    bool isReady() const { return ready_; }
    bool isLooping() const { return looping_; }
    // True once the player reported an error or invalid media: no frame will ever come.
    bool hasFailed() const { return failed_; }
    // The text of the first error reported; empty while there is none.
    const QString& errorString() const { return error_; }

    // Loops the video or plays it once; before the first frame only the flag changes.
    void setLooping(bool looping);
    // Plays the ready video again from its start.
    void restart();
    // Moves playback to the position, ready or not.
    void seek(qint64 ms);
    // True within 50 ms of the end of a ready video, and once a video played once has ended.
    bool isAtEnd() const;
    // Pauses a ready, non-looping video once the preview clock has passed its duration.
    void pauseAtEnd(float timeSec);

Q_SIGNALS:
    void framesReady();
    void loadError(QString error);

private Q_SLOTS:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onErrorOccurred(QMediaPlayer::Error error, const QString& errorString);
    void onVideoFrameChanged(const QVideoFrame& frame);
    void onFirstFrameDecoded();

private:
    // Fails before the player has the media; loadError follows from the event loop.
    void failBeforeLoading(const QString& error);
    void fail(const QString& error);
    // A new pass through the video: no frame of it seen yet.
    void startPass();
    // At the end of a pass of a video played once, asks the player for the frames after the
    // newest one it handed over, until one reaches the end or the player gives no newer one.
    void catchUpToTheEnd();

    QString path_;
    VideoDecodeThread* decoder_;
    QMediaPlayer* player_;
    QVideoSink* sink_;
    float durationSec_ = 0.0f;
    bool ready_ = false;
    bool looping_ = true;
    bool failed_ = false;
    // Frames too large for the preview came: the player has let its media go.
    bool refused_ = false;
    // The end of the newest frame handed over in this pass and how long it lasts (µs; -1: none).
    qint64 newestEndUs_ = -1;
    qint64 newestSpanUs_ = -1;
    // The player reported the end of a pass of a video played once.
    bool ended_ = false;
    // Where the player was last asked for a frame after the end (µs; -1: not asked).
    qint64 caughtUpToUs_ = -1;
    QString error_;
};

} // namespace Ple::Preview
