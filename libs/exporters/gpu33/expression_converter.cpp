/*
 * Turns a formula into a tree of typed operations and writes that tree as GLSL. The shared
 * expression parser works with this class as its target: the make functions build the nodes,
 * fixing each one's result type as it is made, and return null for what the target refuses. Calls
 * are looked up in a table by name and exact argument types, and binary operators are chosen by
 * how the operand types pair up. Once a tree exists, its nodes write themselves recursively
 * without checking types again, so a wrong combination has to be refused while the tree is being
 * built.
 */
#include "exporters/gpu33/expression_converter.h"

#include "exporters/expression/expression_parser.h"
#include "exporters/gpu33/glsl_literals.h"

#include <array>
#include <sstream>
#include <string_view>

namespace Plm::GPU33 {

namespace {

using Converter = ExpressionConverter;
using Type = Converter::Type;
using OperationPtr = Converter::OperationPtr;

// A quaternion is neither a vector nor a scalar here, which is what makes makeNegation and
// makeBinary refuse it.
bool isVector(Type t)
{
    return t == Type::Vec2 || t == Type::Vec3;
}

// The operand types of a binary operator, as its rules tell them apart.
enum class Pair {
    Same,         // float and float, or one vector type twice
    ScalarVector, // a float, then a vector
    VectorScalar, // a vector, then a float
    Other,        // a quaternion, or vectors of two sizes: refused by every operator
};

// Vec2 with Vec2 is Same, Vec3 with Float is VectorScalar, Vec2 with Vec3 is Other.
Pair pairOf(const OperationPtr& lhs, const OperationPtr& rhs)
{
    const bool lhsScalar = lhs->type == Type::Float;
    const bool rhsScalar = rhs->type == Type::Float;
    // Equal types alone are not enough: two quaternions match each other but fail the second half
    // of the test and end as Other.
    if (lhs->type == rhs->type && (lhsScalar || isVector(lhs->type))) {
        return Pair::Same;
    }
    if (lhsScalar && isVector(rhs->type)) {
        return Pair::ScalarVector;
    }
    if (isVector(lhs->type) && rhsScalar) {
        return Pair::VectorScalar;
    }
    return Pair::Other;
}

// The operator's own character.
const char* symbol(Expression::BinaryOperator op)
{
    switch (op) {
    case Expression::BinaryOperator::Add: return "+";
    case Expression::BinaryOperator::Subtract: return "-";
    case Expression::BinaryOperator::Multiply: return "*";
    // Leaves the switch for the return after it, so the function ends in a return for each
    // operator.
    case Expression::BinaryOperator::Divide: break;
    }
    return "/";
}

// Does no checking: the caller must have settled that the operands fit and which type results.
OperationPtr binary(Type t, const char* op, const OperationPtr& lhs, const OperationPtr& rhs)
{
    return std::make_shared<Converter::OperationBinary>(t, op, lhs, rhs);
}

// One of the Math library's vector-and-scalar helpers, the vector first.
OperationPtr mathHelper(const char* name, const OperationPtr& vector, const OperationPtr& scalar)
{
    return std::make_shared<Converter::OperationFunction>(vector->type, name, std::vector<OperationPtr>{vector, scalar});
}

// How a row of the function table writes its call.
enum class Form {
    Call,   // glsl(a, b, ...)
    Twice,  // glsl(a, a)
    Member, // a.name
    HalfUp, // glsl((a + 0.5))
};

// One signature of one function, so an overloaded function takes several rows. Just the first
// argCount entries of args count; the rest are filler, and a zero there must not be read as an
// argument type. glsl stays empty in Member rows, where the function's own name is what gets
// written after the dot.
struct FunctionRow {
    std::string_view name;
    std::array<Type, 3> args;
    size_t argCount;
    Type result;
    std::string_view glsl;
    Form form;
};

constexpr Type F = Type::Float;
constexpr Type V2 = Type::Vec2;
constexpr Type V3 = Type::Vec3;

// The functions of the language for the GPU33 target; a call matches a row by its name and the
// exact number and types of its arguments.
constexpr FunctionRow Functions[] = {
    {"abs", {F}, 1, F, "abs", Form::Call},
    {"cross", {V3, V3}, 2, V3, "cross", Form::Call},
    {"dot", {V2, V2}, 2, F, "dot", Form::Call},
    {"dot", {V3, V3}, 2, F, "dot", Form::Call},
    {"norm", {V2}, 1, V2, "normalize", Form::Call},
    {"norm", {V3}, 1, V3, "normalize", Form::Call},
    {"length", {V2}, 1, F, "length", Form::Call},
    {"length", {V3}, 1, F, "length", Form::Call},
    {"length2", {V2}, 1, F, "dot", Form::Twice},
    {"length2", {V3}, 1, F, "dot", Form::Twice},
    {"vec2", {F, F}, 2, V2, "vec2", Form::Call},
    {"vec3", {F, F, F}, 3, V3, "vec3", Form::Call},
    // GLSL's round leaves halves to the driver, and its sign of NaN is undefined.
    {"round", {F}, 1, F, "floor", Form::HalfUp},
    {"floor", {F}, 1, F, "floor", Form::Call},
    {"ceil", {F}, 1, F, "ceil", Form::Call},
    {"sign", {F}, 1, F, "_Math_sign", Form::Call},
    // The runtime's (1 - t) a + t b, which mix need not be.
    {"lerp", {F, F, F}, 3, F, "_Math_lerp", Form::Call},
    {"lerp", {V2, V2, F}, 3, V2, "_Math_lerp", Form::Call},
    {"lerp", {V3, V3, F}, 3, V3, "_Math_lerp", Form::Call},
    {"x", {V2}, 1, F, "", Form::Member},
    {"x", {V3}, 1, F, "", Form::Member},
    {"y", {V2}, 1, F, "", Form::Member},
    {"y", {V3}, 1, F, "", Form::Member},
    {"z", {V3}, 1, F, "", Form::Member},
    {"yx", {V2}, 1, V2, "", Form::Member},
    {"xy", {V3}, 1, V2, "", Form::Member},
    {"yx", {V3}, 1, V2, "", Form::Member},
    {"xz", {V3}, 1, V2, "", Form::Member},
    {"zx", {V3}, 1, V2, "", Form::Member},
    {"yz", {V3}, 1, V2, "", Form::Member},
    {"zy", {V3}, 1, V2, "", Form::Member},
    {"xzy", {V3}, 1, V3, "", Form::Member},
    {"yxz", {V3}, 1, V3, "", Form::Member},
    {"yzx", {V3}, 1, V3, "", Form::Member},
    {"zyx", {V3}, 1, V3, "", Form::Member},
    {"zxy", {V3}, 1, V3, "", Form::Member},
};

// No argument is converted to fit: vec3 with a Vec2 and a Float finds no row, because the one vec3
// row wants three floats.
bool matches(const FunctionRow& row, const Converter::FuncDesc& call)
{
    // The counts are compared before the loop, which then can't run past the call's arguments.
    if (row.name != call.name || row.argCount != call.args.size()) {
        return false;
    }
    for (size_t i = 0; i < row.argCount; ++i) {
        if (call.args[i]->type != row.args[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

ExpressionConverter::OperationConstant::OperationConstant(float v)
    : Operation(Type::Float)
    , value(v)
{
}

std::ostream& ExpressionConverter::OperationConstant::write(std::ostream& out) const
{
    // Streaming the float directly would write 1.0f as "1", which GLSL reads as an integer, so the
    // text comes from floatLiteral.
    return out << floatLiteral(value);
}

ExpressionConverter::OperationInput::OperationInput(Type t, std::string c)
    : Operation(t)
    , code(std::move(c))
{
}

std::ostream& ExpressionConverter::OperationInput::write(std::ostream& out) const
{
    // The code goes in without brackets, so an input must supply text that can stand inside a
    // larger expression, also right before a member such as ".x".
    return out << code;
}

ExpressionConverter::OperationFunction::OperationFunction(Type t, std::string n, std::vector<OperationPtr> a)
    : Operation(t)
    , name(std::move(n))
    , args(std::move(a))
{
}

// A node can appear twice among the arguments, as for length2(v), which becomes "dot(v, v)"; its
// text is then written twice.
std::ostream& ExpressionConverter::OperationFunction::write(std::ostream& out) const
{
    out << name << "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            out << ", ";
        }
        args[i]->write(out);
    }
    return out << ")";
}

ExpressionConverter::OperationMember::OperationMember(Type t, std::string n, OperationPtr o)
    : Operation(t)
    , name(std::move(n))
    , object(std::move(o))
{
}

// The object needs no brackets from here, since unary and binary nodes bring their own: x(a + b)
// becomes "(a + b).x".
std::ostream& ExpressionConverter::OperationMember::write(std::ostream& out) const
{
    object->write(out);
    return out << "." << name;
}

ExpressionConverter::OperationBinary::OperationBinary(Type t, std::string o, OperationPtr l, OperationPtr r)
    : Operation(t)
    , op(std::move(o))
    , lhs(std::move(l))
    , rhs(std::move(r))
{
}

// The brackets are written every time, so the tree's grouping holds whatever GLSL's precedence
// says: (a + b) * c becomes "((a + b) * c)".
std::ostream& ExpressionConverter::OperationBinary::write(std::ostream& out) const
{
    out << "(";
    lhs->write(out);
    out << " " << op << " ";
    rhs->write(out);
    return out << ")";
}

ExpressionConverter::OperationUnary::OperationUnary(Type t, std::string o, OperationPtr x)
    : Operation(t)
    , op(std::move(o))
    , operand(std::move(x))
{
}

std::ostream& ExpressionConverter::OperationUnary::write(std::ostream& out) const
{
    // The operand is written to a string first because its first character decides whether a blank
    // is needed.
    std::ostringstream text;
    operand->write(text);
    const std::string operandText = text.str();
    // Two adjacent minus signs would read as a decrement.
    const bool separate = !op.empty() && !operandText.empty() && op.back() == '-' && operandText.front() == '-';
    return out << "(" << op << (separate ? " " : "") << operandText << ")";
}

// A failure is reported as nullopt alone. A caller that wants to quote the spot where the
// conversion stopped uses parseExpression instead.
std::optional<std::pair<ExpressionConverter::Type, std::string>>
ExpressionConverter::convert(const std::string& text, const std::vector<InputDesc>& inputs)
{
    std::optional<Expression::Conversion> result = Expression::convert<ExpressionConverter>(text, inputs);
    if (!result) {
        return std::nullopt;
    }
    return std::make_pair(result->type, std::move(result->code));
}

// Gives the tree itself without writing it. The position where parsing stopped is lost, since the
// iterator is local.
ExpressionConverter::OperationPtr ExpressionConverter::tree(const std::string& text, const std::vector<InputDesc>& inputs)
{
    // Made once, on the first call, and shared by later ones.
    static const Expression::TargetMakers<ExpressionConverter> makers;
    std::string::const_iterator first = text.begin();
    return Expression::TargetMakers<ExpressionConverter>::node(Expression::parseTree(first, text.end(), makers, inputs));
}

// Moves the caller's first iterator along as it parses, so after a failure the text from there to
// last is what could not be converted. expressionRefusal quotes that part to the user.
boost::optional<ExpressionConverter::Type> ExpressionConverter::parseExpression(std::string::const_iterator& first,
                                                                                std::string::const_iterator last,
                                                                                std::ostream& out,
                                                                                const std::vector<InputDesc>& inputs)
{
    return Expression::parseExpression<ExpressionConverter>(first, last, out, inputs);
}

OperationPtr ExpressionConverter::makeInput(const InputDesc& input)
{
    return std::make_shared<OperationInput>(input.type, input.code);
}

OperationPtr ExpressionConverter::makeConstant(float value)
{
    return std::make_shared<OperationConstant>(value);
}

// Takes the first row that matches. No two rows share both name and argument types, so their order
// doesn't change the result. The form of the row then decides which node is made.
OperationPtr ExpressionConverter::makeCall(const FuncDesc& call)
{
    for (const FunctionRow& row : Functions) {
        if (!matches(row, call)) {
            continue;
        }
        switch (row.form) {
        case Form::Call:
            return std::make_shared<OperationFunction>(row.result, std::string(row.glsl), call.args);
        case Form::Twice:
            // The same argument node is used for both operands, because the dot product of a
            // vector with itself is its squared length.
            return std::make_shared<OperationFunction>(row.result, std::string(row.glsl),
                                                       std::vector<OperationPtr>{call.args[0], call.args[0]});
        case Form::Member:
            return std::make_shared<OperationMember>(row.result, call.name, call.args[0]);
        // Halves go up: 2.5 becomes floor(3.0) = 3 and -2.5 becomes floor(-2.0) = -2.
        case Form::HalfUp:
            return std::make_shared<OperationFunction>(
                row.result, std::string(row.glsl),
                std::vector<OperationPtr>{binary(Type::Float, "+", call.args[0], makeConstant(0.5f))});
        }
    }
    // An unknown name, a wrong number of arguments and a wrong argument type all end here as a
    // refusal.
    return nullptr;
}

// Negation keeps the operand's type, since GLSL negates a vector component by component.
OperationPtr ExpressionConverter::makeNegation(const OperationPtr& operand)
{
    if (operand->type != Type::Float && !isVector(operand->type)) {
        return nullptr;
    }
    return std::make_shared<OperationUnary>(operand->type, "-", operand);
}

// Picks the GLSL form from the operand types first and the operator second; null means that the
// target has no form for the combination.
OperationPtr ExpressionConverter::makeBinary(Expression::BinaryOperator op, const OperationPtr& lhs,
                                             const OperationPtr& rhs)
{
    using Op = Expression::BinaryOperator;
    switch (pairOf(lhs, rhs)) {
    // Two vectors of one size are combined component by component, also for "*" and "/", so the
    // result has the type of either operand.
    case Pair::Same: return binary(lhs->type, symbol(op), lhs, rhs);
    case Pair::ScalarVector:
        switch (op) {
        case Op::Add: return mathHelper("_Math_addvscalar", rhs, lhs);
        // The helpers take the vector first, so the operands are swapped here. Subtraction depends
        // on the order and therefore has a second helper: s - v uses _Math_subscalarv and v - s
        // uses _Math_subvscalar, while both additions share one.
        case Op::Subtract: return mathHelper("_Math_subscalarv", rhs, lhs);
        // Swapping is harmless for a product: s * v is written as "(v * s)".
        case Op::Multiply: return binary(rhs->type, "*", rhs, lhs); // the scalar after the vector
        case Op::Divide: return nullptr;                           // a scalar divided by a vector
        }
        break;
    case Pair::VectorScalar:
        switch (op) {
        case Op::Add: return mathHelper("_Math_addvscalar", lhs, rhs);
        case Op::Subtract: return mathHelper("_Math_subvscalar", lhs, rhs);
        case Op::Multiply: return binary(lhs->type, "*", lhs, rhs);
        case Op::Divide: return binary(lhs->type, "/", lhs, rhs);
        }
        break;
    case Pair::Other: break;
    }
    return nullptr;
}

// Fails the build here if the class stops meeting what the shared parser asks of a target, for
// instance after a make function changes its signature.
static_assert(Expression::ExpressionTarget<ExpressionConverter>);

} // namespace Plm::GPU33
