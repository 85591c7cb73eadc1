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
std::vector<uint32_t> attributeWords(const ::GPU33::EffectInst& effect, uint32_t emitter, const std::string& name,
                                     uint32_t component = 0);
// The same from the words of a data image of the effect, read before.
std::vector<uint32_t> attributeWords(const ::GPU33::EffectInst& effect, const std::vector<uint32_t>& words,
                                     uint32_t emitter, const std::string& name, uint32_t component = 0);
// The live particles of the emitter in the latest data image.
uint32_t liveParticles(const ::GPU33::EffectInst& effect, uint32_t emitter);

} // namespace Gpu33Test
