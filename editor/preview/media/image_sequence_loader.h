#pragma once

#include "utils/io/file_io.h"

#include <boost/optional/optional.hpp>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <list>
#include <map>

class QFileInfo;

namespace Ple::Preview {

// Plays a series of image files as an animation: every image of a folder in natural order, or
// the numbered series of one chosen file. The frame list is fixed at construction; frames are
// decoded on demand on the GUI thread and kept, converted to ARGB32, in a cache of the 100 most
// recently used. Only regular files are read, each picture within the preview's image limit; a
// frame that cannot be decoded is tried again only once its file has changed.
class ImageSequenceLoader {
public:
    static constexpr int CacheCapacity = 100;
    // Headers read at most for the frame size: a series whose first frames are all broken is
    // broken, and each read costs the GUI thread a file opening.
    static constexpr int MaxSizeProbes = 8;

    ImageSequenceLoader(const QString& path, float fps);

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

    // The frame shown at the time in seconds: wrapped when looping (negative times too), else
    // clamped to the series; 0 without frames or without a positive frame rate.
    int frameIndexAt(float timeSec) const;
    // The frame to show at the time, or a null image when there is none or it cannot be decoded.
    QImage frameAt(float timeSec);
    // Brings one frame into the cache and makes it the most recently used.
    void ensureLoaded(int index);

    // Frame indices in the cache, most recently used first.
    const std::list<int>& recentFrames() const { return recent_; }
    // Frame indices that could not be decoded, with the stamp of the file then (none when
    // there was no file).
    const std::map<int, boost::optional<utils::FileStamp>>& failedFrames() const { return failed_; }

private:
    void load(const QString& path);
    void loadFolder(const QString& folderPath);
    void loadFromFile(const QFileInfo& file);
    void setFrames(const QString& folderPath, const QStringList& names);

    QString path_;
    float fps_;
    bool loop_ = true;
    QStringList frames_;
    QSize frameSize_;
    bool loaded_ = false;
    std::map<int, QImage> cache_;
    std::list<int> recent_;
    std::map<int, boost::optional<utils::FileStamp>> failed_;
};

} // namespace Ple::Preview
