// Feeds arbitrary bytes to the expression language: as formula text to the compiler (with a
// fixed set of typed inputs), or as program code read from an effect description. A text that
// compiles must give code that the description check accepts; accepted code is laid out in
// working memory of exactly its stated size and run with input values taken from the bytes.
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/expression/expression_types.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace {

const Ps::ExpressionInput inputs[] = {
    {"a", Ps::ExpressionValueType::Float}, {"b", Ps::ExpressionValueType::Float},
    {"v", Ps::ExpressionValueType::Vec3}, {"p", Ps::ExpressionValueType::Vec2},
    {"q", Ps::ExpressionValueType::Quat}, {"dt", Ps::ExpressionValueType::Float},
};

void run(const uint8_t* code, const uint8_t* values, size_t valueBytes)
{
    const uint32_t size = Ps::expressionDataSize(code);
    // Exactly the stated size, at the 4-byte alignment a block allocator gives: the sanitizer
    // sees any access outside it.
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size + 4]);
    Ps::ExpressionProgram program;
    program.prepare(memory.get() + 4, code);
    for (uint32_t i = 0; i < program.numInputs(); ++i) {
        float value[4] = {};
        std::memcpy(value, values, std::min(valueBytes, sizeof(value)));
        program.setInput(i, value, Ps::expressionValueSize(program.inputType(i)));
    }
    program.run();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) {
        return 0;
    }
    const uint8_t* rest = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    if ((data[0] & 1) == 0) {
        const std::string_view text(reinterpret_cast<const char*>(rest), length);
        const Ps::CompiledExpression compiled(text, inputs, std::size(inputs));
        if (!compiled.isValid()) {
            return 0;
        }
        if (!Ps::expressionCodeWellFormed(compiled.code(), compiled.codeSize())) {
            std::abort();
        }
        run(compiled.code(), rest, length);
    } else if (Ps::expressionCodeWellFormed(rest, length)) {
        // The code as an effect description holds it: a copy of exactly its length.
        const std::vector<uint8_t> code(rest, rest + length);
        run(code.data(), rest, length);
    }
    return 0;
}
