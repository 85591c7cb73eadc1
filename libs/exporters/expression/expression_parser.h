#pragma once

// The front end of the expression language shared by the text targets: tokens, numbers, the order
// in which alternatives are tried, the nesting bound and the whole-text driver. A target adds its
// node classes and the tables that turn numbers, calls, signs and operators into nodes. The
// grammar is compiled once, in this library, over the makers' interface; a target's makers reach
// it through `TargetMakers`.

#include "exporters/expression/expression_types.h"

#include <boost/optional.hpp>

#include <concepts>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>

namespace Plm::Expression {

// What a target provides; each converter is its own target. Node has a `type`
// (Ps::ExpressionValueType) and writes its whole text with `write(std::ostream&)`. The makers
// return the node a construct becomes, or null to refuse it: a refused construct fails as if its
// text had not matched there, and the parse tries the next reading of the same text.
template <class T>
concept ExpressionTarget = requires(const ExprInput& input, float value, FuncDesc<typename T::Node>& call,
                                    const std::shared_ptr<typename T::Node>& node, BinaryOperator op,
                                    std::ostream& out) {
    { T::makeInput(input) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeConstant(value) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeCall(call) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeNegation(node) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { T::makeBinary(op, node, node) } -> std::same_as<std::shared_ptr<typename T::Node>>;
    { node->type } -> std::convertible_to<Ps::ExpressionValueType>;
    node->write(out);
};

// A node of whichever target parses; the target's makers know its class.
using AnyNode = std::shared_ptr<void>;

// A target's makers as the grammar calls them.
class NodeMakers {
public:
    virtual AnyNode makeInput(const ExprInput& input) const = 0;
    virtual AnyNode makeConstant(float value) const = 0;
    virtual AnyNode makeCall(FuncDesc<void>& call) const = 0;
    virtual AnyNode makeNegation(const AnyNode& operand) const = 0;
    virtual AnyNode makeBinary(BinaryOperator op, const AnyNode& lhs, const AnyNode& rhs) const = 0;

protected:
    ~NodeMakers() = default;
};

// The makers of one target, over its own node class.
template <ExpressionTarget Target>
class TargetMakers final : public NodeMakers {
public:
    using Node = typename Target::Node;

    static std::shared_ptr<Node> node(const AnyNode& any) { return std::static_pointer_cast<Node>(any); }

    AnyNode makeInput(const ExprInput& input) const override { return Target::makeInput(input); }
    AnyNode makeConstant(float value) const override { return Target::makeConstant(value); }
    AnyNode makeCall(FuncDesc<void>& call) const override
    {
        FuncDesc<Node> typed{call.name, {}};
        typed.args.reserve(call.args.size());
        for (const AnyNode& arg : call.args) {
            typed.args.push_back(node(arg));
        }
        return Target::makeCall(typed);
    }
    AnyNode makeNegation(const AnyNode& operand) const override { return Target::makeNegation(node(operand)); }
    AnyNode makeBinary(BinaryOperator op, const AnyNode& lhs, const AnyNode& rhs) const override
    {
        return Target::makeBinary(op, node(lhs), node(rhs));
    }
};

// Parses the whole text from `first` with the makers' nodes and returns the tree's root. Otherwise
// returns null, with `first` on the first character left over after the longest leading expression
// and the blanks after it, or where it was when no expression begins the text.
AnyNode parseTree(std::string::const_iterator& first, std::string::const_iterator last, const NodeMakers& makers,
                  const std::vector<ExprInput>& inputs);

// Parses the whole text from `first` for a target. On success writes the expression's text to
// `out` and returns its type. Otherwise writes nothing and returns empty, with `first` as
// `parseTree` leaves it.
template <ExpressionTarget Target>
boost::optional<Ps::ExpressionValueType> parseExpression(std::string::const_iterator& first,
                                                         std::string::const_iterator last, std::ostream& out,
                                                         const std::vector<ExprInput>& inputs)
{
    static const TargetMakers<Target> makers;
    const std::shared_ptr<typename Target::Node> root = TargetMakers<Target>::node(parseTree(first, last, makers, inputs));
    if (!root) {
        return boost::none;
    }
    root->write(out);
    return static_cast<Ps::ExpressionValueType>(root->type);
}

// Converts a whole formula; on failure `errorOffset`, when given, receives where reading stopped.
// Text goes through a stream in the classic locale, whatever the program's locale is.
template <ExpressionTarget Target>
std::optional<Conversion> convert(const std::string& text, const std::vector<ExprInput>& inputs,
                                  int32_t* errorOffset = nullptr)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    std::string::const_iterator first = text.begin();
    const boost::optional<Ps::ExpressionValueType> type = parseExpression<Target>(first, text.end(), out, inputs);
    if (!type) {
        if (errorOffset) {
            *errorOffset = static_cast<int32_t>(first - text.begin());
        }
        return std::nullopt;
    }
    return Conversion{*type, out.str()};
}

} // namespace Plm::Expression
