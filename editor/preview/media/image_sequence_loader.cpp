#include "preview/media/image_sequence_loader.h"

#include "utils/io/file_pattern.h"
#include "utils/qt_ext/io/image_file.h"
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
#include <set>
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
    return utils::fileStamp(QtExt::filePath(path));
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

// What a frame's decode takes, from its header: the ARGB32 frame, and the picture the reader
// decodes into when it has another format (freed once converted). A header without a size
// says nothing: the decode may take as much as the image readers allow, and never more than
// the whole budget.
qint64 decodeBytes(const QSize& size, QImage::Format format, qint64 budget)
{
    if (!size.isValid() || size.isEmpty()) {
        const qint64 limit = QtExt::maxImageBytes();
        return limit > 0 ? std::min(limit, budget) : budget;
    }
    qint64 bytes = argb32Bytes(size);
    if (format != QImage::Format_Invalid && format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) {
        const qint64 bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
        const qint64 bytesPerLine = (qint64{size.width()} * bitsPerPixel + 31) / 32 * 4;
        bytes += bytesPerLine * size.height();
    }
    return bytes;
}

// The frame decoded in ARGB32 by a reader whose header gave the size and format; null when it
// cannot be decoded. 32-bit pictures are decoded into a mapping of their own.
QImage decodeFrame(QImageReader& reader, const QSize& size, QImage::Format format)
{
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

QString dataSize(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1);
}

// The pool that decodes the frames of every sequence in the preview, started on first use.
ast::ThreadPool& mediaDecodePool()
{
    static ast::ThreadPool pool(std::thread::hardware_concurrency());
    return pool;
}

} // namespace

// A frame that could not be decoded: the stamp of its file then, and why.
struct FrameFailure {
    boost::optional<utils::FileStamp> stamp;
    QString reason;
};

// The decoded frames of one loader, shared by the loader and its decodes in flight; every member
// is guarded by the budget's mutex, and every change of the bytes held is counted in the budget.
struct SequenceCache {
    SequenceCache(std::shared_ptr<SequenceBudget> sharedBudget, int frameCount)
        : budget(std::move(sharedBudget))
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

    qint64 held() const { return bytes + reserved; }

    // Counts a change of the bytes held, here and in the budget.
    void changed(qint64 delta)
    {
        budget->held_ += delta;
        budget->peak_ = std::max(budget->peak_, budget->held_);
        peak = std::max(peak, held());
    }

