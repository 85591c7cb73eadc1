#pragma once

#include "exporters/expression/testing/formula_inputs.h"

#include <string>
#include <utility>
#include <vector>

// Runs converted formulas in node against a stub of the runtime's "ctx" helpers.
namespace JsTest {

// Runs each JavaScript expression as what a function returns whose parameters are the inputs of
// its set, called with their values, all in one node process. For each expression: the printed
// components separated by blanks ("1.5 -2", "Infinity", "NaN"), or "error " and the message of
// what it threw.
std::vector<std::string> runInNode(const std::vector<std::pair<std::string, FormulaTest::InputSet>>& codes);

// The numbers of a printed line.
std::vector<double> numbers(const std::string& line);

} // namespace JsTest
