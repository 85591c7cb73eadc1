#include "common/guide/values/value_emitter_property.h"

#include "ui_value_emitter_property.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/emitter_property.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

namespace Ple::Eg {

ValueEmitterProperty::ValueEmitterProperty(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model,
                                           ValueLimits limits)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueEmitterProperty>())
{
    form_->setupUi(container);
    for (unsigned int i = 0; i < 3; ++i) {
        limits.applyTo(*spin(i));
    }
    property_ = modelCast<Plm::Eg::Value::EmitterProperty>(model);
    updateFromModel();
    QT_CHECKED_CONNECT(form_->emitterPropertyName, SIGNAL(editingFinished()), this, SLOT(emitterPropertyNameEdited()));
    QT_CHECKED_CONNECT(form_->emitterPropertyNameRefl, SIGNAL(discarded()), this,
                       SLOT(emitterPropertyNameDiscarded()));
    for (unsigned int i = 0; i < 3; ++i) {
        connect(spin(i), &QDoubleSpinBoxExt::delayedValueChanged, this, [this, i] { componentEdited(i); });
    }
    QT_CHECKED_CONNECT(form_->emitterPropertyValueRefl, SIGNAL(discarded()), this,
                       SLOT(emitterPropertyValueDiscarded()));
}

ValueEmitterProperty::~ValueEmitterProperty() = default;

QDoubleSpinBoxExt* ValueEmitterProperty::spin(unsigned int i) const
{
    QDoubleSpinBoxExt* const spins[] = {form_->emitterPropertyValue0, form_->emitterPropertyValue1,
                                        form_->emitterPropertyValue2};
    return spins[i];
}

void ValueEmitterProperty::setModel(Plm::Eg::Value::ValuesBase* model)
{
    property_ = modelCast<Plm::Eg::Value::EmitterProperty>(model);
    if (property_) {
        updateFromModel();
    }
}

void ValueEmitterProperty::updateFromModel()
{
    if (!property_) {
        return;
    }
    const bool reflection = isReflection();
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    const unsigned int n = property_->dimensions();
    for (unsigned int i = 0; i < 3; ++i) {
        if (i > 0) {
            spin(i)->setVisible(i < n);
        }
        if (i < n) {
            spin(i)->setValue(property_->component(i));
        }
    }
    const QString name = QString::fromStdString(property_->name());
    if (form_->emitterPropertyName->text() != name) {
        form_->emitterPropertyName->setText(name);
    }
    form_->emitterPropertyValueRefl->setRefl(reflection ? property_->valueRefl() : nullptr);
    form_->emitterPropertyNameRefl->setRefl(reflection ? &property_->nameRefl() : nullptr);
}

void ValueEmitterProperty::emitterPropertyNameEdited()
{
    if (refreshing_ || !property_) {
        return;
    }
    if (property_->setName(form_->emitterPropertyName->text().toStdString())) {
        commitEdit();
    }
}

void ValueEmitterProperty::emitterPropertyNameDiscarded()
{
    if (!property_) {
        return;
    }
    property_->resetName();
    commitEdit();
}

void ValueEmitterProperty::componentEdited(unsigned int i)
{
    const auto x = static_cast<float>(spin(i)->value());
    if (refreshing_ || !property_) {
        return;
    }
    if (property_->setComponent(i, x)) {
        commitEdit();
    }
}

void ValueEmitterProperty::emitterPropertyValueDiscarded()
{
    if (!property_) {
        return;
    }
    property_->resetValue();
    commitEdit();
}

} // namespace Ple::Eg
