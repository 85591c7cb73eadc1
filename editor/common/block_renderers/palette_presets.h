#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Plm {
class Block;
}

namespace Ple::Br {

// The groups of the block palette, in its order.
enum class PaletteGroup {
    ParticleProperties,
    ValueProviders,
    Math,
    Random,
    Converters,
    CurvesAndAreas,
    Move,
    Transform,
    Noise,
    CustomProperties,
    Globals,
    Generators,
    Terminators,
    Constructors,
};

// One block the palette offers: its group, and the block as made for the palette.
struct PalettePreset {
    PaletteGroup group;
    // Tells the preset from the other presets of its kind ("a + b" of the expressions); null for
    // a kind's only preset.
    const char* variant;
    // A new block of the preset, free (no owner).
    std::unique_ptr<Plm::Block> (*make)();
};

// Every preset, in the palette's order: the particle's properties, the functions by group, the
// emitter's custom properties, the globals, the generators, the terminators and the constructor.
// A new preset is one line of this table (palette_presets.cpp); the palette's groups take their
// presets from it.
std::span<const PalettePreset> palettePresetTable();

// The presets' blocks, in the palette's order.
std::vector<std::unique_ptr<Plm::Block>> palettePresets();

// What names a preset among all: its kind's saved name, then its variant after a space.
std::string presetKey(const PalettePreset& preset);

} // namespace Ple::Br
