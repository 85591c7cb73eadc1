#pragma once

#include "particle_system/expression/expression_types.h"

#include <memory>
#include <string>
#include <vector>

namespace Plm {

// One named input a formula may refer to, with the target's code that stands for its value.
struct ExprInput {
    std::string name;
    Ps::ExpressionValueType type = Ps::ExpressionValueType::Float;
    std::string code;
};

} // namespace Plm

namespace Plm::Expression {

// Parentheses, call arguments and signs nest at most this deep; deeper text fails to parse.
constexpr int MaxNesting = 256;

enum class BinaryOperator { Add, Subtract, Multiply, Divide };

// A function call as written: its name (letters and digits, blanks dropped) and its argument nodes
// in written order.
template <class Node>
struct FuncDesc {
    std::string name;
    std::vector<std::shared_ptr<Node>> args;
};

// A converted formula: the value type and the target's text of the whole expression.
struct Conversion {
    Ps::ExpressionValueType type = Ps::ExpressionValueType::Float;
    std::string code;
};

} // namespace Plm::Expression
