#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace Plm::GPU33 {

// A GLSL identifier made from any name: every character but an ASCII letter or digit becomes "0",
// and a leading digit gets "_" in front ("2nd speed" gives "_2nd0speed"; the empty name stays empty).
std::string toGlslIdentifier(std::string_view name);

// Copies the text to the output with the indent in front of every line that has content; empty
// lines stay empty.
void writeIndented(std::ostream& out, std::string_view text, std::string_view indent);

} // namespace Plm::GPU33
