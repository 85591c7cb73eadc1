#pragma once

// The language's functions and operators as the script targets (JavaScript, C#) write them: each
// either is the target's own (a math function, arithmetic on two floats) or calls a helper of the
// effect runtime, named here without the target's prefix ("ctx.", "_math."). A call or operator
// over types without a row is refused.

#include "exporters/expression/expression_types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Plm::Expression {

using ValueType = Ps::ExpressionValueType;

// How a function row is written.
enum class FunctionForm {
    Math,       // the target's own math function of that name
    Round,      // floor(x + 0.5): halves go up
    Sign,       // 1 above zero, -1 below, 0 for zero and NaN
    Helper,     // the runtime helper
    Construct,  // a vector of the arguments (the helper's name where the target calls one)
    Components, // the components that the name's letters pick, x first
};

struct FunctionRow {
    std::string_view name;
    std::array<ValueType, 3> args;
    size_t argCount;
    ValueType result;
    FunctionForm form;
    std::string_view helper;

    std::span<const ValueType> argTypes() const { return {args.data(), argCount}; }
};

namespace Detail {

constexpr ValueType F = ValueType::Float;
constexpr ValueType V2 = ValueType::Vec2;
constexpr ValueType V3 = ValueType::Vec3;

// A call matches a row by its name and the exact number and types of its arguments.
constexpr FunctionRow Functions[] = {
    {"abs", {F}, 1, F, FunctionForm::Math, ""},
    {"round", {F}, 1, F, FunctionForm::Round, ""},
    {"floor", {F}, 1, F, FunctionForm::Math, ""},
    {"ceil", {F}, 1, F, FunctionForm::Math, ""},
    {"sign", {F}, 1, F, FunctionForm::Sign, ""},
    {"lerp", {F, F, F}, 3, F, FunctionForm::Helper, "lerp_"},
    {"lerp", {V2, V2, F}, 3, V2, FunctionForm::Helper, "lerpv2_"},
    {"lerp", {V3, V3, F}, 3, V3, FunctionForm::Helper, "lerpv3_"},
    {"vec2", {F, F}, 2, V2, FunctionForm::Construct, "vec2_"},
    {"vec3", {F, F, F}, 3, V3, FunctionForm::Construct, "vec3_"},
    {"dot", {V2, V2}, 2, F, FunctionForm::Helper, "dotv2_"},
    {"dot", {V3, V3}, 2, F, FunctionForm::Helper, "dotv3_"},
    {"cross", {V3, V3}, 2, V3, FunctionForm::Helper, "crossv3_"},
    {"norm", {V2}, 1, V2, FunctionForm::Helper, "normalizev2_"},
    {"norm", {V3}, 1, V3, FunctionForm::Helper, "normalizev3_"},
    {"length", {V2}, 1, F, FunctionForm::Helper, "lengthv2_"},
    {"length", {V3}, 1, F, FunctionForm::Helper, "lengthv3_"},
    {"length2", {V2}, 1, F, FunctionForm::Helper, "lengthv2sq_"},
    {"length2", {V3}, 1, F, FunctionForm::Helper, "lengthv3sq_"},
    {"x", {V2}, 1, F, FunctionForm::Components, ""},
    {"x", {V3}, 1, F, FunctionForm::Components, ""},
    {"y", {V2}, 1, F, FunctionForm::Components, ""},
    {"y", {V3}, 1, F, FunctionForm::Components, ""},
    {"z", {V3}, 1, F, FunctionForm::Components, ""},
    {"xy", {V3}, 1, V2, FunctionForm::Components, ""},
    {"yx", {V2}, 1, V2, FunctionForm::Components, ""},
    {"yx", {V3}, 1, V2, FunctionForm::Components, ""},
    {"xz", {V3}, 1, V2, FunctionForm::Components, ""},
    {"zx", {V3}, 1, V2, FunctionForm::Components, ""},
    {"yz", {V3}, 1, V2, FunctionForm::Components, ""},
    {"zy", {V3}, 1, V2, FunctionForm::Components, ""},
    {"xzy", {V3}, 1, V3, FunctionForm::Components, ""},
    {"yxz", {V3}, 1, V3, FunctionForm::Components, ""},
    {"yzx", {V3}, 1, V3, FunctionForm::Components, ""},
    {"zyx", {V3}, 1, V3, FunctionForm::Components, ""},
    {"zxy", {V3}, 1, V3, FunctionForm::Components, ""},
};

} // namespace Detail

// The call has exactly this name (letter case included) and these argument types.
template <class Node>
bool matchesSignature(const FuncDesc<Node>& call, std::string_view name, std::span<const ValueType> types)
{
    if (call.name != name || call.args.size() != types.size()) {
        return false;
    }
    for (size_t i = 0; i < types.size(); ++i) {
        if (call.args[i]->type != types[i]) {
            return false;
        }
    }
    return true;
}

// The row the call matches, or null.
template <class Node>
const FunctionRow* findScriptFunction(const FuncDesc<Node>& call)
{
    for (const FunctionRow& row : Detail::Functions) {
        if (matchesSignature(call, row.name, row.argTypes())) {
            return &row;
        }
    }
    return nullptr;
}

