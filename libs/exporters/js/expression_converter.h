#pragma once

#include "exporters/expression/expression_types.h"
#include "exporters/expression/script_nodes.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Plm::Js::V1_0 {

// Turns the formula of an expression block into one JavaScript expression and its value type. The
// formula's numbers, input names, operators, signs and calls become a tree of operation nodes,
// each of which writes its own JavaScript; the tables of functions and operators accept or refuse
// every call and operator by its operand types. Floats are numbers, vectors arrays; everything
// beyond JavaScript's own arithmetic calls the runtime's "ctx." helpers.
class ExpressionConverter {
public:
    using Input = ExprInput;
    using Type = Ps::ExpressionValueType;
    using Result = Expression::Conversion;

    // A node of the tree; it writes its whole JavaScript text, its operands' included.
    using Operation = Expression::ScriptNode<ExpressionConverter>;
    using OperationPtr = std::shared_ptr<Operation>;
    using FuncDesc = Expression::FuncDesc<Operation>;

    // A number in the classic "%g" form with the digits its float needs to read back as itself,
    // whatever the stream's locale; a number that is not finite as Infinity, -Infinity or NaN.
    class OperationConstant : public Operation {
    public:
        explicit OperationConstant(float v);
        std::ostream& write(std::ostream& out) const override;
        bool startsWithMinus() const override;
        const float value;
    };
    // An input: its code, verbatim.
    using OperationInput = Expression::InputNode<Operation>;
    // name(a, b, ...), in one more pair of parentheses when wrapped.
    using OperationFunction = Expression::CallNode<Operation>;
    // [a, b, ...]
    class OperationArray : public Operation {
    public:
        OperationArray(std::vector<OperationPtr> i, Type t);
        std::ostream& write(std::ostream& out) const override;
        const std::vector<OperationPtr> items;
    };
    // One component as operand[i]; several as a new array from a function called on the operand.
    class OperationSwizzle : public Operation {
    public:
        OperationSwizzle(OperationPtr o, std::vector<uint32_t> i, Type t);
        std::ostream& write(std::ostream& out) const override;
        bool startsWithMinus() const override;
        const OperationPtr operand;
        const std::vector<uint32_t> indices;
    };
    // (left op right)
    using OperationBinary = Expression::BinaryNode<Operation>;
    // (op operand); a blank keeps a minus apart from an operand that begins with one: (- -3).
    using OperationUnary = Expression::UnaryNode<Operation>;

    // The JavaScript text and type of a whole formula over the inputs; empty when it does not
    // convert, and then `errorOffset`, when given, receives where reading stopped.
    static std::optional<Result> convert(const std::string& text, const std::vector<Input>& inputs,
                                         int32_t* errorOffset = nullptr);

    // Parses the whole text from `first`; on success writes its JavaScript to `out` and returns
    // its type. Otherwise writes nothing, and `first` stands where reading stopped: after the
    // longest leading expression and the blanks after it, or where it was when none begins the text.
    static boost::optional<Type> parse(std::string::const_iterator& first, std::string::const_iterator last,
                                       std::ostream& out, const std::vector<Input>& inputs);

    // The shared front end reads the formula with the converter as its target: the node each
    // construct of the formula becomes; null when the tables refuse it.
    using Node = Operation;
    static OperationPtr makeInput(const Input& input);
    static OperationPtr makeConstant(float value);
    static OperationPtr makeCall(const FuncDesc& call);
    static OperationPtr makeNegation(const OperationPtr& operand);
    static OperationPtr makeBinary(Expression::BinaryOperator op, const OperationPtr& left, const OperationPtr& right);
};

} // namespace Plm::Js::V1_0
