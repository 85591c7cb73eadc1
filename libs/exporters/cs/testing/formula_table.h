#pragma once

#include "exporters/expression/testing/formula_inputs.h"

#include <span>

namespace CsTest {

using FormulaTest::Formula;
using FormulaTest::InputSet;
using FormulaTest::Type;

// Formulas that convert, with their C# and type; each also compiles in the CPU runtime.
std::span<const Formula> convertedFormulas();

// Formulas over the "Letters" inputs that do not convert, besides the shared ones.
std::span<const char* const> refusedLetterFormulas();

} // namespace CsTest
