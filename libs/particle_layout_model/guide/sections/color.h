#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The colour section of the emitter guide.
class Color : public ReflectableBase {
protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
