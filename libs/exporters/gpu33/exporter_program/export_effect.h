#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Plm::GPU33::V1_0 {

// What the exporter program makes of one effect: the exported text, or the messages that say why
// there is none.
struct ExportedEffect {
    bool exported = false;
    std::string text;
    std::vector<std::string> messages;
};

// Reads the resource-file bytes of an effect, compiles it with the GPU33 compilers and writes its
// effect source, cleaned and minified, as the GPU33 runtime loads it, with lines ending in '\n'. Refused when the bytes are
// damaged or hold no effect, when the effect has an error or an emitter that the target refuses,
// or when nothing of it can be drawn. The messages are the compilers' own; what they refuse
// without one (an expression block, an input without a link) is named with the reason.
ExportedEffect exportEffect(const std::vector<uint8_t>& bytes);

} // namespace Plm::GPU33::V1_0
