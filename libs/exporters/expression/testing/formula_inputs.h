#pragma once

#include "exporters/expression/expression_types.h"

#include "particle_system/expression/expression_types.h"

#include <span>
#include <vector>

// What the formula tables of the text targets share: the inputs a formula reads, with the values
// they have when a converted formula runs, and the formulas that no target converts.
namespace FormulaTest {

using Type = Ps::ExpressionValueType;

// One input of a table with its value; its code in a target's text is its name.
struct InputValue {
    const char* name;
    Type type;
    std::vector<float> value;
};

// The inputs a formula of the tables reads.
enum class InputSet {
    Tree,    // a, b float; v vec3; dt float
    Tables,  // a, b float; u, v vec2; p, q vec3; r quat; dt float
    Letters, // a, b, c float; v, w vec2; p, q vec3; r quat; dt float
    // a, b, c, h (a half), zero, big, tiny float; u, w vec2; p, q vec3; r quat; names that begin
    // like numbers: influence, inf, nanScale float, information vec3; dt float
    Paths,
};

// Every set, in order.
constexpr InputSet AllInputSets[] = {InputSet::Tree, InputSet::Tables, InputSet::Letters, InputSet::Paths};

// Short names for the tables.
namespace Short {
constexpr Type F = Type::Float;
constexpr Type V2 = Type::Vec2;
constexpr Type V3 = Type::Vec3;
constexpr Type Q = Type::Quat;
constexpr InputSet Tree = InputSet::Tree;
constexpr InputSet Tables = InputSet::Tables;
constexpr InputSet Letters = InputSet::Letters;
constexpr InputSet Paths = InputSet::Paths;
} // namespace Short

const std::vector<InputValue>& inputValues(InputSet set);
// The converter's inputs of the set, in order, each with its name as its code.
std::vector<Plm::ExprInput> converterInputs(InputSet set);
// The runtime's inputs of the set, in order; the names live as long as the process.
std::vector<Ps::ExpressionInput> runtimeInputs(InputSet set);

// A formula that converts, with the text a target writes for it and its type.
struct Formula {
    const char* text;
    const char* code;
    Type type;
    InputSet set;
    // The same formula in the runtime's own spelling, where the two languages write it apart;
    // null when the text is the runtime's too.
    const char* runtimeText = nullptr;
};

// Formulas of the "Tables" inputs that do not convert.
std::span<const char* const> refusedFormulas();

} // namespace FormulaTest
