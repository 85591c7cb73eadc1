#include "exporters/js/expression_converter.h"

#include "exporters/expression/expression_parser.h"

#include <array>
#include <charconv>
#include <cmath>

namespace Plm::Js::V1_0 {

namespace {

using Converter = ExpressionConverter;
using Type = Converter::Type;
using OperationPtr = Converter::OperationPtr;

constexpr Type F = Type::Float;
constexpr Type V2 = Type::Vec2;
constexpr Type V3 = Type::Vec3;

// How a row of the function table writes its call.
enum class Form {
    Call,    // callee(a, b, ...)
    Array,   // [a, b, ...]
    Swizzle, // the components the name's letters pick, x first
};

struct FunctionRow {
    std::string_view name;
    std::array<Type, 3> args;
    size_t argCount;
    Type result;
    Form form;
    std::string_view callee;
};

// The functions of the language for JavaScript; a call matches a row by its name and the exact
// number and types of its arguments.
constexpr FunctionRow Functions[] = {
    {"abs", {F}, 1, F, Form::Call, "Math.abs"},
    {"cross", {V3, V3}, 2, V3, Form::Call, "ctx.crossv3_"},
    {"dot", {V2, V2}, 2, F, Form::Call, "ctx.dotv2_"},
    {"dot", {V3, V3}, 2, F, Form::Call, "ctx.dotv3_"},
    {"norm", {V2}, 1, V2, Form::Call, "ctx.normalizev2_"},
    {"norm", {V3}, 1, V3, Form::Call, "ctx.normalizev3_"},
    {"length", {V2}, 1, F, Form::Call, "ctx.lengthv2_"},
    {"length", {V3}, 1, F, Form::Call, "ctx.lengthv3_"},
    {"length2", {V2}, 1, F, Form::Call, "ctx.lengthv2sq_"},
    {"length2", {V3}, 1, F, Form::Call, "ctx.lengthv3sq_"},
    {"vec2", {F, F}, 2, V2, Form::Array, ""},
    {"vec3", {F, F, F}, 3, V3, Form::Array, ""},
    {"round", {F}, 1, F, Form::Call, "Math.round"},
    {"floor", {F}, 1, F, Form::Call, "Math.floor"},
    {"ceil", {F}, 1, F, Form::Call, "Math.ceil"},
    {"sign", {F}, 1, F, Form::Call, "Math.sign"},
    {"lerp", {F, F, F}, 3, F, Form::Call, "ctx.lerp_"},
    {"lerp", {V2, V2, F}, 3, V2, Form::Call, "ctx.lerpv2_"},
    {"lerp", {V3, V3, F}, 3, V3, Form::Call, "ctx.lerpv3_"},
    {"x", {V2}, 1, F, Form::Swizzle, ""},
    {"x", {V3}, 1, F, Form::Swizzle, ""},
    {"y", {V2}, 1, F, Form::Swizzle, ""},
    {"y", {V3}, 1, F, Form::Swizzle, ""},
    {"z", {V3}, 1, F, Form::Swizzle, ""},
    {"xy", {V3}, 1, V2, Form::Swizzle, ""},
    {"yx", {V2}, 1, V2, Form::Swizzle, ""},
    {"yx", {V3}, 1, V2, Form::Swizzle, ""},
    {"xz", {V3}, 1, V2, Form::Swizzle, ""},
    {"zx", {V3}, 1, V2, Form::Swizzle, ""},
    {"yz", {V3}, 1, V2, Form::Swizzle, ""},
    {"zy", {V3}, 1, V2, Form::Swizzle, ""},
    {"xzy", {V3}, 1, V3, Form::Swizzle, ""},
    {"yxz", {V3}, 1, V3, Form::Swizzle, ""},
    {"yzx", {V3}, 1, V3, Form::Swizzle, ""},
    {"zyx", {V3}, 1, V3, Form::Swizzle, ""},
    {"zxy", {V3}, 1, V3, Form::Swizzle, ""},
};

// The order in which an operator row passes its operands to the callee.
enum class Order {
    Text,      // left, right
    Swapped,   // right, left: the "scalar_" callees take the vector first
    SplatLeft, // the float on the left as a vector of the result's size, then the right
};

// One operand pair of an operator; without a callee, JavaScript's own operator on two floats.
struct OperatorRow {
    Type left;
    Type right;
    Type result;
    std::string_view callee;
    Order order;
};

constexpr OperatorRow AddRows[] = {
    {F, F, F, "", Order::Text},
    {V2, V2, V2, "ctx.addv2_", Order::Text},
    {F, V2, V2, "ctx.addv2scalar_", Order::Swapped},
    {V2, F, V2, "ctx.addv2scalar_", Order::Text},
    {V3, V3, V3, "ctx.addv3_", Order::Text},
    {F, V3, V3, "ctx.addv3scalar_", Order::Swapped},
    {V3, F, V3, "ctx.addv3scalar_", Order::Text},
};

constexpr OperatorRow SubtractRows[] = {
    {F, F, F, "", Order::Text},
    {V2, V2, V2, "ctx.subv2_", Order::Text},
    {F, V2, V2, "ctx.subscalarv2_", Order::Text},
    {V2, F, V2, "ctx.subv2scalar_", Order::Text},
    {V3, V3, V3, "ctx.subv3_", Order::Text},
    {F, V3, V3, "ctx.subscalarv3_", Order::Text},
    {V3, F, V3, "ctx.subv3scalar_", Order::Text},
};

constexpr OperatorRow MultiplyRows[] = {
    {F, F, F, "", Order::Text},
    {F, V2, V2, "ctx.mulv2scalar_", Order::Swapped},
    {V2, F, V2, "ctx.mulv2scalar_", Order::Text},
    {F, V3, V3, "ctx.mulv3scalar_", Order::Swapped},
    {V3, F, V3, "ctx.mulv3scalar_", Order::Text},
    {V2, V2, V2, "ctx.mulv2_", Order::Text},
    {V3, V3, V3, "ctx.mulv3_", Order::Text},
};

// A float divided by a vector divides a vector of that float component by component; the
// "scalar_" callees would divide the vector by the float instead.
constexpr OperatorRow DivideRows[] = {
    {F, F, F, "", Order::Text},
    {F, V2, V2, "ctx.divv2_", Order::SplatLeft},
    {V2, F, V2, "ctx.divv2scalar_", Order::Text},
    {F, V3, V3, "ctx.divv3_", Order::SplatLeft},
    {V3, F, V3, "ctx.divv3scalar_", Order::Text},
    {V2, V2, V2, "ctx.divv2_", Order::Text},
    {V3, V3, V3, "ctx.divv3_", Order::Text},
};

struct OperatorTable {
    const char* text;
    std::span<const OperatorRow> rows;
};

// By Expression::BinaryOperator.
constexpr OperatorTable Operators[] = {
    {"+", AddRows},
    {"-", SubtractRows},
    {"*", MultiplyRows},
    {"/", DivideRows},
};

static_assert(static_cast<size_t>(Expression::BinaryOperator::Divide) + 1 == std::size(Operators));

size_t componentCount(Type type)
{
    return type == V3 ? 3 : 2;
}

OperationPtr resolveBinary(Expression::BinaryOperator op, const OperationPtr& left, const OperationPtr& right)
{
    const OperatorTable& table = Operators[static_cast<size_t>(op)];
    for (const OperatorRow& row : table.rows) {
        if (row.left != left->type || row.right != right->type) {
            continue;
        }
        if (row.callee.empty()) {
            return std::make_shared<Converter::OperationBinary>(table.text, std::make_pair(left, right), row.result);
        }
        std::vector<OperationPtr> args;
        switch (row.order) {
        case Order::Text: args = {left, right}; break;
        case Order::Swapped: args = {right, left}; break;
        case Order::SplatLeft:
            args = {std::make_shared<Converter::OperationArray>(
                        std::vector<OperationPtr>(componentCount(row.result), left), row.result),
                    right};
            break;
        }
        return std::make_shared<Converter::OperationFunction>(std::string(row.callee), std::move(args), row.result);
    }
    return nullptr;
}

template <class Integer>
void writeInteger(std::ostream& out, Integer value)
{
    char buffer[24];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.write(buffer, end.ptr - buffer);
}

void writeList(std::ostream& out, const std::vector<OperationPtr>& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) {
            out << ", ";
        }
        nodes[i]->write(out);
    }
}

