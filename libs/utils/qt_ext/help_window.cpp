/*
 * Shows rich text in a dialog that is found again by its object name and window title.
 * showHelpWindow looks among the anchor's direct children for a dialog with both, builds one when
 * there is none, then replaces the text, raises the window and gives the text the focus. The
 * dialog is deleted when it closes, so the returned pointer lasts only until then.
 */
#include "qt_ext/help_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace QtExt {

namespace {

constexpr const char* WindowName = "HelpWindow";
constexpr const char* TextName = "HelpText";
constexpr int Width = 480;
constexpr int Height = 400;

QDialog* makeHelpWindow(QWidget& anchor, const QString& title)
{
    auto* dialog = new QDialog(&anchor);
    dialog->setObjectName(QString::fromLatin1(WindowName));
    // Without this a closed dialog would stay behind as a hidden child of the anchor.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QTextBrowser(dialog);
    // showHelpWindow relies on finding the browser by this name, so the two must stay in step.
    text->setObjectName(QString::fromLatin1(TextName));
    // Tab reaches the links and Return opens them.
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    text->setOpenExternalLinks(true);
    text->setAccessibleName(title);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button has the reject role, so rejected() is the signal its click gives.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(Width, Height);
    return dialog;
}

} // namespace

QDialog* showHelpWindow(QWidget& anchor, const QString& title, const QString& html)
{
    QDialog* dialog = nullptr;
    for (QDialog* shown : anchor.findChildren<QDialog*>(QString::fromLatin1(WindowName), Qt::FindDirectChildrenOnly)) {
        if (shown->windowTitle() == title) {
            dialog = shown;
        }
    }
    if (!dialog) {
        dialog = makeHelpWindow(anchor, title);
    }
    auto* text = dialog->findChild<QTextBrowser*>(QString::fromLatin1(TextName));
    text->setHtml(html);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    text->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace QtExt
