#pragma once

#include <QLabel>

class QPoint;

namespace Ple {

// The editor's tool-tip window: rich text with word wrap and clickable links. It stays while
// the pointer is over it and closes 40 ms per character after it was shown (at least 4 s), or
// 300 ms after the pointer leaves it or its target.
class Tooltip : public QLabel {
    Q_OBJECT

public:
    Tooltip(const QString& text, QWidget* parent);
    ~Tooltip() override;

    // Starts the long hide timer anew and arms the short one for the next leave.
    void restartHideTimer();
    // Starts the short (300 ms) hide timer when armed.
    void scheduleHide();

    // Shows the tool tip of owner at a global position; false when the text is empty.
    static bool showText(const QPoint& globalPos, const QString& text, QObject* owner);
    // Starts the short hide timer of the shown tool tip, if any.
    static void hideText();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void stopHideTimer();

    int hideTimerId_ = 0;
    bool hideTimerActive_ = false;
    bool leaveHideArmed_ = true;
};

// Shows the tool tips of all widgets in a Tooltip: installed on the application, it catches
// every tool-tip request of a widget whose toolTip is not empty.
class TooltipFilter : public QObject {
    Q_OBJECT

public:
    static TooltipFilter* instance();
    ~TooltipFilter() override;

    // Shows text for owner at the global position P; true when handled (text not empty).
    bool showTooltip(const QPoint& pos, const QString& text, QObject* owner);
    // Hides the shown tool tip within 300 ms unless the pointer moves onto it; owners that get
    // no hover events of their own (scene items) call it when the pointer has left them.
    void scheduleHide();

    // The shown tool tip and its owner, or null.
    Tooltip* tooltip() const { return tooltip_; }
    QObject* target() const { return target_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TooltipFilter() = default;

    QObject* target_ = nullptr;
    Tooltip* tooltip_ = nullptr;
    QMetaObject::Connection targetDestroyed_;
};

// Installs the TooltipFilter on the application object.
void installTooltipFilter();

} // namespace Ple