    qint64 bytesAt(int index) const
    {
        const auto found = frames.find(index);
        return found == frames.end() ? 0 : found->second.sizeInBytes();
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

    // The bytes another loader cannot take from this one: an equal share of the budget, or less
    // when it holds less; at least what its decodes in flight reserve and its current frame.
    qint64 kept(qint64 share) const { return std::max(std::min(held(), share), reserved + bytesAt(current)); }

    qint64 share() const
    {
        return budget->bytes_ / std::max<qint64>(1, static_cast<qint64>(budget->caches_.size()));
    }

    // The budget this loader may fill: what the other loaders keep is not in it.
    qint64 available() const
    {
        const qint64 equalShare = share();
        qint64 others = 0;
        for (const SequenceCache* other : budget->caches_) {
            if (other != this) {
                others += other->kept(equalShare);
            }
        }
        return budget->bytes_ - others;
    }

    // Gives up the cached frame that playback needs last, of those farther than beyond; false
    // when there is none. What is let go is moved to released, to be freed outside the lock.
    bool dropFarthest(int beyond, std::vector<QImage>& released)
    {
        auto farthest = frames.end();
        for (auto it = frames.begin(); it != frames.end(); ++it) {
            if (distance(it->first) > beyond &&
                (farthest == frames.end() || distance(it->first) > distance(farthest->first))) {
                farthest = it;
            }
        }
        if (farthest == frames.end()) {
            return false;
        }
        const qint64 size = farthest->second.sizeInBytes();
        bytes -= size;
        changed(-size);
        released.push_back(std::move(farthest->second));
        frames.erase(farthest);
        return true;
    }

    // Makes room in the budget for need more bytes for the frame: gives up this loader's frames
    // that playback needs after it, farthest first, and the frames of the loaders that hold more
    // than an equal share, theirs that playback needs last first (while this loader holds less).
    // The frame playback is at, with no other decode of this loader in flight, takes from every
    // other loader but their current frames. False when the bytes do not fit even then.
    bool makeRoom(int index, qint64 need, std::vector<QImage>& released)
    {
        SequenceBudget& shared = *budget;
        const int own = distance(index);
        const auto ownReservation = pending.find(index);
        const bool urgent =
            own == 0 && reserved == (ownReservation == pending.end() ? 0 : ownReservation->second);
        const qint64 equalShare = share();
        while (shared.held_ + need > shared.bytes_) {
            SequenceCache* giver = nullptr;
            for (SequenceCache* other : shared.caches_) {
                if (other == this || other->frames.empty() || (!urgent && other->held() <= equalShare)) {
                    continue;
                }
                if (!giver || other->held() > giver->held()) {
                    giver = other;
                }
            }
            const bool ownFirst = held() + need > equalShare || !giver;
            if (ownFirst && dropFarthest(own, released)) {
                continue;
            }
            if (giver && giver->dropFarthest(0, released)) {
                continue;
            }
            if (!ownFirst && dropFarthest(own, released)) {
                continue;
            }
            // The giver had only its current frame: the others are looked at without it.
            bool dropped = false;
            for (SequenceCache* other : shared.caches_) {
                if (other != this && other != giver && (urgent || other->held() > equalShare) &&
                    other->dropFarthest(0, released)) {
                    dropped = true;
                    break;
                }
            }
            if (!dropped) {
                break;
            }
        }
        return shared.held_ + need <= shared.bytes_;
    }

    void reserve(int index, qint64 size)
    {
        pending[index] = size;
        reserved += size;
        changed(size);
    }

    // Changes the reservation of the frame's decode to size, making room for what it grows by;
    // false, the reservation unchanged, when there is none.
    bool resize(int index, qint64 size, std::vector<QImage>& released)
    {
        const auto found = pending.find(index);
        if (found == pending.end()) {
            return false;
        }
        const qint64 delta = size - found->second;
        if (delta > 0 && !makeRoom(index, delta, released)) {
            return false;
        }
        found->second = size;
        reserved += delta;
        changed(delta);
        return true;
    }

    // Ends the decode of the frame: its reservation is released. Told by a decode (owner), only
    // when the reservation is still that decode's: one cancelled gave it back then.
    void release(int index, const ast::Task* owner)
    {
        const auto task = tasks.find(index);
        if (owner && (task == tasks.end() || task->second.owner != owner)) {
            return;
        }
        const auto found = pending.find(index);
        if (found == pending.end()) {
            return;
        }
        reserved -= found->second;
        changed(-found->second);
        pending.erase(found);
        if (task != tasks.end()) {
            tasks.erase(task);
        }
        running.erase(index);
        if (pending.empty()) {
            idle.notify_all();
        }
    }

    void fail(int index, const boost::optional<utils::FileStamp>& stamp, const QString& reason, const ast::Task* owner)
    {
        release(index, owner);
        failed[index] = FrameFailure{stamp, reason};
        lastFailure = reason;
    }

    // Keeps a decoded frame, giving up frames as makeRoom does until it fits the budget; a frame
    // that does not fit even then is dropped.
    void store(int index, QImage image, std::vector<QImage>& released, const ast::Task* owner)
    {
        release(index, owner);
        const qint64 need = image.sizeInBytes();
        if (closed || !makeRoom(index, need, released)) {
            released.push_back(std::move(image));
            return;
        }
        bytes += need;
        changed(need);
        frames[index] = std::move(image);
        decodedAny = true;
    }

    // Joins the budget's loaders.
    void open()
    {
        budget->caches_.push_back(this);
    }

    // The loader is gone: its frames are let go, and the decodes in flight keep nothing.
    void close(std::map<int, QImage>& released)
    {
        closed = true;
        released.swap(frames);
        changed(-bytes);
        bytes = 0;
        auto& caches = budget->caches_;
        caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
    }

    const std::shared_ptr<SequenceBudget> budget;
    const int count;
    std::condition_variable idle;
    std::map<int, QImage> frames;
    qint64 bytes = 0;
    // Bytes the decodes in flight reserve, by frame.
    std::map<int, qint64> pending;
    qint64 reserved = 0;
    // The decodes in flight, by frame, and the frames of those that run.
    struct DecodeEntry {
        std::weak_ptr<ast::Task> task;
        const ast::Task* owner;
    };
    std::map<int, DecodeEntry> tasks;
    std::set<int> running;
    qint64 peak = 0;
    // What the frames' headers said their decodes take, by frame, and the last one read: the
    // guess for a frame whose header is not read yet.
    std::map<int, qint64> headerBytes;
    qint64 lastHeaderBytes = 0;
    std::map<int, FrameFailure> failed;
    QString lastFailure;
    bool decodedAny = false;
    int started = 0;
    int current = 0;
    bool loop = true;
    bool closed = false;
    // Frames the loader's thread let go, for the next decode to free.
    std::vector<QImage> released;
    ImageSequenceLoader::DecodedHook decodedHook;
};

SequenceBudget::SequenceBudget(qint64 bytes)
    : bytes_(std::max<qint64>(bytes, 0))
{
}

SequenceBudget::~SequenceBudget() = default;

qint64 SequenceBudget::heldBytes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

qint64 SequenceBudget::peakBytes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

int SequenceBudget::loaderCount() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(caches_.size());
}

