/*
 * Supplies the JavaScript side of the shared formula front end: `convert` and `parse` hand the
 * text over with this class as the target, and the front end calls the make functions to build a
 * tree of nodes. Shared tables decide whether a call or operator is allowed and which form it
 * takes; a null node means refusal. Writing the root then writes the whole tree, each node placing
 * its operands' text inside its own. Nodes are shared pointers, so one node may appear in several
 * places of a tree.
 */
#include "exporters/js/expression_converter.h"

#include "exporters/expression/expression_parser.h"
#include "exporters/expression/script_tables.h"

#include <charconv>
#include <cmath>

namespace Plm::Js::V1_0 {

namespace {

using Converter = ExpressionConverter;
using Type = Converter::Type;
using OperationPtr = Converter::OperationPtr;

constexpr Type V3 = Type::Vec3;

// Meant for vector types only: whatever is not Vec3 counts as 2 components.
size_t componentCount(Type type)
{
    return type == V3 ? 3 : 2;
}

// std::to_chars ignores the stream's locale, which could otherwise put grouping marks into an
// index. The 24 characters hold any 64-bit integer with its sign, and no terminator is written,
// hence the explicit length.
template <class Integer>
void writeInteger(std::ostream& out, Integer value)
{
    char buffer[24];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.write(buffer, end.ptr - buffer);
}

} // namespace

ExpressionConverter::OperationConstant::OperationConstant(float v)
    : Operation(Type::Float)
    , value(v)
{
}

std::ostream& ExpressionConverter::OperationConstant::write(std::ostream& out) const
{
    // NaN is tested on its own because it compares false with everything, so a sign test could not
    // sort it out.
    if (std::isnan(value)) {
        return out << "NaN";
    }
    if (std::isinf(value)) {
        return out << (value < 0 ? "-Infinity" : "Infinity");
    }
    return Expression::writeShortNumber(out, value);
}

bool ExpressionConverter::OperationConstant::startsWithMinus() const
{
    // The sign bit also catches -0, which `value < 0` would miss. NaN may carry a sign bit but is
    // written without a minus, so it is excluded.
    return std::signbit(value) && !std::isnan(value);
}

ExpressionConverter::OperationArray::OperationArray(std::vector<OperationPtr> i, Type t)
    : Operation(t)
    , items(std::move(i))
{
}

std::ostream& ExpressionConverter::OperationArray::write(std::ostream& out) const
{
    out << "[";
    Expression::writeList(out, items);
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
        // A float result stands for exactly one component; any other count writes this marker word
        // in place of an access.
        if (indices.size() != 1) {
            return out << "swizzle_export_error";
        }
        operand->write(out) << "[";
        writeInteger(out, indices.front());
        return out << "]";
    }
    // The operand is evaluated once, as the argument of a function that picks the components.
    out << "function(a){return[";
    // Indices 0 and 2 of an operand v give "function(a){return[a[0],a[2]];}(v)".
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
    // Only the form operand[i] begins with the operand's own text, so only there does its minus
    // come first; the other form begins with "function".
    return type == Type::Float && indices.size() == 1 && operand->startsWithMinus();
}

std::optional<ExpressionConverter::Result> ExpressionConverter::convert(const std::string& text,
                                                                        const std::vector<Input>& inputs,
                                                                        int32_t* errorOffset)
{
    return Expression::convert<ExpressionConverter>(text, inputs, errorOffset);
}

boost::optional<ExpressionConverter::Type> ExpressionConverter::parse(std::string::const_iterator& first,
                                                                      std::string::const_iterator last,
                                                                      std::ostream& out,
                                                                      const std::vector<Input>& inputs)
{
    return Expression::parseExpression<ExpressionConverter>(first, last, out, inputs);
}

OperationPtr ExpressionConverter::makeInput(const Input& input)
{
    return std::make_shared<OperationInput>(input);
}

OperationPtr ExpressionConverter::makeConstant(float value)
{
    return std::make_shared<OperationConstant>(value);
}

