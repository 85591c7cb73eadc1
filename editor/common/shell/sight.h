#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;
class QWindow;

namespace Ple {

class DockWidget;

// Whether a widget can be seen, followed as it changes: the widget shown; its window neither
// minimized nor unexposed (unmapped by the window system: on another workspace, iconified by the
// window manager, or covered whole where the window system tells so); inside a dock, the dock in
// front of the tabs it shares. Made as a child of the widget.
class Sight : public QObject {
    Q_OBJECT

public:
    explicit Sight(QWidget* widget);

    bool inSight() const;

Q_SIGNALS:
    // Whether the widget can be seen may have changed: shown or hidden, the window minimized,
    // restored, exposed or not, the dock's tab in front or behind, the widget in another dock or
    // window.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows the dock and the window the widget is in now.
    void watch();

    QWidget* widget_;
    QPointer<DockWidget> dock_;
    QPointer<QWindow> window_;
};

} // namespace Ple
