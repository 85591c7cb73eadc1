#include "qt_ext/testing/accessibility_bus.h"

#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace QtExtTesting {

namespace {

// Set in the run inside the D-Bus session.
constexpr const char* OnBusVariable = "CORVANE_TESTS_ON_ACCESSIBILITY_BUS";
// How often a wait runs its `meanwhile` while no line comes.
constexpr int AgainMs = 20;
// How long a client may hear nothing of this program before the bridge is nudged (again).
constexpr qint64 NudgeMs = 2000;

// Registers a listener on the registry and lets it go.
constexpr const char* Nudge = R"(
import pyatspi

def ignore(event):
    pass

pyatspi.Registry.registerEventListener(ignore, "object:text-caret-moved")
pyatspi.Registry.deregisterEventListener(ignore, "object:text-caret-moved")
)";

// What every reader does first, and last.
constexpr const char* ReaderStart = R"(
import json
import sys
import dbus
import pyatspi
from gi.repository import GLib

program = int(sys.argv[1])
session = dbus.SessionBus()
status = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
status.Set("org.a11y.Status", "IsEnabled", True)

def say(kind, source, **more):
    line = {"type": kind, "role": source.getRoleName(), "name": source.name}
    line.update(more)
    print(json.dumps(line), flush=True)

def ours(event):
    return event.host_application.get_process_id() == program
)";

constexpr const char* ReaderEnd = R"(
def when_program_shows():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == program:
            print(json.dumps({"type": "listening"}), flush=True)
            return False
    return True

GLib.timeout_add(20, when_program_shows)
pyatspi.Registry.start()
)";

// The focus, with the object's labels and place; a name or description change of any object of
// the program, by which the marks are heard.
constexpr const char* FocusReader = R"(
def labels(source):
    found = []
    for relation in source.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            found += [relation.getTarget(k).name for k in range(relation.getNTargets())]
    return found

def box(source):
    try:
        extents = source.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [extents.x, extents.y, extents.width, extents.height]
    except NotImplementedError:
        return []

def on_event(event):
    try:
        if not ours(event):
            return
        if event.type.startswith("object:state-changed:focused"):
            if event.detail1 == 1:
                say("focus", event.source, labels=labels(event.source), box=box(event.source))
        elif event.type.startswith("object:property-change:accessible-name"):
            say("name", event.source)
        elif event.type.startswith("object:property-change:accessible-description"):
            say("description", event.source)
    except Exception as error:
        print(json.dumps({"type": "error", "error": str(error)}), flush=True)

for kind in ("object:state-changed:focused", "object:property-change:accessible-name",
             "object:property-change:accessible-description"):
    pyatspi.Registry.registerEventListener(on_event, kind)
)";

// How long the ears wait for a mark while the reader has heard none before marking again.
constexpr qint64 MarkAgainMs = 500;

} // namespace

bool onAccessibilityBus()
{
    return qEnvironmentVariableIsSet(OnBusVariable);
}

bool goOnOnAccessibilityBus()
{
    if (onAccessibilityBus()) {
        return true;
    }
    runCurrentTestOnAccessibilityBus();
    return false;
}

QByteArray readerScript(const char* body)
{
    // A reader's calls into the program (a name, a role, labels) wait for its answer as long as the
    // tests wait for anything: AT-SPI's own bound, under a second, fails them on a loaded machine
    // ("The process appears to be hung").
    const QByteArray timeout = QByteArray::number(utils::testing::HangGuardMs);
    return QByteArray(ReaderStart) + "pyatspi.setTimeout(" + timeout + ", " + timeout + ")\n" + body + ReaderEnd;
}

void runCurrentTestOnAccessibilityBus()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    // The session's services (the accessibility bus's launcher, the settings service it starts)
    // keep their sockets and caches in the run's own folders, never in the home.
    const QtTestFiles::TemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(OnBusVariable, "1");
    environment.insert("XDG_RUNTIME_DIR", folders.path());
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString folder = folders.filePath(QString::fromLatin1(variable));
        QtTestFiles::makeFolders(folder);
        environment.insert(variable, folder);
    }
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Qt's bridge turns on as soon as the accessibility bus shows, without reading the client's
    // switch: a switch thrown between Qt's reading of it and its watch for changes is missed, and
    // the bridge would stay off with the client hearing nothing.
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QStringList command = {"dbus-run-session", "--", QCoreApplication::applicationFilePath(),
                           QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())};
    if (environment.value("DISPLAY").isEmpty()) {
        command = QStringList{"xvfb-run", "-a"} + command;
    }
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(command.takeFirst(), command);
    ASSERT_TRUE(run.waitForFinished(2 * utils::testing::HangGuardMs));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

