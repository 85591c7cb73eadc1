#include "particle_system/expression/expression_program.h"

#include "particle_system/expression/expression_builtins.h"

#include <cstring>

namespace Ps {

namespace {

static_assert(sizeof(void*) == 8, "the working-memory layout assumes 8-byte pointers");

// Working-memory records. The memory is only guaranteed 4-byte alignment, so the records are
// accessed byte-wise.
constexpr uint32_t InputRecordSize = 16;       // int32 type, 4 unused, pointer to the slot
constexpr uint32_t InstructionRecordSize = 24; // function, result slot, first operand pointer
constexpr uint32_t OperandRefSize = 8;
constexpr uint32_t HeaderSize = 7;

uint32_t readU16(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8);
}

template <typename T>
void store(std::byte* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

template <typename T>
T load(const std::byte* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

} // namespace

uint32_t expressionDataSize(const uint8_t* code)
{
    const uint32_t numInputs = code[0];
    const uint32_t numInstructions = readU16(code + 1);
    const uint32_t numOperandRefs = readU16(code + 3);
    const uint32_t dataSize = readU16(code + 5);
    return dataSize + OperandRefSize * numOperandRefs + InputRecordSize * numInputs +
           InstructionRecordSize * numInstructions;
}

void ExpressionProgram::prepare(void* workingMemory, const uint8_t* code)
{
    numInputs_ = code[0];
    numInstructions_ = static_cast<uint16_t>(readU16(code + 1));
    numOperandRefs_ = static_cast<uint16_t>(readU16(code + 3));
    memorySize_ = expressionDataSize(code);

    std::byte* memory = static_cast<std::byte*>(workingMemory);
    inputs_ = memory;
    instructions_ = inputs_ + InputRecordSize * numInputs_;
    std::byte* operandRefs = instructions_ + InstructionRecordSize * numInstructions_;
    std::byte* data = operandRefs + OperandRefSize * numOperandRefs_;

    const uint8_t* p = code + HeaderSize;
    for (uint32_t i = 0; i < numInputs_; ++i, p += 3) {
        std::byte* record = inputs_ + InputRecordSize * i;
        store<int32_t>(record, p[0]);
        store<int32_t>(record + 4, 0);
        store<void*>(record + 8, data + readU16(p + 1));
    }

    for (uint32_t i = 0; i < numInstructions_; ++i) {
        const auto kind = static_cast<ExprInstructionKind>(p[0]);
        const ExprOverload& overload = exprTable(kind)[p[1]].overloads[p[2]];
        std::byte* record = instructions_ + InstructionRecordSize * i;
        store<ExprFunction>(record, overload.function);
        store<void*>(record + 8, data + readU16(p + 3));
        store<void*>(record + 16, operandRefs);
        const uint32_t numOperands =
            kind == ExprInstructionKind::Unary ? 1 : (kind == ExprInstructionKind::Binary ? 2 : overload.numArgs);
        p += 5;
        for (uint32_t o = 0; o < numOperands; ++o, p += 2) {
            store<void*>(operandRefs, data + readU16(p));
            operandRefs += OperandRefSize;
        }
    }

    const uint32_t numConstants = readU16(p);
    p += 2;
    for (uint32_t i = 0; i < numConstants; ++i, p += 6) {
        std::memcpy(data + readU16(p), p + 2, sizeof(float));
    }

    resultType_ = p[0];
    result_ = data + readU16(p + 1);
}

ExpressionValueType ExpressionProgram::inputType(uint32_t index) const
{
    return static_cast<ExpressionValueType>(load<int32_t>(inputs_ + InputRecordSize * index));
}

void ExpressionProgram::setInput(uint32_t index, const void* source, uint32_t size)
{
    std::memcpy(load<void*>(inputs_ + InputRecordSize * index + 8), source, size);
}

void ExpressionProgram::run()
{
    const std::byte* record = instructions_;
    for (uint32_t i = 0; i < numInstructions_; ++i, record += InstructionRecordSize) {
        const auto function = load<ExprFunction>(record);
        function(load<void*>(record + 8), load<ExprOperands>(record + 16));
    }
}

} // namespace Ps
