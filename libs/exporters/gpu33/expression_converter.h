#pragma once

#include "exporters/expression/expression_types.h"

#include <boost/optional.hpp>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Plm::GPU33 {

// Turns the formula of an expression block into one GLSL expression and its value type. The
// formula's numbers, input names, operators, signs and calls become a tree of operation nodes,
// each of which writes its own GLSL; the typing rules accept or refuse every operator and call.
class ExpressionConverter {
public:
    using InputDesc = ExprInput;
    using Type = Ps::ExpressionValueType;

    class Operation {
    public:
        explicit Operation(Type t)
            : type(t)
        {
        }
        virtual ~Operation() = default;
        // Writes the node's whole GLSL text, its operands' included.
        virtual std::ostream& write(std::ostream& out) const = 0;

        Type type;
    };
    using OperationPtr = std::shared_ptr<Operation>;
    using FuncDesc = Expression::FuncDesc<Operation>;

    // A number: its GLSL float literal.
    class OperationConstant : public Operation {
    public:
        explicit OperationConstant(float v);
        std::ostream& write(std::ostream& out) const override;
        float value;
    };
    // An input: its code, verbatim.
    class OperationInput : public Operation {
    public:
        OperationInput(Type t, std::string c);
        std::ostream& write(std::ostream& out) const override;
        std::string code;
    };
    // name(a, b, ...)
    class OperationFunction : public Operation {
    public:
        OperationFunction(Type t, std::string n, std::vector<OperationPtr> a);
        std::ostream& write(std::ostream& out) const override;
        std::string name;
        std::vector<OperationPtr> args;
    };
    // object.name
    class OperationMember : public Operation {
    public:
        OperationMember(Type t, std::string n, OperationPtr o);
        std::ostream& write(std::ostream& out) const override;
        std::string name;
        OperationPtr object;
    };
    // (lhs op rhs)
    class OperationBinary : public Operation {
    public:
        OperationBinary(Type t, std::string o, OperationPtr l, OperationPtr r);
        std::ostream& write(std::ostream& out) const override;
        std::string op;
        OperationPtr lhs;
        OperationPtr rhs;
    };
    // (op operand); a blank separates two minus signs: (- -3.0).
    class OperationUnary : public Operation {
    public:
        OperationUnary(Type t, std::string o, OperationPtr operand);
        std::ostream& write(std::ostream& out) const override;
        std::string op;
        OperationPtr operand;
    };

    // The GLSL text and type of a whole formula over the inputs; empty when it does not convert.
    static std::optional<std::pair<Type, std::string>> convert(const std::string& text,
                                                               const std::vector<InputDesc>& inputs);
    // The tree of operation nodes of a whole formula over the inputs; null when it does not convert.
    static OperationPtr tree(const std::string& text, const std::vector<InputDesc>& inputs);

    // Parses the whole text from `first`; on success writes its GLSL to `out` and returns its type.
    // Otherwise writes nothing, and `first` stands where reading stopped: after the longest
    // leading expression and the blanks after it, or where it was when none begins the text.
    static boost::optional<Type> parseExpression(std::string::const_iterator& first, std::string::const_iterator last,
                                                 std::ostream& out, const std::vector<InputDesc>& inputs);

    // The shared front end reads the formula with the converter as its target: the node each
    // construct of the formula becomes; null when the converter refuses it.
    using Node = Operation;
    static OperationPtr makeInput(const InputDesc& input);
    static OperationPtr makeConstant(float value);
    static OperationPtr makeCall(const FuncDesc& call);
    static OperationPtr makeNegation(const OperationPtr& operand);
    static OperationPtr makeBinary(Expression::BinaryOperator op, const OperationPtr& lhs, const OperationPtr& rhs);
};

} // namespace Plm::GPU33
