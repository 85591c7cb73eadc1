#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The generation section of the emitter guide.
class Generation : public Base {
protected:
    using Base::Base;
};

} // namespace Plm::Eg
