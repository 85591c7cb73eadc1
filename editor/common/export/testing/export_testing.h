#pragma once

#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <boost/optional/optional.hpp>

#include <QByteArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace ExportTesting {

// The scripted remote export service (export_service.py, which describes the configuration) on a
// free loopback port, for the life of the object. Every request it received can be read back.
class ExportService {
public:
    struct Request {
        QString path;
        QJsonObject headers; // names in lower case
        QByteArray body;     // as sent
        QJsonObject json;    // the body read as a JSON object
    };

    // Throws std::runtime_error when the service does not start.
    explicit ExportService(const QJsonObject& config = {});
    ~ExportService();
    ExportService(const ExportService&) = delete;
    ExportService& operator=(const ExportService&) = delete;

    // "http://127.0.0.1:<port>", or https with a "tls" configuration.
    QString address() const { return address_; }
    std::vector<Request> requests() const;
    // Waits, running the event loop, until the service has received count requests.
    bool waitForRequests(size_t count) const;

    // What a flood that reports ("report": true) has told: whether it waits to send its body, the
    // bytes it has sent, whether it found the client taking nothing (since the last look), whether
    // it has ended.
    struct Flood {
        bool waiting = false;
        qint64 sent = 0;
        bool stalled = false;
        bool ended = false;
    };
    // What the flood has told so far, without waiting: the event loop reads it as it comes.
    Flood flood();
    // Lets a waiting flood go on, then keeps the calling thread busy, its event loop not running,
    // until the flood has sent at least bytes in all, stalls or ends; what it has told by then.
    Flood holdUntilSent(qint64 bytes);
    // The bytes of the flood its clients have taken off their sockets: what it has told it sent,
    // less what still waits in the queues of the sockets at either end.
    qint64 floodTaken();

private:
    // Takes in the flood's lines read so far.
    void readFloodLines();

    QtTestFiles::TemporaryDir dir_;
    QProcess process_;
    QString address_;
    Flood flood_;
};

// A self-signed certificate for 127.0.0.1 made by openssl, with its key, in a temporary folder.
class Certificate {
public:
    Certificate();
    QString certPath() const { return dir_.filePath("cert.pem"); }
    QString keyPath() const { return dir_.filePath("key.pem"); }

private:
    QtTestFiles::TemporaryDir dir_;
};

// Answers the login dialogs that show up modally, in order, from a timer of the event loop, and
// keeps what each showed. A dialog nobody answers is cancelled after a while and counted.
class LoginAnswers {
public:
    struct Answer {
        bool accept = true;
        boost::optional<QString> login; // typed over the field when given
        boost::optional<QString> password;
        boost::optional<bool> savePassword;
        enum class How { Buttons, Escape, CloseWindow } how = How::Buttons;
    };
    struct Shown {
        QString title;
        QString login;
        QString password;
        bool savePassword = false;
        QString error;        // the error label's text, empty without one
        QString focus;        // object name of the focused field
        bool passwordSelected = false;
        int minimumWidth = 0;
    };

    LoginAnswers();
    ~LoginAnswers();
    LoginAnswers(const LoginAnswers&) = delete;
    LoginAnswers& operator=(const LoginAnswers&) = delete;

    void add(const Answer& answer) { answers_.push_back(answer); }
    bool done() const { return answers_.empty(); }
    std::vector<Shown> shown;
    int unanswered = 0;
    // Called with each dialog before it is answered.
    std::function<void(QWidget* dialog)> beforeAnswer;

private:
    void poll();

    QTimer* timer_;
    std::deque<Answer> answers_;
    int waited_ = 0;
};

// Answers the message boxes that show up modally, in order, by clicking the given buttons from a
// timer of the event loop, and keeps what each asked. A box nobody answers is left with Escape
// after a while and counted.
class QuestionAnswers {
public:
    QuestionAnswers();
    ~QuestionAnswers();
    QuestionAnswers(const QuestionAnswers&) = delete;
    QuestionAnswers& operator=(const QuestionAnswers&) = delete;

    void add(QMessageBox::StandardButton button) { answers_.push_back(button); }
    bool done() const { return answers_.empty(); }

    struct Asked {
        QString title;
        QString text;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    std::vector<Asked> asked;
    int unanswered = 0;

private:
    void poll();

    QTimer* timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    int waited_ = 0;
};

} // namespace ExportTesting
