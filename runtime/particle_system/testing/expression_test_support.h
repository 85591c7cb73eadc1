#pragma once

#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"

#include <boost/optional/optional_io.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Ps {
// Lets test failures print value types, alone or inside boost::optional.
std::ostream& operator<<(std::ostream& out, ExpressionValueType type);
} // namespace Ps

namespace ExprTest {

// Inputs of the tables: a, b, c float; v, w vec3; p vec2; q, r quat; dt float.
const std::vector<Ps::ExpressionInput>& standardInputs();

// Bytes from a text of hexadecimal pairs; blanks and '|' are ignored.
std::vector<uint8_t> hexBytes(const std::string& text);

// Runs compiled code with the given input values (one float vector per input, in order) in
// working memory that is deliberately only 4-byte aligned; returns the result's components.
std::vector<float> evaluate(const Ps::CompiledExpression& compiled, const std::vector<std::vector<float>>& inputs);

} // namespace ExprTest
