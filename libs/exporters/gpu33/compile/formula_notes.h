#pragma once

#include "exporters/gpu33/compile/validation.h"

#include "exporters/expression/expression_types.h"

#include <string>
#include <vector>

namespace Plm::GPU33 {

// The log2 of the largest magnitude an input of a formula is taken to have, and the smallest
// nonzero one its negation: zero, or 2^-100 to 2^100 (about 8e-31 to 1.3e30), for the inputs and
// for what the formula computes from them alone. Up to the float range (2^-126 to 2^128) that
// leaves the formula's constants about 2^26 of room either way.
inline constexpr double OrdinaryExponent = 100.0;

// The notes on a formula over the inputs (none when it does not convert), each where GLSL may
// compute it otherwise than the preview for ordinary inputs:
// - Precision: it calls normalize (norm), which GLSL gives no precision bound.
// - FloatRange: a constant is beyond the float range or below it, or a product or quotient can take
//   an ordinary value there, in the order written or in any order of its factors a compiler may
//   regroup them in: GLSL may turn a value below the range to 0, and fold constants first.
// - Regrouping: a sum takes away a term it also adds (the compiler may cancel the two), or holds
//   two constants beside another term (the compiler may add them first), where the preview rounds
//   each step in the order written.
std::vector<NoteCode> formulaNotes(const std::string& formula, const std::vector<ExprInput>& inputs);

} // namespace Plm::GPU33
