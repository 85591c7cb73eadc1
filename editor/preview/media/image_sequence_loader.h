#pragma once

#include "utils/io/file_io.h"

#include <boost/optional/optional.hpp>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QFileInfo;

namespace ast {
class ThreadPool;
}

namespace Ple::Preview {

struct SequenceCache;

// Decoded bytes that image sequences share: every loader made with the same budget holds its
// cached frames and its decodes in flight within it, together with the others. A loader that
// needs room gives up its own frames that playback needs later, and the frames of loaders that
// hold more than an equal share. Thread-safe; the loaders' pool workers reach it under its lock.
class SequenceBudget {
public:
    explicit SequenceBudget(qint64 bytes);
    ~SequenceBudget();

    SequenceBudget(const SequenceBudget&) = delete;
    SequenceBudget& operator=(const SequenceBudget&) = delete;

    qint64 bytes() const { return bytes_; }
    // Decoded bytes held now by the loaders' caches and reserved by their decodes in flight.
    qint64 heldBytes() const;
    // The most they held at once.
    qint64 peakBytes() const;
    // The loaders sharing the budget now.
    int loaderCount() const;

    // The budget every sequence of the preview shares (ImageSequenceLoader::CacheBudgetBytes).
    static std::shared_ptr<SequenceBudget> preview();

private:
    friend class ImageSequenceLoader;
    friend struct SequenceCache;

    const qint64 bytes_;
    mutable std::mutex mutex_;
    std::vector<SequenceCache*> caches_;
    qint64 held_ = 0;
    qint64 peak_ = 0;
};

// Plays a series of image files as an animation: every image of a folder in natural order, or
// the numbered series of one chosen file. The frame list is fixed at construction. Frames are
// decoded on a thread pool, converted to ARGB32, the shown one and the ones after it in playback
// order, several at once; the decoded frames and the decodes in flight are bounded by their
// bytes within a budget that the preview's sequences share, and the cache gives up first the
// frames that playback needs last. Each decode reserves what its own file's header says it takes
// before decoding. Until the wanted frame is decoded, an earlier decoded one is shown. Only
// regular files are read, each picture within the preview's image limit; a frame that cannot be
// decoded is tried again only once its file has changed.
//
// The loader belongs to one thread (the GUI thread), which never waits for a decode and never
// reads a frame file; the pool's workers reach only the cache, under its budget's lock.
class ImageSequenceLoader {
public:
    // Decoded bytes the preview's sequences may hold together, including the decodes in flight:
    // a dozen 3840 x 2160 frames (33 MB each), about 46 at 1920 x 1080, and always one picture
    // at the image readers' default limit (256 MiB), while any number of series of any length
    // stays within a few hundred megabytes.
    static constexpr qint64 CacheBudgetBytes = qint64{384} << 20;
    // Frames decoded ahead of the shown one, at most; the budget may allow fewer.
    static constexpr int DecodeAheadFrames = 12;
    // Headers read at most for the frame size: a series whose first frames are all broken is
    // broken, and each read costs the GUI thread a file opening.
    static constexpr int MaxSizeProbes = 8;

    // Decodes of frames that one loader runs at once by default: one per hardware thread, as one
    // 4K decode takes longer than a frame at 25 frames per second; at least two where the
    // machine has them, and never more than the frames decoded ahead.
    static int defaultDecodesInFlight();

    // Called on the pool worker once for each decode as it ends, before the cache takes its frame
    // and before its reservation is given back: with the decoded frame, else a null image
    // (tests).
    using DecodedHook = std::function<void(int index, const QImage& image)>;

    // Frames held within the budget, by default the one of the preview; decodes run on the pool,
    // by default one the preview's media share, at most decodesInFlight at once (0: the default).
    explicit ImageSequenceLoader(const QString& path, float fps,
                                 std::shared_ptr<SequenceBudget> budget = SequenceBudget::preview(),
                                 ast::ThreadPool* pool = nullptr, int decodesInFlight = 0);
    // With a budget of its own of the bytes.
    ImageSequenceLoader(const QString& path, float fps, qint64 budgetBytes, ast::ThreadPool* pool = nullptr,
                        int decodesInFlight = 0);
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
    const std::shared_ptr<SequenceBudget>& budget() const { return budget_; }
    int decodesInFlight() const { return decodesInFlight_; }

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

    // Why the sequence shows nothing: empty while it is not known to, that is once a frame was
    // decoded, while a decode is in flight, or before any decode; else the failure of the first
    // frame that could not be decoded, "<file name>: <reason>".
    QString noFrameReason() const;
    // Why a loader that is not loaded has no frames.
    QString notLoadedReason() const;

    // Frame indices in the cache, ascending.
    std::vector<int> cachedFrames() const;
    // Decoded bytes in the cache.
    qint64 cachedBytes() const;
    // Bytes reserved by the decodes in flight.
    qint64 reservedBytes() const;
    // The most decoded bytes the cache and the decodes in flight held at once.
    qint64 peakBytes() const;
    // Frame indices that could not be decoded, with the stamp of the file then (none when
    // there was no file).
    std::map<int, boost::optional<utils::FileStamp>> failedFrames() const;
    // Decodes started since construction.
    int startedDecodes() const;
    void setDecodedHook(DecodedHook hook);

private:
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
    int decodesInFlight_;
    std::shared_ptr<SequenceBudget> budget_;
    std::shared_ptr<SequenceCache> cache_;
    QImage shown_;
};

} // namespace Ple::Preview
