#pragma once

// The tests' writes of their fixtures by Qt: temporary folders, settings files, pictures and
// files named as Qt names them. Beside TestFiles (utils/testing/test_files.h), these are the
// writes the write check allows the tests.
#include <QByteArray>
#include <QFileDevice>
#include <QSettings>
#include <QString>

#include <memory>

class QImage;
class QPixmap;
class QTemporaryDir;

namespace QtTestFiles {

// A fresh folder in the system's temporary folder (or made from a template, as QTemporaryDir
// takes it), removed with everything in it.
class TemporaryDir {
public:
    TemporaryDir();
    explicit TemporaryDir(const QString& templatePath);
    ~TemporaryDir();
    TemporaryDir(const TemporaryDir&) = delete;
    TemporaryDir& operator=(const TemporaryDir&) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// Settings kept in an INI file.
class IniSettings : public QSettings {
public:
    explicit IniSettings(const QString& file);
};

// The same, for a test that keeps them beside other objects.
std::unique_ptr<QSettings> iniSettings(const QString& file);

// The picture in a file of the format its name gives, or the one named; whether it was written.
bool savePicture(const QImage& picture, const QString& file, const char* format = nullptr, int quality = -1);
bool savePicture(const QPixmap& picture, const QString& file, const char* format = nullptr, int quality = -1);

// Each of these throws std::runtime_error when it cannot do what it says.
// The file holds the bytes, whatever it held before.
void writeFile(const QString& file, const QByteArray& bytes);
// The folder and those above it exist.
void makeFolders(const QString& folder);
// The copy replaces what was at to.
void copyFile(const QString& from, const QString& to);
void setPermissions(const QString& file, QFileDevice::Permissions permissions);
void rename(const QString& from, const QString& to);
// A file goes, or a folder with everything in it; one that is not there is fine.
void removeAll(const QString& path);

} // namespace QtTestFiles
