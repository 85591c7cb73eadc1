#pragma once

#include <cstddef>
#include <string>

namespace GPU33::Testing {

// A vertex shader body (no version line) shaped like an exporter's text: precision lines, then
// chunks of uniforms, structs, helpers that are called and helpers that are not, comments and
// runs of blank lines, then a main that uses every chunk. At least `minBytes` long, and always at
// least one chunk.
std::string syntheticGlsl(size_t minBytes);

// The text minified as the exporter does it: one new minifier with "makeFragColor" kept.
std::string minifyAsExporter(const std::string& text);

} // namespace GPU33::Testing
