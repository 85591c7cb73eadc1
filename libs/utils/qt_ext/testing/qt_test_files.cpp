/*
 * Thin wrappers over Qt's file, folder, settings and image calls that let tests write fixtures.
 * Saving a picture reports success as a bool, while the plain file operations turn a failed Qt
 * call into a std::runtime_error naming the path.
 */
#include "qt_ext/testing/qt_test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <stdexcept>

namespace QtTestFiles {

TemporaryDir::TemporaryDir()
    : dir_(std::make_unique<QTemporaryDir>())
{
}

TemporaryDir::TemporaryDir(const QString& templatePath)
    : dir_(std::make_unique<QTemporaryDir>(templatePath))
{
}

// Defined here because unique_ptr needs the complete QTemporaryDir to delete it, and the header
// only declares that class.
TemporaryDir::~TemporaryDir() = default;

bool TemporaryDir::isValid() const
{
    return dir_->isValid();
}

QString TemporaryDir::path() const
{
    return dir_->path();
}

QString TemporaryDir::filePath(const QString& name) const
{
    return dir_->filePath(name);
}

IniSettings::IniSettings(const QString& file)
    : QSettings(file, QSettings::IniFormat)
{
}

std::unique_ptr<QSettings> iniSettings(const QString& file)
{
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

bool savePicture(const QImage& picture, const QString& file, const char* format, int quality)
{
    return picture.save(file, format, quality);
}

bool savePicture(const QPixmap& picture, const QString& file, const char* format, int quality)
{
    return picture.save(file, format, quality);
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    // QFile buffers its writes, so an error such as a full disk may show only at the flush; a
    // short write counts as a failure too.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
        throw std::runtime_error("cannot write " + file.toStdString() + ": " + out.errorString().toStdString());
    }
}

void makeFolders(const QString& folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot make the folder " + folder.toStdString());
    }
}

void copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite. If the old file can't be removed, the copy fails and
    // throws.
    if (QFileInfo::exists(to)) {
        QFile::remove(to);
    }
    if (!QFile::copy(from, to)) {
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
    }
}

void setPermissions(const QString& file, QFileDevice::Permissions permissions)
{
    if (!QFile::setPermissions(file, permissions)) {
        throw std::runtime_error("cannot set the permissions of " + file.toStdString());
    }
}

void rename(const QString& from, const QString& to)
{
    if (!QDir().rename(from, to)) {
        throw std::runtime_error("cannot rename " + from.toStdString() + " to " + to.toStdString());
    }
}

void removeAll(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too. A link
    // to a folder is removed as a link, leaving the folder's contents alone.
    const bool removed = !info.exists() && !info.isSymLink() ? true
                         : info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                             : QFile::remove(path);
    if (!removed) {
        throw std::runtime_error("cannot remove " + path.toStdString());
    }
}

} // namespace QtTestFiles

