// Feeds arbitrary bytes to the text layer as an effect source: the reader either refuses it or
// gives a description whose numbers fit together; the minifier, the unused-function removal and the
// texture glue take any text.
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"
#include "gpu33/v1.0/runtime/renderer/source/glsl_unused_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Calls abort rather than assert, so a broken rule also stops the run in builds that define
// NDEBUG.
void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void checkDescription(const GPU33::EffectDesc& d)
{
    check(!d.emitters.empty() && d.sortingMode <= 6);
    // Modes 5 and 6 need the age. A NaN age fails as well, since the comparison is then false.
    check(d.sortingMode < 5 || d.maxSortingAge >= 0.001f);
    // Starting at -1 lets the first emitter begin at row 0. With a height of 10, rows 0, 4, 9 pass
    // and rows 0, 4, 4 abort.
    int32_t previousRow = -1;
    for (const GPU33::EffectDesc::Emitter& e : d.emitters) {
        check(e.firstDataRow > previousRow && e.firstDataRow < d.particleDataHeight);
        previousRow = e.firstDataRow;
        check(e.capacity >= 0);
        for (const auto& p : e.properties) {
            check(p.componentCount >= 0 && p.componentCount <= 4);
        }
        for (const auto& a : e.attributes) {
            check(a.componentCount >= 0 && a.componentCount <= 4);
        }
        for (const int32_t index : e.attachedEmitters) {
            check(index >= 0 && static_cast<size_t>(index) < d.emitters.size());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto source = GPU33::EffectSource::fromText(text)) {
        checkDescription(source->desc());
        if (const auto body = GPU33::renderFragmentBody(text, source->textureNames().size(), {}, 0, {})) {
            check(body->size() > text.size());
        }
    }
    // Made anew for each input: a minifier keeps the names it gave, so a shared one would make the
    // result depend on earlier inputs.
    Plm::GPU33::GlslMinifier minifier;
    std::istringstream input(text);
    std::ostringstream output;
    minifier.minify(input, output);
    // Leaves room for hashed names longer than the identifiers they replace: a text of 1 byte may
    // give at most 34.
    check(output.str().size() <= text.size() * 17 + 17);
    check(GPU33::removeUnusedGlslFunctions(text).size() <= text.size());
    return 0;
}
