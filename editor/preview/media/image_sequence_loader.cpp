#include "preview/media/image_sequence_loader.h"

#include "preview/media/image_file.h"

#include "utils/io/file_pattern.h"

#include <boost/filesystem/path.hpp>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

} // namespace

ImageSequenceLoader::ImageSequenceLoader(const QString& path, float fps)
    : path_(path)
    , fps_(fps)
{
    load(path_);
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
    ensureLoaded(index);
    const auto cached = cache_.find(index);
    return cached == cache_.end() ? QImage() : cached->second;
}

void ImageSequenceLoader::ensureLoaded(int index)
{
    if (cache_.count(index) != 0) {
        recent_.remove(index);
        recent_.push_front(index);
        return;
    }
    if (index < 0 || index >= frames_.size()) {
        return;
    }
    const QString& path = frames_.at(index);
    // A frame that failed is not decoded again on every tick, only once its file has changed.
    const boost::optional<utils::FileStamp> stamp =
        utils::fileStamp(boost::filesystem::path(QFile::encodeName(path).toStdString()));
    const auto failed = failed_.find(index);
    if (failed != failed_.end()) {
        if (failed->second == stamp) {
            return;
        }
        failed_.erase(failed);
    }
    QImage image = readImageFile(path).image;
    if (image.isNull()) {
        failed_[index] = stamp;
        return;
    }
    if (image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    cache_[index] = std::move(image);
    recent_.remove(index);
    recent_.push_front(index);
    while (cache_.size() > CacheCapacity) {
        cache_.erase(recent_.back());
        recent_.pop_back();
    }
}

} // namespace Ple::Preview
