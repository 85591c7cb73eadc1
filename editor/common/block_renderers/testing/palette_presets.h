#pragma once

#include "common/block_renderers/palette_presets.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace Plm {
class Block;
}

namespace BrTest {

// The blocks the palette offers, in its order.
using Ple::Br::palettePresets;

// The place in the palette of the preset with the key (Ple::Br::presetKey); throws
// std::out_of_range for no preset.
size_t presetIndex(std::string_view key);
// A new block of the preset with the key.
std::unique_ptr<Plm::Block> presetBlock(std::string_view key);

// Makes every property of the block external (fed through an input), as far as its kind has
// inputs for them.
void makeAllExternal(Plm::Block& block);

} // namespace BrTest
