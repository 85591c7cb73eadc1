/*
 * Wraps a check box that holds the state, takes the focus and emits the toggled signal this widget
 * passes on; only the text flag is kept here. A left press beside the box becomes a click on it,
 * so both ways of toggling end in the same signal. Plain arrow keys are filtered out before the
 * box sees them.
 */
#include "property_browser/qtbooledit.h"

#include "property_browser/qtpropertybrowserutils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

QtBoolEdit::QtBoolEdit(QWidget* parent)
    : QWidget(parent)
    , checkBox_(new QCheckBox(this))
{
    auto* layout = new QHBoxLayout;
    applyEditorMargin(layout);
    layout->addWidget(checkBox_);
    setLayout(layout);
    connect(checkBox_, SIGNAL(toggled(bool)), this, SIGNAL(toggled(bool)));
    setFocusProxy(checkBox_);
    checkBox_->setText(tr("True"));
    checkBox_->installEventFilter(this);
}

bool QtBoolEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's check box moves the focus on an arrow as Tab does, out of the row's cell and the tree;
    // left unused, the arrow goes on to the tree, which moves between its rows.
    if (watched == checkBox_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up
                           || key->key() == Qt::Key_Down;
        // Arrows on the numeric pad carry KeypadModifier and count as plain ones; with Shift, Ctrl
        // or Alt held the box gets the key.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Returning true keeps the event from the box, and the ignored flag lets Qt offer it
            // to the parent widget.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QtBoolEdit::setTextVisible(bool textVisible)
{
    if (textVisible_ == textVisible) {
        return;
    }
    textVisible_ = textVisible;
    updateText();
}

void QtBoolEdit::updateText()
{
    if (textVisible_) {
        checkBox_->setText(isChecked() ? tr("True") : tr("False"));
    } else {
        checkBox_->setText(QString());
    }
}

Qt::CheckState QtBoolEdit::checkState() const
{
    return checkBox_->checkState();
}

void QtBoolEdit::setCheckState(Qt::CheckState state)
{
    checkBox_->setCheckState(state);
}

bool QtBoolEdit::isChecked() const
{
    return checkBox_->isChecked();
}

void QtBoolEdit::setChecked(bool checked)
{
    checkBox_->setChecked(checked);
    if (textVisible_) {
        updateText();
    }
}

bool QtBoolEdit::blockCheckBoxSignals(bool block)
{
    // Returns the previous blocking state, which the caller can pass back to restore it.
    return checkBox_->blockSignals(block);
}

void QtBoolEdit::mousePressEvent(QMouseEvent* event)
{
    // buttons() holds all buttons that are down, so a left press while another one is held goes to
    // QWidget.
    if (event->buttons() == Qt::LeftButton) {
        // Toggles and emits as a user's click would; a disabled box does nothing.
        checkBox_->click();
        event->accept();
    } else {
        QWidget::mousePressEvent(event);
    }
}

#include "moc_qtbooledit.cpp"
