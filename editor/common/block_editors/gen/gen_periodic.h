#pragma once

#include "common/block_editors/gen/generator_rows.h"

namespace Ple::Be {

// The periodic generator: "Generating rate", the switches "Fixed time" and "Fixed shots" with
// their limit rows under them while on, "Start delay", "Start phase" and "Burst".
class GenPeriodic final : public RowsEditor {
public:
    using RowsEditor::RowsEditor;

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void syncRows() override;
    void forgetRows() override;

private:
    LimitRow timeLimit_;
    LimitRow shotsLimit_;
};

} // namespace Ple::Be
