#pragma once

// Particle records read back from a running GPU33 effect.
#include <cstdint>
#include <string>
#include <vector>

namespace GPU33 {
class EffectInst;
}

namespace Gpu33Test {

// Word `component` of the named attribute in each particle record of the emitter, slot by slot,
// from the latest data image.
std::vector<uint32_t> attributeWords(::GPU33::EffectInst& effect, uint32_t emitter, const std::string& name,
                                     uint32_t component = 0);

} // namespace Gpu33Test
