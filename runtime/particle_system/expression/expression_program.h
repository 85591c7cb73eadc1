#pragma once

#include "particle_system/expression/expression_types.h"

#include <cstddef>
#include <cstdint>

namespace Ps {

// Bytes of working memory the compiled program at `code` needs, from its 7-byte header.
uint32_t expressionDataSize(const uint8_t* code);

// Whether `size` bytes at `code` form exactly one program that prepare and run can use safely:
// known instructions and overloads, every slot inside the data area. For code read from a
// description, which the program does not otherwise check.
bool expressionCodeWellFormed(const uint8_t* code, uint32_t size);

// A compiled program laid out in working memory, ready to run. Running allocates nothing; the
// working memory holds the inputs and every intermediate value, so one program must not be run
// from two threads at once.
class ExpressionProgram {
public:
    // Lays the program out in `workingMemory`, which must hold expressionDataSize(code) bytes.
    // The code and the working memory must outlive the program; the code must come from the
    // compiler (it is not checked).
    void prepare(void* workingMemory, const uint8_t* code);

    uint32_t numInputs() const { return numInputs_; }
    ExpressionValueType inputType(uint32_t index) const;
    // Copies `size` bytes of the value at `source` into input `index`.
    void setInput(uint32_t index, const void* source, uint32_t size);

    // Evaluates every instruction in order.
    void run();

    const void* result() const { return result_; }
    ExpressionValueType resultType() const { return static_cast<ExpressionValueType>(resultType_); }
    uint32_t workingMemorySize() const { return memorySize_; }

private:
    uint8_t numInputs_ = 0;
    uint16_t numInstructions_ = 0;
    uint16_t numOperandRefs_ = 0;
    uint32_t memorySize_ = 0;
    std::byte* inputs_ = nullptr;
    std::byte* instructions_ = nullptr;
    uint8_t resultType_ = 0;
    const void* result_ = nullptr;
};

} // namespace Ps
