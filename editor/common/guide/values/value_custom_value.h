#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueCustomValue;

namespace Ple::Eg {

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::Value::CustomValue>;

// A value bound to a custom value: shows the custom value's name (empty once it is gone).
class ValueCustomValue final : public ValueOf<Plm::Eg::Value::CustomValue> {
    Q_OBJECT

public:
    ValueCustomValue(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValueCustomValue() override;

    void updateFromModel() override;

    Ui_EmitterGuide_ValueCustomValue& form() const { return *form_; }

private:
    std::unique_ptr<Ui_EmitterGuide_ValueCustomValue> form_;
};

} // namespace Ple::Eg
