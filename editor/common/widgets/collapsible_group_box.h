#pragma once

#include <QGroupBox>

namespace Ple {

// A group box that folds to its title band when the band is clicked; the fold happens 100 ms
// after the request, and a second request for the current state within them cancels it.
class CollapsibleGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit CollapsibleGroupBox(QWidget* parent);
    ~CollapsibleGroupBox() override;

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return isCollapsed_; }
    void setCollapsible(bool collapsible) { collapsible_ = collapsible; }
    bool isCollapsible() const { return collapsible_; }
    bool isTogglePending() const { return toggleTimerActive_; }

    // Whether p (widget coordinates) lies on the band that folds the box.
    bool isOnTitle(const QPoint& p) const;

Q_SIGNALS:
    // A click on the title band asks for this state.
    void collapsed(bool state);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void startToggle();
    void stopToggle();
    void updateTitleCursor(const QPoint& p);
    int titleBandBottom() const;

    bool collapsible_ = true;
    bool isCollapsed_ = false;
    bool toggleTimerActive_ = false;
    int toggleTimerId_ = 0;
};

} // namespace Ple
