#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValuePointFromPath;

namespace Plm::Eg {
class PointFromPath;
}

namespace Ple::Eg {

class MultiValue;

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::PointFromPath>;

// A point on a path: the button selects the generated path block, whose editor draws the path;
// the distribution along the path (0 to 1) is a nested value list edited in place.
class ValuePointFromPath final : public ValueOf<Plm::Eg::PointFromPath> {
    Q_OBJECT

public:
    ValuePointFromPath(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValuePointFromPath() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;
    void updateFromModel() override;

    Ui_EmitterGuide_ValuePointFromPath& form() const { return *form_; }
    MultiValue& distribution() const { return *distribution_; }

public Q_SLOTS:
    void editPathPressed();

private Q_SLOTS:
    void pathDiscarded();

private:
    std::unique_ptr<Ui_EmitterGuide_ValuePointFromPath> form_;
    std::unique_ptr<MultiValue> distribution_;
};

} // namespace Ple::Eg
