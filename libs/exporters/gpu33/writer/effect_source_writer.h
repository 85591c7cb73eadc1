#pragma once

#include <iosfwd>
#include <stdexcept>

namespace Plm {
class SystemExportCompiler;
}

namespace Plm::GPU33 {

// The writers read a block output that has no value in the place that reads it: the text would
// not compile. Its message names each such read.
class MissingValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the GPU33 effect source of a compiled effect: the description lines ("//DESC " and
// "//TEXTURES ") and the GLSL of every shader stage, each fenced by its stage macro, built from the
// library texts and each emitter's functions. The body is cleaned (comments, unused functions,
// runs of blank lines) unless skipTextCleanup and minified unless noMinify; the description lines
// never are. Numbers are written in the classic format whatever the program's locale is, and the
// global locale is left alone. Throws std::invalid_argument for an effect compiled for another
// target, std::length_error for one whose particles do not fit 32 bits and MissingValueError for
// one that reads a value no writer gives.
void writeEffectSource(std::ostream& out, const Plm::SystemExportCompiler& compiler, bool noMinify,
                       bool skipTextCleanup);

} // namespace Plm::GPU33