std::shared_ptr<SequenceBudget> SequenceBudget::preview()
{
    static const std::shared_ptr<SequenceBudget> budget =
        std::make_shared<SequenceBudget>(ImageSequenceLoader::CacheBudgetBytes);
    return budget;
}

// Decodes one frame on a pool worker and hands it to the cache: reads the header first, and
// decodes only once its reservation is what the header says the decode takes.
class ImageSequenceLoader::DecodeTask : public ast::Task {
public:
    DecodeTask(ast::ThreadPool* pool, int priorityClass, std::shared_ptr<SequenceCache> cache, int index, QString path)
        : Task(pool, nullptr, priorityClass)
        , cache_(std::move(cache))
        , index_(index)
        , path_(std::move(path))
    {
    }

protected:
    void run() override
    {
        std::mutex& mutex = cache_->budget->mutex_;
        DecodedHook hook;
        {
            std::vector<QImage> released;
            const std::lock_guard<std::mutex> lock(mutex);
            released.swap(cache_->released);
            // A decode cancelled as it was let go does nothing.
            if (cache_->closed || isCancelled()) {
                return;
            }
            cache_->running.insert(index_);
            hook = cache_->decodedHook;
        }
        const boost::optional<utils::FileStamp> stamp = stampOf(path_);
        QImage image;
        QString failure;
        bool deferred = false;
        decode(image, failure, deferred);
        if (hook) {
            hook(index_, image);
        }
        std::vector<QImage> released;
        const std::lock_guard<std::mutex> lock(mutex);
        if (deferred || cache_->closed) {
            // No room now: tried again by a later request, which knows what the frame takes.
            cache_->release(index_, this);
        } else if (image.isNull()) {
            cache_->fail(index_, stamp, QFileInfo(path_).fileName() + QStringLiteral(": ") + failure, this);
        } else {
            cache_->store(index_, std::move(image), released, this);
        }
        done_ = true;
    }

