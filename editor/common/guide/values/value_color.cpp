/*
 * Adds a colour button to the number boxes of a fixed value. The swatch paints a cached colour, so
 * refresh must follow a change of the model. A press runs a modal dialog that writes previews
 * straight into the model without committing; accepting a different colour writes it and commits
 * once, while other endings put back the values and overrides saved beforehand. ValueColor keeps
 * swatch and numbers on the same model by extending the bind, refresh and edit steps of
 * ValueFixed.
 */
#include "common/guide/values/value_color.h"

#include "ui_value_fixed.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/guide_host.h"
#include "common/guide/panel/modal_runner.h"

#include "particle_layout_model/guide/core/refl.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "utils/qt_ext/keys.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cmath>
#include <utility>

namespace Ple::Eg {

namespace {

constexpr int SwatchSize = 20;
constexpr unsigned int ColourComponents = 3;

// Truncates instead of rounding: 0.5 gives 127.5 and so 127, and 1.0 gives 255.
int colourByte(float component)
{
    float scaled = component * 255.0f;
    // The negated test also catches NaN, which fails every comparison and whose conversion to int
    // would be undefined.
    if (!(scaled > 0.0f)) {
        scaled = 0.0f; // NaN and below
    } else if (scaled > 255.0f) {
        scaled = 255.0f;
    }
    return static_cast<int>(scaled);
}

// A component before the dialog: its value and whether it carried an override.
struct SavedComponent {
    float value = 0.0f;
    bool overridden = false;
};

} // namespace

ColorSwatch::ColorSwatch(EmitterGuide* panel, QWidget* parent)
    : QAbstractButton(parent)
    , panel_(panel)
{
    setFixedSize(SwatchSize, SwatchSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The guide names it with its value's title and this purpose.
    setToolTip(tr("Choose the colour"));
    // The model is checked here because runDialog dereferences it from its first steps.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (model_) {
            runDialog();
        }
    });
    refresh();
}

ColorSwatch::~ColorSwatch() = default;

void ColorSwatch::setModel(Plm::Eg::Value::FixedBase* model)
{
    model_ = model;
    refresh();
}

void ColorSwatch::refresh()
{
    colour_ = model_ ? colourOf(*model_) : QColor(Qt::black);
    setAccessibleDescription(colourText(colour_));
    update();
}

QString ColorSwatch::colourText(const QColor& colour)
{
    return tr("red %1, green %2, blue %3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QColor ColorSwatch::colourOf(const Plm::Eg::Value::FixedBase& value)
{
    return QColor(colourByte(value.value(0)), colourByte(value.value(1)), colourByte(value.value(2)));
}

void ColorSwatch::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Dark), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(colour_);
    // One less than the size keeps the right and bottom lines of the 1-wide pen inside the widget.
    painter.drawRect(QRectF(0.0, 0.0, width() - 1, height() - 1));
    if (hasFocus()) {
        // The focus: a frame in the highlight colour inside the border.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // At 20 pixels the rectangle runs from 2 to 18, so the 2-wide pen covers 1 to 3 and 17 to
        // 19 and leaves the outer border visible.
        painter.drawRect(QRectF(2.0, 2.0, width() - 4, height() - 4));
    }
}

void ColorSwatch::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter open the dialog as Space does.
    if (!QtExt::pressOnReturn(*this, *event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

// Needs a bound model. Blocks in the dialog's own event loop until it closes.
void ColorSwatch::runDialog()
{
    const auto* fixed = dynamic_cast<const Plm::Eg::Value::Fixed*>(model_);
    const bool wholeOverride = model_->valuesRefl().hasOverride();
    std::array<SavedComponent, ColourComponents> saved;
    for (unsigned int i = 0; i < ColourComponents; ++i) {
        // A Fixed model tells the override of each component; for another class the override of
        // the whole value stands for all three.
        saved[i] = {model_->value(i), fixed ? fixed->values()[i].hasOverride() : wholeOverride};
    }
    const QColor initial = colourOf(*model_);

    QColorDialog dialog(initial);
    dialog.setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    dialog.setModal(true);
    auto* timer = new QTimer(&dialog);
    timer->setObjectName(QStringLiteral("previewTimer"));
    timer->setSingleShot(true);

    bool previewed = false;
    auto write = [this](const QColor& colour) {
        const float components[] = {static_cast<float>(colour.red()) / 255.0f,
                                    static_cast<float>(colour.green()) / 255.0f,
                                    static_cast<float>(colour.blue()) / 255.0f};
        bool changed = false;
        for (unsigned int i = 0; i < ColourComponents; ++i) {
            // setValue comes first in the expression: the other way round, a first change would
            // short-circuit the rest and leave later components unwritten.
            changed = model_->setValue(i, components[i]) || changed;
        }
        return changed;
    };
    connect(timer, &QTimer::timeout, this, [&] {
        previewed = write(dialog.currentColor()) || previewed;
        refresh();
        if (panel_) {
            panel_->mainWnd()->updateAllWindows();
        }
    });
    // Each change restarts the wait: changes at 0, 100 and 200 ms give one preview, at 500 ms.
    connect(&dialog, &QColorDialog::currentColorChanged, timer, [timer] {
        timer->stop();
        timer->start(PreviewDelayMs);
    });

    // The event loop inside execDialog can delete this swatch or unbind its model, so both are
    // checked before members are used again.
    const QPointer<ColorSwatch> self(this);
    const int result = modalRunner().execDialog(dialog);
    if (!self || !model_) {
        return;
    }
    // A preview still waiting must not write over the final state.
    timer->stop();
    const QColor chosen = dialog.currentColor();
    // rgb() leaves out alpha, so a change of alpha alone does not count. Comparing bytes also
    // spares an unchanged colour: a component of 0.5 shows as 127, and writing it back would turn
    // it into 127/255, about 0.498.
    if (result == QDialog::Accepted && chosen.rgb() != initial.rgb()) {
        write(chosen);
        refresh();
        if (panel_) {
            panel_->commitEdit();
        }
        return;
    }
    if (!previewed) {
        return;
    }
    // The previews leave no trace: the overrides they made go, the others get their values back.
    model_->resetOverrides();
    // Components without an earlier override are left as the reset made them; writing their saved
    // value could turn an inherited value into an override.
    for (unsigned int i = 0; i < ColourComponents; ++i) {
        if (saved[i].overridden) {
            model_->setValue(i, saved[i].value);
        }
    }
    refresh();
    if (panel_) {
        panel_->mainWnd()->updateAllWindows();
    }
}

ValueColor::ValueColor(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model, ValueLimits limits)
    : ValueFixed(panel, container, model, std::move(limits))
    , swatch_(new ColorSwatch(panel, container))
{
    // The layout belongs to the form that the ValueFixed constructor has already set up, which is
    // why the swatch can be placed only now.
    form().horizontalLayout_9->addWidget(swatch_);
    swatch_->setModel(fixed());
}

ValueColor::~ValueColor() = default;

void ValueColor::setModel(Plm::Eg::Value::ValuesBase* model)
{
    ValueFixed::setModel(model);
    // The base skips its refresh for null, so the swatch is rebound here in either case and turns
    // black without a model.
    swatch_->setModel(fixed());
}

void ValueColor::updateFromModel()
{
    ValueFixed::updateFromModel();
    swatch_->refresh();
}

void ValueColor::componentChanged()
{
    // Refreshed ahead of the commit, which does nothing without a panel and would then leave the
    // old colour showing.
    swatch_->refresh();
    ValueFixed::componentChanged();
}

} // namespace Ple::Eg

#include "moc_value_color.cpp"
