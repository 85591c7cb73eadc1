/*
 * Finds palette presets by key for the tests and makes blocks from them. The search runs through
 * the table in order, so the first preset with a matching key wins.
 */
#include "common/block_renderers/testing/palette_presets.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/props/prop_base.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace BrTest {

size_t presetIndex(std::string_view key)
{
    const std::span<const Ple::Br::PalettePreset> table = Ple::Br::palettePresetTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (Ple::Br::presetKey(table[i]) == key) {
            return i;
        }
    }
    throw std::out_of_range("no palette preset \"" + std::string(key) + "\"");
}

std::unique_ptr<Plm::Block> presetBlock(std::string_view key)
{
    // An unknown key throws in presetIndex, before the table is read or a block is made.
    return Ple::Br::palettePresetTable()[presetIndex(key)].make();
}

void makeAllExternal(Plm::Block& block)
{
    // A copy: rebuilding the connectors must not disturb the walk.
    const std::vector<Plm::PropBase*> props = block.props();
    for (Plm::PropBase* prop : props) {
        prop->setExternal(true);
    }
}

} // namespace BrTest
