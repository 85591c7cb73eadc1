/*
 * Loads and runs the byte programs of the expression language. expressionDataSize tells how much
 * working memory a program needs, and expressionCodeWellFormed checks the bytes, which prepare
 * itself does not. prepare turns indices and offsets into direct pointers within that memory, laid
 * out as input records, instruction records, operand pointers and the data area. After that,
 * setInput fills input slots and run executes the instructions; both depend on prepare having been
 * called.
 */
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
// One byte for the number of inputs, then two each for instructions, operand references and data
// size.
constexpr uint32_t HeaderSize = 7;

uint32_t readU16(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8);
}

// Callers name T explicitly because it decides the width: store<int32_t> widens a single type byte
// to the four bytes that inputType loads.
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

// Reads only the header. One input and one binary instruction need the data size plus 16 + 24 + 2
// * 8 = 56 bytes.
uint32_t expressionDataSize(const uint8_t* code)
{
    const uint32_t numInputs = code[0];
    const uint32_t numInstructions = readU16(code + 1);
    const uint32_t numOperandRefs = readU16(code + 3);
    const uint32_t dataSize = readU16(code + 5);
    return dataSize + OperandRefSize * numOperandRefs + InputRecordSize * numInputs +
           InstructionRecordSize * numInstructions;
}

// Walks the code in the same order as prepare and checks the remaining length before each read, so
// it stops at the first part that is cut short.
bool expressionCodeWellFormed(const uint8_t* code, uint32_t size)
{
    const uint8_t* p = code;
    const uint8_t* const end = code + size;
    auto has = [&](uint32_t bytes) { return static_cast<uint32_t>(end - p) >= bytes; };
    if (!has(HeaderSize)) {
        return false;
    }
    const uint32_t numInputs = code[0];
    const uint32_t numInstructions = readU16(code + 1);
    const uint32_t numOperandRefs = readU16(code + 3);
    const uint32_t dataSize = readU16(code + 5);
    p += HeaderSize;
    // The whole value must lie inside the data area: with a data size of 12, a 4-byte value fits
    // at offset 8 but not at 9.
    auto slotFits = [&](uint32_t offset, uint32_t type) {
        return offset + expressionValueSize(static_cast<ExpressionValueType>(type)) <= dataSize;
    };

    for (uint32_t i = 0; i < numInputs; ++i, p += 3) {
        if (!has(3) || !slotFits(readU16(p + 1), p[0])) {
            return false;
        }
    }
    uint32_t operandRefs = 0;
    for (uint32_t i = 0; i < numInstructions; ++i) {
        // The kind has to be checked before exprTable is called, which would treat any larger
        // value as a function.
        if (!has(5) || p[0] > static_cast<uint8_t>(ExprInstructionKind::Function)) {
            return false;
        }
        const auto kind = static_cast<ExprInstructionKind>(p[0]);
        const std::span<const ExprTableEntry> table = exprTable(kind);
        if (p[1] >= table.size() || p[2] >= table[p[1]].overloads.size()) {
            return false;
        }
        const ExprOverload& overload = table[p[1]].overloads[p[2]];
        if (!slotFits(readU16(p + 3), static_cast<uint32_t>(overload.result))) {
            return false;
        }
        p += 5;
        if (!has(2u * overload.numArgs)) {
            return false;
        }
        for (uint32_t o = 0; o < overload.numArgs; ++o, p += 2) {
            if (!slotFits(readU16(p), static_cast<uint32_t>(overload.args[o]))) {
                return false;
            }
        }
        operandRefs += overload.numArgs;
    }
    // The header's count sets the room for operand pointers, and prepare writes one per argument.
    // If the real sum were larger, the pointers would run into the data area.
    if (operandRefs != numOperandRefs || !has(2)) {
        return false;
    }
    const uint32_t numConstants = readU16(p);
    p += 2;
    for (uint32_t i = 0; i < numConstants; ++i, p += 6) {
        if (!has(6) || !slotFits(readU16(p), static_cast<uint32_t>(ExpressionValueType::Float))) {
            return false;
        }
    }
    // The result's type and offset must be the last three bytes; extra bytes after them are
    // rejected.
    return has(3) && slotFits(readU16(p + 1), p[0]) && end - p == 3;
}

// Expects well-formed code and at least expressionDataSize(code) bytes of memory. The pointers
// stored are absolute, so the memory must stay in place while the program is used; the code bytes
// are not referred to afterwards.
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
        // operandRefs moves on through all instructions, so each one's pointers lie in a
        // consecutive run that starts here.
        store<void*>(record + 16, operandRefs);
        // Operators' overloads take one or two arguments by construction, so numArgs is the
        // operand count of every kind.
        p += 5;
        for (uint32_t o = 0; o < overload.numArgs; ++o, p += 2) {
            store<void*>(operandRefs, data + readU16(p));
            operandRefs += OperandRefSize;
        }
    }

    const uint32_t numConstants = readU16(p);
    p += 2;
    // Constants are written only once. The compiler gives each literal a slot that no instruction
    // writes to, so they survive repeated runs.
    for (uint32_t i = 0; i < numConstants; ++i, p += 6) {
        std::memcpy(data + readU16(p), p + 2, sizeof(float));
    }

    resultType_ = p[0];
    // For a formula that is just an input or a literal, this is that value's own slot and there
    // are no instructions.
    result_ = data + readU16(p + 1);
}

ExpressionValueType ExpressionProgram::inputType(uint32_t index) const
{
    return static_cast<ExpressionValueType>(load<int32_t>(inputs_ + InputRecordSize * index));
}

// Copies the value, so later changes to `source` have no effect until the next call. `index` must
// be below the number of inputs and `size` no larger than the slot, or neighbouring data is
// overwritten.
void ExpressionProgram::setInput(uint32_t index, const void* source, uint32_t size)
{
    std::memcpy(load<void*>(inputs_ + InputRecordSize * index + 8), source, size);
}

// One forward pass is enough, because the compiler emits the instructions that produce operands
// before the one that uses them. Its programs never write to input slots, so inputs keep their
// values between runs.
void ExpressionProgram::run()
{
    const std::byte* record = instructions_;
    for (uint32_t i = 0; i < numInstructions_; ++i, record += InstructionRecordSize) {
        const auto function = load<ExprFunction>(record);
        function(load<void*>(record + 8), load<ExprOperands>(record + 16));
    }
}

} // namespace Ps