    void notify(int event) override
    {
        // A decode that was cancelled gives its reservation back here. One that ran gave it back
        // then: by now the frame may be on its way again, under another reservation.
        if (event == NotifyFinished && !done_) {
            const std::lock_guard<std::mutex> lock(cache_->budget->mutex_);
            cache_->release(index_, this);
        }
    }

private:
    // Reads the frame's header, makes its reservation what the header says the decode takes and
    // decodes it: the frame, else why it cannot be, or deferred when the budget has no room.
    void decode(QImage& image, QString& failure, bool& deferred)
    {
        const std::unique_ptr<QFile> file = QtExt::openRegularFile(QtExt::filePath(path_), &failure);
        if (!file) {
            return;
        }
        QImageReader reader;
        reader.setDevice(file.get());
        reader.setAutoDetectImageFormat(true);
        const QSize size = reader.size();
        if (!QtExt::fitsImageLimit(size)) {
            failure = QtExt::imageLimitText(size);
            return;
        }
        const QImage::Format format = reader.imageFormat();
        {
            std::vector<QImage> released;
            const std::lock_guard<std::mutex> lock(cache_->budget->mutex_);
            SequenceCache& cache = *cache_;
            if (cache.closed) {
                deferred = true;
                return;
            }
            const qint64 budget = cache.budget->bytes_;
            const qint64 need = decodeBytes(size, format, budget);
            if (size.isValid() && !size.isEmpty()) {
                cache.headerBytes[index_] = need;
                cache.lastHeaderBytes = need;
            }
            if (need > budget) {
                failure = QStringLiteral("%1 × %2 pixels take %3 decoded, more than the sequences' budget of %4")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(dataSize(need), dataSize(budget));
                return;
            }
            if (!cache.resize(index_, need, released)) {
                deferred = true;
                return;
            }
        }
        image = decodeFrame(reader, size, format);
        if (image.isNull()) {
            failure = reader.errorString();
        }
    }

    std::shared_ptr<SequenceCache> cache_;
    int index_;
    QString path_;
    bool done_ = false;
};

int ImageSequenceLoader::defaultDecodesInFlight()
{
    const int threads = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(threads, 1, DecodeAheadFrames);
}

ImageSequenceLoader::ImageSequenceLoader(const QString& path, float fps, std::shared_ptr<SequenceBudget> budget,
                                         ast::ThreadPool* pool, int decodesInFlight)
    : path_(path)
    , fps_(fps)
    , pool_(pool ? pool : &mediaDecodePool())
    , decodesInFlight_(decodesInFlight > 0 ? decodesInFlight : defaultDecodesInFlight())
    , budget_(budget ? std::move(budget) : SequenceBudget::preview())
{
    load(path_);
    cache_ = std::make_shared<SequenceCache>(budget_, static_cast<int>(frames_.size()));
    if (loaded_) {
        const std::lock_guard<std::mutex> lock(budget_->mutex_);
        cache_->open();
    }
}

ImageSequenceLoader::ImageSequenceLoader(const QString& path, float fps, qint64 budgetBytes, ast::ThreadPool* pool,
                                         int decodesInFlight)
    : ImageSequenceLoader(path, fps, std::make_shared<SequenceBudget>(budgetBytes), pool, decodesInFlight)
{
}

ImageSequenceLoader::~ImageSequenceLoader()
{
    std::map<int, QImage> released;
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    cache_->close(released);
}

