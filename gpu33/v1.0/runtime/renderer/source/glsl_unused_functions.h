#pragma once

#include <string>

namespace GPU33 {

// The text without the definitions of functions whose name occurs nowhere after the definition,
// repeated until no more go; "main" always stays. A definition is a word, a name, a parameter list
// of word characters, blanks and commas, and a body found by counting braces, together with the
// white space after it. Blocks of the control words (if, while, switch) are never taken for
// definitions.
std::string removeUnusedGlslFunctions(std::string text);

} // namespace GPU33
