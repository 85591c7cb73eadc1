#pragma once

#include "common/block_editors/gen/generator_rows.h"

namespace Ple::Be {

// The even periodic generator: "Generating rate (per sec.) (%)" with the maximum particle life
// under it (rate = 98 / life), the switches "Enable time limit" and "Enable shots limit" with
// their limit rows under them while on, "Delay (sec)", "Start Phase" and "Burst"; every number is
// a float that can be an input.
class GenEvenPeriodic final : public RowsEditor {
public:
    // 0.98 of 100: the rate in percent per second that a maximum particle life in seconds gives,
    // less a margin for the precision of floats.
    static constexpr float LifeFactor = 98.0f;

    using RowsEditor::RowsEditor;
    ~GenEvenPeriodic() override;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    LimitRow timeLimit_;
    LimitRow shotsLimit_;
    LifeRow life_{LifeFactor};
};

} // namespace Ple::Be
