#pragma once

#include "common/notifications/notification_history.h"

#include <QDialog>

namespace Ui {
class NotificationHistoryDialog;
}

namespace Ple {

// Lists the kept messages, newest first, with their times; their links keep working while the
// objects that sent them exist.
class NotificationHistoryDialog : public QDialog {
    Q_OBJECT

public:
    NotificationHistoryDialog(NotificationHistory* history, QWidget* parent);
    ~NotificationHistoryDialog() override;

public Q_SLOTS:
    void onClearAllClicked();
    void rebuildHistory();

private:
    QWidget* createEntryWidget(const NotificationHistory::Entry& entry);

    NotificationHistory* history_;
    Ui::NotificationHistoryDialog* ui_;
};

} // namespace Ple
