#pragma once

#include <boost/optional.hpp>

namespace Ple {

class QDoubleSpinBoxExt;

namespace Eg {

// The editing limits of one guide parameter, handed by value from its owner to the value editors
// and on to every spin box that edits it. A default record has no bounds, drag steps 1 and 0.1
// and 2 decimals.
struct ValueLimits {
    boost::optional<double> minimum;
    boost::optional<double> maximum;
    double dragStep = 1.0;
    // 0: the same as dragStep.
    double fineDragStep = 0.1;
    int decimals = 2;

    ValueLimits& setMinimum(double value);
    ValueLimits& setMaximum(double value);
    ValueLimits& setDragSteps(double step, double fineStep);
    ValueLimits& setDecimals(int value);

    // Sets the spin box's minimum and maximum where present, shows its progress bar exactly when
    // both are, then its drag steps and decimals.
    void applyTo(QDoubleSpinBoxExt& spinBox) const;
};

} // namespace Eg
} // namespace Ple
