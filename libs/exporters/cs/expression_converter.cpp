/*
 * Converts formulas to C# in two stages. The shared expression reader calls the static make
 * functions, which build a tree from the operands upwards; the finished tree then writes itself,
 * each node writing its operands in place. Every node carries its value type, and the shared
 * tables use the operand types to choose between C#'s own operators, Math and the "_math."
 * helpers. A null node from a make function refuses the construct. Nodes hold constant members, so
 * one node can serve as an operand in several places.
 */
#include "exporters/cs/expression_converter.h"

#include "exporters/expression/expression_parser.h"
#include "exporters/expression/script_tables.h"

#include <cmath>

namespace Plm::Cs {

namespace {

// Math's functions by the language's names; their results are cast to float.
constexpr std::pair<std::string_view, std::string_view> MathFunctions[] = {
    {"abs", "(float)Math.Abs"},
    {"floor", "(float)Math.Floor"},
    {"ceil", "(float)Math.Ceiling"},
};

// Math.Sign throws for NaN: a function called on the spot evaluates the argument once and gives 0
// for zero and NaN alike.
constexpr std::string_view SignFunction = "((Func<float, float>)(_s => _s > 0F ? 1F : (_s < 0F ? -1F : 0F)))";

// Each function row of the Math form needs an entry in MathFunctions: for an unlisted name the
// result is empty, and the call would be written without a function name.
std::string mathFunction(std::string_view name)
{
    for (const auto& [language, cs] : MathFunctions) {
        if (language == name) {
            return std::string(cs);
        }
    }
    return {};
}

// The name comes with its trailing underscore: "lerpv2_" gives "_math.lerpv2_".
std::string helper(std::string_view name)
{
    return "_math." + std::string(name);
}

} // namespace

template <FormatVersion Version>
BasicExpressionConverter<Version>::OperationConstant::OperationConstant(float v)
    : Operation(Type::Float)
    , value(v)
{
}

template <FormatVersion Version>
std::ostream& BasicExpressionConverter<Version>::OperationConstant::write(std::ostream& out) const
{
    // C# has no literal for NaN or the infinities, so both are handled before the number is
    // written with its suffix.
    if (std::isnan(value)) {
        return out << "float.NaN";
    }
    if (std::isinf(value)) {
        return out << (value < 0 ? "float.NegativeInfinity" : "float.PositiveInfinity");
    }
    // Without the suffix C# would read a number with a fraction or exponent as a double.
    // 3.14159265 gives "3.1415927F" and 1000000 gives "1e+06F".
    return Expression::writeShortNumber(out, value) << "F";
}

// Tells an enclosing minus whether it needs a blank: -(-3) must become "(- -3F)", because "--" is
// the decrement operator in C#.
template <FormatVersion Version>
bool BasicExpressionConverter<Version>::OperationConstant::startsWithMinus() const
{
    return Expression::isShortNumberNegative(value);
}

template <FormatVersion Version>
BasicExpressionConverter<Version>::OperationMember::OperationMember(std::string n, OperationPtr o, Type t)
    : Operation(t)
    , name(std::move(n))
    , object(std::move(o))
{
}

template <FormatVersion Version>
std::ostream& BasicExpressionConverter<Version>::OperationMember::write(std::ostream& out) const
{
    object->write(out);
    return out << "." << name;
}

template <FormatVersion Version>
bool BasicExpressionConverter<Version>::OperationMember::startsWithMinus() const
{
    // The text begins with the object's text, so the object alone decides.
    return object->startsWithMinus();
}

template <FormatVersion Version>
BasicExpressionConverter<Version>::OperationMethod::OperationMethod(std::string n, OperationPtr o,
                                                                   std::vector<OperationPtr> a, Type t)
    : Operation(t)
    , name(std::move(n))
    , object(std::move(o))
    , args(std::move(a))
{
}

template <FormatVersion Version>
std::ostream& BasicExpressionConverter<Version>::OperationMethod::write(std::ostream& out) const
{
    // The object comes first and the call is attached to it, so calls chain from left to right:
    // x(zyx(p + q)) becomes "_math.addv3_(p, q).zyx().x".
    object->write(out);
    out << "." << name << "(";
    Expression::writeList(out, args);
    return out << ")";
}

template <FormatVersion Version>
bool BasicExpressionConverter<Version>::OperationMethod::startsWithMinus() const
{
    return object->startsWithMinus();
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::convert(const std::string& text, const std::vector<Input>& inputs,
                                                int32_t* errorOffset) -> std::optional<Result>
{
    // Passes this class to the shared reader as its target; the reader calls back into the make
    // functions below.
    return Expression::convert<BasicExpressionConverter>(text, inputs, errorOffset);
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::parse(std::string::const_iterator& first, std::string::const_iterator last,
                                              std::ostream& out, const std::vector<Input>& inputs)
    -> boost::optional<Type>
{
    return Expression::parseExpression<BasicExpressionConverter>(first, last, out, inputs);
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::makeInput(const Input& input) -> OperationPtr
{
    return std::make_shared<OperationInput>(input);
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::makeConstant(float value) -> OperationPtr
{
    return std::make_shared<OperationConstant>(value);
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::makeCall(const FuncDesc& call) -> OperationPtr
{
    const Expression::FunctionRow* row = Expression::findScriptFunction(call);
    // No row matches this name with these argument types, so the call is refused.
    if (!row) {
        return nullptr;
    }
    switch (row->form) {
    case Expression::FunctionForm::Math:
        return std::make_shared<OperationFunction>(mathFunction(row->name), call.args, row->result);
    case Expression::FunctionForm::Round: {
        // Math.Round takes halves to the even neighbour.
        const OperationPtr half = std::make_shared<OperationBinary>(
            "+", std::make_pair(call.args.front(), makeConstant(0.5f)), row->result);
        // Adding a half and taking the floor sends halves up: 2.5 gives floor(3.0) = 3 where
        // Math.Round gives 2, and -2.5 gives floor(-2.0) = -2.
        return std::make_shared<OperationFunction>("(float)Math.Floor", std::vector<OperationPtr>{half}, row->result);
    }
    case Expression::FunctionForm::Sign:
        return std::make_shared<OperationFunction>(std::string(SignFunction), call.args, row->result);
    case Expression::FunctionForm::Helper:
    case Expression::FunctionForm::Construct:
        // The row already names the helper for the operand types, so lerp of two Vec2 values
        // arrives here as "lerpv2_".
        return std::make_shared<OperationFunction>(helper(row->helper), call.args, row->result);
    case Expression::FunctionForm::Components:
        // The result type separates a component from a swizzle: x(p) is a Float and becomes "p.x",
        // while zy(p) is a Vec2 and becomes the call "p.zy()".
        if (row->result == Type::Float) {
            return std::make_shared<OperationMember>(call.name, call.args.front(), row->result);
        }
        return std::make_shared<OperationMethod>(call.name, call.args.front(), std::vector<OperationPtr>{},
                                                 row->result);
    }
    return nullptr;
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::makeNegation(const OperationPtr& operand) -> OperationPtr
{
    // Three answers are possible: no value when the type has no negation, an empty name when C#'s
    // own minus will do, and otherwise the helper, such as "negv2_" for a Vec2.
    const std::optional<std::string_view> name = Expression::negationHelper(operand->type);
    if (!name) {
        return nullptr;
    }
    if (name->empty()) {
        return std::make_shared<OperationUnary>("-", operand, operand->type);
    }
    return std::make_shared<OperationFunction>(helper(*name), std::vector<OperationPtr>{operand}, operand->type);
}

template <FormatVersion Version>
auto BasicExpressionConverter<Version>::makeBinary(Expression::BinaryOperator op, const OperationPtr& left,
                                                   const OperationPtr& right) -> OperationPtr
{
    return Expression::makeScriptOperator(
        op, left, right,
        [](std::string_view text, const OperationPtr& l, const OperationPtr& r, Type result) -> OperationPtr {
            return std::make_shared<OperationBinary>(std::string(text), std::make_pair(l, r), result);
        },
        [](std::string_view name, std::vector<OperationPtr> args, Type result) -> OperationPtr {
            // The arguments arrive in the helper's order, which can differ from the formula's: 2 *
            // v becomes "_math.mulv2scalar_(v, 2F)".
            return std::make_shared<OperationFunction>(helper(name), std::move(args), result);
        },
        // A float divided by a vector: a vector of that float first.
        [](const OperationPtr& value, Type result) -> OperationPtr {
            // The same node is repeated once per component, so its text is written two or three
            // times: (b + 1) / u with a Vec2 u starts from "_math.vec2_((b + 1F), (b + 1F))".
            const bool three = result == Type::Vec3;
            return std::make_shared<OperationFunction>(helper(three ? "vec3_" : "vec2_"),
                                                       std::vector<OperationPtr>(three ? 3 : 2, value), result);
        });
}

template class BasicExpressionConverter<FormatVersion::V1_0>;
template class BasicExpressionConverter<FormatVersion::V1_1>;

// Checks at build time that each converter still offers what the shared reader expects of a
// target.
static_assert(Expression::ExpressionTarget<V1_0::ExpressionConverter>);
static_assert(Expression::ExpressionTarget<V1_1::ExpressionConverter>);

} // namespace Plm::Cs
