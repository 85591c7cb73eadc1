#pragma once

#include <QObject>
#include <QString>

class QSettings;

namespace Ple {

// The editor's side of an installation: hands a downloaded archive to the updater program, which
// replaces the installation once the editor has quit, and removes the backup at the next start.
class UpdateInstaller : public QObject {
    Q_OBJECT

public:
    UpdateInstaller(QObject* parent, QSettings* settings);

    // True when the updater was started; the editor should quit then. Otherwise `error` was emitted.
    // The installation folder (its parent, when it is not there yet) must take a new file, which
    // a probe made there and removed tells.
    bool apply(const QString& archivePath, const QString& installDir);
    // Starts the updater of the installation, detached, with this process's id.
    bool startUpdater(const QString& archivePath, const QString& installDir);

    // Deletes the backup that the previous update left beside the installation of this program.
    static void cleanupAfterUpdate(QSettings* settings);

Q_SIGNALS:
    void error(QString message);

private:
    QSettings* settings_;
};

} // namespace Ple
