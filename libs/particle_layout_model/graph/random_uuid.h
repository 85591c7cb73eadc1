#pragma once

#include <boost/uuid/uuid.hpp>

namespace Plm {

// A new random uuid from one generator shared by the whole model.
boost::uuids::uuid randomUuid();

} // namespace Plm
