#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The termination section of the emitter guide.
class Termination : public Base {
protected:
    using Base::Base;
};

} // namespace Plm::Eg
