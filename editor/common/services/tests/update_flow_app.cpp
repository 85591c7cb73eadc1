// Plays the editor in the end-to-end update. Started with a server address, it checks for an
// update, follows the "download" and "install" links of its notifications and quits when the
// updater has been started. Started without arguments (by the updater), it cleans up after the
// update and reports what it found to the file named by CORVANE_TEST_REPORT.

#include "common/notifications/i_notifier.h"
#include "common/services/update_handler.h"
#include "common/services/update_installer.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSettings>
#include <QTimer>

#include <cstdio>

namespace {

class FollowingNotifier : public Ple::INotifier {
public:
    void notify(Type type, Duration duration, const QString& text, QObject* context,
                std::function<void(QString)> onLinkActivated) override
    {
        notify(type, duration, text);
        for (const char* link : {"download", "install"}) {
            if (text.contains(QStringLiteral("href=\"%1\"").arg(QLatin1String(link)))) {
                QTimer::singleShot(0, context, [onLinkActivated, link] { onLinkActivated(QLatin1String(link)); });
            }
        }
    }
    void notify(Type type, Duration, const QString& text) override
    {
        std::printf("notification %d: %s\n", static_cast<int>(type), qPrintable(text));
        std::fflush(stdout);
        if (type == Error) {
            QCoreApplication::exit(2);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QtTestFiles::IniSettings settings(qEnvironmentVariable("CORVANE_TEST_SETTINGS"));
    Ple::UpdateInstaller::cleanupAfterUpdate(&settings);

    if (argc < 2) {
        const QString installDir = QCoreApplication::applicationDirPath();
        QtTestFiles::writeFile(qEnvironmentVariable("CORVANE_TEST_REPORT"),
                               QStringLiteral("started in %1\nbackup left: %2\nkey left: %3\n")
                                   .arg(QDir::currentPath(), QFileInfo::exists(installDir + "_backup") ? "yes" : "no",
                                        settings.contains("update/backupPath") ? "yes" : "no")
                                   .toUtf8());
        return 0;
    }

    FollowingNotifier notifier;
    Ple::UpdateHandler handler(nullptr, &notifier, &settings, QStringLiteral("1.4.11-linux"),
                               QString::fromLocal8Bit(argv[1]), QStringLiteral("LINUX"));
    QObject::connect(&handler, &Ple::UpdateHandler::quitRequested, &app, &QCoreApplication::quit);
    handler.checkForUpdates();
    return app.exec();
}
