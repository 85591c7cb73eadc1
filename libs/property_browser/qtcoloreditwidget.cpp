/*
 * Shows a colour as swatch and text and lets the user replace it through a modal colour dialog.
 * Outside updates enter through setValue, which stays silent; a dialog choice takes the same path
 * and then emits valueChanged, so listeners hear of user choices alone.
 */
#include "property_browser/qtcoloreditwidget.h"

#include "property_browser/editwidgetparts.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QBrush>
#include <QColorDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

QtColorEditWidget::QtColorEditWidget(QWidget* parent)
    : QWidget(parent)
    , pixmapLabel_(new QLabel(this))
    , label_(new QLabel(this))
    , button_(new QToolButton(this))
{
    button_->setText(tr("..."));
    layOutValueEditWidget(this, pixmapLabel_, label_, button_);
    connect(button_, SIGNAL(clicked()), this, SLOT(buttonClicked()));
    // Filled in directly, because setValue returns early for a colour equal to the initial invalid
    // value_.
    pixmapLabel_->setPixmap(QtPropertyBrowserUtils::brushValuePixmap(QBrush(value_)));
    label_->setText(QtPropertyBrowserUtils::colorValueText(value_));
}

void QtColorEditWidget::setValue(const QColor& value)
{
    if (value_ == value) {
        return;
    }
    value_ = value;
    pixmapLabel_->setPixmap(QtPropertyBrowserUtils::brushValuePixmap(QBrush(value)));
    label_->setText(QtPropertyBrowserUtils::colorValueText(value));
}

void QtColorEditWidget::buttonClicked()
{
    // The dialog lives on the heap and the widget is watched: whoever owns the editor may delete
    // it, and the dialog with it, while the dialog runs.
    QPointer<QtColorEditWidget> self(this);
    QPointer<QColorDialog> dialog = new QColorDialog(value_, this);
    dialog->setOptions(QColorDialog::ShowAlphaChannel);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // If the widget is gone, so are value_ and the child dialog; no member may be touched.
    if (!self) {
        return;
    }
    // Read before the dialog is deleted; a cancelled or vanished dialog gives an invalid colour,
    // which leaves value_ unchanged.
    const QColor newColor = accepted && dialog ? dialog->selectedColor() : QColor();
    delete dialog;
    if (newColor.isValid() && newColor != value_) {
        setValue(newColor);
        Q_EMIT valueChanged(value_);
    }
}

bool QtColorEditWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == button_ && isWithheldButtonKey(event)) {
        return true;
    }
    return QWidget::eventFilter(object, event);
}

#include "moc_qtcoloreditwidget.cpp"
