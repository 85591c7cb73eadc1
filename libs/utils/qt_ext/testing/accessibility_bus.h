#pragma once

// A real AT-SPI accessibility bus for a test: the test runs itself again in a D-Bus session of its
// own (on an X server: Qt's bridge needs one), where the session's accessibility bus starts, and
// reads the bus through a small client, as a screen reader does.
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace QtExtTesting {

// Whether this run is the one inside the D-Bus session of its own.
bool onAccessibilityBus();

// Whether the current test goes on in this run: true inside the D-Bus session of its own; outside
// it, runs the test there (runCurrentTestOnAccessibilityBus) and returns false, and the test returns.
bool goOnOnAccessibilityBus();

// A reader's program for BusClient: what every reader does first (accessibility turned on for the
// session, as a screen reader does; `program`, this program's process id; `say(kind, source,
// **more)`, which prints a line of the source's role and name; `ours(event)`, whether this program
// told the event), then the body, which registers the reader's listeners, then the line
// "listening" once this program's bridge is on the bus (what it told before, nobody heard), and
// the reader's event loop.
QByteArray readerScript(const char* body);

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
    explicit BusClient(const QByteArray& script);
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

// A screen reader's ears for the focus: each focus this program's objects take, as a line of type
// "focus" with the object's role, name, the names of its labels (its Labelled-by relations, in
// order) and its place on the screen ("box": x, y, width, height). Each wait for what it heard of
// a change ends at a mark this program tells after the change (a description change of the
// window, whose description stays as it is): everything the program told before the mark has been
// heard then, so a focus never told is found at once, not after a time.
class FocusEars {
public:
    explicit FocusEars(QWidget& window);

    // Waits until the reader hears this program (a name change of the window, told again while
    // unheard: the bridge may not know the reader yet); whether it does within the hang guard.
    bool listening();
    // The focus lines (and the reader's error lines) heard since the last call, or since
    // listening, up to a mark told now. When the mark is not heard within the hang guard, `lost`
    // is set.
    QList<QJsonObject> focusSince();
    bool lost = false;

private:
    void mark();

    QWidget& window_;
    BusClient client_;
    qsizetype read_ = 0;
};

} // namespace QtExtTesting
