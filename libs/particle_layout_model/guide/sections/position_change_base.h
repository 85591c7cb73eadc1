#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <memory>

namespace Plm::Eg {

class PositionChange;

// A kind of the position change: how particles move after they are born. The section forwards
// its velocity connector and velocity flag.
class PositionChangeBase : public Base {
public:
    // An object of the same kind made with SyncTag for the guide, bound to the section (kinds
    // that do not use the section ignore it), waiting for syncReflection.
    virtual std::unique_ptr<PositionChangeBase> createEmpty(EmitterGuide& guide, PositionChange& section) const = 0;
    // The connector that carries the particle velocity, or none when the kind has none.
    virtual boost::optional<ConnectorRef> velocityConnector() const = 0;
    // Whether particles of this kind move with a velocity.
    virtual bool hasVelocity() const = 0;

protected:
    using Base::Base;

    // The output of the start position section, where particles are born; none without it.
    boost::optional<ConnectorRef> startPosition() const;
};

} // namespace Plm::Eg
