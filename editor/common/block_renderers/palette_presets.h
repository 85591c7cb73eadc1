#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Plm {
class Block;
}

namespace Ple::Br {

// The number of blocks the palette offers.
inline constexpr size_t PalettePresetCount = 66;

// The blocks the block palette offers, in its order (PalettePresetCount kinds and presets), free
// (no owner): the particle's properties, the functions by group, the emitter's custom
// properties, the globals, the generators, the terminators and the constructor.
std::vector<std::unique_ptr<Plm::Block>> palettePresets();

} // namespace Ple::Br
