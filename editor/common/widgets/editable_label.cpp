#include "common/widgets/editable_label.h"

#include "qt_ext/name_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace Ple {

EditableLabel::EditableLabel(QWidget* parent)
    : QLabel(parent, Qt::WindowFlags())
    , editorParent_(parent)
{
}

EditableLabel::~EditableLabel()
{
    if (editor_) {
        dropEditor();
    }
}

void EditableLabel::placeEditor()
{
    editor_->setGeometry(geometry().adjusted(-2, -2, 2, 2));
}

void EditableLabel::startEditing()
{
    if (editor_) {
        onEditingFinished();
    }
    cancelled_ = false;
    editor_ = new QLineEdit(text(), editorParent_);
    // A name: one line, bounded, however it comes in.
    QtExt::NameField::attach(editor_);
    // A screen reader hears the field by the label's name, else as the name it edits.
    editor_->setAccessibleName(accessibleName().isEmpty() ? tr("Name") : accessibleName());
    editor_->installEventFilter(this);
    editor_->setFont(font());
    placeEditor();
    editor_->selectAll();
    editor_->show();
    // The field takes the keys by the focus: a grab of the keyboard would take the desktop's own
    // keys (and a screen reader's) and other programs' while the name is typed.
    editor_->setFocus(Qt::OtherFocusReason);
    connect(editor_, &QLineEdit::editingFinished, this, &EditableLabel::onEditingFinished);
    connect(qApp, &QApplication::focusChanged, this, &EditableLabel::onFocusChanged);
    Q_EMIT editingStarted();
}

void EditableLabel::onEditingFinished()
{
    if (!editor_) {
        return;
    }
    disconnect(qApp, &QApplication::focusChanged, this, &EditableLabel::onFocusChanged);
    const bool changed = !cancelled_ && editor_->text() != text();
    setText(editor_->text());
    QLineEdit* editor = editor_;
    editor_ = nullptr;
    // Its own editingFinished (focus loss on deletion) must not come back here.
    editor->disconnect(this);
    editor->removeEventFilter(this);
    returnFocus(editor);
    editor->hide();
    editor->deleteLater();
    Q_EMIT editingFinished();
    if (changed) {
        Q_EMIT textEdited(text());
    }
}

void EditableLabel::onFocusChanged(QWidget* old, QWidget* now)
{
    if (editor_ && old == editor_ && now != editor_) {
        onEditingFinished();
    }
}

void EditableLabel::cancelEditing()
{
    if (!editor_) {
        return;
    }
    cancelled_ = true;
    dropEditor();
}

void EditableLabel::dropEditor()
{
    disconnect(qApp, &QApplication::focusChanged, this, &EditableLabel::onFocusChanged);
    QLineEdit* editor = editor_;
    editor_ = nullptr;
    editor->disconnect(this);
    editor->removeEventFilter(this);
    returnFocus(editor);
    editor->hide();
    editor->deleteLater();
    Q_EMIT editingFinished();
}

void EditableLabel::returnFocus(QLineEdit* editor)
{
    // The keys go back to the nearest control around the label that takes them (a tree whose row
    // holds it), rather than on to the next control of the window.
    if (!editor->hasFocus()) {
        return;
    }
    for (QWidget* w = editor->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool EditableLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (editor_ && watched == editor_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
            cancelEditing();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key that commits the name goes no further: the view around the label would take
            // it as its own (a tree opens its current row).
            onEditingFinished();
            return true;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

void EditableLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLabel::mouseDoubleClickEvent(event);
    if (editable_) {
        startEditing();
    }
}

void EditableLabel::moveEvent(QMoveEvent* event)
{
    QLabel::moveEvent(event);
    if (editor_) {
        placeEditor();
    }
}

void EditableLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (editor_) {
        placeEditor();
    }
}

} // namespace Ple

#include "moc_editable_label.cpp"
