#pragma once

#include <string>

namespace GPU33::Testing {

// GLSL written with "@name" for every name the exporter hashes, with each replaced by its hashed
// name, as a minified effect source has them.
std::string hashedGlsl(const std::string& text);

} // namespace GPU33::Testing
