/*
 * Supports tests of the export client with a real service process, a certificate and automatic
 * answers to modal dialogs. The service is controlled through its standard streams and a file of
 * requests: it prints its port first, tells its progress during a flood, and takes GO to continue.
 * The answering classes poll with a timer, because a modal dialog runs its own event loop and
 * timers still fire in it while the code that opened it waits. Each queued answer serves one
 * dialog, and what was shown is recorded before it is answered.
 */
#include "common/export/testing/export_testing.h"

#include "common/export/login_password.h"
#include "common/widgets/testing/widget_testing.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace ExportTesting {

ExportService::ExportService(const QJsonObject& config)
{
    const QString configPath = dir_.filePath("config.json");
    QtTestFiles::writeFile(configPath, QJsonDocument(config).toJson());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(CORVANE_PYTHON3, {CORVANE_EXPORT_SERVICE, configPath, dir_.filePath("requests.jsonl")});
    QByteArray line;
    // The line may arrive in pieces, so they are gathered until a newline. The wait also ends when
    // the process exits or the guard time passes, and text without the PORT prefix then throws.
    while (!line.contains('\n') && process_.waitForReadyRead(utils::testing::HangGuardMs)) {
        line += process_.readAll();
    }
    if (!line.startsWith("PORT ")) {
        throw std::runtime_error("the export service did not start: " + line.toStdString());
    }
    const QString scheme = config.contains("tls") ? "https" : "http";
    // Skips the five characters of the prefix: "PORT 8123" gives 8123.
    address_ = scheme + "://127.0.0.1:" + QString::fromLatin1(line.mid(5).trimmed());
}

ExportService::~ExportService()
{
    // The end of its input asks the service to finish; one still running after ten seconds is
    // killed, and the second wait lets it end before the QProcess is destroyed.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

std::vector<ExportService::Request> ExportService::requests() const
{
    std::vector<Request> result;
    QFile file(dir_.filePath("requests.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        Request request;
        request.path = entry["path"].toString();
        request.headers = entry["headers"].toObject();
        request.body = entry["body"].toString().toUtf8();
        request.json = QJsonDocument::fromJson(request.body).object();
        result.push_back(request);
    }
    return result;
}

bool ExportService::waitForRequests(size_t count) const
{
    // qWaitFor keeps the event loop running between checks, so a client in this thread goes on
    // sending. The whole file is read again at each check.
    return QTest::qWaitFor([&] { return requests().size() >= count; }, utils::testing::HangGuardMs);
}

// Folds the complete lines into flood_: waiting follows the latest line, sent keeps the maximum,
// stalled and ended stay set. "WAITING 0" then "STALLED 4096" leaves waiting false, sent 4096 and
// stalled true. A half-received line stays for the next call.
void ExportService::readFloodLines()
{
    while (process_.canReadLine()) {
        const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
        if (words.size() != 2) {
            continue;
        }
        flood_.waiting = words[0] == "WAITING";
        flood_.sent = std::max(flood_.sent, words[1].toLongLong());
        flood_.stalled |= words[0] == "STALLED";
        flood_.ended |= words[0] == "END";
    }
}

ExportService::Flood ExportService::flood()
{
    readFloodLines();
    const Flood told = flood_;
    // A stall is told once; sent and ended remain for later calls.
    flood_.stalled = false;
    return told;
}

ExportService::Flood ExportService::holdUntilSent(qint64 bytes)
{
    readFloodLines();
    if (flood_.waiting) {
        process_.write("GO\n");
        process_.waitForBytesWritten();
        // Cleared by hand, as no new line has said so yet; otherwise a second call could send GO
        // again.
        flood_.waiting = false;
    }
    // An earlier stall must not end the loop before the flood has moved on.
    flood_.stalled = false;
    // The service tells its progress at least once a second: a minute of silence means it has gone.
    while (flood_.sent < bytes && !flood_.stalled && !flood_.ended && process_.waitForReadyRead(60000)) {
        readFloodLines();
    }
    // sent may still be below bytes when the service stalled, ended or fell silent.
    return flood();
}

// Bytes that have left the kernel's queues: what the service sent less what still waits in its
// send queue and the client's receive queue. With 1000 sent, queues of 64 and 12C in hexadecimal
// are 100 and 300, which gives 600. Without /proc/net/tcp the queues are left out.
qint64 ExportService::floodTaken()
{
    readFloodLines();
    // Each socket of the machine's IPv4 connections, as "sl local remote state tx:rx ...", with
    // addresses and queues in hexadecimal.
    QFile sockets("/proc/net/tcp");
    if (!sockets.open(QIODevice::ReadOnly)) {
        return flood_.sent;
    }
    const QStringList lines = QString::fromLatin1(sockets.readAll()).split('\n');
    const uint port = QUrl(address_).port();
    qint64 queued = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].simplified().split(' ');
        if (fields.size() < 5) {
            continue;
        }
        const QStringList queues = fields[4].split(':');
        // The service's end sends, the client's end receives.
        if (fields[1].section(':', 1).toUInt(nullptr, 16) == port) {
            queued += queues.value(0).toLongLong(nullptr, 16);
        }
        if (fields[2].section(':', 1).toUInt(nullptr, 16) == port) {
            queued += queues.value(1).toLongLong(nullptr, 16);
        }
    }
    return flood_.sent - queued;
}

