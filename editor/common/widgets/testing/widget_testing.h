#pragma once

#include <QAnimationDriver>
#include <QKeySequence>

#include <functional>

class QGroupBox;
class QObject;
class QString;
class QWidget;

namespace WidgetTesting {

// The test program's QApplication, created on first use (test discovery runs without one), with
// the fence around the telling path watching the dialogs it shows (watchProgramDialogs).
void ensureTestApp();

// Fires every timer of the object whose interval is intervalMs, as if it had expired, and
// returns how many there were. QTimer objects are fired through their own timer.
int fireTimers(QObject* object, int intervalMs);
// The intervals of the object's running timers.
QList<int> timerIntervals(QObject* object);

// Grabs the widget into <build>/screenshots/<name>.png and returns the file's path.
QString saveScreenshot(QWidget* widget, const QString& name);

// Activates the widget's window and gives the widget the keyboard focus, asked for again until it
// has it and the window system made its window active (another program on the X server may take
// the focus at any time); whether it has it, with no event handled since.
bool focus(QWidget& widget);

// Gives the widget the focus, runs prepare() and presses the keys on it, no event handled between
// the three, again until done() holds: another program on the X server may take the focus (which
// may undo what prepare() set, a selection say) or the clipboard meanwhile. Whether done() came to
// hold before the hang guard.
bool pressUntil(QWidget& widget, const QKeySequence& keys, const std::function<bool()>& done,
                const std::function<void()>& prepare = {});

// A tall content (for a scroll area) that holds a checked, checkable group box with a control
// taking the focus and leaving every key unused: where the keys that pass containers by are tried.
struct KeyLeavingContent {
    QWidget* content = nullptr;
    QGroupBox* group = nullptr;
    QWidget* control = nullptr;
};
KeyLeavingContent makeKeyLeavingContent(int height);

// Presses and releases the key on the control, as the keyboard does when the control has the
// focus; whether anything took the press (the control or a parent it went up to).
bool keyTaken(QWidget* control, int key);

// Replaces the animation clock while it lives: animations advance only through advance().
class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver();
    ~ManualAnimationDriver() override;

    void advance(int ms);
    qint64 elapsed() const override;

protected:
    void start() override;

private:
    void advance() override {}

    qint64 elapsed_ = 0;
};

} // namespace WidgetTesting
