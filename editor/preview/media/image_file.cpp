/*
 * Opens picture files for the preview and decodes them within Qt's image allocation limit. Reading
 * a size and reading a picture both go through one opener that accepts regular files alone, then a
 * QImageReader on that open file. A full read asks for the size first, so an oversized picture is
 * refused with a text giving its numbers before any pixels are decoded.
 */
#include "preview/media/image_file.h"

#include <QFile>
#include <QImageReader>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ple::Preview {

namespace {

constexpr qint64 BytesPerPixel = 4;
constexpr qint64 MegaByte = 1024 * 1024;

qint64 bytesOf(const QSize& size)
{
    // Widened before multiplying: 20000 × 30000 × 4 is 2,400,000,000, past a 32-bit int.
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

// A limit of 0 means none, and an invalid size passes because there is nothing to measure. With a
// limit of 256, 8192 × 8192 pixels take exactly 268,435,456 bytes and still fit.
bool fitsImageLimit(const QSize& size)
{
    const qint64 limit = maxImageBytes();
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

std::unique_ptr<QFile> openRegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    // The checks ask the descriptor, not the path, so they hold for the very file that is read
    // later. O_NONBLOCK served the open alone and is cleared here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    // Once this succeeds the QFile owns the descriptor and closes it; until then each failure path
    // must.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

QSize imageFileSize(const QString& path)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) {
        return {};
    }
    // Declared after the file, so destroyed before it: the reader keeps only a raw pointer.
    QImageReader reader;
    prepare(reader, file.get());
    return reader.size();
}

ImageFileRead readImageFile(const QString& path)
{
    ImageFileRead result;
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) {
        result.error = QStringLiteral("not a readable file");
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
    if (result.image.isNull()) {
        result.error = reader.errorString();
    }
    return result;
}

} // namespace Ple::Preview
