#include "particle_layout_model/graph/random_uuid.h"

#include <boost/uuid/random_generator.hpp>

namespace Plm {

boost::uuids::uuid randomUuid()
{
    // One generator per thread, seeded from the operating system's random source on its first
    // use there (drawing every id from that source costs a system call).
    thread_local boost::uuids::random_generator_mt19937 generator;
    return generator();
}

} // namespace Plm