qint64 ImageSequenceLoader::budgetBytes() const
{
    return budget_->bytes();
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
        frameSize_ = QtExt::imageFileSize(QtExt::filePath(frames_.at(i)));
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
        const std::lock_guard<std::mutex> lock(budget_->mutex_);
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
    std::vector<std::shared_ptr<DecodeTask>> starts;
    {
        const std::lock_guard<std::mutex> lock(budget_->mutex_);
        SequenceCache& cache = *cache_;
        cache.current = index;
        cache.loop = loop_;
        // Decodes of frames playback has passed, or jumped away from, that have not started are
        // cancelled, their reservations given back: playing behind the decodes, the threads go
        // to the frames still ahead.
        std::vector<int> passed;
        for (const auto& [frame, entry] : cache.tasks) {
            if (cache.distance(frame) > DecodeAheadFrames && cache.running.count(frame) == 0) {
                if (const std::shared_ptr<ast::Task> task = entry.task.lock()) {
                    task->cancel();
                }
                passed.push_back(frame);
            }
        }
        for (const int frame : passed) {
            cache.release(frame, nullptr);
        }
        // A frame whose header is not read yet is guessed to take what the last header read said.
        const qint64 guess = cache.lastHeaderBytes > 0 ? cache.lastHeaderBytes : argb32Bytes(frameSize_);
        const qint64 budget = budget_->bytes_;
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
                if (ahead != 0 || failed->second.stamp == stampOf(frames_.at(frame))) {
                    continue;
                }
                cache.failed.erase(failed);
            }
            // The wanted frame is started even beside a full set of decodes for frames that
            // playback has left (after a jump).
            if (ahead != 0 && static_cast<int>(cache.pending.size()) >= decodesInFlight_) {
                break;
            }
            const auto known = cache.headerBytes.find(frame);
            const qint64 estimate = known != cache.headerBytes.end() ? known->second : guess;
            // Room for the decode is made now: the frames it displaces are needed later than it.
            // With nothing nearer held or on its way, the frame is decoded whatever it takes
            // within the budget; its header decides.
            const qint64 nearer = cache.bytesNeededBy(frame) + cache.reserved;
            if (nearer > 0 && nearer + estimate > cache.available()) {
                break;
            }
            const qint64 reservation = std::min(estimate, budget);
            // What this gives up is freed by a decode, off this thread.
            if (!cache.makeRoom(frame, reservation, cache.released)) {
                break;
            }
            cache.reserve(frame, reservation);
            ++cache.started;
            // The wanted frame before the ones ahead of it.
            const int priority = frame == index ? 0 : 1;
            auto task = std::make_shared<DecodeTask>(pool_, priority, cache_, frame, frames_.at(frame));
            cache.tasks[frame] = SequenceCache::DecodeEntry{task, task.get()};
            starts.push_back(std::move(task));
        }
    }
    for (const std::shared_ptr<DecodeTask>& task : starts) {
        task->start();
    }
}

void ImageSequenceLoader::waitForDecodes()
{
    std::unique_lock<std::mutex> lock(budget_->mutex_);
    cache_->idle.wait(lock, [this] { return cache_->pending.empty(); });
}

QString ImageSequenceLoader::noFrameReason() const
{
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    const SequenceCache& cache = *cache_;
    if (cache.decodedAny || !cache.pending.empty() || cache.failed.empty()) {
        return {};
    }
    return cache.lastFailure;
}

QString ImageSequenceLoader::notLoadedReason() const
{
    if (loaded_) {
        return {};
    }
    const QFileInfo info(path_);
    if (path_.isEmpty() || !info.exists()) {
        return QStringLiteral("No such file or directory");
    }
    if (info.isDir()) {
        return QStringLiteral("the folder holds no pictures");
    }
    if (info.isFile()) {
        return QStringLiteral("the file is not a picture");
    }
    return QString::fromLatin1(utils::NotRegularFileText);
}

std::vector<int> ImageSequenceLoader::cachedFrames() const
{
    std::vector<int> result;
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    for (const auto& [index, image] : cache_->frames) {
        result.push_back(index);
    }
    return result;
}

qint64 ImageSequenceLoader::cachedBytes() const
{
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    return cache_->bytes;
}

qint64 ImageSequenceLoader::reservedBytes() const
{
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    return cache_->reserved;
}

qint64 ImageSequenceLoader::peakBytes() const
{
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    return cache_->peak;
}

std::map<int, boost::optional<utils::FileStamp>> ImageSequenceLoader::failedFrames() const
{
    std::map<int, boost::optional<utils::FileStamp>> result;
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    for (const auto& [index, failure] : cache_->failed) {
        result.emplace(index, failure.stamp);
    }
    return result;
}

int ImageSequenceLoader::startedDecodes() const
{
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    return cache_->started;
}

void ImageSequenceLoader::setDecodedHook(DecodedHook hook)
{
    const std::lock_guard<std::mutex> lock(budget_->mutex_);
    cache_->decodedHook = std::move(hook);
}

} // namespace Ple::Preview
