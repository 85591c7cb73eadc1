#pragma once

#include "common/block_editors/rows_editor.h"

namespace Ple::Be {

// A rotation from two axes: "Type", then the rows of the first (fixed) and the second axis,
// labelled by the axis pair the type names ("X (fixed)", "Y"). The labels follow the type when it
// is chosen and before every re-read.
class FuncRotationFromAxes final : public RowsEditor {
public:
    using RowsEditor::RowsEditor;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    // Replaces both axis rows by rows labelled for the block's type.
    void rebuildAxisRows();

    QtProperty* firstAxisRow_ = nullptr;
    QtProperty* secondAxisRow_ = nullptr;
};

} // namespace Ple::Be
