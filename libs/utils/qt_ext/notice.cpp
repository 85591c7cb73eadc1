#include "qt_ext/notice.h"

#include "qt_ext/accessible_events.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace QtExt {

namespace {

QMessageBox::Icon iconOf(Gravity gravity)
{
    switch (gravity) {
    case Gravity::Warning:
        return QMessageBox::Warning;
    case Gravity::Critical:
        return QMessageBox::Critical;
    case Gravity::Information:
        break;
    }
    return QMessageBox::Information;
}

QString nameOf(Gravity gravity)
{
    switch (gravity) {
    case Gravity::Warning:
        return QCoreApplication::translate("QtExt::Notice", "Warning");
    case Gravity::Critical:
        return QCoreApplication::translate("QtExt::Notice", "Error");
    case Gravity::Information:
        break;
    }
    return QCoreApplication::translate("QtExt::Notice", "Information");
}

// A message box that also hands the watcher the alert Qt raises on the bus when the box shows.
class NoticeBox final : public QMessageBox {
public:
    NoticeBox(QWidget* parent, Gravity gravity, const QString& title, const QString& text, const QString& informative)
        : QMessageBox(iconOf(gravity), title, text, QMessageBox::Ok, parent)
    {
        setInformativeText(informative);
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
        setAccessibleName(title.isEmpty() ? nameOf(gravity) : title);
        QString description = plainTextOf(text);
        if (!informative.isEmpty()) {
            description += QLatin1Char('\n') + plainTextOf(informative);
        }
        setAccessibleDescription(description);
        // Links (a help's "Read more...") are Tab stops that Return follows, as a click does.
        keyboardLinks_ = Qt::mightBeRichText(text) && text.contains(QLatin1String("href"), Qt::CaseInsensitive);
        reachLinksByKeys();
    }

protected:
    // A change of style gives the text the style's flags again.
    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::StyleChange) {
            reachLinksByKeys();
        }
    }
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QAccessibleEvent alert(this, QAccessible::Alert);
        noteAccessibleEvent(alert);
    }

private:
    void reachLinksByKeys()
    {
        if (keyboardLinks_) {
            setTextInteractionFlags(Qt::TextBrowserInteraction);
        }
    }

    bool keyboardLinks_ = false;
};

} // namespace

void announce(QWidget* shownIn, const QString& text)
{
    shownIn->setAccessibleDescription(plainTextOf(text));
    QAccessibleEvent alert(shownIn, QAccessible::Alert);
    sendAccessibleEvent(alert);
}

void tell(QWidget* parent, Gravity gravity, const QString& title, const QString& text, const QString& informative)
{
    NoticeBox box(parent, gravity, title, text, informative);
    box.exec();
}

QMessageBox* openNotice(QWidget* parent, Gravity gravity, const QString& title, const QString& text,
                        const QString& informative)
{
    auto* box = new NoticeBox(parent, gravity, title, text, informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

QString plainTextOf(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QTextDocumentFragment::fromHtml(text).toPlainText().trimmed();
}

} // namespace QtExt
