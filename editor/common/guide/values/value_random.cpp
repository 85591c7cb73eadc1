/*
 * Edits the lower and upper bounds of a random value with up to three components. A refresh copies
 * the model's bounds into the spin boxes and frames; an edit goes the other way, through setMin or
 * setMax to commitEdit, and a discard resets one bound. While refreshing_ is set, boundEdited
 * writes nothing back to the model.
 */
#include "common/guide/values/value_random.h"

#include "ui_value_random.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/shown_value.h"

#include "particle_layout_model/guide/values/random.h"

#include "utils/scope/scope_guard.h"

namespace Ple::Eg {

template class ValueOf<Plm::Eg::Value::Random>;

ValueRandom::ValueRandom(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model, ValueLimits limits)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueRandom>())
{
    form_->setupUi(container);
    // The limits go in before the model's values, since a spin box clamps what it is given to its
    // current range.
    for (unsigned int i = 0; i < 3; ++i) {
        limits.applyTo(*spin(i, false));
        limits.applyTo(*spin(i, true));
    }
    setModel(model);
    for (unsigned int i = 0; i < 3; ++i) {
        for (const bool max : {false, true}) {
            // Capturing i and max by value gives each connection its own bound; a reference would
            // outlive the loop variables.
            connect(spin(i, max), &QDoubleSpinBoxExt::delayedValueChanged, this,
                    [this, i, max] { boundEdited(i, max); });
            connect(frame(i, max), &ReflectedWidget::discarded, this, [this, i, max] { boundDiscarded(i, max); });
        }
    }
}

ValueRandom::~ValueRandom() = default;

QDoubleSpinBoxExt* ValueRandom::spin(unsigned int i, bool max) const
{
    // There is no range check: i must be 0 to 2. For example, spin(1, true) gives randomMax1.
    QDoubleSpinBoxExt* const mins[] = {form_->randomMin0, form_->randomMin1, form_->randomMin2};
    QDoubleSpinBoxExt* const maxs[] = {form_->randomMax0, form_->randomMax1, form_->randomMax2};
    return max ? maxs[i] : mins[i];
}

ReflectedWidget* ValueRandom::frame(unsigned int i, bool max) const
{
    ReflectedWidget* const mins[] = {form_->randomMin0Refl, form_->randomMin1Refl, form_->randomMin2Refl};
    ReflectedWidget* const maxs[] = {form_->randomMax0Refl, form_->randomMax1Refl, form_->randomMax2Refl};
    return max ? maxs[i] : mins[i];
}

void ValueRandom::fillComponent(unsigned int i, bool reflection)
{
    const Plm::Eg::Value::Random& random = *model();
    showValue(*spin(i, false), random.minValue(i));
    showValue(*spin(i, true), random.maxValue(i));
    frame(i, false)->setRefl(reflection ? &random.minRefl(i) : nullptr);
    frame(i, true)->setRefl(reflection ? &random.maxRefl(i) : nullptr);
}

void ValueRandom::updateFromModel()
{
    if (!model()) {
        return;
    }
    const bool reflection = isReflection();
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    const unsigned int n = model()->dimensions();
    // One component hides both further rows and the X label; two show the label and the second
    // row; three show everything.
    form_->random1Parent->setVisible(n > 1);
    form_->random2Parent->setVisible(n > 2);
    form_->labelX->setVisible(n > 1);
    // The form has three rows, so components beyond the third are not shown.
    for (unsigned int i = 0; i < n && i < 3; ++i) {
        fillComponent(i, reflection);
    }
}

void ValueRandom::boundEdited(unsigned int i, bool max)
{
    const auto x = static_cast<float>(spin(i, max)->value());
    Plm::Eg::Value::Random* random = model();
    if (refreshing_ || !random) {
        return;
    }
    // The setter's result decides whether the edit is committed.
    if (max ? random->setMax(i, x) : random->setMin(i, x)) {
        commitEdit();
    }
}

void ValueRandom::boundDiscarded(unsigned int i, bool max)
{
    discard([i, max](Plm::Eg::Value::Random& random) {
        if (max) {
            random.resetMax(i);
        } else {
            random.resetMin(i);
        }
    });
}

} // namespace Ple::Eg

#include "moc_value_random.cpp"
