#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The transparency section of the emitter guide.
class Transparency : public ReflectableBase {
protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
