#include "particle_layout_model/graph/random_uuid.h"

#include <boost/uuid/random_generator.hpp>

namespace Plm {

boost::uuids::uuid randomUuid()
{
    // Seeded from the operating system's random source on first use.
    static boost::uuids::random_generator generator;
    return generator();
}

} // namespace Plm
