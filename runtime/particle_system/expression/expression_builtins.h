#pragma once

#include "particle_system/expression/expression_types.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The built-in operators and functions of the expression language. The order of every table and
// of every entry's overloads is part of the program format: instructions store indices into them.
namespace Ps {

// Start of an instruction's operand pointer list. The list lies in working memory that is only
// 4-byte aligned, so it is read byte-wise.
using ExprOperands = const std::byte*;

// A built-in: writes its result into `result` from the operand slots listed at `operands`.
using ExprFunction = void (*)(void* result, ExprOperands operands);

enum class ExprInstructionKind : uint8_t {
    Unary = 0,
    Binary = 1,
    Function = 2,
};

inline constexpr uint32_t MaxExprOverloadArgs = 3;

struct ExprOverload {
    ExpressionValueType result;
    uint8_t numArgs;
    ExpressionValueType args[MaxExprOverloadArgs];
    ExprFunction function;
};

struct ExprTableEntry {
    const char* name;
    // Binary operators: level 0 binds tighter than level 1.
    uint8_t level;
    std::span<const ExprOverload> overloads;
};

extern const std::span<const ExprTableEntry> exprUnaryOperators;
extern const std::span<const ExprTableEntry> exprBinaryOperators;
extern const std::span<const ExprTableEntry> exprFunctions;

// The table that instructions of the kind index into.
std::span<const ExprTableEntry> exprTable(ExprInstructionKind kind);

// Result type of an overload; the indices must name an existing overload.
ExpressionValueType exprOverloadResultType(ExprInstructionKind kind, uint32_t tableIndex, uint32_t overload);

} // namespace Ps
