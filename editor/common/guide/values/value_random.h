#pragma once

#include "common/guide/values/value_base.h"
#include "common/guide/values/value_limits.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueRandom;

namespace Ple {

class QDoubleSpinBoxExt;

namespace Eg {

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::Value::Random>;

// A random value: a lower and an upper bound per component, each in its own reflected frame
// with its own discard. One component shows a bare pair; more show lettered rows.
class ValueRandom final : public ValueOf<Plm::Eg::Value::Random> {
    Q_OBJECT

public:
    ValueRandom(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model, ValueLimits limits);
    ~ValueRandom() override;

    void updateFromModel() override;

    Ui_EmitterGuide_ValueRandom& form() const { return *form_; }

private:
    QDoubleSpinBoxExt* spin(unsigned int i, bool max) const;
    ReflectedWidget* frame(unsigned int i, bool max) const;
    void fillComponent(unsigned int i, bool reflection);
    void boundEdited(unsigned int i, bool max);
    void boundDiscarded(unsigned int i, bool max);

    std::unique_ptr<Ui_EmitterGuide_ValueRandom> form_;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
