#pragma once

#include "common/block_editors/rows_editor.h"

#include <vector>

namespace Ple::Be {

// An expression: "Inputs number", "Expression", then one group "Input i" per input with its
// "Name" and "Type". Groups are added and deleted at the end only, when the count changes and
// before every re-read.
class FuncExpression final : public RowsEditor {
public:
    using RowsEditor::RowsEditor;
    ~FuncExpression() override;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    // Makes the input groups as many as the block's inputs.
    void onInputsNumberChanged();
    // Adds the group of the next input.
    void addInputRows();

    std::vector<QtProperty*> inputGroups_;
};

} // namespace Ple::Be
