#include "preview/media/image_sequence_loader.h"

#include "preview/media/image_file.h"

#include "utils/io/file_pattern.h"
#include "utils/tasks/task.h"
#include "utils/tasks/thread_pool.h"

#include <boost/filesystem/path.hpp>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace Ple::Preview {

namespace {

// "*.<format>" for every image format the image plugins read.
QStringList imageNameFilters()
{
    QStringList filters;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        filters << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return filters;
}

QStringList imageFilesIn(const QDir& folder)
{
    return folder.entryList(imageNameFilters(), QDir::Files, QDir::NoSort);
}

// The bytes of a picture of the size decoded in ARGB32.
qint64 argb32Bytes(const QSize& size)
{
    return size.isValid() ? qint64{size.width()} * size.height() * 4 : 0;
}

boost::optional<utils::FileStamp> stampOf(const QString& path)
{
    return utils::fileStamp(boost::filesystem::path(QFile::encodeName(path).toStdString()));
}

// A frame's pixels in a mapping of their own. Freed, they go back to the system at once, where
// the allocator would keep them in its arenas (a 4K frame is just under its largest threshold for
// mappings, and each pool worker allocates from an arena of its own): the resident size would
// grow far past the cache's budget.
struct FrameMapping {
    void* data;
    size_t size;
};

void unmapFrame(void* info)
{
    const auto* mapping = static_cast<FrameMapping*>(info);
    ::munmap(mapping->data, mapping->size);
    delete mapping;
}

// An image of the size in a 32-bit format over a mapping of its own; an ordinary one when the
// mapping fails.
QImage mappedImage(const QSize& size, QImage::Format format)
{
    const qsizetype bytesPerLine = qsizetype{size.width()} * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(size.height());
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return QImage(size, format);
    }
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, format, unmapFrame,
                  new FrameMapping{data, bytes});
}

void deleteOwnerImage(void* info)
{
    delete static_cast<QImage*>(info);
}

// A frame file decoded in ARGB32: a regular file whose picture fits the preview's image limit;
// null when it is not one or cannot be decoded. 32-bit pictures are decoded into a mapping of
// their own.
QImage decodeFrame(const QString& path)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) {
        return {};
    }
    QImageReader reader;
    reader.setDevice(file.get());
    reader.setAutoDetectImageFormat(true);
    const QSize size = reader.size();
    if (!fitsImageLimit(size)) {
        return {};
    }
    const QImage::Format format = reader.imageFormat();
    QImage image;
    if (size.isValid() && !size.isEmpty() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)) {
        // The readers decode into an image of the size and format they are given.
        image = mappedImage(size, format);
    }
    if (!reader.read(&image)) {
        return {};
    }
    if (image.format() == QImage::Format_RGB32) {
        // RGB32 stores its pixels as 0xffRRGGBB, the same bytes as opaque ARGB32: the frame is
        // seen as ARGB32 in place, and keeps the decoded image (its owner) alive.
        auto* owner = new QImage(std::move(image));
        return QImage(owner->bits(), owner->width(), owner->height(), owner->bytesPerLine(), QImage::Format_ARGB32,
                      deleteOwnerImage, owner);
    }
    if (image.format() != QImage::Format_ARGB32) {
        image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    }
    return image;
}

// The pool that decodes the frames of every sequence in the preview, started on first use.
ast::ThreadPool& mediaDecodePool()
{
    static ast::ThreadPool pool(std::thread::hardware_concurrency());
    return pool;
}

} // namespace

// The decoded frames, shared by the loader and its decodes in flight; every member is guarded
// by the mutex.
struct ImageSequenceLoader::Cache {
    Cache(qint64 budgetBytes, int frameCount)
        : budget(budgetBytes)
        , count(frameCount)
    {
    }

    // How far playback is from the frame: 0 for the current one, then the frames it reaches
    // later; the frames it has passed come last when it does not loop.
    int distance(int index) const
    {
        if (loop) {
            return (index - current + count) % count;
        }
        return index >= current ? index - current : count + (current - index);
    }

