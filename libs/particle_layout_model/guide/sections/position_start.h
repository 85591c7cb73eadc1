#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The start position section of the emitter guide.
class PositionStart : public ReflectableBase {
protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
