#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The size section of the emitter guide.
class Size : public ReflectableBase {
protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
