/*
 * Shows the history as a scrolling list of rows, each with a time, a message label and possibly
 * action buttons. The rows are not updated one by one: each change signalled by the history makes
 * rebuildHistory discard them and create new ones from its entries. Callers go through open, which
 * reuses a dialog already visible over the same parent. The history is borrowed and read again at
 * each rebuild, so it must outlive the dialog's use of it.
 */
#include "common/notifications/notification_history_dialog.h"

#include "common/notifications/notice_actions.h"
#include "common/notifications/notification_style.h"

#include "ui_notification_history_dialog.h"

#include "qt_ext/notice.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Ple {

namespace {

// Tells a row's message label from its time label. The "No notifications" label does not carry the
// name, so an empty list has no message to find or focus.
constexpr const char* MessageName = "historyMessage";

} // namespace

NotificationHistoryDialog::NotificationHistoryDialog(NotificationHistory* history, QWidget* parent)
    : QDialog(parent)
    , history_(history)
    , ui_(new Ui::NotificationHistoryDialog)
{
    ui_->setupUi(this);
    // Return on a message closes, as Escape does; on an action's button it presses the button.
    ui_->closeButton->setDefault(true);
    connect(ui_->clearAllButton, &QPushButton::clicked, this, &NotificationHistoryDialog::onClearAllClicked);
    // With the dialog as receiver, both connections end when it is destroyed.
    connect(history_, &NotificationHistory::notificationAdded, this, &NotificationHistoryDialog::rebuildHistory);
    connect(history_, &NotificationHistory::historyCleared, this, &NotificationHistoryDialog::rebuildHistory);
    rebuildHistory();
}

NotificationHistoryDialog::~NotificationHistoryDialog()
{
    delete ui_;
}

NotificationHistoryDialog* NotificationHistoryDialog::open(NotificationHistory* history, QWidget* parent)
{
    NotificationHistoryDialog* dialog = nullptr;
    if (parent) {
        // Only visible dialogs count: one that was closed may still be a child of the parent while
        // its deferred deletion is pending. Without a parent there is nothing to search, and each
        // call creates a dialog.
        for (auto* shown : parent->findChildren<NotificationHistoryDialog*>(Qt::FindDirectChildrenOnly)) {
            if (shown->isVisible()) {
                dialog = shown;
            }
        }
    }
    if (!dialog) {
        dialog = new NotificationHistoryDialog(history, parent);
        dialog->setModal(true);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    }
    dialog->raise();
    dialog->activateWindow();
    dialog->focusNewest();
    return dialog;
}

QAction* NotificationHistoryDialog::createOpenAction(NotificationHistory* history, QWidget* parent)
{
    auto* action = new QAction(tr("Notifications..."), parent);
    action->setObjectName(QStringLiteral("notificationHistoryAction"));
    action->setShortcut(historyKey());
    action->setShortcutContext(Qt::ApplicationShortcut);
    // The parent is the receiver, so the connection ends with it. The history is captured as a
    // plain pointer and must stay valid for as long as the action can be triggered.
    connect(action, &QAction::triggered, parent, [history, parent] { open(history, parent); });
    return action;
}

QLabel* NotificationHistoryDialog::messageLabel(int i) const
{
    int row = 0;
    // Rows in the layout's order: widgets being replaced are hidden and left out.
    for (int k = 0; k < ui_->historyLayout->count(); ++k) {
        QWidget* widget = ui_->historyLayout->itemAt(k)->widget();
        auto* message = widget ? widget->findChild<QLabel*>(QLatin1String(MessageName)) : nullptr;
        // The counter advances only on widgets that hold a message label, not on the stretch or
        // the empty-list label. For i = 1 the first message compares 0 with 1, the second compares
        // 1 with 1 and is returned.
        if (message && row++ == i) {
            return message;
        }
    }
    return nullptr;
}

void NotificationHistoryDialog::focusNewest()
{
    // With an empty list the focus stays where it is.
    if (QLabel* newest = messageLabel(0)) {
        newest->setFocus(Qt::OtherFocusReason);
        ui_->scrollArea->ensureWidgetVisible(newest);
    }
}

void NotificationHistoryDialog::onClearAllClicked()
{
    history_->clear();
    rebuildHistory();
}

void NotificationHistoryDialog::rebuildHistory()
{
    // The focus is read before the rows are hidden, because hiding a focused widget takes the
    // focus away from it.
    QWidget* focus = focusWidget();
    const bool listHadFocus = focus && ui_->scrollAreaWidgetContents->isAncestorOf(focus);
    QVBoxLayout* layout = ui_->historyLayout;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion is deferred because a rebuild can start inside a click on one of these
            // rows' buttons, when the action's handler sends a new message. Deleting at once would
            // destroy the button while its signal is still being delivered.
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so the two are
        // disposed of separately.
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
    // The stretch takes the spare height, which keeps a short list at the top.
    layout->addStretch();
    // A list rebuilt under the focus gives it to the newest message rather than to the buttons.
    if (listHadFocus) {
        focusNewest();
    }
}

QWidget* NotificationHistoryDialog::createEntryWidget(const NotificationHistory::Entry& entry)
{
    auto* widget = new QWidget(this);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(3);

    const QString time = entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    auto* timeLabel = new QLabel(time, widget);
    timeLabel->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 10px; }"));
    layout->addWidget(timeLabel);

    // Both the pointer and the function inside it are tested, since an empty function is stored
    // behind a valid pointer.
    const bool handled = entry.onLinkActivated && *entry.onLinkActivated;
    // Without a handler an action would have nobody to report to, so the links are taken out of
    // the text and the list of actions stays empty.
    const NoticeParts parts = handled ? splitActions(entry.text) : NoticeParts{withoutLinks(entry.text), {}};
    auto* message = new QLabel(parts.text, widget);
    message->setObjectName(QLatin1String(MessageName));
    message->setWordWrap(true);
    message->setTextFormat(Qt::RichText);
    message->setStyleSheet(notificationStyleSheet(entry.level));
    // Each message is a Tab stop whose text the keys can select and a reader reads
    // (the flags set a focus policy of their own first).
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message->setFocusPolicy(Qt::StrongFocus);
    message->setAccessibleName(QtExt::plainTextOf(parts.text));
    message->setAccessibleDescription(notificationLevelName(entry.level) + QStringLiteral(", ") + time);
    layout->addWidget(message);

    // Actions of a sender that has gone would do nothing: they are not offered.
    if (handled && entry.context && !parts.actions.empty()) {
        auto* buttons = new QHBoxLayout();
        buttons->setContentsMargins(0, 0, 0, 0);
        for (const NoticeAction& action : parts.actions) {
            auto* button = new QPushButton(action.label, widget);
            button->setAccessibleDescription(message->accessibleName());
            // The entry is captured by value: the reference points into the history, which may
            // drop that entry while the button still exists. The copy shares the handler, and its
            // guarded context pointer turns null when the sender is destroyed, which is why the
            // context is tested again at the click.
            connect(button, &QPushButton::clicked, this, [entry, key = action.key] {
                if (entry.context && entry.onLinkActivated && *entry.onLinkActivated) {
                    (*entry.onLinkActivated)(key);
                }
            });
            buttons->addWidget(button);
        }
        buttons->addStretch();
        layout->addLayout(buttons);
    }
    return widget;
}

} // namespace Ple

#include "moc_notification_history_dialog.cpp"
