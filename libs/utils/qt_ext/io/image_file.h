#pragma once

#include <boost/filesystem/path.hpp>

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <memory>

class QFile;

namespace QtExt {

// Decoded pictures (texture files, block pictures, sequence frames, video frames) are held at 4
// bytes per pixel; the image readers' allocation limit bounds them all. None when the readers
// have no limit.
qint64 maxImageBytes();
// True when a picture of the size fits maxImageBytes.
bool fitsImageLimit(const QSize& size);
// Why a picture of the size is refused: its pixels and what they would take decoded.
QString imageLimitText(const QSize& size);

// A file name as Qt holds it (a dialog's answer, a folder listing's entry) as the path the
// readers below take: its bytes as Qt encodes file names.
boost::filesystem::path filePath(const QString& name);

// The file opened for reading, only when it is a regular file (links followed); null otherwise,
// and error (when given) receives why. Never waits on what is not one (a FIFO, a device).
std::unique_ptr<QFile> openRegularFile(const boost::filesystem::path& path, QString* error = nullptr);

// A URL that names the file opened by openRegularFile by its descriptor, for a reader that takes
// only a URL (a media player): it reads the opened file whatever takes its name meanwhile. Valid
// while the file stays open.
QUrl openedFileUrl(const QFile& file);

// The size stored in an image file's header, without decoding; invalid when the file is not a
// regular file or its header cannot be read.
QSize imageFileSize(const boost::filesystem::path& path);

// An image file read whole, or why it was not.
struct ImageFileRead {
    QImage image;
    // Set when the picture is larger than maxImageBytes (the image is then null).
    bool tooLarge = false;
    // Set when the regular file was read but its content is not a picture the readers decode
    // (the image is then null): it stays so until the file changes.
    bool undecodable = false;
    QString error;
};

// Decodes an image file, which must be a regular file whose picture fits maxImageBytes. The
// format comes from the file's content, its name's suffix tried first.
ImageFileRead readImageFile(const boost::filesystem::path& path);

} // namespace QtExt
