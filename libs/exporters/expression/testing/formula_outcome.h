#pragma once

#include "exporters/expression/expression_types.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace FormulaTest {

// What a converter made of a text: its code and type, or the offset where reading stopped.
struct Outcome {
    bool converted = false;
    std::string code; // or the offset where reading stopped
    Ps::ExpressionValueType type = Ps::ExpressionValueType::Float;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << (outcome.converted ? "converted " : "stopped at ") << outcome.code << " type "
               << static_cast<int>(outcome.type);
}

inline Outcome converted(const std::string& code, Ps::ExpressionValueType type = Ps::ExpressionValueType::Float)
{
    return {true, code, type};
}

inline Outcome stopped(int offset)
{
    return {false, std::to_string(offset), Ps::ExpressionValueType::Float};
}

// The converter's outcome for the text; the offset must be left alone on success.
template <class Converter>
Outcome outcomeOf(const std::string& text, const std::vector<Plm::ExprInput>& inputs)
{
    int32_t offset = -1;
    const std::optional<typename Converter::Result> result = Converter::convert(text, inputs, &offset);
    if (!result) {
        return stopped(offset);
    }
    EXPECT_EQ(offset, -1) << "the offset is only written on failure";
    return converted(result->code, result->type);
}

} // namespace FormulaTest
