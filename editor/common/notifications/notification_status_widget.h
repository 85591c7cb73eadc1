#pragma once

#include "common/notifications/notification_history.h"

#include <QWidget>

class QLabel;

namespace Ple {

// A small coloured field that repeats the newest message of the history, one line, once the
// newest pop-up starts to fade out. Hidden until then and after the history is cleared. A click,
// or Space, Return or Enter once Tab reached it, asks for the history (clicked).
class NotificationStatusWidget : public QWidget {
    Q_OBJECT

public:
    NotificationStatusWidget(NotificationHistory* history, QWidget* parent);

    // The width the owner offers; the widget takes no more than its preferred width.
    void setAvailableWidth(int width);
    int preferredWidth() const;
    // Shows the entry's level and summary without showing the widget or emitting a signal.
    void showEntry(const NotificationHistory::Entry& entry);

    QString text() const { return text_; }
    int level() const { return level_; }
    QLabel* label() const { return label_; }

    // The first line of a rich text as plain text.
    static QString plainSummary(const QString& text);

Q_SIGNALS:
    void clicked();
    // The shown text or the visibility changed.
    void sizeUpdated();

public Q_SLOTS:
    void onPopupClosing();
    void onNotificationAdded();
    void onHistoryCleared();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateElidedText();

    NotificationHistory* history_;
    QLabel* label_;
    QString text_;
    int availableWidth_ = 0;
    int level_ = 0;
};

} // namespace Ple
