#pragma once

// A real AT-SPI accessibility bus for a test: the test runs itself again in a D-Bus session of its
// own (on an X server: Qt's bridge needs one), where the session's accessibility bus starts, and
// reads the bus through a small client, as a screen reader does.
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <optional>

namespace QtExtTesting {

// Whether this run is the one inside the D-Bus session of its own.
bool onAccessibilityBus();

// Runs the current test again, alone, in a D-Bus session of its own on an X server, and fails the
// current test unless that run passes. Each wait of the run is bounded by the hang guard; the
// run's few, by twice that.
void runCurrentTestOnAccessibilityBus();

// A client of the session's accessibility bus: a Python program (pyatspi) that turns accessibility
// on for the session, as a screen reader does, and prints what it reads as lines of JSON objects,
// each with its "type". The program is given the process id of this program as its first argument.
class BusClient {
public:
    explicit BusClient(const char* script);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // Writes a line to the client.
    void send(const QByteArray& line);
    // Waits, the event loop running (the client asks this program about what it reads), until a
    // line the predicate accepts arrives; `meanwhile` runs before each look. None once the client
    // has ended or the hang guard has run out.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& accepts,
                                       const std::function<void()>& meanwhile = {});

    // Waits for the line of type "listening" that the client prints once it listens; whether it
    // came.
    bool listening();

    // Every line read, in order.
    QStringList heard;

private:
    // While the client has heard nothing of this program since it listens, another client
    // registers a listener and lets it go, now and then: Qt's bridge asks the registry for the
    // listeners once and only then watches for new ones, so a client that registered in between
    // is never told anything; a registration makes the bridge ask again.
    void nudgeWhileUnheard();

    QProcess process_;
    QProcess nudge_;
    QElapsedTimer unheard_;
    bool heardProgram_ = false;
};

} // namespace QtExtTesting
