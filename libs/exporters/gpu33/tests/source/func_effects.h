#pragma once

// Generated effects in which every function block kind stands, in every value type, with linked
// and constant properties, read in the generate, init, update and construction sections, and with
// both operations of the area and the path.
#include "exporters/gpu33/tests/source/sample_effects.h"

#include <typeindex>
#include <vector>

namespace Gpu33Test {

const std::vector<SampleEffect>& funcEffects();

// The classes of the function block kinds, one per kind and value type.
const std::vector<std::type_index>& funcKinds();

} // namespace Gpu33Test
