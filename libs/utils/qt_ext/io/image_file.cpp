/*
 * Reads image files through a descriptor opened once, and refuses pictures that would take more
 * than the image reader's allocation limit when decoded. The path is opened as a regular file, a
 * QFile takes over the descriptor, and the QImageReader works on that device, so the size check
 * and the decoding see the same file. readImageFile asks for the size first and decodes only what
 * passes the limit.
 */
#include "qt_ext/io/image_file.h"

#include "utils/io/file_io.h"

#include <QFile>
#include <QImageReader>
#include <QLocale>

#include <string>

#include <unistd.h>

namespace QtExt {

namespace {

constexpr qint64 BytesPerPixel = 4;
constexpr qint64 MegaByte = 1024 * 1024;

qint64 bytesOf(const QSize& size)
{
    // Widened to 64 bits before multiplying: 40000 by 40000 pixels take 6.4 billion bytes, beyond
    // a 32-bit int.
    return qint64(size.width()) * qint64(size.height()) * BytesPerPixel;
}

// A reader over the open file: the file's name tells the reader the suffix to try first.
void prepare(QImageReader& reader, QFile* file)
{
    reader.setDevice(file);
    reader.setAutoDetectImageFormat(true);
}

} // namespace

qint64 maxImageBytes()
{
    return qint64(QImageReader::allocationLimit()) * MegaByte;
}

bool fitsImageLimit(const QSize& size)
{
    const qint64 limit = maxImageBytes();
    // An unknown size passes, which leaves a picture whose header gives none to the reader's own
    // allocation limit during read().
    return limit <= 0 || !size.isValid() || bytesOf(size) <= limit;
}

QString imageLimitText(const QSize& size)
{
    const QLocale locale = QLocale::c();
    return QStringLiteral("%1 × %2 pixels take %3 decoded, more than the preview's limit of %4")
        .arg(size.width())
        .arg(size.height())
        .arg(locale.formattedDataSize(bytesOf(size), 1), locale.formattedDataSize(maxImageBytes(), 1));
}

boost::filesystem::path filePath(const QString& name)
{
    return boost::filesystem::path(QFile::encodeName(name).toStdString());
}

std::unique_ptr<QFile> openRegularFile(const boost::filesystem::path& path, QString* error)
{
    std::string reason;
    const int fd = utils::openRegularFile(path, &reason);
    if (fd < 0) {
        if (error) {
            *error = QString::fromLocal8Bit(reason.c_str());
        }
        return nullptr;
    }
    // The name only gives the readers the suffix to try first; the file is the one opened here.
    auto file = std::make_unique<QFile>(QFile::decodeName(path.string().c_str()));
    // Once this succeeds the QFile closes the descriptor; on failure it is still this function's,
    // hence the close by hand below.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error) {
            *error = file->errorString();
        }
        ::close(fd);
        return nullptr;
    }
    return file;
}

QUrl openedFileUrl(const QFile& file)
{
    // The /proc link leads to the file behind the descriptor without looking its name up again. It
    // needs Linux's procfs, and a reader in this same process.
    return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
}

QSize imageFileSize(const boost::filesystem::path& path)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) {
        return {};
    }
    QImageReader reader;
    prepare(reader, file.get());
    return reader.size();
}

ImageFileRead readImageFile(const boost::filesystem::path& path)
{
    ImageFileRead result;
    const std::unique_ptr<QFile> file = openRegularFile(path, &result.error);
    if (!file) {
        return result;
    }
    QImageReader reader;
    prepare(reader, file.get());
    const QSize size = reader.size();
    if (!fitsImageLimit(size)) {
        result.tooLarge = true;
        result.error = imageLimitText(size);
        return result;
    }
    result.image = reader.read();
    // Only a failed decode sets undecodable; a file that could not be opened leaves both flags
    // false and gives just the error text.
    if (result.image.isNull()) {
        result.undecodable = true;
        result.error = reader.errorString();
    }
    return result;
}

} // namespace QtExt
