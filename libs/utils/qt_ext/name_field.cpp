/*
 * Keeps a line edit's text to one line by two routes. A validator on the edit folds line breaks
 * and control characters out of text it is given, while an event filter takes over the paste key,
 * the context menu and the middle button, so that those pastes first pass the refusal callback.
 * Both routes fold through oneLineName, and the filter object lives as a child of the edit.
 */
#include "qt_ext/name_field.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace QtExt {

namespace {

bool breaksTheLine(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// Takes every text into one line, then asks the validator the edit had before, when it had one.
class OneLineValidator final : public QValidator {
public:
    OneLineValidator(const QValidator* before, QObject* parent)
        : QValidator(parent)
        , before_(before)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        if (std::any_of(input.cbegin(), input.cend(), breaksTheLine)) {
            const QString line = oneLineName(input);
            // The cursor moves to the length of the folded text on its left: with "a\n\nb" and the
            // cursor at 3, "a\n\n" folds to "a ", so it lands at 2 in "a b", still before the "b".
            pos = std::min<int>(static_cast<int>(oneLineName(input.left(pos)).size()), static_cast<int>(line.size()));
            input = line;
        }
        // The earlier validator sees the text already folded. The guarded pointer is null when
        // there was none or it has been destroyed, and then every line is accepted.
        return before_ ? before_->validate(input, pos) : Acceptable;
    }

private:
    QPointer<const QValidator> before_;
};

} // namespace

QAction* NameField::pasteActionOf(const QMenu& menu)
{
    // Named by its text, as the line edit names it.
    const QString text = QLineEdit::tr("&Paste");
    for (QAction* action : menu.actions()) {
        // Only the start of the text is compared, since a shortcut may follow the label.
        if (action->objectName() == QLatin1String("edit-paste") || action->text().startsWith(text)) {
            return action;
        }
    }
    return nullptr;
}

QString oneLineName(const QString& text)
{
    QString line;
    line.reserve(text.size());
    // A run of breaks is only remembered here; its one space is written when the next ordinary
    // character comes, so "a\r\n\tb" becomes "a b". Nothing is trimmed: a leading run leaves a
    // leading space.
    bool broken = false;
    for (const QChar c : text) {
        if (breaksTheLine(c)) {
            broken = true;
            continue;
        }
        if (std::exchange(broken, false)) {
            line += QLatin1Char(' ');
        }
        line += c;
    }
    // A run at the very end has no character after it to bring out its space.
    if (broken) {
        line += QLatin1Char(' ');
    }
    return line;
}

NameField::NameField(QLineEdit* edit)
    : QObject(edit)
    , edit_(edit)
{
    setObjectName(QStringLiteral("NameField"));
    // Setting a maximum below the current length would cut the text, so an edit holding 80
    // characters gets a limit of 80, and one holding 10 gets 64.
    edit->setMaxLength(std::max<int>(NameMaxLength, static_cast<int>(edit->text().size())));
    edit->setValidator(new OneLineValidator(edit->validator(), edit));
    edit->installEventFilter(this);
}

NameField* NameField::attach(QLineEdit* edit)
{
    if (NameField* field = of(edit)) {
        return field;
    }
    return new NameField(edit);
}

NameField* NameField::of(const QLineEdit* edit)
{
    return edit ? edit->findChild<NameField*>(QStringLiteral("NameField"), Qt::FindDirectChildrenOnly) : nullptr;
}

void NameField::paste(const QString& text)
{
    // The refusal judges the raw text, before line breaks are folded.
    if (refusal_ && refusal_(text)) {
        Q_EMIT pasteRefused();
        return;
    }
    edit_->insert(oneLineName(text));
}

bool NameField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_ || edit_->isReadOnly()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            paste(QGuiApplication::clipboard()->text());
            return true;
        }
        break;
    case QEvent::ContextMenu: {
        // The edit's own menu, its Paste pasting as the keys do.
        QMenu* menu = edit_->createStandardContextMenu();
        if (QAction* pasteAction = pasteActionOf(*menu)) {
            // Without this the edit's own slot would paste as well, past the refusal.
            QObject::disconnect(pasteAction, nullptr, edit_, nullptr);
            connect(pasteAction, &QAction::triggered, this, [this] { paste(QGuiApplication::clipboard()->text()); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton
            && QGuiApplication::clipboard()->supportsSelection()) {
            // The middle button adds text at the cursor; with a selection left in place, insert
            // would replace it.
            edit_->deselect();
            paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace QtExt

#include "moc_name_field.cpp"
