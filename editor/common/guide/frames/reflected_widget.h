#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>

namespace Plm::Eg {
class ReflBase;
}

namespace Ple::Eg {

// The floating button of a reflected value's frame: shown while the pointer is over the frame or
// the button, hidden 200 ms after it left both.
class ReflectedWidgetDiscardButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int Size = 24;
    static constexpr int HideDelayMs = 200;

    explicit ReflectedWidgetDiscardButton(QWidget* parent);
    ~ReflectedWidgetDiscardButton() override;

    // Shows the button above its siblings and stops the hide timer.
    void popup();
    // (Re)starts the hide timer.
    void startHideTimer();
    void stopHideTimer();
    bool isHideTimerActive() const { return hideTimerActive_; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hideTimerActive_ = false;
    int hideTimerId_ = 0;
};

// The frame around the controls of one reflectable guide value: its dynamic property
// "overridden" tells the style sheet whether the value carries a local override, and while the
// pointer is over an overridden frame a button on its upper-right corner offers to discard the
// override. The owner decides what discarding means (discarded()).
class ReflectedWidget : public QFrame {
    Q_OBJECT

public:
    explicit ReflectedWidget(QWidget* parent = nullptr);
    ~ReflectedWidget() override;

    // The reflected value shown, or null for a value that is not reflected; "overridden" follows
    // its override (re-polishing only on a change). The record is asked at once and not kept.
    void setRefl(const Plm::Eg::ReflBase* refl);
    bool isOverridden() const { return overridden_; }
    // The button, a child of the frame's window while shown there; null once that window went.
    ReflectedWidgetDiscardButton* discardButton() const { return button_; }

Q_SIGNALS:
    void discarded();

public Q_SLOTS:
    void discardPressed();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showDiscardButton();
    // The button as a child of the frame's current window (the dock may float): created or moved
    // there on demand.
    ReflectedWidgetDiscardButton& buttonInWindow();

    bool overridden_ = false;
    QPointer<ReflectedWidgetDiscardButton> button_;
};

} // namespace Ple::Eg
