#pragma once

#include "exporters/expression/testing/formula_inputs.h"

#include <span>

namespace JsTest {

using FormulaTest::converterInputs;
using FormulaTest::Formula;
using FormulaTest::InputSet;
using FormulaTest::inputValues;
using FormulaTest::InputValue;
using FormulaTest::refusedFormulas;
using FormulaTest::runtimeInputs;
using FormulaTest::Type;

// Formulas that convert, with their JavaScript and type; each also compiles in the CPU runtime.
std::span<const Formula> convertedFormulas();

} // namespace JsTest
