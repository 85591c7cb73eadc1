/*
 * Shows a font as a sample pixmap and a text, and lets the user change it through a modal font
 * dialog. setValue is the silent way in and refreshes both labels; buttonClicked merges the
 * dialog's choice into the current font, shows it through setValue and then emits valueChanged.
 */
#include "property_browser/qtfonteditwidget.h"

#include "property_browser/editwidgetparts.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QEvent>
#include <QFontDialog>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace {

// DemiBold, Bold and Black count as bold, Medium does not.
bool isBold(const QFont& font)
{
    return font.weight() > QFont::Medium;
}

// Oblique counts as italic, so an oblique font stays oblique when the dialog returns an italic
// one.
bool isItalic(const QFont& font)
{
    return font.style() != QFont::StyleNormal;
}

} // namespace

QtFontEditWidget::QtFontEditWidget(QWidget* parent)
    : QWidget(parent)
    , pixmapLabel_(new QLabel(this))
    , label_(new QLabel(this))
    , button_(new QToolButton(this))
{
    button_->setText(tr("..."));
    layOutValueEditWidget(this, pixmapLabel_, label_, button_);
    connect(button_, SIGNAL(clicked()), this, SLOT(buttonClicked()));
    pixmapLabel_->setPixmap(QtPropertyBrowserUtils::fontValuePixmap(value_));
    label_->setText(QtPropertyBrowserUtils::fontValueText(value_));
}

void QtFontEditWidget::setValue(const QFont& value)
{
    if (value_ == value) {
        return;
    }
    value_ = value;
    pixmapLabel_->setPixmap(QtPropertyBrowserUtils::fontValuePixmap(value));
    label_->setText(QtPropertyBrowserUtils::fontValueText(value));
}

void QtFontEditWidget::buttonClicked()
{
    // The dialog lives on the heap and the widget is watched: whoever owns the editor may delete
    // it, and the dialog with it, while the dialog runs.
    QPointer<QtFontEditWidget> self(this);
    QPointer<QFontDialog> dialog = new QFontDialog(value_, this);
    dialog->setWindowTitle(tr("Select Font"));
    const bool ok = dialog->exec() == QDialog::Accepted;
    // exec() runs a nested event loop; if the widget was deleted meanwhile, reading value_ below
    // would touch freed memory.
    if (!self) {
        return;
    }
    const QFont chosen = ok && dialog ? dialog->selectedFont() : QFont();
    // Without this, each click would leave a closed dialog behind as a child of the widget.
    delete dialog;
    if (!ok || chosen == value_) {
        return;
    }
    // Only what the dialog edits is taken over; every other attribute of the font stays.
    QFont newFont = value_;
    // The setters are called only on a difference, since a QFont setter also marks its attribute
    // as explicitly set.
    if (chosen.family() != newFont.family()) {
        newFont.setFamily(chosen.family());
    }
    if (chosen.pointSize() != newFont.pointSize()) {
        newFont.setPointSize(chosen.pointSize());
    }
    // Compared as on or off: if both fonts are bold, a DemiBold weight stays DemiBold instead of
    // becoming Bold.
    if (isBold(chosen) != isBold(newFont)) {
        newFont.setWeight(isBold(chosen) ? QFont::Bold : QFont::Normal);
    }
    if (isItalic(chosen) != isItalic(newFont)) {
        newFont.setStyle(isItalic(chosen) ? QFont::StyleItalic : QFont::StyleNormal);
    }
    if (chosen.underline() != newFont.underline()) {
        newFont.setUnderline(chosen.underline());
    }
    if (chosen.strikeOut() != newFont.strikeOut()) {
        newFont.setStrikeOut(chosen.strikeOut());
    }
    setValue(newFont);
    Q_EMIT valueChanged(value_);
}

bool QtFontEditWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == button_ && isWithheldButtonKey(event)) {
        return true;
    }
    return QWidget::eventFilter(object, event);
}

#include "moc_qtfonteditwidget.cpp"
