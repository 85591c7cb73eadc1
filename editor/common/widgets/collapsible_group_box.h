#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QVector>

namespace Ple {

// A group box that folds to its title band when the band is clicked; the fold happens 100 ms
// after the request, and a second request for the current state within them cancels it. By keys,
// the box is a Tab stop (a checkable one through its check box): Left folds it, Right opens it,
// and Space or Return asks for the other state of a box that has no check box; keys that a control
// inside leaves unused pass the box by. Folded, its contents are hidden, so that Tab and screen
// readers pass them by.
class CollapsibleGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit CollapsibleGroupBox(QWidget* parent);
    ~CollapsibleGroupBox() override;

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return isCollapsed_; }
    void setCollapsible(bool collapsible);
    bool isCollapsible() const { return collapsible_; }
    bool isTogglePending() const { return toggleTimerActive_; }

    // Whether p (widget coordinates) lies on the band that folds the box.
    bool isOnTitle(const QPoint& p) const;

Q_SIGNALS:
    // A click on the title band asks for this state.
    void collapsed(bool state);
    // The box has folded (true) or opened (false).
    void foldChanged(bool folded);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Asks for the other state, as a click on the band does.
    void requestToggle();
    void startToggle();
    void stopToggle();
    void updateTitleCursor(const QPoint& p);
    int titleBandBottom() const;

    bool collapsible_ = true;
    bool isCollapsed_ = false;
    bool toggleTimerActive_ = false;
    int toggleTimerId_ = 0;
    // The band's height while folded, and the contents the fold hid.
    int foldedBand_ = 0;
    QVector<QPointer<QWidget>> hiddenByFold_;
};

} // namespace Ple
