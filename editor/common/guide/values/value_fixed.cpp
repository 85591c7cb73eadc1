/*
 * Edits a fixed value through up to three spin boxes in one frame. An edited box writes its
 * component to the model, and a reported change goes through the virtual componentChanged, where a
 * derived editor can add a step around the commit. refreshing_ keeps the writes of a refresh from
 * returning as edits.
 */
#include "common/guide/values/value_fixed.h"

#include "ui_value_fixed.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/values_base.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

namespace Ple::Eg {

ValueFixed::ValueFixed(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model, ValueLimits limits)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueFixed>())
{
    form_->setupUi(container);
    for (unsigned int i = 0; i < 3; ++i) {
        limits.applyTo(*spin(i));
    }
    model_ = model;
    fixed_ = modelCast<Plm::Eg::Value::FixedBase>(model);
    // Named with its class because a derived part does not exist yet during construction.
    ValueFixed::updateFromModel();
    for (unsigned int i = 0; i < 3; ++i) {
        connect(spin(i), &QDoubleSpinBoxExt::delayedValueChanged, this, [this, i] { componentEdited(i); });
    }
    QT_CHECKED_CONNECT(form_->fixedGroup, SIGNAL(discarded()), this, SLOT(fixedDiscarded()));
}

ValueFixed::~ValueFixed() = default;

void ValueFixed::setModel(Plm::Eg::Value::ValuesBase* model)
{
    // The cast goes first: if it throws, both pointers still name the previous model.
    fixed_ = modelCast<Plm::Eg::Value::FixedBase>(model);
    model_ = model;
    if (model_) {
        updateFromModel();
    }
}

void ValueFixed::updateFromModel()
{
    if (!fixed_) {
        return;
    }
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    const Plm::Eg::Value::FixedBase* fixed = fixed_;
    // The count comes from model_ and the numbers from fixed_, two views of one object that must
    // be set together.
    showComponents({spin(0), spin(1), spin(2)}, model_->dimensions(),
                   [fixed](unsigned int i) { return fixed->value(i); });
    showRefl(*form_->fixedGroup, fixed_->valuesRefl());
}

void ValueFixed::componentChanged()
{
    commitEdit();
}

QDoubleSpinBoxExt* ValueFixed::spin(unsigned int i) const
{
    QDoubleSpinBoxExt* const spins[] = {form_->fixed0, form_->fixed1, form_->fixed2};
    return spins[i];
}

void ValueFixed::componentEdited(unsigned int i)
{
    const auto x = static_cast<float>(spin(i)->value());
    if (refreshing_ || !fixed_) {
        return;
    }
    if (fixed_->setValue(i, x)) {
        componentChanged();
    }
}

void ValueFixed::fixedDiscarded()
{
    if (!fixed_) {
        return;
    }
    // Commits without asking whether an override was there, unlike an edit.
    fixed_->resetOverrides();
    commitEdit();
}

} // namespace Ple::Eg

#include "moc_value_fixed.cpp"
