#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class NotifierPopup;
}

namespace notifier::popups {

// One pop-up over the parent widget: fades in, lives for its lifetime (paused while the pointer
// rests on it), then fades out on request. Its links are buttons after its text, which report
// their link to the handler while the context lives (the pop-up itself without a context); a text
// without a handler shows its links as text. Screen readers hear it as an alert, named by
// `name` and described by its text and its actions.
class Item : public QWidget {
    Q_OBJECT

public:
    Item(QWidget* parent, const QString& styleSheet, const QString& text, int timeout, QObject* context,
         std::function<void(QString)> onLinkActivated, const QString& name = {});
    ~Item() override;

    // Shows the pop-up and raises its alert.
    void showAndTell();

    // Sizes the pop-up (at most 70 % of the parent's width, wrapping beyond) and moves it to y,
    // centred horizontally over the parent. Does nothing without a parent.
    void placePopup(int y);
    // Starts the fade-out; finished follows when it ends.
    void startClosing();

    void lock();
    void unlock();
    bool isLocked() const { return locked_; }

    QLabel* label() const;
    // The buttons of its links, in the text's order.
    const std::vector<QPushButton*>& actionButtons() const { return actionButtons_; }
    // What a screen reader says of it.
    const QString& spokenText() const { return spoken_; }

Q_SIGNALS:
    void readyToClose();
    void finished();
    void lockedChanged(bool state);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followPointer();

    QWidget* parent_;
    QGraphicsOpacityEffect* opacity_;
    QTimer* lifetime_;
    Ui::NotifierPopup* ui_;
    std::vector<QPushButton*> actionButtons_;
    QString spoken_;
    bool locked_ = false;
    int remaining_ = 0;
};

} // namespace notifier::popups
