#pragma once

#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// The application object of the tests (offscreen platform, no proxy); made before the first test.
void ensureTestApp();

// Runs the event loop until the condition holds; false when it never did (a safety limit, not a
// measured time).
bool processEventsUntil(const std::function<bool()>& condition);

// Points the per-user data folder, and with it the updates cache, at a fresh folder for one test.
class ScopedDataHome {
public:
    ScopedDataHome();
    ~ScopedDataHome();
    QString path() const { return dir_.path(); }

private:
    QtTestFiles::TemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

QByteArray sha256Hex(const QByteArray& data);
void writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

// Waits for one writer of the named pipe and returns what it wrote until it closed its end (a
// safety limit, not a timing).
QByteArray readFifo(const QString& path);

// Where the editor asks for the latest version.
inline const QByteArray VersionPath = "/api/editor/latest-version";