// The front end's view of the JavaScript converter.
struct Target {
    using Node = Converter::Operation;

    static OperationPtr makeInput(const ExprInput& input) { return std::make_shared<Converter::OperationInput>(input); }
    static OperationPtr makeConstant(float value) { return Converter::makeConstant(value); }
    static OperationPtr makeCall(Converter::FuncDesc& call) { return Converter::resolveCall(call); }
    static OperationPtr makeNegation(const OperationPtr& operand) { return Converter::resolveNegate(operand); }
    static OperationPtr makeBinary(Expression::BinaryOperator op, const OperationPtr& left, const OperationPtr& right)
    {
        return resolveBinary(op, left, right);
    }
};

} // namespace

ExpressionConverter::OperationConstant::OperationConstant(float v)
    : Operation(Type::Float)
    , value(v)
{
}

std::ostream& ExpressionConverter::OperationConstant::write(std::ostream& out) const
{
    if (std::isnan(value)) {
        return out << "NaN";
    }
    if (std::isinf(value)) {
        return out << (value < 0 ? "-Infinity" : "Infinity");
    }
    // printf's "%g" with six significant digits in the "C" locale.
    char buffer[32];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                                   std::chars_format::general, 6);
    return out.write(buffer, end.ptr - buffer);
}

bool ExpressionConverter::OperationConstant::startsWithMinus() const
{
    return std::signbit(value) && !std::isnan(value);
}

