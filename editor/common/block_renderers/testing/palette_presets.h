#pragma once

#include "common/block_renderers/palette_presets.h"

namespace Plm {
class Block;
}

namespace BrTest {

// The blocks the palette offers, in its order.
using Ple::Br::palettePresets;

// Makes every property of the block external (fed through an input), as far as its kind has
// inputs for them.
void makeAllExternal(Plm::Block& block);

} // namespace BrTest
