#pragma once

#include "common/block_editors/rows_editor.h"

#include <utility>
#include <vector>

namespace Ple::Be {

// A 3D transform: "Start position", "Start rotation", "Num. operations", then one row
// "Operation<i>" per step with its "Shift" or "Rotation" row under it, whichever the step's type
// is. Operation rows are added and deleted at the end only, and value rows follow the types, when
// a row changes and before every re-read.
class FuncTransform3 final : public RowsEditor {
public:
    using RowsEditor::RowsEditor;
    ~FuncTransform3() override;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    // Makes the operation rows as many as the block's steps.
    void rebuildOperationProps();
    // Replaces the value row of step index by one of the step's type.
    void rebuildOperationValueProp(unsigned int index);

    // Per step: its operation row and its value row.
    std::vector<std::pair<QtProperty*, QtProperty*>> operationProps_;
};

} // namespace Ple::Be
