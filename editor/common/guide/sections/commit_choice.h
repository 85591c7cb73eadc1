#pragma once

#include "common/guide/panel/emitter_guide.h"

namespace Ple::Eg {

// After a click on one of a section's choices (a kind's radio): the commit and update pair when the
// model took the choice, else restore puts back the controls the click changed.
template <typename Restore>
void commitChoice(EmitterGuide& panel, bool taken, Restore&& restore)
{
    if (taken) {
        panel.commitEdit();
    } else {
        restore();
    }
}

} // namespace Ple::Eg
