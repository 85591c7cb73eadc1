#pragma once

#include <array>
#include <string_view>

namespace Plm::GPU33 {

// The words the GLSL minifier writes unchanged: keywords, built-in types, functions and
// variables, and preprocessor words. Four words (abs, gl_VertexID, int, mix) stand twice.
extern const std::array<std::string_view, 260> glslReservedWords;

// Member names made only of one set's characters are swizzles and keep their name.
extern const std::array<std::string_view, 2> glslSwizzleSets;

// The digits of the minifier's short names, in this order (base 53).
extern const std::string_view glslShortNameAlphabet;

// A word equal to one of these makes the rest of its line give hashed names.
extern const std::array<std::string_view, 7> glslDeclarationWords;

} // namespace Plm::GPU33
