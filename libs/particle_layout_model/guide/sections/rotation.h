#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The rotation section of the emitter guide.
class Rotation : public ReflectableBase {
protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
