#pragma once

#include <QDoubleSpinBox>

namespace Ple::Eg {

// Shows the model's value in the field. A field that already holds the value is left as it is:
// the box's setValue writes its text again even then, which would throw away what the user is
// typing (the fields track no keys, so their value stays until the typing is done), whatever
// refresh comes meanwhile.
inline void showValue(QDoubleSpinBox& spin, double value)
{
    if (spin.textFromValue(value) != spin.textFromValue(spin.value())) {
        spin.setValue(value);
    }
}

} // namespace Ple::Eg
