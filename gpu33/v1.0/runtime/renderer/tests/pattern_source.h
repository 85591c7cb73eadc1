#pragma once

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include <cstdint>
#include <string>

namespace GPU33::Testing {

// What to break in a pattern source.
struct PatternOptions {
    int brokenEmitter = -1; // its update program does not compile
    bool brokenRender = false;
    bool brokenLayers = false;
    bool withMarker = true; // the render fragment section ends with "in makeFragColor()"
    // Emitters that carry others write the copy of their record at birth after it: each varying's
    // twin "vsoutBirth_<name>" ("vsoutBirth<name>" for a name that starts with '_').
    bool birthCopy = false;
};

// A GLSL body for any description whose update passes write a known pattern: word w of the
// transform feedback record of slot s of emitter e holds patternWord(e, s, w), in the order of
// the emitter's varyings (its attributes, then the states of its attached emitters). Every point
// of an update pass lands in activity texel (0, 0); the layer and render passes draw nothing.
std::string patternBody(const EffectDesc& desc, const PatternOptions& options = {});
float patternWord(uint32_t emitter, uint32_t slot, uint32_t word);

// A description of one root emitter at row 1 of a 16-word-wide image with one 4-component
// attribute "Pos", no state, 8 slots; 1 x 1 activity image.
EffectDesc patternDesc();

} // namespace GPU33::Testing