// The order in which an operator row passes its operands to the helper.
enum class OperandOrder {
    Text,      // left, right
    Swapped,   // right, left: the "scalar_" helpers take the vector first
    SplatLeft, // the float on the left as a vector of the result's size, then the right
};

// One operand pair of an operator; without a helper, the target's own operator on two floats.
struct OperatorRow {
    ValueType left;
    ValueType right;
    ValueType result;
    std::string_view helper;
    OperandOrder order;
};

namespace Detail {

constexpr OperatorRow AddRows[] = {
    {F, F, F, "", OperandOrder::Text},
    {V2, V2, V2, "addv2_", OperandOrder::Text},
    {F, V2, V2, "addv2scalar_", OperandOrder::Swapped},
    {V2, F, V2, "addv2scalar_", OperandOrder::Text},
    {V3, V3, V3, "addv3_", OperandOrder::Text},
    {F, V3, V3, "addv3scalar_", OperandOrder::Swapped},
    {V3, F, V3, "addv3scalar_", OperandOrder::Text},
};

constexpr OperatorRow SubtractRows[] = {
    {F, F, F, "", OperandOrder::Text},
    {V2, V2, V2, "subv2_", OperandOrder::Text},
    {F, V2, V2, "subscalarv2_", OperandOrder::Text},
    {V2, F, V2, "subv2scalar_", OperandOrder::Text},
    {V3, V3, V3, "subv3_", OperandOrder::Text},
    {F, V3, V3, "subscalarv3_", OperandOrder::Text},
    {V3, F, V3, "subv3scalar_", OperandOrder::Text},
};

constexpr OperatorRow MultiplyRows[] = {
    {F, F, F, "", OperandOrder::Text},
    {F, V2, V2, "mulv2scalar_", OperandOrder::Swapped},
    {V2, F, V2, "mulv2scalar_", OperandOrder::Text},
    {F, V3, V3, "mulv3scalar_", OperandOrder::Swapped},
    {V3, F, V3, "mulv3scalar_", OperandOrder::Text},
    {V2, V2, V2, "mulv2_", OperandOrder::Text},
    {V3, V3, V3, "mulv3_", OperandOrder::Text},
};

// A float divided by a vector divides a vector of that float component by component; the
// "scalar_" helpers would divide the vector by the float instead.
constexpr OperatorRow DivideRows[] = {
    {F, F, F, "", OperandOrder::Text},
    {F, V2, V2, "divv2_", OperandOrder::SplatLeft},
    {V2, F, V2, "divv2scalar_", OperandOrder::Text},
    {F, V3, V3, "divv3_", OperandOrder::SplatLeft},
    {V3, F, V3, "divv3scalar_", OperandOrder::Text},
    {V2, V2, V2, "divv2_", OperandOrder::Text},
    {V3, V3, V3, "divv3_", OperandOrder::Text},
};

struct OperatorTable {
    std::string_view text;
    std::span<const OperatorRow> rows;
};

// By BinaryOperator.
constexpr OperatorTable Operators[] = {
    {"+", AddRows},
    {"-", SubtractRows},
    {"*", MultiplyRows},
    {"/", DivideRows},
};

static_assert(static_cast<size_t>(BinaryOperator::Divide) + 1 == std::size(Operators));

} // namespace Detail

// The operator's own character.
constexpr std::string_view operatorText(BinaryOperator op)
{
    return Detail::Operators[static_cast<size_t>(op)].text;
}

// The row of the operator for the operand types, or null.
constexpr const OperatorRow* findScriptOperator(BinaryOperator op, ValueType left, ValueType right)
{
    for (const OperatorRow& row : Detail::Operators[static_cast<size_t>(op)].rows) {
        if (row.left == left && row.right == right) {
            return &row;
        }
    }
    return nullptr;
}

// The helper that negates a value of the type: empty for a float (the target's own minus), none
// for a quaternion.
constexpr std::optional<std::string_view> negationHelper(ValueType type)
{
    switch (type) {
    case ValueType::Float: return std::string_view();
    case ValueType::Vec2: return std::string_view("negv2_");
    case ValueType::Vec3: return std::string_view("negv3_");
    case ValueType::Quat: break;
    }
    return std::nullopt;
}

// The node of an operator over two operands, or null when no row takes their types. `own(text,
// left, right, result)` makes the target's operator on two floats, `helper(row's helper, args,
// result)` a call of the helper, `splat(value, result)` a vector of the result's type whose every
// component is the float.
template <class NodePtr, class Own, class Helper, class Splat>
NodePtr makeScriptOperator(BinaryOperator op, const NodePtr& left, const NodePtr& right, Own&& own,
                           Helper&& helper, Splat&& splat)
{
    const OperatorRow* row = findScriptOperator(op, left->type, right->type);
    if (!row) {
        return nullptr;
    }
    if (row->helper.empty()) {
        return own(operatorText(op), left, right, row->result);
    }
    std::vector<NodePtr> args;
    switch (row->order) {
    case OperandOrder::Text: args = {left, right}; break;
    case OperandOrder::Swapped: args = {right, left}; break;
    case OperandOrder::SplatLeft: args = {splat(left, row->result), right}; break;
    }
    return helper(row->helper, std::move(args), row->result);
}

} // namespace Plm::Expression
