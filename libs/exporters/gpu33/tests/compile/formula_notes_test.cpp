// Which formulas carry a note of what GPU33 may compute otherwise, and which do not: a table of each,
// at the edges of the ordinary size the notes take inputs to have.
#include "exporters/gpu33/compile/formula_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Plm::GPU33::NoteCode;
using Plm::GPU33::formulaNotes;

const std::vector<Plm::ExprInput> Inputs = {
    {"a", Ps::ExpressionValueType::Float, "a"},  {"b", Ps::ExpressionValueType::Float, "b"},
    {"dt", Ps::ExpressionValueType::Float, "dt"}, {"u", Ps::ExpressionValueType::Vec2, "u"},
    {"p", Ps::ExpressionValueType::Vec3, "p"},   {"q", Ps::ExpressionValueType::Vec3, "q"},
};

struct Case {
    const char* formula;
    std::vector<NoteCode> notes;
};

constexpr NoteCode Range = NoteCode::FloatRange;
constexpr NoteCode Regrouping = NoteCode::Regrouping;
constexpr NoteCode Precision = NoteCode::Precision;

const Case Cases[] = {
    // Formulas as artists write them: the inputs' own products, constants near 1, one constant a sum.
    {"a + b", {}},
    {"a * b + 1", {}},
    {"a * b * dt / a", {}},
    {"p + q * dt", {}},
    {"3.14159265 * a", {}},
    {"a * 0.5 - b / 3", {}},
    {"lerp(a, b, 0.25)", {}},
    {"lerp(p, q, a * dt) + q * length(u) / 2", {}},
    {"dot(p, q) * cross(p, q)", {}},
    {"round(a * 3) + floor(b) - sign(a)", {}},
    {"abs(b) * floor(a * 10) - 2 * -sign(b)", {}},
    {"-a + b", {}},
    {"a - b - 1", {}},
    // Constants alone, folded to what the preview computes; a division by an input.
    {"1 - 2 - 3", {}},
    {"1e-30 * 1e30", {}},
    {"1.5e-37 * 1e37", {}},
    {"3.4e38", {}},
    {"a / b", {}},
    {"a / (b - b * 0.5)", {}},
    // The edges of the constants' room: 2^-126 and 2^128 past the ordinary 2^-100 and 2^100.
    {"a * 2e-8", {}},
    {"a * 1e-8", {Range}},
    {"a * 2.5e8", {}},
    {"a * 3e8", {Range}},
    {"a / 4e7", {}},
    {"a / 1e8", {Range}},
    // Constants that take an ordinary value out of the range, in any order of the factors.
    {"((a * 1e-10) * 1e20) * 1e20", {Range}},
    {"a * 1e20 * 1e-20", {Range}},
    {"(a * 1e20) / 1e20", {Range}},
    {"sign(b * 1e-10)", {Range}},
    {"u * 1e-30 + u", {Range}},
    {"dot(p * 1e-20, q)", {Range}},
    {"lerp(a, b, 1e-30)", {Range}},
    // Constants beyond the range or below it, and a division by a zero constant.
    {"1e39", {Range}},
    {"a + 1e-40", {Range}},
    {"1.4e-45 * 1e30", {Range}},
    {"1e-20 * 1e-20", {Range}},
    {"a / 0", {Range}},
    // A term added and taken away, two constants beside another term.
    {"(a + b) - b", {Regrouping}},
    {"(a + 16777216) - 16777216", {Regrouping}},
    {"a / b - a / b", {Regrouping}},
    {"p - q + q", {Regrouping}},
    {"u + a - a", {Regrouping}},
    {"a + 1 + 2", {Regrouping}},
    {"-(a - 0.5) + 0.25", {Regrouping}},
    // normalize, whose precision GLSL leaves open.
    {"norm(p)", {Precision}},
    {"norm(u * 1e-30) - norm(u * 1e-30)", {Precision, Range, Regrouping}},
    // No note on what does not convert.
    {"sin(a)", {}},
    {"a / u", {}},
};

TEST(FormulaNotes, TheTableOfNotedAndUnnotedFormulas)
{
    for (const Case& c : Cases) {
        EXPECT_EQ(formulaNotes(c.formula, Inputs), c.notes) << c.formula;
    }
}

// Each node is weighed once: lerps nested in their third argument as deep as a formula may nest.
TEST(FormulaNotes, NestedLerpsAreWeighedOnce)
{
    std::string formula = "a";
    for (int depth = 0; depth < 120; ++depth) {
        formula = "lerp(a, b, " + formula + ")";
    }
    EXPECT_TRUE(formulaNotes(formula, Inputs).empty());
    EXPECT_EQ(formulaNotes("lerp(a, b, " + formula + " * 1e-30)", Inputs), std::vector<NoteCode>{Range});
}

} // namespace
