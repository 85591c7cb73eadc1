#include "common/guide/values/value_custom_value.h"

#include "ui_value_custom_value.h"

#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_kind.h"

namespace Ple::Eg {

ValueCustomValue::ValueCustomValue(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model)
    : ValueBase(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValueCustomValue>())
{
    form_->setupUi(container);
    setModel(model);
}

ValueCustomValue::~ValueCustomValue() = default;

void ValueCustomValue::setModel(Plm::Eg::Value::ValuesBase* model)
{
    bound_ = modelCast<Plm::Eg::Value::CustomValue>(model);
    if (bound_) {
        updateFromModel();
    }
}

void ValueCustomValue::updateFromModel()
{
    if (!bound_) {
        return;
    }
    const Plm::Eg::CustomValue* custom = bound_->customValue();
    form_->customValue_Label->setText(custom ? QString::fromStdString(custom->name()) : QString());
}

} // namespace Ple::Eg
