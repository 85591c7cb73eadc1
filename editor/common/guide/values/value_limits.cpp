/*
 * Collects the limits of a parameter through setters that return the record, so that calls can be
 * chained, and applies them to spin boxes.
 */
#include "common/guide/values/value_limits.h"

#include "common/widgets/drag_spin_box.h"

namespace Ple::Eg {

ValueLimits& ValueLimits::setMinimum(double value)
{
    minimum = value;
    return *this;
}

ValueLimits& ValueLimits::setMaximum(double value)
{
    maximum = value;
    return *this;
}

ValueLimits& ValueLimits::setDragSteps(double step, double fineStep)
{
    dragStep = step;
    fineDragStep = fineStep;
    return *this;
}

ValueLimits& ValueLimits::setDecimals(int value)
{
    decimals = value;
    return *this;
}

void ValueLimits::applyTo(QDoubleSpinBoxExt& spinBox) const
{
    // A missing bound leaves the one the spin box already has. With a minimum of 0 and no maximum,
    // the progress bar stays off.
    if (minimum) {
        spinBox.setMinimum(*minimum);
    }
    if (maximum) {
        spinBox.setMaximum(*maximum);
    }
    spinBox.setShowProgress(minimum && maximum);
    spinBox.setDragStep(dragStep, fineDragStep);
    spinBox.setDecimals(decimals);
}

} // namespace Ple::Eg
