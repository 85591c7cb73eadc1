#pragma once

#include "common/guide/values/value_base.h"
#include "common/guide/values/value_limits.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueFixed;

namespace Ple {

class QDoubleSpinBoxExt;

namespace Eg {

// A fixed value: one spin box per component inside one reflected frame, whose discard drops the
// overrides of all components.
class ValueFixed : public ValueBase {
    Q_OBJECT

public:
    ValueFixed(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model, ValueLimits limits);
    ~ValueFixed() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;
    void updateFromModel() override;

    Ui_EmitterGuide_ValueFixed& form() const { return *form_; }

protected:
    Plm::Eg::Value::FixedBase* fixed() const { return fixed_; }
    // After an edit of component i reached the model (which reported a change).
    virtual void componentChanged();

private Q_SLOTS:
    void fixedDiscarded();

private:
    QDoubleSpinBoxExt* spin(unsigned int i) const;
    void componentEdited(unsigned int i);

    std::unique_ptr<Ui_EmitterGuide_ValueFixed> form_;
    Plm::Eg::Value::FixedBase* fixed_ = nullptr;
    Plm::Eg::Value::ValuesBase* model_ = nullptr;
    bool refreshing_ = false;
};

} // namespace Eg
} // namespace Ple
