#pragma once

// Generated effects in which every function block kind stands, in every value type, with linked
// and constant properties, read in the generate, init, update and construction sections, and with
// both operations of the area and the path.
#include "exporters/gpu33/testing/sample_effects.h"

#include "particle_layout_model/testing/export_kinds.h"

#include <initializer_list>
#include <utility>
#include <vector>

class Plot;

namespace Plm {
class BlockFuncCurves;
class Emitter;
} // namespace Plm

namespace Gpu33Test {

const std::vector<SampleEffect>& funcEffects();

// The function block kinds of the list (blocks/block_kinds.h), one per kind and value type.
const std::vector<PlmTest::KindEntry>& funcKinds();

// A curve of straight segments through the keys (time, value), repeating as asked.
Plot linearCurve(std::initializer_list<std::pair<float, float>> keys, bool loopedBack = false,
                 bool loopedFront = false);
// A curves block of the emitter with one track per curve.
Plm::BlockFuncCurves& addCurves(Plm::Emitter& emitter, const std::vector<Plot>& tracks);

} // namespace Gpu33Test
