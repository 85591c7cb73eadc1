#pragma once

#include "common/block_editors/rows_editor.h"

#include <utility>
#include <vector>

namespace Ple::Be {

// The manual generator: "Delay (sec.)(const)", "Period (sec.)(const)", "Interval (sec.)(const)",
// "Looped" and "Shots", with a time row and an amount row per shot under it. Shot rows are added
// and deleted at the tail only, when the count changes and before every re-read.
class GenApproxManual final : public RowsEditor {
public:
    // The most shots the count row takes.
    static constexpr int MaxShots = 255;

    using RowsEditor::RowsEditor;
    ~GenApproxManual() override;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    // Makes the shot rows as many as the block's shots.
    void rebuildKeyProps();

    QtProperty* shotsProp_ = nullptr;
    // Per shot: its time row and its amount row.
    std::vector<std::pair<QtProperty*, QtProperty*>> keyProps_;
};

} // namespace Ple::Be
