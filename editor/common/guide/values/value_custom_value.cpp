/*
 * Shows the name of the custom value that a value is bound to, as a plain label with no editing.
 * Binding a model triggers the refresh that fills the label.
 */
#include "common/guide/values/value_custom_value.h"

#include "ui_value_custom_value.h"

#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"

namespace Ple::Eg {

template class ValueOf<Plm::Eg::Value::CustomValue>;

ValueCustomValue::ValueCustomValue(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueCustomValue>())
{
    form_->setupUi(container);
    // Comes after setupUi because binding refreshes at once and writes into the label.
    setModel(model);
}

ValueCustomValue::~ValueCustomValue() = default;

void ValueCustomValue::updateFromModel()
{
    const Plm::Eg::Value::CustomValue* bound = model();
    if (!bound) {
        return;
    }
    const Plm::Eg::CustomValue* custom = bound->customValue();
    form_->customValue_Label->setText(custom ? QString::fromStdString(custom->name()) : QString());
}

} // namespace Ple::Eg

#include "moc_value_custom_value.cpp"
