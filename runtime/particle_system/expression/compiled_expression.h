#pragma once

#include "particle_system/expression/expression_types.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace Ps {

enum class ExprInstructionKind : uint8_t;

// A formula text compiled for a set of typed inputs into a program of the expression language.
// Compiling happens in the constructor; a text that does not compile gives an invalid object.
class CompiledExpression {
public:
    // The input array is read only during construction.
    CompiledExpression(std::string_view text, const ExpressionInput* inputs, uint32_t numInputs);

    bool isValid() const { return result_.has_value(); }
    // Type of the expression's value; empty when invalid.
    boost::optional<ExpressionValueType> outputType() const;
    // The program bytes, or nullptr when invalid.
    const uint8_t* code() const { return code_.empty() ? nullptr : code_.data(); }
    uint32_t codeSize() const { return static_cast<uint32_t>(code_.size()); }

private:
    struct Operand {
        ExpressionValueType type;
        uint32_t offset;
    };
    struct Constant {
        ExpressionValueType type;
        uint32_t offset;
        float value;
    };
    using OperandList = std::vector<Operand>;

    bool parseExpression(OperandList& out);
    bool parseOperand(OperandList& out);
    bool reduce(OperandList& operands, std::vector<uint8_t>& operators, uint8_t level);
    // Hands out the next slot of the data area and returns its offset.
    uint32_t exprAllocateSlot(ExpressionValueType type);
    void exprEmitInstruction(ExprInstructionKind kind, uint32_t tableIndex, uint32_t overload, uint32_t resultOffset,
                             const Operand* operands, uint32_t numOperands);
    bool fitsCodeFormat() const;
    void assemble();

    const ExpressionInput* inputs_;
    uint32_t numInputs_;
    std::vector<uint32_t> inputOffsets_;
    std::vector<uint8_t> instructions_;
    uint32_t instructionCount_ = 0;
    uint32_t operandRefCount_ = 0;
    std::vector<Constant> constants_;
    uint32_t dataSize_ = 0;
    boost::optional<Operand> result_;
    std::vector<uint8_t> code_;

    // Parse position, valid during construction.
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    uint32_t depth_ = 0;
};

} // namespace Ps