    // Bytes of the cached frames that playback needs no later than the frame.
    qint64 bytesNeededBy(int index) const
    {
        const int limit = distance(index);
        qint64 sum = 0;
        for (const auto& [cached, image] : frames) {
            if (distance(cached) <= limit) {
                sum += image.sizeInBytes();
            }
        }
        return sum;
    }

    // The cached frame at the index, else the cached frame playback passed last before it; null
    // when there is none.
    const QImage* nearestAtOrBefore(int index) const
    {
        const QImage* nearest = nullptr;
        int nearestBehind = count;
        for (const auto& [cached, image] : frames) {
            const int behind = loop ? (index - cached + count) % count : index - cached;
            if (behind >= 0 && behind < nearestBehind) {
                nearest = &image;
                nearestBehind = behind;
            }
        }
        return nearest;
    }

    // Gives up the frames playback needs after the one at index, farthest first, until need
    // more bytes fit the budget beside the cached frames and the decodes in flight; false when
    // they do not fit even then. What the cache lets go is moved to released, to be freed
    // outside the lock.
    bool makeRoom(int index, qint64 need, std::vector<QImage>& released)
    {
        const int own = distance(index);
        while (bytes + reserved + need > budget && !frames.empty()) {
            auto farthest = frames.begin();
            for (auto it = frames.begin(); it != frames.end(); ++it) {
                if (distance(it->first) > distance(farthest->first)) {
                    farthest = it;
                }
            }
            if (distance(farthest->first) <= own) {
                break;
            }
            bytes -= farthest->second.sizeInBytes();
            released.push_back(std::move(farthest->second));
            frames.erase(farthest);
        }
        return bytes + reserved + need <= budget;
    }

    void reserve(int index, qint64 estimate)
    {
        pending[index] = estimate;
        reserved += estimate;
        peak = std::max(peak, bytes + reserved);
    }

    // Ends the decode of the frame: its reservation is released.
    void release(int index)
    {
        const auto found = pending.find(index);
        if (found == pending.end()) {
            return;
        }
        reserved -= found->second;
        pending.erase(found);
        if (pending.empty()) {
            idle.notify_all();
        }
    }

    // Keeps a decoded frame, giving up the frames playback needs after it until it fits the
    // budget; a frame that does not fit even then is dropped. A null image marks the frame
    // failed, and so does a picture larger than the whole budget.
    void store(int index, QImage image, const boost::optional<utils::FileStamp>& stamp, std::vector<QImage>& released)
    {
        release(index);
        if (closed) {
            released.push_back(std::move(image));
            return;
        }
        const qint64 need = image.sizeInBytes();
        if (image.isNull() || need > budget) {
            failed[index] = stamp;
            released.push_back(std::move(image));
            return;
        }
        if (!makeRoom(index, need, released)) {
            released.push_back(std::move(image));
            return;
        }
        bytes += need;
        peak = std::max(peak, bytes + reserved);
        frames[index] = std::move(image);
    }

    const qint64 budget;
    const int count;
    std::mutex mutex;
    std::condition_variable idle;
    std::map<int, QImage> frames;
    qint64 bytes = 0;
    // Bytes the decodes in flight are expected to take, by frame.
    std::map<int, qint64> pending;
    qint64 reserved = 0;
    qint64 peak = 0;
    std::map<int, boost::optional<utils::FileStamp>> failed;
    int current = 0;
    bool loop = true;
    // The loader is gone: decodes in flight keep nothing.
    bool closed = false;
    // Frames the loader's thread let go, for the next decode to free.
    std::vector<QImage> released;
};

