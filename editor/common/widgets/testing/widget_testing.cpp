#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"
#include "widget_testing.h"

#include "common/widgets/testing/dialog_list.h"

#include "utils/testing/hang_guard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WidgetTesting {

void ensureTestApp()
{
    // A second application over another kit's would replace Qt's globals and leak the first's; the
    // fence watches either.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "widget_tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends; destroying it among the static objects gains nothing.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
    watchProgramDialogs();
}

QList<int> timerIntervals(QObject* object)
{
    QList<int> intervals;
    for (const QAbstractEventDispatcher::TimerInfo& info : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
        intervals.append(info.interval);
    }
    return intervals;
}

int fireTimers(QObject* object, int intervalMs)
{
    QList<int> ids;
    for (const QAbstractEventDispatcher::TimerInfo& info : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
        if (info.interval == intervalMs) {
            ids.append(info.timerId);
        }
    }
    for (int id : ids) {
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
    }
    return static_cast<int>(ids.size());
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    QtTestFiles::makeFolders(QStringLiteral(CORVANE_SCREENSHOT_DIR));
    const QString path = QDir(QStringLiteral(CORVANE_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png"));
    QtTestFiles::savePicture(widget->grab(), path);
    return path;
}

ManualAnimationDriver::ManualAnimationDriver()
{
    ensureTestApp();
    install();
}

ManualAnimationDriver::~ManualAnimationDriver()
{
    uninstall();
}

void ManualAnimationDriver::start()
{
    // The animation timer counts from the driver's start.
    elapsed_ = 0;
    QAnimationDriver::start();
}

void ManualAnimationDriver::advance(int ms)
{
    // Ticks of at most 10 ms; animations started since the last tick join the timer through a
    // queued call first.
    while (ms > 0) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const int step = std::min(ms, 10);
        elapsed_ += step;
        ms -= step;
        advanceAnimation();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

qint64 ManualAnimationDriver::elapsed() const
{
    return elapsed_;
}

bool focus(QWidget& widget)
{
    // Qt's active window is set ahead of the window system's, whose focus events still on their
    // way (a window of the test before going) may take it back: the keys' shortcuts then match
    // nothing. The focus holds once the window system made the window active too.
    const auto held = [&widget] {
        const QWindow* handle = widget.window()->windowHandle();
        return widget.hasFocus() && (!handle || handle->isActive());
    };
    return QTest::qWaitFor(
        [&widget, &held] {
            if (held()) {
                return true;
            }
            QWidget* window = widget.window();
            window->activateWindow();
            QApplication::setActiveWindow(window);
            widget.setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            return held();
        },
        utils::testing::HangGuardMs);
}

bool pressUntil(QWidget& widget, const QKeySequence& keys, const std::function<bool()>& done,
                const std::function<void()>& prepare)
{
    return QTest::qWaitFor(
        [&] {
            if (!focus(widget)) {
                return false;
            }
            if (prepare) {
                prepare();
            }
            QTest::keySequence(&widget, keys);
            QApplication::processEvents();
            return done();
        },
        utils::testing::HangGuardMs);
}

KeyLeavingContent makeKeyLeavingContent(int height)
{
    KeyLeavingContent made;
    made.content = new QWidget;
    made.content->setMinimumHeight(height);
    auto* layout = new QVBoxLayout(made.content);
    made.group = new QGroupBox(QStringLiteral("Export"), made.content);
    made.group->setCheckable(true);
    made.group->setChecked(true);
    layout->addWidget(made.group);
    layout->addStretch();
    made.control = new QWidget(made.group);
    made.control->setFocusPolicy(Qt::StrongFocus);
    made.control->setMinimumSize(60, 20);
    (new QVBoxLayout(made.group))->addWidget(made.control);
    return made;
}

bool keyTaken(QWidget* control, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(control, &release);
    return press.isAccepted();
}

} // namespace WidgetTesting
