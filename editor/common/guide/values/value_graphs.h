#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueGraphs;

namespace Ple::Eg {

// Instantiated with the editor, where the model class is complete.
extern template class ValueOf<Plm::Eg::Value::GraphBase>;

class Value;

// A curve kind: the button of its kind selects the generated curves block (whose own editor
// edits the curves) and marks it while the properties panel edits it; its frame shows the curves'
// override. Kinds that allow it offer a horizontal shift, itself a value edited by a nested
// switcher that is made once and kept.
class ValueGraphs final : public ValueOf<Plm::Eg::Value::GraphBase> {
    Q_OBJECT

public:
    ValueGraphs(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValueGraphs() override;

    void updateFromModel() override;

    Ui_EmitterGuide_ValueGraphs& form() const { return *form_; }
    // The shift's editor, once a shift was shown.
    Value* shiftEditor() const { return shiftEditor_.get(); }

public Q_SLOTS:
    void editGraphPressed();

private Q_SLOTS:
    void graphDiscarded();
    void shiftToggled(bool on);

private:
    std::unique_ptr<Ui_EmitterGuide_ValueGraphs> form_;
    std::unique_ptr<Value> shiftEditor_;
    bool refreshing_ = false;
};

} // namespace Ple::Eg