ExpressionConverter::OperationInput::OperationInput(const Input& input)
    : Operation(input.type)
    , code(input.code)
{
}

std::ostream& ExpressionConverter::OperationInput::write(std::ostream& out) const
{
    return out << code;
}

bool ExpressionConverter::OperationInput::startsWithMinus() const
{
    return !code.empty() && code.front() == '-';
}

ExpressionConverter::OperationFunction::OperationFunction(std::string n, std::vector<OperationPtr> a, Type t, bool w)
    : Operation(t)
    , name(std::move(n))
    , args(std::move(a))
    , wrapped(w)
{
}

std::ostream& ExpressionConverter::OperationFunction::write(std::ostream& out) const
{
    if (wrapped) {
        out << "(";
    }
    out << name << "(";
    writeList(out, args);
    out << ")";
    if (wrapped) {
        out << ")";
    }
    return out;
}

bool ExpressionConverter::OperationFunction::startsWithMinus() const
{
    return !wrapped && !name.empty() && name.front() == '-';
}

ExpressionConverter::OperationArray::OperationArray(std::vector<OperationPtr> i, Type t)
    : Operation(t)
    , items(std::move(i))
{
}

std::ostream& ExpressionConverter::OperationArray::write(std::ostream& out) const
{
    out << "[";
    writeList(out, items);
    return out << "]";
}

ExpressionConverter::OperationSwizzle::OperationSwizzle(OperationPtr o, std::vector<uint32_t> i, Type t)
    : Operation(t)
    , operand(std::move(o))
    , indices(std::move(i))
{
}

std::ostream& ExpressionConverter::OperationSwizzle::write(std::ostream& out) const
{
    if (type == Type::Float) {
        if (indices.size() != 1) {
            return out << "swizzle_export_error";
        }
        operand->write(out) << "[";
        writeInteger(out, indices.front());
        return out << "]";
    }
    // The operand is evaluated once, as the argument of a function that picks the components.
    out << "function(a){return[";
    for (size_t i = 0; i < indices.size(); ++i) {
        out << (i > 0 ? ",a[" : "a[");
        writeInteger(out, indices[i]);
        out << "]";
    }
    out << "];}(";
    operand->write(out);
    return out << ")";
}

bool ExpressionConverter::OperationSwizzle::startsWithMinus() const
{
    return type == Type::Float && indices.size() == 1 && operand->startsWithMinus();
}

