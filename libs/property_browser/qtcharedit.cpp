/*
 * Shows one character in a read-only line edit and does the typing itself. Key presses go to the
 * outer widget, where handleKeyEvent makes a printable character the new value. The line edit
 * serves for display, selection and the context menu, which eventFilter extends with an entry that
 * clears the character. Typing and clearing emit valueChanged, while setValue stays silent.
 */
#include "property_browser/qtcharedit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

QtCharEdit::QtCharEdit(QWidget* parent)
    : QWidget(parent)
    , lineEdit_(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lineEdit_);
    layout->setContentsMargins(0, 0, 0, 0);
    lineEdit_->installEventFilter(this);
    lineEdit_->setReadOnly(true);
    // A click into the line edit gives the focus to this widget, so typing arrives in
    // keyPressEvent here.
    lineEdit_->setFocusProxy(this);
    setFocusPolicy(lineEdit_->focusPolicy());
    setAttribute(Qt::WA_InputMethodEnabled);
}

bool QtCharEdit::eventFilter(QObject* object, QEvent* event)
{
    if (object != lineEdit_ || event->type() != QEvent::ContextMenu) {
        return QWidget::eventFilter(object, event);
    }
    auto* contextEvent = static_cast<QContextMenuEvent*>(event);
    QMenu* menu = lineEdit_->createStandardContextMenu();
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        action->setShortcut(QKeySequence());
        QString text = action->text();
        // The shortcut hint stands behind a tab in the text and goes with the shortcut: "Copy",
        // tab, "Ctrl+C" becomes "Copy".
        const qsizetype tab = text.lastIndexOf(QLatin1Char('\t'));
        if (tab > 0) {
            text.truncate(tab);
        }
        action->setText(text);
    }
    // With a null action the insert calls below append to the menu instead.
    QAction* firstAction = actions.isEmpty() ? nullptr : actions.first();
    auto* clearAction = new QAction(tr("Clear Char"), menu);
    menu->insertAction(firstAction, clearAction);
    menu->insertSeparator(firstAction);
    clearAction->setEnabled(!value_.isNull());
    connect(clearAction, SIGNAL(triggered()), this, SLOT(slotClearChar()));
    menu->exec(contextEvent->globalPos());
    // The caller owns the standard menu. exec returns only after it has closed, and the clear
    // action, a child of the menu, goes with it.
    delete menu;
    event->accept();
    return true;
}

void QtCharEdit::slotClearChar()
{
    if (value_.isNull()) {
        return;
    }
    setValue(QChar());
    Q_EMIT valueChanged(value_);
}

void QtCharEdit::handleKeyEvent(QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_Super_L:
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Keys without text, such as the arrows, stop here, and so does a character that needs two
    // UTF-16 units.
    if (text.size() != 1) {
        return;
    }
    const QChar c = text.at(0);
    // Control characters such as Backspace and Escape are not printable; typing the shown
    // character again emits nothing.
    if (!c.isPrint() || c == value_) {
        return;
    }
    value_ = c;
    lineEdit_->setText(QString(value_));
    Q_EMIT valueChanged(value_);
}

void QtCharEdit::setValue(const QChar& value)
{
    if (value == value_) {
        return;
    }
    value_ = value;
    lineEdit_->setText(value.isNull() ? QString() : QString(value));
}

void QtCharEdit::focusInEvent(QFocusEvent* event)
{
    // The focus stays with this widget, so the line edit gets the event by hand to look and select
    // as if it were focused.
    lineEdit_->event(event);
    lineEdit_->selectAll();
    QWidget::focusInEvent(event);
}

void QtCharEdit::focusOutEvent(QFocusEvent* event)
{
    lineEdit_->event(event);
    QWidget::focusOutEvent(event);
}

void QtCharEdit::keyPressEvent(QKeyEvent* event)
{
    handleKeyEvent(event);
    event->accept();
}

void QtCharEdit::keyReleaseEvent(QKeyEvent* event)
{
    lineEdit_->event(event);
}

bool QtCharEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        // Accepting ShortcutOverride claims the key as input, so Qt delivers a key press instead
        // of triggering a shortcut.
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

#include "moc_qtcharedit.cpp"
