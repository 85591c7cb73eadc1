/*
 * Edits an emitter property's name and its default value of up to three components. Control
 * signals lead to handlers that write to the model and commit if it reports a change; the two
 * frames drop their overrides through the shared discard. A refresh runs the other way, from model
 * to controls, with refreshing_ set so that the handlers ignore the signals it causes.
 */
#include "common/guide/values/value_emitter_property.h"

#include "ui_value_emitter_property.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/emitter_property.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

namespace Ple::Eg {

template class ValueOf<Plm::Eg::Value::EmitterProperty>;

ValueEmitterProperty::ValueEmitterProperty(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model,
                                           ValueLimits limits)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueEmitterProperty>())
{
    form_->setupUi(container);
    for (unsigned int i = 0; i < 3; ++i) {
        limits.applyTo(*spin(i));
    }
    // Bound before the connections are made, so the first fill of the controls cannot come back as
    // an edit.
    setModel(model);
    QT_CHECKED_CONNECT(form_->emitterPropertyName, SIGNAL(editingFinished()), this, SLOT(emitterPropertyNameEdited()));
    QT_CHECKED_CONNECT(form_->emitterPropertyNameRefl, SIGNAL(discarded()), this, SLOT(emitterPropertyNameDiscarded()));
    for (unsigned int i = 0; i < 3; ++i) {
        connect(spin(i), &QDoubleSpinBoxExt::delayedValueChanged, this, [this, i] { componentEdited(i); });
    }
    QT_CHECKED_CONNECT(form_->emitterPropertyValueRefl, SIGNAL(discarded()), this,
                       SLOT(emitterPropertyValueDiscarded()));
}

ValueEmitterProperty::~ValueEmitterProperty() = default;

QDoubleSpinBoxExt* ValueEmitterProperty::spin(unsigned int i) const
{
    // The index must be 0 to 2, the range that the loops here and showComponents keep to.
    QDoubleSpinBoxExt* const spins[] = {form_->emitterPropertyValue0, form_->emitterPropertyValue1,
                                        form_->emitterPropertyValue2};
    return spins[i];
}

void ValueEmitterProperty::updateFromModel()
{
    Plm::Eg::Value::EmitterProperty* property = model();
    if (!property) {
        return;
    }
    const bool reflection = isReflection();
    // Holds the flag for the rest of the refresh and puts it back on leaving, on an exception too.
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    showComponents({spin(0), spin(1), spin(2)}, property->dimensions(),
                   [property](unsigned int i) { return property->component(i); });
    const QString name = QString::fromStdString(property->name());
    // An equal text is not written again, since setting the text of a line edit clears its
    // selection and undo history and moves the cursor.
    if (form_->emitterPropertyName->text() != name) {
        form_->emitterPropertyName->setText(name);
    }
    // valueRefl() gives a pointer, which showRefl does not take, so both frames are set directly
    // from the reflection state read above.
    form_->emitterPropertyValueRefl->setRefl(reflection ? property->valueRefl() : nullptr);
    form_->emitterPropertyNameRefl->setRefl(reflection ? &property->nameRefl() : nullptr);
}

void ValueEmitterProperty::emitterPropertyNameEdited()
{
    Plm::Eg::Value::EmitterProperty* property = model();
    if (refreshing_ || !property) {
        return;
    }
    // Editing also finishes when the field merely loses focus; the setter's result keeps an
    // unchanged name from causing a commit.
    if (property->setName(form_->emitterPropertyName->text().toStdString())) {
        commitEdit();
    }
}

void ValueEmitterProperty::emitterPropertyNameDiscarded()
{
    discard([](Plm::Eg::Value::EmitterProperty& property) { property.resetName(); });
}

void ValueEmitterProperty::componentEdited(unsigned int i)
{
    const auto x = static_cast<float>(spin(i)->value());
    Plm::Eg::Value::EmitterProperty* property = model();
    if (refreshing_ || !property) {
        return;
    }
    // The value was narrowed from double to float above, and a component the model reports as
    // unchanged is not committed.
    if (property->setComponent(i, x)) {
        commitEdit();
    }
}

void ValueEmitterProperty::emitterPropertyValueDiscarded()
{
    discard([](Plm::Eg::Value::EmitterProperty& property) { property.resetValue(); });
}

} // namespace Ple::Eg

#include "moc_value_emitter_property.cpp"
