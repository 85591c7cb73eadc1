#pragma once

#include "exporters/expression/testing/formula_inputs.h"

#include <string>
#include <utility>
#include <vector>

// Runs GPU33 formulas on the GL context of the test: one vertex program evaluates every formula,
// one vertex each, with the inputs of the set as uniforms and the Math library beside them, and
// transform feedback captures the values.
namespace PathsTest {

// The components of each formula's value (one per component of its type), in order. The test
// fails when the program does not build.
std::vector<std::vector<float>> runOnMesa(const std::vector<std::pair<std::string, FormulaTest::Type>>& formulas,
                                          FormulaTest::InputSet set);

} // namespace PathsTest
