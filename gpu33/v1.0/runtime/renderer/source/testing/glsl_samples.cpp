/*
 * Generates GLSL of a chosen minimum size from numbered copies of one pattern, and runs text
 * through the minifier with string streams.
 */
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"

#include <fmt/format.h>

#include <sstream>

namespace GPU33::Testing {

namespace {

// A fmt pattern: `{0}` becomes the chunk's number, which keeps the names of different chunks
// apart, and doubled braces come out single.
constexpr const char* Chunk = R"(// Helpers of emitter {0}
/* The state of one particle,
   kept between steps. */
uniform float uniSpeed{0};
struct State{0} {{ vec3 position; float age; }};

float helper{0}(float x, float y)
{{
    return x * y + uniSpeed{0}; // scaled by the speed
}}

vec3 unused{0}(vec3 p)
{{
    return p.zyx * 2.0;
}}



State{0} step{0}(State{0} s, float dt)
{{
    s.position += vec3(helper{0}(dt, s.age), 0.5, .25);
    if (s.age > 1.0) {{ s.age = 0.0; }} else if (s.age < 0.0) {{ s.age = 1e-5; }}
    return s;
}}

)";

} // namespace

std::string syntheticGlsl(size_t minBytes)
{
    std::string text = "precision highp float;\nprecision highp int;\n\nin vec3 inPosition;\nout vec4 vsoutColor;\n\n";
    size_t chunks = 0;
    // The condition leaves room for main, whose fixed lines take 114 characters and whose calls
    // take at least 64 per chunk, more than the 100 and 56 counted here.
    do {
        text += fmt::format(Chunk, chunks++);
    } while (text.size() + 56 * chunks + 100 < minBytes); // main takes at least this much
    text += "void main()\n{\n    vec3 sum = inPosition;\n";
    for (size_t k = 0; k < chunks; ++k) {
        text += fmt::format("    sum += step{0}(State{0}(inPosition, float({0})), 0.016).position;\n", k);
    }
    text += "    vsoutColor = vec4(sum.xyz, 1.0);\n    gl_Position = vec4(sum, 1.0);\n}\n";
    return text;
}

std::string minifyAsExporter(const std::string& text)
{
    Plm::GPU33::GlslMinifier minifier;
    // Has to precede minify, since renderFragmentBody searches for this name in plain form.
    minifier.addReservedWord("makeFragColor");
    std::istringstream input(text);
    std::ostringstream output;
    minifier.minify(input, output);
    return output.str();
}

} // namespace GPU33::Testing
