#pragma once

#include "particle_layout_model/guide/core/refl.h"

#include "utils/curves/plot.h"

#include <vector>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Plm::Eg {

// The reflected curves of a curve value kind, one per component.
using CurveList = std::vector<Refl<Plot>>;

// One unnamed revision-0 group: uint32 "num_items", then each reflected curve as an unnamed item.
void saveCurveList(Sl::Saver& saver, const CurveList& curves);
// Replaces the list by the stored one; a list that fails halfway keeps the curves read so far.
void loadCurveList(Sl::Loader& loader, CurveList& curves);
// The older layout: a revision-0 group with a uint32 count and that many plain curves, each read
// as a source without override.
void loadPlainCurveList(Sl::Loader& loader, CurveList& curves);
// Takes the source list's length (new elements without override), then every element takes the
// source element's effective curve as its source; the own overrides stay.
void reflectCurveList(CurveList& curves, const CurveList& source);

} // namespace Plm::Eg
