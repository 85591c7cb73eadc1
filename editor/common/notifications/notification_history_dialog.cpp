#include "common/notifications/notification_history_dialog.h"

#include "common/notifications/notification_style.h"

#include "ui_notification_history_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Ple {

NotificationHistoryDialog::NotificationHistoryDialog(NotificationHistory* history, QWidget* parent)
    : QDialog(parent)
    , history_(history)
    , ui_(new Ui::NotificationHistoryDialog)
{
    ui_->setupUi(this);
    connect(ui_->clearAllButton, &QPushButton::clicked, this, &NotificationHistoryDialog::onClearAllClicked);
    connect(history_, &NotificationHistory::notificationAdded, this, &NotificationHistoryDialog::rebuildHistory);
    connect(history_, &NotificationHistory::historyCleared, this, &NotificationHistoryDialog::rebuildHistory);
    rebuildHistory();
}

NotificationHistoryDialog::~NotificationHistoryDialog()
{
    delete ui_;
}

void NotificationHistoryDialog::onClearAllClicked()
{
    history_->clear();
    rebuildHistory();
}

void NotificationHistoryDialog::rebuildHistory()
{
    QVBoxLayout* layout = ui_->historyLayout;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (history_->count() > 0) {
        for (int i = 0; i < history_->count(); ++i) {
            layout->addWidget(createEntryWidget(history_->entry(i)));
        }
    } else {
        auto* empty = new QLabel(tr("No notifications"), this);
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("QLabel { color: #999999; padding: 20px; }"));
        layout->addWidget(empty);
    }
    layout->addStretch();
}

QWidget* NotificationHistoryDialog::createEntryWidget(const NotificationHistory::Entry& entry)
{
    auto* widget = new QWidget(this);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(3);

    auto* time = new QLabel(entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), widget);
    time->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 10px; }"));
    layout->addWidget(time);

    auto* message = new QLabel(entry.text, widget);
    message->setWordWrap(true);
    message->setTextFormat(Qt::RichText);
    message->setOpenExternalLinks(false);
    message->setStyleSheet(notificationStyleSheet(entry.level));
    layout->addWidget(message);

    if (entry.onLinkActivated && *entry.onLinkActivated) {
        // Tab reaches each link and Return follows it, as a click does.
        message->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(message, &QLabel::linkActivated, this, [entry](const QString& link) {
            if (entry.onLinkActivated && *entry.onLinkActivated && entry.context) {
                (*entry.onLinkActivated)(link);
            }
        });
    }
    return widget;
}

} // namespace Ple
