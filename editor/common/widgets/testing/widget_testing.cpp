#include "widget_testing.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

namespace WidgetTesting {

void ensureTestApp()
{
    static int argc = 1;
    static char name[] = "widget_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; destroying it among the static objects gains nothing.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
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
    QDir dir(QStringLiteral(CORVANE_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

ManualAnimationDriver::ManualAnimationDriver()
{
    install();
}

ManualAnimationDriver::~ManualAnimationDriver()
{
    uninstall();
}

void ManualAnimationDriver::advance(int ms)
{
    elapsed_ += ms;
    advanceAnimation();
}

qint64 ManualAnimationDriver::elapsed() const
{
    return elapsed_;
}

} // namespace WidgetTesting
