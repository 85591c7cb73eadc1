#pragma once

#include "particle_layout_model/guide/core/base.h"

namespace Plm::Eg {

// The position change section of the emitter guide.
class PositionChange : public ReflectableBase {
public:
    // The connector that carries the particle position for the current kind, or none.
    boost::optional<ConnectorRef> positionConnector() const { return boost::none; }
    // Whether the current kind offers a particle velocity.
    bool hasVelocity() const { return false; }

protected:
    using ReflectableBase::ReflectableBase;
};

} // namespace Plm::Eg
