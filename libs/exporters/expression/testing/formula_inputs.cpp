/*
 * Supplies formula checks with fixed input tables, one per set, and a list of formula texts to be
 * refused. Both list builders go through inputValues and walk the chosen table from front to back,
 * so entry i means the same input in the values, the converter's list and the runtime's list. The
 * tables are constants with static storage, so callers get references and a span, not copies.
 */
#include "exporters/expression/testing/formula_inputs.h"

namespace FormulaTest {

namespace {

using namespace Short;

// No value is a half, where rounding rules of languages part.
const std::vector<InputValue> TreeInputs = {
    {"a", F, {1.75f}},
    {"b", F, {-0.625f}},
    {"v", V3, {1.5f, -0.5f, 2.75f}},
    {"dt", F, {0.0625f}},
};

// The refused formulas are read against these types, so changing one can make a refusal convert:
// "u + p" fails because u is a vec2 and p a vec3.
const std::vector<InputValue> TablesInputs = {
    {"a", F, {1.75f}},
    {"b", F, {-0.625f}},
    {"u", V2, {0.5f, -1.25f}},
    {"v", V2, {2.25f, 0.75f}},
    {"p", V3, {1.5f, -0.5f, 2.75f}},
    {"q", V3, {-0.75f, 1.25f, 0.375f}},
    {"r", Q, {0.5f, -0.5f, 0.5f, 0.5f}},
    {"dt", F, {0.0625f}},
};

const std::vector<InputValue> LettersInputs = {
    {"a", F, {1.75f}},
    {"b", F, {-0.625f}},
    {"c", F, {3.25f}},
    {"v", V2, {2.25f, 0.75f}},
    {"w", V2, {-1.5f, 0.25f}},
    {"p", V3, {1.5f, -0.5f, 2.75f}},
    {"q", V3, {-0.75f, 1.25f, 0.375f}},
    {"r", Q, {0.5f, -0.5f, 0.5f, 0.5f}},
    {"dt", F, {0.0625f}},
};

// The inputs of the formulas that every path runs: the values of the examples the paths once
// disagreed on, a half, a zero, numbers near the ends of the float range, and names that begin
// like numbers.
const std::vector<InputValue> PathsInputs = {
    {"a", F, {1.5f}},
    {"b", F, {-2.25f}},
    {"c", F, {3.25f}},
    {"h", F, {2.5f}},
    {"zero", F, {0.0f}},
    {"big", F, {3e38f}},
    {"tiny", F, {1e-30f}},
    {"u", V2, {0.5f, -1.25f}},
    {"w", V2, {-1.5f, 0.25f}},
    {"p", V3, {1.5f, -0.5f, 2.75f}},
    {"q", V3, {-0.75f, 1.25f, 0.375f}},
    {"r", Q, {0.5f, -0.5f, 0.5f, 0.5f}},
    {"influence", F, {0.125f}},
    {"inf", F, {7.0f}},
    {"nanScale", F, {-0.5f}},
    {"information", V3, {2.0f, -1.0f, 0.5f}},
    {"dt", F, {0.0625f}},
};

// Reasons for refusal include operand types without a row (u + p), letter case (Abs), argument
// count (abs()), a component the vector lacks (z(u)), quaternion arithmetic and unreadable syntax.
// The last entry ends in a UTF-8 no-break space, which is not skipped as a blank.
const char* const Refused[] = {
    "u + p",     "Abs(a)",     "abs()",   "xy(u)",         "z(u)",          "abs(u)",
    "dot(u, q)", "vec3(u, a)", "vec2(a)", "lerp(p, q, p)", "lerp(u, p, a)", "xyz(p)",
    "xx(p)",     "w(p)",       "u * p",   "u / p",         "p - u",         "-r",
    "r + r",     "r - r",      "r * r",   "r * a",         "a * r",         "r / a",
    "a / r",     "x(r)",       "",        "   ",           "info",          "1 +",
    "(a + b",    "a.x",        "a[0]",    "a^2",           "a % b",         "2a",
    "a b",       "A",          "sin(a)",  "min(a, b)",     "abs(a,)",       "abs(a",
    "a + u * p", "length(a)",  "norm(a)", "cross(u, v)",   "dot(a, b)",     "round(u)",
    "a\xC2\xA0",
};

} // namespace

const std::vector<InputValue>& inputValues(InputSet set)
{
    switch (set) {
    case InputSet::Tree: return TreeInputs;
    case InputSet::Tables: return TablesInputs;
    case InputSet::Letters: return LettersInputs;
    // Leaves for the return after the switch, so a value that names no set also gets a table.
    case InputSet::Paths: break;
    }
    return PathsInputs;
}

std::vector<Plm::ExprInput> converterInputs(InputSet set)
{
    std::vector<Plm::ExprInput> inputs;
    for (const InputValue& input : inputValues(set)) {
        // The name doubles as the code, so a converted formula refers to variables called a, b and
        // so on.
        inputs.push_back({input.name, input.type, input.name});
    }
    return inputs;
}

std::vector<Ps::ExpressionInput> runtimeInputs(InputSet set)
{
    std::vector<Ps::ExpressionInput> inputs;
    for (const InputValue& input : inputValues(set)) {
        // The values are dropped here; pair them by index with inputValues of the same set.
        inputs.push_back({input.name, input.type});
    }
    return inputs;
}

std::span<const char* const> refusedFormulas()
{
    return Refused;
}

} // namespace FormulaTest