OperationPtr ExpressionConverter::makeCall(const FuncDesc& call)
{
    // The row carries both the form to write and the result type, so the cases below need no type
    // checks of their own. A call without a row is refused.
    const Expression::FunctionRow* row = Expression::findScriptFunction(call);
    if (!row) {
        return nullptr;
    }
    switch (row->form) {
    case Expression::FunctionForm::Math:
        return std::make_shared<OperationFunction>("Math." + std::string(row->name), call.args, row->result);
    case Expression::FunctionForm::Round: {
        // The runtime's floor(x + 0.5): Math.round gives -0 from -0.5 up to 0, where the runtime
        // gives 0.
        const OperationPtr half = std::make_shared<OperationBinary>(
            "+", std::make_pair(call.args.front(), makeConstant(0.5f)), row->result);
        return std::make_shared<OperationFunction>("Math.floor", std::vector<OperationPtr>{half}, row->result);
    }
    case Expression::FunctionForm::Sign: {
        // Math.sign gives NaN for NaN and -0 for -0; "|| 0" makes both 0.
        const OperationPtr sign = std::make_shared<OperationFunction>("Math.sign", call.args, row->result);
        return std::make_shared<OperationBinary>("||", std::make_pair(sign, makeConstant(0.0f)), row->result);
    }
    case Expression::FunctionForm::Helper:
        return std::make_shared<OperationFunction>("ctx." + std::string(row->helper), call.args, row->result);
    case Expression::FunctionForm::Construct: return std::make_shared<OperationArray>(call.args, row->result);
    case Expression::FunctionForm::Components: {
        std::vector<uint32_t> indices;
        // The component letters are consecutive characters, so 'x', 'y' and 'z' become 0, 1 and 2,
        // and a row named "xz" gives the indices 0 and 2. This holds only while such rows are
        // spelled with these letters.
        for (char letter : row->name) {
            indices.push_back(static_cast<uint32_t>(letter - 'x'));
        }
        return std::make_shared<OperationSwizzle>(call.args.front(), std::move(indices), row->result);
    }
    }
    return nullptr;
}

OperationPtr ExpressionConverter::makeNegation(const OperationPtr& operand)
{
    // Three answers are possible: no value refuses the type, an empty name means that JavaScript's
    // own minus will do, and any other name is the "ctx." helper to call.
    const std::optional<std::string_view> helper = Expression::negationHelper(operand->type);
    if (!helper) {
        return nullptr;
    }
    if (helper->empty()) {
        return std::make_shared<OperationUnary>("-", operand, operand->type);
    }
    return std::make_shared<OperationFunction>("ctx." + std::string(*helper), std::vector<OperationPtr>{operand},
                                               operand->type);
}

OperationPtr ExpressionConverter::makeBinary(Expression::BinaryOperator op, const OperationPtr& left,
                                             const OperationPtr& right)
{
    // The shared code chooses among the three callbacks below, which only build nodes: a native
    // operator, a call of a "ctx." helper, or a vector made from one value.
    return Expression::makeScriptOperator(
        op, left, right,
        [](std::string_view text, const OperationPtr& l, const OperationPtr& r, Type result) -> OperationPtr {
            return std::make_shared<OperationBinary>(std::string(text), std::make_pair(l, r), result);
        },
        [](std::string_view helper, std::vector<OperationPtr> args, Type result) -> OperationPtr {
            return std::make_shared<OperationFunction>("ctx." + std::string(helper), std::move(args), result);
        },
        [](const OperationPtr& value, Type result) -> OperationPtr {
            // The same node fills each component, so a value 2 widened to Vec3 is written as
            // [2,2,2]. A longer operand has its text repeated, and is evaluated, once per
            // component.
            return std::make_shared<OperationArray>(std::vector<OperationPtr>(componentCount(result), value), result);
        });
}

// Fails the build here, rather than deep inside the front end's templates, when the converter no
// longer offers what a target must.
static_assert(Expression::ExpressionTarget<ExpressionConverter>);

} // namespace Plm::Js::V1_0