// Decodes one frame on a pool worker and hands it to the cache.
class ImageSequenceLoader::DecodeTask : public ast::Task {
public:
    DecodeTask(ast::ThreadPool* pool, int priorityClass, std::shared_ptr<Cache> cache, int index, QString path)
        : Task(pool, nullptr, priorityClass)
        , cache_(std::move(cache))
        , index_(index)
        , path_(std::move(path))
    {
    }

protected:
    void run() override
    {
        {
            std::vector<QImage> released;
            const std::lock_guard<std::mutex> lock(cache_->mutex);
            released.swap(cache_->released);
            if (cache_->closed) {
                return;
            }
        }
        const boost::optional<utils::FileStamp> stamp = stampOf(path_);
        QImage image = decodeFrame(path_);
        std::vector<QImage> released;
        const std::lock_guard<std::mutex> lock(cache_->mutex);
        cache_->store(index_, std::move(image), stamp, released);
        stored_ = true;
    }

    void notify(int event) override
    {
        // A decode that was cancelled or failed gives its reservation back here. One that stored
        // its frame gave it back then: by now the frame may be on its way again, under another
        // reservation.
        if (event == NotifyFinished && !stored_) {
            const std::lock_guard<std::mutex> lock(cache_->mutex);
            cache_->release(index_);
        }
    }

private:
    std::shared_ptr<Cache> cache_;
    int index_;
    QString path_;
    bool stored_ = false;
};

ImageSequenceLoader::ImageSequenceLoader(const QString& path, float fps, qint64 budgetBytes, ast::ThreadPool* pool)
    : path_(path)
    , fps_(fps)
    , pool_(pool ? pool : &mediaDecodePool())
{
    load(path_);
    cache_ = std::make_shared<Cache>(std::max<qint64>(budgetBytes, 0), static_cast<int>(frames_.size()));
}

ImageSequenceLoader::~ImageSequenceLoader()
{
    std::map<int, QImage> released;
    const std::lock_guard<std::mutex> lock(cache_->mutex);
    cache_->closed = true;
    released.swap(cache_->frames);
    cache_->bytes = 0;
}

qint64 ImageSequenceLoader::budgetBytes() const
{
    return cache_->budget;
}

void ImageSequenceLoader::load(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        loadFromFile(info);
    } else if (info.isDir()) {
        loadFolder(info.absoluteFilePath());
    }
}

void ImageSequenceLoader::loadFolder(const QString& folderPath)
{
    const QDir folder(folderPath);
    if (!folder.exists()) {
        return;
    }
    QStringList names = imageFilesIn(folder);
    // Qt compares by code point for the C locale and ignores the numeric mode there; English
    // collation keeps frame2 before frame10 under a C locale too.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    setFrames(folder.absolutePath(), names);
}

void ImageSequenceLoader::loadFromFile(const QFileInfo& file)
{
    const QDir folder = file.absoluteDir();
    if (!folder.exists()) {
        return;
    }
    std::vector<std::string> listed;
    for (const QString& name : imageFilesIn(folder)) {
        listed.push_back(name.toStdString());
    }
    QStringList names;
    for (const std::string& name : utils::matchFilePattern(file.fileName().toStdString(), listed)) {
        names << QString::fromStdString(name);
    }
    setFrames(folder.absolutePath(), names);
}

void ImageSequenceLoader::setFrames(const QString& folderPath, const QStringList& names)
{
    const QDir folder(folderPath);
    frames_.clear();
    for (const QString& name : names) {
        frames_ << folder.absoluteFilePath(name);
    }
    if (frames_.isEmpty()) {
        return;
    }
    // The first frame whose header can be read gives the size: one broken file at the start of
    // a series does not leave the whole series without one.
    const qsizetype probes = std::min<qsizetype>(frames_.size(), MaxSizeProbes);
    for (qsizetype i = 0; i < probes && !frameSize_.isValid(); ++i) {
        frameSize_ = imageFileSize(frames_.at(i));
    }
    loaded_ = true;
}

int ImageSequenceLoader::frameIndexAt(float timeSec) const
{
    const qsizetype count = frames_.size();
    if (count == 0 || !(fps_ > 0.0f)) {
        return 0;
    }
    // Truncated in double precision, so a huge time (or an infinite product) never overflows an int.
    const double frame = std::trunc(static_cast<double>(fps_ * timeSec));
    if (!std::isfinite(frame)) {
        return 0;
    }
    const double n = static_cast<double>(count);
    if (loop_) {
        return static_cast<int>(std::fmod(n + std::fmod(frame, n), n));
    }
    return static_cast<int>(std::clamp(frame, 0.0, n - 1.0));
}