BusClient::BusClient(const char* script)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(script),
                                                        QString::number(QCoreApplication::applicationPid())});
}

BusClient::BusClient(const QByteArray& script)
    : BusClient(script.constData())
{
}

BusClient::~BusClient()
{
    nudge_.kill();
    nudge_.waitForFinished();
    process_.kill();
    process_.waitForFinished();
}

void BusClient::nudgeWhileUnheard()
{
    if (heardProgram_ || !unheard_.isValid() || unheard_.elapsed() < NudgeMs
        || nudge_.state() != QProcess::NotRunning) {
        return;
    }
    unheard_.restart();
    nudge_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nudge_.setStandardOutputFile(QProcess::nullDevice());
    nudge_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Nudge)});
}

void BusClient::send(const QByteArray& line)
{
    process_.write(line + '\n');
}

bool BusClient::listening()
{
    return waitFor([](const QJsonObject& read) { return read["type"].toString() == QStringLiteral("listening"); })
        .has_value();
}

std::optional<QJsonObject> BusClient::waitFor(const std::function<bool(const QJsonObject&)>& accepts,
                                              const std::function<void()>& meanwhile)
{
    std::optional<QJsonObject> found;
    // The event loop runs without a pause between looks: the client's questions to this program
    // are answered as they come.
    QEventLoop loop;
    const auto look = [&] {
        if (meanwhile) {
            meanwhile();
        }
        while (!found && process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            heard.push_back(QString::fromUtf8(line));
            const QJsonObject read = QJsonDocument::fromJson(line).object();
            if (read["type"].toString() == QStringLiteral("listening")) {
                unheard_.start();
            } else {
                heardProgram_ = true;
            }
            if (accepts(read)) {
                found = read;
            }
        }
        if (found || process_.state() == QProcess::NotRunning) {
            loop.quit();
            return;
        }
        nudgeWhileUnheard();
    };
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, look);
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    // `meanwhile` again while nothing comes (a change the client has not seen yet), and the guard.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &loop, look);
    again.start(AgainMs);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(utils::testing::HangGuardMs);
    look();
    if (!found && process_.state() != QProcess::NotRunning) {
        loop.exec();
    }
    return found;
}

FocusEars::FocusEars(QWidget& window)
    : window_(window)
    , client_(readerScript(FocusReader))
{
}

bool FocusEars::listening()
{
    if (!client_.listening()) {
        return false;
    }
    // Marked by a name change, told again while unheard; the marks of the changes are description
    // changes, which no late mark of this wait can be taken for.
    const auto windowName = [this] {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window_);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    QElapsedTimer quiet;
    quiet.start();
    const auto tell = [this] {
        QAccessibleEvent event(&window_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    };
    tell();
    const bool heard = client_
                           .waitFor(
                               [&](const QJsonObject& read) {
                                   return read["type"].toString() == QStringLiteral("name")
                                          && read["name"].toString() == windowName();
                               },
                               [&] {
                                   if (quiet.elapsed() > MarkAgainMs) {
                                       tell();
                                       quiet.restart();
                                   }
                               })
                           .has_value();
    read_ = client_.heard.size();
    return heard;
}

void FocusEars::mark()
{
    QAccessibleEvent event(&window_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QList<QJsonObject> FocusEars::focusSince()
{
    QCoreApplication::processEvents();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window_);
    const QString windowName = iface ? iface->text(QAccessible::Name) : QString();
    mark();
    lost = !client_
                .waitFor([&](const QJsonObject& read) {
                    return read["type"].toString() == QStringLiteral("description")
                           && read["name"].toString() == windowName;
                })
                .has_value();
    QList<QJsonObject> focus;
    for (; read_ < client_.heard.size(); ++read_) {
        const QJsonObject read = QJsonDocument::fromJson(client_.heard[read_].toUtf8()).object();
        if (read["type"].toString() == QStringLiteral("focus") || read["type"].toString() == QStringLiteral("error")) {
            focus << read;
        }
    }
    return focus;
}

} // namespace QtExtTesting