Certificate::Certificate()
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The address is given as an IP alternative name because clients match an IP address against
    // that entry; -nodes leaves the key without a passphrase, so no prompt is needed to read it.
    openssl.start(CORVANE_OPENSSL, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                    keyPath(), "-out", certPath()});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl failed: " + openssl.readAll().toStdString());
    }
}

// The comma operator runs ensureTestApp before the timer is created.
LoginAnswers::LoginAnswers()
    : timer_((WidgetTesting::ensureTestApp(), new QTimer))
{
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start(10);
}

LoginAnswers::~LoginAnswers()
{
    delete timer_;
}

void LoginAnswers::poll()
{
    auto* dialog = qobject_cast<Ple::ModalDialog::LoginPassword*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
        // The count starts anew for each dialog: polls without a visible one reset it.
        waited_ = 0;
        return;
    }
    auto* login = dialog->findChild<QLineEdit*>("login");
    auto* password = dialog->findChild<QLineEdit*>("password");
    auto* save = dialog->findChild<QCheckBox*>("savePassword");
    auto* error = dialog->findChild<QLabel*>("error");
    if (answers_.empty()) {
        // Nobody answers: cancelled after about five seconds.
        if (++waited_ > 500) {
            ++unanswered;
            waited_ = 0;
            dialog->reject();
        }
        return;
    }
    waited_ = 0;
    Shown seen;
    seen.title = dialog->windowTitle();
    seen.login = login->text();
    seen.password = password->text();
    seen.savePassword = save->isChecked();
    seen.error = error ? error->text() : QString();
    QWidget* focused = dialog->focusWidget();
    seen.focus = focused ? focused->objectName() : QString();
    // An empty password has no selection and counts as not selected.
    seen.passwordSelected = password->hasSelectedText() && password->selectedText() == password->text();
    seen.minimumWidth = dialog->minimumWidth();
    shown.push_back(seen);

    if (beforeAnswer) {
        beforeAnswer(dialog);
    }
    const Answer answer = answers_.front();
    answers_.pop_front();
    if (answer.login) {
        login->setText(*answer.login);
    }
    if (answer.password) {
        password->setText(*answer.password);
    }
    // A click toggles, so it is made only when the state has to change; it lands near the left
    // edge, on the indicator.
    if (answer.savePassword && save->isChecked() != *answer.savePassword) {
        QTest::mouseClick(save, Qt::LeftButton, {}, QPoint(4, save->height() / 2));
    }
    switch (answer.how) {
    case Answer::How::Buttons:
        // The buttons act when pressed down: no release follows.
        QTest::mousePress(dialog->findChild<QPushButton*>(answer.accept ? "loginButton" : "cancelButton"),
                          Qt::LeftButton);
        break;
    case Answer::How::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case Answer::How::CloseWindow: {
        QCloseEvent event;
        QApplication::sendEvent(dialog, &event);
        break;
    }
    }
}

QuestionAnswers::QuestionAnswers()
    : timer_(new QTimer)
{
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start(10);
}

QuestionAnswers::~QuestionAnswers()
{
    delete timer_;
}

void QuestionAnswers::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        waited_ = 0;
        return;
    }
    if (answers_.empty()) {
        // Nobody answers: left after about five seconds.
        if (++waited_ > 500) {
            ++unanswered;
            waited_ = 0;
            QTest::keyClick(box, Qt::Key_Escape);
        }
        return;
    }
    waited_ = 0;
    QAbstractButton* defaultButton = box->defaultButton();
    // Recorded before the click, which closes the box.
    asked.push_back(
        {box->windowTitle(), box->text(), defaultButton ? box->standardButton(defaultButton) : QMessageBox::NoButton});
    const QMessageBox::StandardButton answer = answers_.front();
    answers_.pop_front();
    box->button(answer)->click();
}

} // namespace ExportTesting
