#pragma once

#include "common/guide/values/value_base.h"
#include "common/guide/values/value_limits.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueEmitterProperty;

namespace Ple {

class QDoubleSpinBoxExt;

namespace Eg {

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::Value::EmitterProperty>;

// An emitter property: its name (sent when editing finishes) and its default value, one spin
// box per component, each group in its own reflected frame.
class ValueEmitterProperty final : public ValueOf<Plm::Eg::Value::EmitterProperty> {
    Q_OBJECT

public:
    ValueEmitterProperty(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model,
                         ValueLimits limits);
    ~ValueEmitterProperty() override;

    void updateFromModel() override;

    Ui_EmitterGuide_ValueEmitterProperty& form() const { return *form_; }

private Q_SLOTS:
    void emitterPropertyNameEdited();
    void emitterPropertyNameDiscarded();
    void emitterPropertyValueDiscarded();

private:
    QDoubleSpinBoxExt* spin(unsigned int i) const;
    void componentEdited(unsigned int i);

    std::unique_ptr<Ui_EmitterGuide_ValueEmitterProperty> form_;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
