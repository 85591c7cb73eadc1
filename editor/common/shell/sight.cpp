#include "common/shell/sight.h"

#include "common/shell/dock_manager.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace Ple {

Sight::Sight(QWidget* widget)
    : QObject(widget)
    , widget_(widget)
{
    widget_->installEventFilter(this);
    watch();
}

bool Sight::inSight() const
{
    if (!widget_->isVisible()) {
        return false;
    }
    const QWidget* top = widget_->window();
    // Minimizing hides the window's children without changing their visibility; a window the
    // window system unmapped (another workspace) is neither hidden nor minimized, only unexposed.
    const QWindow* handle = top->windowHandle();
    if (top->isMinimized() || !handle || !handle->isExposed()) {
        return false;
    }
    // A dock behind another's tab stays a visible widget, parked off the window.
    return !dock_ || dock_->isOnScreen();
}

void Sight::watch()
{
    DockWidget* dock = nullptr;
    for (QWidget* w = widget_; w && !dock; w = w->parentWidget()) {
        dock = qobject_cast<DockWidget*>(w);
    }
    if (dock != dock_) {
        if (dock_) {
            disconnect(dock_, nullptr, this, nullptr);
        }
        dock_ = dock;
        if (dock_) {
            // Told when its tab comes in front or goes behind another, which moves no widget's
            // visibility.
            connect(dock_, &QDockWidget::visibilityChanged, this, &Sight::changed);
        }
    }
    QWindow* window = widget_->window()->windowHandle();
    if (window != window_) {
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = window;
        if (window_) {
            window_->installEventFilter(this);
        }
    }
}

bool Sight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        const QEvent::Type type = event->type();
        // Show and hide events also reach the children of a window that is minimized or restored,
        // and of a dock that floats or docks again (a window of its own, or none).
        if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange) {
            watch();
            Q_EMIT changed();
        }
    } else if (watched == window_ && event->type() == QEvent::Expose) {
        // The window system maps or unmaps the window; the window's exposure is already the new one.
        Q_EMIT changed();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Ple

#include "moc_sight.cpp"
