#pragma once

// The operation nodes of the script targets (JavaScript, C#): the node base of a converter and the
// nodes that the targets write alike.

#include "exporters/expression/expression_types.h"
#include "exporters/expression/float_text.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Plm::Expression {

// The base of a converter's nodes; Owner (the converter) keeps the trees of two converters apart.
template <class Owner>
class ScriptNode {
public:
    using Type = Ps::ExpressionValueType;

    explicit ScriptNode(Type t)
        : type(t)
    {
    }
    virtual ~ScriptNode() = default;
    // Writes the node's whole text, its operands' included.
    virtual std::ostream& write(std::ostream& out) const = 0;
    // Whether that text begins with a minus sign.
    virtual bool startsWithMinus() const { return false; }

    const Type type;
};

// The nodes' texts separated by ", ".
template <class Node>
void writeList(std::ostream& out, const std::vector<std::shared_ptr<Node>>& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) {
            out << ", ";
        }
        nodes[i]->write(out);
    }
}

// A finite number with the digits a float needs to read back as itself, in the "C" locale,
// whatever the stream's locale.
inline std::ostream& writeShortNumber(std::ostream& out, float value)
{
    return out << floatText(value);
}

// A finite number whose text begins with a minus sign.
inline bool isShortNumberNegative(float value)
{
    return std::signbit(value) && std::isfinite(value);
}

// The nodes below derive from a converter's ScriptNode.

// An input: its code, verbatim.
template <class Base>
class InputNode : public Base {
public:
    explicit InputNode(const ExprInput& input)
        : Base(input.type)
        , code(input.code)
    {
    }
    std::ostream& write(std::ostream& out) const override { return out << code; }
    bool startsWithMinus() const override { return !code.empty() && code.front() == '-'; }

    const std::string code;
};

// name(a, b, ...), in one more pair of parentheses when wrapped.
template <class Base>
class CallNode : public Base {
public:
    using NodePtr = std::shared_ptr<Base>;

    CallNode(std::string n, std::vector<NodePtr> a, Ps::ExpressionValueType t, bool w = false)
        : Base(t)
        , name(std::move(n))
        , args(std::move(a))
        , wrapped(w)
    {
    }
    std::ostream& write(std::ostream& out) const override
    {
        out << (wrapped ? "(" : "") << name << "(";
        writeList(out, args);
        return out << (wrapped ? "))" : ")");
    }
    bool startsWithMinus() const override { return !wrapped && !name.empty() && name.front() == '-'; }

    const std::string name;
    const std::vector<NodePtr> args;
    const bool wrapped;
};

// (left op right)
template <class Base>
class BinaryNode : public Base {
public:
    using NodePtr = std::shared_ptr<Base>;

    BinaryNode(std::string o, std::pair<NodePtr, NodePtr> operands, Ps::ExpressionValueType t)
        : Base(t)
        , op(std::move(o))
        , left(std::move(operands.first))
        , right(std::move(operands.second))
    {
    }
    std::ostream& write(std::ostream& out) const override
    {
        out << "(";
        left->write(out);
        out << " " << op << " ";
        right->write(out);
        return out << ")";
    }

    const std::string op;
    const NodePtr left;
    const NodePtr right;
};

// (op operand); a blank keeps a minus apart from an operand that begins with one, "(- -3)", since
// two adjacent minus signs read as a decrement.
template <class Base>
class UnaryNode : public Base {
public:
    using NodePtr = std::shared_ptr<Base>;

    UnaryNode(std::string o, NodePtr x, Ps::ExpressionValueType t)
        : Base(t)
        , op(std::move(o))
        , operand(std::move(x))
    {
    }
    std::ostream& write(std::ostream& out) const override
    {
        const bool separate = !op.empty() && op.back() == '-' && operand->startsWithMinus();
        out << "(" << op << (separate ? " " : "");
        operand->write(out);
        return out << ")";
    }

    const std::string op;
    const NodePtr operand;
};

} // namespace Plm::Expression
