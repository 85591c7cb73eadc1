#pragma once

#include "common/guide/values/value_fixed.h"

#include <QAbstractButton>
#include <QColor>

namespace Ple::Eg {

// The colour of a three-component fixed value, after its numbers: a button that a click, Space or
// Return (Tab reaches it) presses. It opens a colour dialog that previews the colour it shows (at
// most once per 300 ms of quiet, no history step) and commits the chosen colour once; Cancel
// leaves the value as it was. A screen reader hears what it does with its value's title, and the
// colour as its description.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int PreviewDelayMs = 300;

    ColorSwatch(EmitterGuide* panel, QWidget* parent);
    ~ColorSwatch() override;

    void setModel(Plm::Eg::Value::FixedBase* model);
    // Takes the model's colour (black without a model) and repaints.
    void refresh();
    QColor colour() const { return colour_; }

    // Components 0-2 as red, green and blue: times 255, clamped to 0-255 (NaN as 0), truncated.
    static QColor colourOf(const Plm::Eg::Value::FixedBase& value);
    // "red 255, green 128, blue 0".
    static QString colourText(const QColor& colour);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void runDialog();

    EmitterGuide* panel_;
    Plm::Eg::Value::FixedBase* model_ = nullptr;
    QColor colour_ = Qt::black;
};

// A three-component fixed value shown as a colour: the fixed value's numbers and a swatch.
class ValueColor final : public ValueFixed {
    Q_OBJECT

public:
    ValueColor(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model, ValueLimits limits);
    ~ValueColor() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;
    void updateFromModel() override;

    ColorSwatch& swatch() const { return *swatch_; }

protected:
    void componentChanged() override;

private:
    ColorSwatch* swatch_;
};

} // namespace Ple::Eg
