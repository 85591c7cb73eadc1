#pragma once

#include "common/notifications/notification_history.h"

#include <QDialog>

class QAction;
class QLabel;

namespace Ui {
class NotificationHistoryDialog;
}

namespace Ple {

// Lists the kept messages, newest first, with their times. Each message is a Tab stop that a
// screen reader reads with its kind and time, followed by its actions as buttons, which work
// while the objects that sent them exist. Escape and Return close it.
class NotificationHistoryDialog : public QDialog {
    Q_OBJECT

public:
    NotificationHistoryDialog(NotificationHistory* history, QWidget* parent);
    ~NotificationHistoryDialog() override;

    // Opens the modal dialog over the parent, or brings back the one open there, with the newest
    // message focused.
    static NotificationHistoryDialog* open(NotificationHistory* history, QWidget* parent);
    // The "Notifications..." action of the parent's menus and of the history key, which opens
    // the dialog.
    static QAction* createOpenAction(NotificationHistory* history, QWidget* parent);

    // The message of row i, newest first; null past the last.
    QLabel* messageLabel(int i) const;
    // Puts the focus on the newest message, if any.
    void focusNewest();

public Q_SLOTS:
    void onClearAllClicked();
    void rebuildHistory();

private:
    QWidget* createEntryWidget(const NotificationHistory::Entry& entry);

    NotificationHistory* history_;
    Ui::NotificationHistoryDialog* ui_;
};

} // namespace Ple
