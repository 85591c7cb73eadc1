/*
 * Gives a factory no emitter role unless a subclass overrides it.
 */
#include "particle_system/operation_factory.h"

namespace Ps {

boost::optional<OperationRole> OperationFactory::role() const
{
    return boost::none;
}

} // namespace Ps
