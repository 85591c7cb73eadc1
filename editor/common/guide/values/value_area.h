#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueArea;

namespace Plm::Eg {
class Area;
}

namespace Ple::Eg {

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::Area>;

// A point in a painted area: the button selects the generated area block, whose editor paints
// the area; the frame shows the area's override.
class ValueArea final : public ValueOf<Plm::Eg::Area> {
    Q_OBJECT

public:
    ValueArea(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValueArea() override;

    void updateFromModel() override;

    Ui_EmitterGuide_ValueArea& form() const { return *form_; }

public Q_SLOTS:
    void editAreaPressed();

private Q_SLOTS:
    void areaDiscarded();

private:
    std::unique_ptr<Ui_EmitterGuide_ValueArea> form_;
};

} // namespace Ple::Eg
