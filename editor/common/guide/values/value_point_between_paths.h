#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValuePointBetweenPaths;

namespace Plm::Eg {
class PointBetweenPaths;
}

namespace Ple::Eg {

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::PointBetweenPaths>;

// A point between two paths: a button per path selects its generated path block; each path's
// frame shows and discards its own override.
class ValuePointBetweenPaths final : public ValueOf<Plm::Eg::PointBetweenPaths> {
    Q_OBJECT

public:
    ValuePointBetweenPaths(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValuePointBetweenPaths() override;

    void updateFromModel() override;

    Ui_EmitterGuide_ValuePointBetweenPaths& form() const { return *form_; }

public Q_SLOTS:
    void editPath0Pressed();
    void editPath1Pressed();

private Q_SLOTS:
    void path0Discarded();
    void path1Discarded();

private:
    std::unique_ptr<Ui_EmitterGuide_ValuePointBetweenPaths> form_;
};

} // namespace Ple::Eg
