#pragma once

#include "utils/io/file_io.h"

#include <boost/optional/optional.hpp>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

class QFileInfo;

namespace ast {
class ThreadPool;
}

namespace Ple::Preview {

// Plays a series of image files as an animation: every image of a folder in natural order, or
// the numbered series of one chosen file. The frame list is fixed at construction. Frames are
// decoded on a thread pool, converted to ARGB32, the shown one and the ones after it in playback
// order; the cache of decoded frames is bounded by their bytes and gives up first the frames
// that playback needs last. Until the wanted frame is decoded, an earlier decoded one is shown.
// Only regular files are read, each picture within the preview's image limit; a frame that
// cannot be decoded is tried again only once its file has changed.
//
// The loader belongs to one thread (the GUI thread), which never waits for a decode; the pool's
// workers reach only the cache, under its lock.
class ImageSequenceLoader {
public:
    // Decoded bytes the cache may hold, including the decodes in flight: a dozen 3840 x 2160
    // frames ahead of the shown one (33 MB each), about 46 at 1920 x 1080, and always one
    // picture at the image readers' default limit (256 MiB), while a series of any length stays
    // within a few hundred megabytes.
    static constexpr qint64 CacheBudgetBytes = qint64{384} << 20;
    // Frames decoded ahead of the shown one, at most; the budget may allow fewer.
    static constexpr int DecodeAheadFrames = 12;
    // Decodes of frames ahead that one loader runs at once (the wanted frame's decode starts
    // beside them): several, as one 4K decode takes longer than a frame at 25 frames per second;
    // few, to leave the pool to others.
    static constexpr int MaxDecodesInFlight = 3;
    // Headers read at most for the frame size: a series whose first frames are all broken is
    // broken, and each read costs the GUI thread a file opening.
    static constexpr int MaxSizeProbes = 8;

    // Decodes run on the pool, by default one the preview's media share; the budget bounds the
    // cache's bytes.
    ImageSequenceLoader(const QString& path, float fps, qint64 budgetBytes = CacheBudgetBytes,
                        ast::ThreadPool* pool = nullptr);
    // Returns at once: decodes in flight finish on the pool and their frames are dropped.
    ~ImageSequenceLoader();

    ImageSequenceLoader(const ImageSequenceLoader&) = delete;
    ImageSequenceLoader& operator=(const ImageSequenceLoader&) = delete;

    // True when the path gave at least one frame.
    bool isLoaded() const { return loaded_; }
    // The size stored in the first frame's file header; invalid when unknown.
    QSize frameSize() const { return frameSize_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool isLooping() const { return loop_; }
    // A new frame rate keeps the frames and what was decoded of them.
    void setFps(float fps) { fps_ = fps; }
    float fps() const { return fps_; }
    // Absolute paths of the frames in playback order.
    const QStringList& frames() const { return frames_; }
    qint64 budgetBytes() const;

    // The frame shown at the time in seconds: wrapped when looping (negative times too), else
    // clamped to the series; 0 without frames or without a positive frame rate.
    int frameIndexAt(float timeSec) const;
    // The frame to show at the time, of those decoded before the call: the wanted one once it is
    // decoded, until then the nearest decoded frame before it, else the last one this returned;
    // a null image before any. Then starts the decodes of the wanted frame and of the frames
    // after it; never waits for one.
    QImage frameAt(float timeSec);
    // Starts decoding the frame, and the frames after it, unless they are cached or being
    // decoded; the frame becomes the one the cache keeps frames for.
    void ensureLoaded(int index);
    // Returns once no decode of this loader is in flight (tests and benchmarks).
    void waitForDecodes();

    // Frame indices in the cache, ascending.
    std::vector<int> cachedFrames() const;
    // Decoded bytes in the cache.
    qint64 cachedBytes() const;
    // The most decoded bytes the cache and the decodes in flight held at once.
    qint64 peakBytes() const;
    // Frame indices that could not be decoded, with the stamp of the file then (none when
    // there was no file).
    std::map<int, boost::optional<utils::FileStamp>> failedFrames() const;

private:
    struct Cache;
    class DecodeTask;

    void load(const QString& path);
    void loadFolder(const QString& folderPath);
    void loadFromFile(const QFileInfo& file);
    void setFrames(const QString& folderPath, const QStringList& names);
    // Makes the frame the one playback is at and starts the decodes it needs.
    void request(int index);

    QString path_;
    float fps_;
    bool loop_ = true;
    QStringList frames_;
    QSize frameSize_;
    bool loaded_ = false;
    ast::ThreadPool* pool_;
    std::shared_ptr<Cache> cache_;
    QImage shown_;
};

} // namespace Ple::Preview
