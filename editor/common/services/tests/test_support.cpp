/*
 * Gives the tests one shared Qt application, a bounded wait on its event loop, a temporary data
 * folder, and small helpers for hashes, files and named pipes. The application is set up through a
 * global GoogleTest environment, registered during static initialisation and run before the first
 * test.
 */
#include "qt_ext/testing/qt_test_files.h"
#include "test_support.h"
#include "utils/testing/test_files.h"

#include "utils/testing/hang_guard.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

void ensureTestApp()
{
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "services_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; destroying it among the static objects gains nothing.
    static QGuiApplication* app = [] {
        auto* a = new QGuiApplication(argc, argv);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        return a;
    }();
    (void)app;
}

namespace {

// Fixtures create servers and network objects among their members: the application must exist
// before any fixture does.
class TestAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ensureTestApp(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TestAppEnvironment);

} // namespace

bool processEventsUntil(const std::function<bool()>& condition)
{
    // The timer only wakes the loop when nothing else happens; it measures nothing.
    bool expired = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
    limit.start(utils::testing::HangGuardMs);
    while (!condition() && !expired) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Asked again so that a condition met in the same round as the time limit still counts; it
    // must therefore bear repeated calls.
    return condition();
}

ScopedDataHome::ScopedDataHome()
    : previous_(qgetenv("XDG_DATA_HOME"))
    , hadPrevious_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
}

ScopedDataHome::~ScopedDataHome()
{
    if (hadPrevious_) {
        qputenv("XDG_DATA_HOME", previous_);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QtTestFiles::writeFile(path, data);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFifo(const QString& path)
{
    // Without O_NONBLOCK the open itself would wait for a writer, outside the reach of the poll
    // limit below. A failed open skips the loop and returns empty data.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QByteArray data;
    bool writerSeen = false;
    while (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        // The limit of 120000 ms applies to each wait, not to the whole read; when it runs out,
        // whatever has arrived so far is returned.
        if (poll(&p, 1, 120000) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            // A read of 0 means that no writer has the pipe open, which is also the case before
            // the first one arrives. It counts as the end only after some data has come.
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break;
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return data;
}
