#pragma once

#include "common/block_editors/rows_editor.h"

#include <vector>

namespace Ple::Be {

// A force move (vec2, vec3): "Air resistance", then "Num. forces" and "Num. winds", each with one
// row per force or wind under it. Rows are added and deleted at the tail only, when a count row
// changes and before every re-read.
template <typename T>
class FuncForceMove final : public RowsEditor {
public:
    using RowsEditor::RowsEditor;
    ~FuncForceMove() override;

    // Make the force (wind) rows as many as the block's forces (winds).
    void updateForceRows();
    void updateWindRows();

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    QtProperty* forceCountRow_ = nullptr;
    QtProperty* windCountRow_ = nullptr;
    std::vector<QtProperty*> forceRows_;
    std::vector<QtProperty*> windRows_;
};

extern template class FuncForceMove<glm::vec2>;
extern template class FuncForceMove<glm::vec3>;

} // namespace Ple::Be