ExpressionConverter::OperationBinary::OperationBinary(std::string o, std::pair<OperationPtr, OperationPtr> operands,
                                                      Type t)
    : Operation(t)
    , op(std::move(o))
    , left(std::move(operands.first))
    , right(std::move(operands.second))
{
}

std::ostream& ExpressionConverter::OperationBinary::write(std::ostream& out) const
{
    out << "(";
    left->write(out);
    out << " " << op << " ";
    right->write(out);
    return out << ")";
}

ExpressionConverter::OperationUnary::OperationUnary(std::string o, OperationPtr x, Type t)
    : Operation(t)
    , op(std::move(o))
    , operand(std::move(x))
{
}

std::ostream& ExpressionConverter::OperationUnary::write(std::ostream& out) const
{
    // Two adjacent minus signs would read as a decrement.
    const bool separate = !op.empty() && op.back() == '-' && operand->startsWithMinus();
    out << "(" << op << (separate ? " " : "");
    operand->write(out);
    return out << ")";
}

std::optional<ExpressionConverter::Result> ExpressionConverter::convert(const std::string& text,
                                                                        const std::vector<Input>& inputs,
                                                                        int32_t* errorOffset)
{
    return Expression::convert<Target>(text, inputs, errorOffset);
}

boost::optional<ExpressionConverter::Type> ExpressionConverter::parse(std::string::const_iterator& first,
                                                                      std::string::const_iterator last,
                                                                      std::ostream& out,
                                                                      const std::vector<Input>& inputs)
{
    return Expression::parseExpression<Target>(first, last, out, inputs);
}

bool ExpressionConverter::matchesSignature(const FuncDesc& call, std::string_view name, std::span<const Type> types)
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

OperationPtr ExpressionConverter::makeConstant(float value)
{
    return std::make_shared<OperationConstant>(value);
}

OperationPtr ExpressionConverter::resolveCall(const FuncDesc& call)
{
    for (const FunctionRow& row : Functions) {
        if (!matchesSignature(call, row.name, std::span(row.args.data(), row.argCount))) {
            continue;
        }
        switch (row.form) {
        case Form::Call: return std::make_shared<OperationFunction>(std::string(row.callee), call.args, row.result);
        case Form::Array: return std::make_shared<OperationArray>(call.args, row.result);
        case Form::Swizzle: {
            std::vector<uint32_t> indices;
            for (char letter : row.name) {
                indices.push_back(static_cast<uint32_t>(letter - 'x'));
            }
            return std::make_shared<OperationSwizzle>(call.args.front(), std::move(indices), row.result);
        }
        }
    }
    return nullptr;
}

OperationPtr ExpressionConverter::resolveNegate(const OperationPtr& operand)
{
    switch (operand->type) {
    case Type::Float: return std::make_shared<OperationUnary>("-", operand, Type::Float);
    case Type::Vec2: return std::make_shared<OperationFunction>("ctx.negv2_", std::vector<OperationPtr>{operand}, V2);
    case Type::Vec3: return std::make_shared<OperationFunction>("ctx.negv3_", std::vector<OperationPtr>{operand}, V3);
    case Type::Quat: break;
    }
    return nullptr;
}

OperationPtr ExpressionConverter::resolveAdd(const OperationPtr& left, const OperationPtr& right)
{
    return resolveBinary(Expression::BinaryOperator::Add, left, right);
}

OperationPtr ExpressionConverter::resolveSubtract(const OperationPtr& left, const OperationPtr& right)
{
    return resolveBinary(Expression::BinaryOperator::Subtract, left, right);
}

OperationPtr ExpressionConverter::resolveMultiply(const OperationPtr& left, const OperationPtr& right)
{
    return resolveBinary(Expression::BinaryOperator::Multiply, left, right);
}

OperationPtr ExpressionConverter::resolveDivide(const OperationPtr& left, const OperationPtr& right)
{
    return resolveBinary(Expression::BinaryOperator::Divide, left, right);
}

} // namespace Plm::Js::V1_0