QImage ImageSequenceLoader::frameAt(float timeSec)
{
    if (!loaded_) {
        return {};
    }
    const int index = frameIndexAt(timeSec);
    {
        const std::lock_guard<std::mutex> lock(cache_->mutex);
        // Playing behind the decodes, the nearest decoded frame before the wanted one is newer
        // than the one shown last.
        if (const QImage* nearest = cache_->nearestAtOrBefore(index)) {
            shown_ = *nearest;
        }
    }
    // The decodes start after the choice: a call shows what was decoded before it.
    request(index);
    return shown_;
}

void ImageSequenceLoader::ensureLoaded(int index)
{
    request(index);
}

void ImageSequenceLoader::request(int index)
{
    const int count = static_cast<int>(frames_.size());
    if (index < 0 || index >= count) {
        return;
    }
    const qint64 estimate = argb32Bytes(frameSize_);
    std::vector<int> starts;
    {
        const std::lock_guard<std::mutex> lock(cache_->mutex);
        Cache& cache = *cache_;
        cache.current = index;
        cache.loop = loop_;
        for (int ahead = 0; ahead <= DecodeAheadFrames && ahead < count; ++ahead) {
            const int frame = loop_ ? (index + ahead) % count : index + ahead;
            if (frame >= count) {
                break;
            }
            if (cache.frames.count(frame) != 0 || cache.pending.count(frame) != 0) {
                continue;
            }
            const auto failed = cache.failed.find(frame);
            if (failed != cache.failed.end()) {
                // A frame that failed is not decoded again on every tick, only once its file has
                // changed; only the wanted frame's file is looked at.
                if (ahead != 0 || failed->second == stampOf(frames_.at(frame))) {
                    continue;
                }
                cache.failed.erase(failed);
            }
            // The wanted frame is started even beside a full set of decodes for frames that
            // playback has left (after a jump).
            if (ahead != 0 && static_cast<int>(cache.pending.size()) >= MaxDecodesInFlight) {
                break;
            }
            // Room for the decode is made now: the frames it displaces are needed later than it.
            // With nothing nearer held or on its way, the frame is decoded whatever its header
            // says: what it takes decides.
            const qint64 nearer = cache.bytesNeededBy(frame) + cache.reserved;
            if (nearer > 0 && nearer + estimate > cache.budget) {
                break;
            }
            const qint64 reservation = std::min(estimate, cache.budget);
            // What this gives up is freed by the decode, off this thread.
            cache.makeRoom(frame, reservation, cache.released);
            cache.reserve(frame, reservation);
            starts.push_back(frame);
        }
    }
    for (const int frame : starts) {
        // The wanted frame before the ones ahead of it.
        const int priority = frame == index ? 0 : 1;
        std::make_shared<DecodeTask>(pool_, priority, cache_, frame, frames_.at(frame))->start();
    }
}

void ImageSequenceLoader::waitForDecodes()
{
    std::unique_lock<std::mutex> lock(cache_->mutex);
    cache_->idle.wait(lock, [this] { return cache_->pending.empty(); });
}

std::vector<int> ImageSequenceLoader::cachedFrames() const
{
    std::vector<int> result;
    const std::lock_guard<std::mutex> lock(cache_->mutex);
    for (const auto& [index, image] : cache_->frames) {
        result.push_back(index);
    }
    return result;
}

qint64 ImageSequenceLoader::cachedBytes() const
{
    const std::lock_guard<std::mutex> lock(cache_->mutex);
    return cache_->bytes;
}

qint64 ImageSequenceLoader::peakBytes() const
{
    const std::lock_guard<std::mutex> lock(cache_->mutex);
    return cache_->peak;
}

std::map<int, boost::optional<utils::FileStamp>> ImageSequenceLoader::failedFrames() const
{
    const std::lock_guard<std::mutex> lock(cache_->mutex);
    return cache_->failed;
}

} // namespace Ple::Preview
