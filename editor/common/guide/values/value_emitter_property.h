#pragma once

#include "common/guide/values/value_base.h"
#include "common/guide/values/value_limits.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueEmitterProperty;

namespace Ple {

class QDoubleSpinBoxExt;

namespace Eg {

// An emitter property: its name (sent when editing finishes) and its default value, one spin
// box per component, each group in its own reflected frame.
class ValueEmitterProperty final : public ValueBase {
    Q_OBJECT

public:
    ValueEmitterProperty(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model,
                         ValueLimits limits);
    ~ValueEmitterProperty() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;
    void updateFromModel() override;

    Ui_EmitterGuide_ValueEmitterProperty& form() const { return *form_; }

private slots:
    void emitterPropertyNameEdited();
    void emitterPropertyNameDiscarded();
    void emitterPropertyValueDiscarded();

private:
    QDoubleSpinBoxExt* spin(unsigned int i) const;
    void componentEdited(unsigned int i);

    std::unique_ptr<Ui_EmitterGuide_ValueEmitterProperty> form_;
    Plm::Eg::Value::EmitterProperty* property_ = nullptr;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
