#pragma once

#include "common/block_editors/gen/generator_rows.h"

namespace Ple::Be {

// The approximate rate generator: "Rate per second (%)" with the average particle life under it
// (rate = 100 / life), and "Enable time limit" with its "Time" under it while on.
class GenApproxRate final : public RowsEditor {
public:
    // The rate in percent per second that a particle life in seconds gives.
    static constexpr float LifeFactor = 100.0f;

    using RowsEditor::RowsEditor;
    ~GenApproxRate() override;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    LimitRow timeLimit_;
    LifeRow life_{LifeFactor};
};

} // namespace Ple::Be
