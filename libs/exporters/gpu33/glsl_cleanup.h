#pragma once

#include <string>

namespace Plm::GPU33 {

// The text without comments, in one scan where the first opener wins: a block comment runs to the
// nearest "*/" and goes with the line breaks inside it; a line comment runs up to, not including,
// its line end ("\r" or "\n"). A "/*" that nothing closes stays in the text.
std::string stripGlslComments(std::string text);

// Every run of white space that holds three or more line feeds becomes two line feeds (one empty
// line), together with the blanks that end the line before it and the indentation after it.
std::string collapseBlankLines(std::string text);

} // namespace Plm::GPU33
