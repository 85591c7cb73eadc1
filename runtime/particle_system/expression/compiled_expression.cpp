/*
 * Compiles a formula text into a compact byte program during construction. parseExpression
 * collects the operands and operators of one nesting level, parseOperand handles parentheses,
 * unary minus, calls, literals and inputs, and reduce turns each binary operator into an
 * instruction. Parsed values are tracked only as a type and an offset into a data area, which
 * exprAllocateSlot hands out. Instructions and literals gather in separate buffers; assemble joins
 * them behind a header once the parse has succeeded and fitsCodeFormat has accepted the sizes.
 */
#include "particle_system/expression/compiled_expression.h"

#include "particle_system/expression/expression_builtins.h"
#include "particle_system/expression/expression_text.h"

#include <cstring>
#include <limits>

namespace Ps {

namespace {

constexpr size_t MaxOperands = 256;
// One less than MaxOperands, because 255 binary operators join 256 operands.
constexpr size_t MaxOperators = 255;
constexpr size_t MaxArguments = 256;
// Nesting of parentheses, calls and unary minus; bounds the parser's recursion.
constexpr uint32_t MaxNestingDepth = 256;

// The program stores the number of inputs in one byte and its other counts and the offsets in two.
constexpr uint32_t MaxCodeInputs = std::numeric_limits<uint8_t>::max();
constexpr uint32_t MaxCodeField = std::numeric_limits<uint16_t>::max();

void putU8(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
}

// Low byte first, as readU16 in the program loader expects: 0x0102 becomes 02 01. Higher bits are
// dropped, so an offset that is too large is caught later by fitsCodeFormat.
void putU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Writes the bit pattern low byte first, so 1.0f becomes 00 00 80 3F. That is the memory layout of
// a little-endian host, which lets ExpressionProgram::prepare copy the four bytes straight into a
// slot.
void putFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

// Index of the first overload whose argument types equal `types` exactly, or -1.
template <typename Operand>
int findOverload(const ExprTableEntry& entry, const Operand* operands, size_t count)
{
    // Nothing is converted to make a call fit: a wrong count or type of arguments finds no
    // overload, and the callers then fail the compile.
    for (size_t i = 0; i < entry.overloads.size(); ++i) {
        const ExprOverload& overload = entry.overloads[i];
        if (overload.numArgs != count) {
            continue;
        }
        bool match = true;
        for (size_t a = 0; a < count && match; ++a) {
            match = overload.args[a] == operands[a].type;
        }
        if (match) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

CompiledExpression::CompiledExpression(std::string_view text, const ExpressionInput* inputs, uint32_t numInputs)
    : inputs_(inputs)
    , numInputs_(numInputs)
{
    // Inputs take the first slots, in array order, so their offsets do not depend on the text, and
    // an input the text never names still takes up room.
    inputOffsets_.reserve(numInputs);
    for (uint32_t i = 0; i < numInputs; ++i) {
        inputOffsets_.push_back(exprAllocateSlot(inputs[i].type));
    }

    pos_ = text.data();
    end_ = text.data() + text.size();
    OperandList value;
    // Text after the point where the outermost expression stops is ignored.
    if (parseExpression(value) && fitsCodeFormat()) {
        // A failed parse can leave instructions and constants behind, but result_ and code_ stay
        // empty, and validity is judged by result_ alone.
        result_ = value.front();
        assemble();
    }
    inputs_ = nullptr;
    pos_ = end_ = nullptr;
}

boost::optional<ExpressionValueType> CompiledExpression::outputType() const
{
    if (!result_) {
        return boost::none;
    }
    return result_->type;
}

// On success appends one operand to `out` and leaves pos_ at the end of the text, a ')' or a ',';
// the caller decides which of these it accepts.
bool CompiledExpression::parseExpression(OperandList& out)
{
    if (depth_ == MaxNestingDepth) {
        return false;
    }
    ++depth_;
    // Lowers the depth on every return below. The limit check above returns before the count is
    // raised, so it needs no matching decrement.
    struct DepthGuard {
        uint32_t& depth;
        ~DepthGuard() { --depth; }
    } guard{depth_};

    pos_ = skipSpaces(pos_, end_);
    if (pos_ == end_) {
        return false;
    }
    OperandList operands;
    std::vector<uint8_t> operators;
    if (!parseOperand(operands)) {
        return false;
    }
    while (pos_ != end_ && *pos_ != ')' && *pos_ != ',') {
        const char* opEnd = tokenEnd(pos_, end_);
        const int op = findExprToken(exprBinaryOperators, pos_, opEnd);
        if (op < 0 || operators.size() == MaxOperators) {
            return false;
        }
        operators.push_back(static_cast<uint8_t>(op));
        pos_ = skipSpaces(opEnd, end_);
        if (pos_ == end_ || *pos_ == ')') {
            return false;
        }
        if (!parseOperand(operands)) {
            return false;
        }
    }
    // Level 0 must be folded first to give it precedence. For 1 + 2 * 3 the first pass skips + and
    // replaces 2 and 3 by the slot of their product; the second pass then adds 1 and that slot.
    if (!reduce(operands, operators, 0) || !reduce(operands, operators, 1)) {
        return false;
    }
    if (out.size() == MaxOperands) {
        return false;
    }
    out.push_back(operands.front());
    return true;
}

// Folds the operators of one level in place. There is always one more operand than operators, so
// operands[i] and operands[i + 1] are the two sides of operators[i].
bool CompiledExpression::reduce(OperandList& operands, std::vector<uint8_t>& operators, uint8_t level)
{
    size_t i = 0;
    while (i < operators.size()) {
        const uint8_t op = operators[i];
        const ExprTableEntry& entry = exprBinaryOperators[op];
        if (entry.level != level) {
            ++i;
            continue;
        }
        const int overload = findOverload(entry, &operands[i], 2);
        if (overload < 0) {
            return false;
        }
        const ExpressionValueType type = entry.overloads[overload].result;
        const uint32_t offset = exprAllocateSlot(type);
        // The instruction must be emitted before operands[i] is overwritten, since it reads the
        // offsets of both sides.
        exprEmitInstruction(ExprInstructionKind::Binary, op, overload, offset, &operands[i], 2);
        operands[i] = Operand{type, offset};
        operands.erase(operands.begin() + static_cast<ptrdiff_t>(i) + 1);
        // The index stays where it is, so the result becomes the left side of the next operator: 8
        // - 3 - 2 is computed as (8 - 3) - 2 = 3.
        operators.erase(operators.begin() + static_cast<ptrdiff_t>(i));
    }
    return true;
}

// Tries the forms in a fixed order: parenthesis, unary minus, function, number, input. A token
// that matches a function is therefore never looked up as an input. The caller must make sure that
// pos_ is not at the end.
bool CompiledExpression::parseOperand(OperandList& out)
{
    if (*pos_ == '(') {
        ++pos_;
        // The inner expression adds its single operand directly to `out`, so a parenthesized part
        // looks like any other operand to reduce. Stopping at a ',' here is an error.
        if (!parseExpression(out) || pos_ == end_ || *pos_ != ')') {
            return false;
        }
        ++pos_;
    } else {
        const char* tokEnd = tokenEnd(pos_, end_);
        const int function = findExprToken(exprFunctions, pos_, tokEnd);
        if (tokEnd - pos_ == 1 && *pos_ == '-') {
            // Unary minus applies to the whole expression that follows, not to one operand.
            pos_ = tokEnd;
            // With `a * - b + c` the inner parse takes `b + c`, so the result is a * -(b + c).
            OperandList inner;
            if (!parseExpression(inner)) {
                return false;
            }
            const ExprTableEntry& entry = exprUnaryOperators[0];
            const int overload = findOverload(entry, inner.data(), 1);
            if (overload < 0) {
                return false;
            }
            const ExpressionValueType type = entry.overloads[overload].result;
            const uint32_t offset = exprAllocateSlot(type);
            exprEmitInstruction(ExprInstructionKind::Unary, 0, overload, offset, inner.data(), 1);
            if (out.size() == MaxOperands) {
                return false;
            }
            out.push_back(Operand{type, offset});
        } else if (function >= 0) {
            pos_ = skipSpaces(tokEnd, end_);
            if (pos_ == end_ || *pos_ != '(') {
                return false;
            }
            ++pos_;
            OperandList args;
            for (;;) {
                // Each round adds one argument. An expression stops at the end, a ')' or a ',', so
                // once the first two are ruled out the character skipped below is the comma.
                if (args.size() == MaxArguments || !parseExpression(args) || pos_ == end_) {
                    return false;
                }
                if (*pos_ == ')') {
                    ++pos_;
                    break;
                }
                ++pos_; // ','
            }
            const ExprTableEntry& entry = exprFunctions[function];
            const int overload = findOverload(entry, args.data(), args.size());
            if (overload < 0) {
                return false;
            }
            const ExpressionValueType type = entry.overloads[overload].result;
            const uint32_t offset = exprAllocateSlot(type);
            exprEmitInstruction(ExprInstructionKind::Function, function, overload, offset, args.data(),
                                static_cast<uint32_t>(args.size()));
            if (out.size() == MaxOperands) {
                return false;
            }
            out.push_back(Operand{type, offset});
        } else {
            const char* numberEnd;
            const double number = parseNumber(pos_, end_, &numberEnd);
            if (numberEnd != pos_) {
                // A literal needs no instruction: its value is written to its slot when the
                // program is prepared. Equal literals are not merged, so 2 * 2 uses two constant
                // slots.
                const uint32_t offset = exprAllocateSlot(ExpressionValueType::Float);
                constants_.push_back(Constant{ExpressionValueType::Float, offset, static_cast<float>(number)});
                pos_ = numberEnd;
                if (out.size() == MaxOperands) {
                    return false;
                }
                out.push_back(Operand{ExpressionValueType::Float, offset});
            } else {
                const int input =
                    findExprToken(std::span<const ExpressionInput>(inputs_, numInputs_), pos_, tokEnd);
                if (input < 0 || out.size() == MaxOperands) {
                    return false;
                }
                pos_ = tokEnd;
                // Every mention of an input refers to the one slot reserved for it in the
                // constructor.
                out.push_back(Operand{inputs_[input].type, inputOffsets_[input]});
            }
        }
    }
    // Leaves pos_ on the next operator, ')' or ',' or at the end, which is what the loop in
    // parseExpression tests for.
    pos_ = skipSpaces(pos_, end_);
    return true;
}

// Slots are handed out one after another and never reused, so a result cannot overwrite a value
// that a later instruction still needs.
uint32_t CompiledExpression::exprAllocateSlot(ExpressionValueType type)
{
    const uint32_t offset = dataSize_;
    dataSize_ += expressionValueSize(type);
    return offset;
}

// Takes 5 bytes plus 2 per operand. The operand count is not stored, because the overload implies
// it.
void CompiledExpression::exprEmitInstruction(ExprInstructionKind kind, uint32_t tableIndex, uint32_t overload,
                                             uint32_t resultOffset, const Operand* operands, uint32_t numOperands)
{
    putU8(instructions_, static_cast<uint8_t>(kind));
    putU8(instructions_, tableIndex);
    putU8(instructions_, overload);
    putU16(instructions_, resultOffset);
    for (uint32_t i = 0; i < numOperands; ++i) {
        putU16(instructions_, operands[i].offset);
    }
    ++instructionCount_;
    operandRefCount_ += numOperands;
}

bool CompiledExpression::fitsCodeFormat() const
{
    // Every offset lies below the data size, so checking the size covers them.
    return numInputs_ <= MaxCodeInputs && dataSize_ <= MaxCodeField && instructionCount_ <= MaxCodeField &&
           operandRefCount_ <= MaxCodeField && constants_.size() <= MaxCodeField;
}

// Writes header, inputs, instructions, constants and result, in the order the loader reads them.
// For `a + 1` with one float input that is 7 + 3 + 9 + 2 + 6 + 3 = 30 bytes.
void CompiledExpression::assemble()
{
    code_.reserve(7 + 3 * numInputs_ + instructions_.size() + 2 + 6 * constants_.size() + 3);
    putU8(code_, numInputs_);
    putU16(code_, instructionCount_);
    putU16(code_, operandRefCount_);
    putU16(code_, dataSize_);
    for (uint32_t i = 0; i < numInputs_; ++i) {
        putU8(code_, static_cast<uint32_t>(inputs_[i].type));
        putU16(code_, inputOffsets_[i]);
    }
    code_.insert(code_.end(), instructions_.begin(), instructions_.end());
    putU16(code_, static_cast<uint32_t>(constants_.size()));
    for (const Constant& constant : constants_) {
        putU16(code_, constant.offset);
        putFloat(code_, constant.value);
    }
    putU8(code_, static_cast<uint32_t>(result_->type));
    putU16(code_, result_->offset);
}

} // namespace Ps
