/*
 * Gives the motion kinds the connector where particles are born, read from the guide's start
 * position section at each call.
 */
#include "particle_layout_model/guide/sections/position_change_base.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/position_start.h"

namespace Plm::Eg {

boost::optional<ConnectorRef> PositionChangeBase::startPosition() const
{
    const PositionStart* start = guide().positionStartConst();
    return start ? start->outputConnector() : boost::none;
}

} // namespace Plm::Eg
