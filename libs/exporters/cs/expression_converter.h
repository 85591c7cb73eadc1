#pragma once

#include "exporters/cs/format_version.h"
#include "exporters/expression/expression_types.h"
#include "exporters/expression/script_nodes.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Plm::Cs {

// Turns the formula of an expression block into one C# expression and its value type. The
// formula's numbers, input names, operators, signs and calls become a tree of operation nodes,
// each of which writes its own C#; the tables of functions and operators accept or refuse every
// call and operator by its operand types. Floats are float literals ("2F"), vectors the runtime's
// vec2 and vec3 with component members and swizzle methods; everything beyond C#'s own float
// arithmetic calls the "_math." helpers or Math, cast to float; "round" and "sign" are written so
// that halves go up and NaN has the sign 0. Each format version has its own instance; they write
// the same text.
template <FormatVersion Version>
class BasicExpressionConverter {
public:
    using Input = ExprInput;
    using Type = Ps::ExpressionValueType;
    using Result = Expression::Conversion;

    // A node of the tree; it writes its whole C# text, its operands' included.
    using Operation = Expression::ScriptNode<BasicExpressionConverter>;
    using OperationPtr = std::shared_ptr<Operation>;
    using FuncDesc = Expression::FuncDesc<Operation>;

    // A float literal: the classic "%g" form with the digits the float needs to read back as
    // itself, followed by "F", whatever the stream's locale; a number that is not finite as
    // float.PositiveInfinity, float.NegativeInfinity or float.NaN.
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
    // object.name: one component of a vector.
    class OperationMember : public Operation {
    public:
        OperationMember(std::string n, OperationPtr o, Type t);
        std::ostream& write(std::ostream& out) const override;
        bool startsWithMinus() const override;
        const std::string name;
        const OperationPtr object;
    };
    // object.name(a, b, ...): a swizzle of a vector.
    class OperationMethod : public Operation {
    public:
        OperationMethod(std::string n, OperationPtr o, std::vector<OperationPtr> a, Type t);
        std::ostream& write(std::ostream& out) const override;
        bool startsWithMinus() const override;
        const std::string name;
        const OperationPtr object;
        const std::vector<OperationPtr> args;
    };
    // (left op right)
    using OperationBinary = Expression::BinaryNode<Operation>;
    // (op operand); a blank keeps a minus apart from an operand that begins with one: (- -2F).
    using OperationUnary = Expression::UnaryNode<Operation>;

    // The C# text and type of a whole formula over the inputs; empty when it does not convert,
    // and then `errorOffset`, when given, receives where reading stopped.
    static std::optional<Result> convert(const std::string& text, const std::vector<Input>& inputs,
                                         int32_t* errorOffset = nullptr);

    // Parses the whole text from `first`; on success writes its C# to `out` and returns its type.
    // Otherwise writes nothing, and `first` stands where reading stopped: after the longest
    // leading expression and the blanks after it, or where it was when none begins the text.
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

extern template class BasicExpressionConverter<FormatVersion::V1_0>;
extern template class BasicExpressionConverter<FormatVersion::V1_1>;

namespace V1_0 {
using ExpressionConverter = BasicExpressionConverter<FormatVersion::V1_0>;
} // namespace V1_0

namespace V1_1 {
using ExpressionConverter = BasicExpressionConverter<FormatVersion::V1_1>;
} // namespace V1_1

} // namespace Plm::Cs
