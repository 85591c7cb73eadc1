#pragma once

#include "common/guide/values/value_base.h"

#include <memory>

class QWidget;
class Ui_EmitterGuide_ValueGraphs;

namespace Ple::Eg {

class Value;

// A curve kind: the button of its kind selects the generated curves block (whose own editor
// edits the curves) and marks it while the properties panel edits it; its frame shows the curves'
// override. Kinds that allow it offer a horizontal shift, itself a value edited by a nested
// switcher that is made once and kept.
class ValueGraphs final : public ValueBase {
    Q_OBJECT

public:
    ValueGraphs(EmitterGuide* panel, QWidget* container, Plm::Eg::Value::ValuesBase* model);
    ~ValueGraphs() override;

    void setModel(Plm::Eg::Value::ValuesBase* model) override;
    void updateFromModel() override;

    Ui_EmitterGuide_ValueGraphs& form() const { return *form_; }
    // The shift's editor, once a shift was shown.
    Value* shiftEditor() const { return shiftEditor_.get(); }

public slots:
    void editGraphPressed();

private slots:
    void graphDiscarded();
    void shiftToggled(bool on);

private:
    std::unique_ptr<Ui_EmitterGuide_ValueGraphs> form_;
    Plm::Eg::Value::GraphBase* graph_ = nullptr;
    std::unique_ptr<Value> shiftEditor_;
    bool refreshing_ = false;
};

} // namespace Ple::Eg
