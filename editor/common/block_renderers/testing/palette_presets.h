#pragma once

#include <memory>
#include <vector>

namespace Plm {
class Block;
}

namespace BrTest {

// The blocks the palette offers, in its order: 66 kinds and presets, free (no owner).
std::vector<std::unique_ptr<Plm::Block>> palettePresets();

// Makes every property of the block external (fed through an input), as far as its kind has
// inputs for them.
void makeAllExternal(Plm::Block& block);

} // namespace BrTest
