#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The texture mapping section of the emitter guide.
class TexMapping : public ReflectableBase {
protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
