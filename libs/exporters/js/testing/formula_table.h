#pragma once

#include "exporters/expression/expression_types.h"

#include "particle_system/expression/expression_types.h"

#include <span>
#include <string>
#include <vector>

namespace JsTest {

using Type = Ps::ExpressionValueType;

// One input of a table with the value it has when a converted formula runs; its JavaScript code
// is its name.
struct InputValue {
    const char* name;
    Type type;
    std::vector<float> value;
};

// The inputs a formula of the tables reads.
enum class InputSet {
    Tree,   // a, b float; v vec3; dt float
    Tables, // a, b float; u, v vec2; p, q vec3; r quat; dt float
};

const std::vector<InputValue>& inputValues(InputSet set);
// The converter's inputs of the set, in order, each with its name as its code.
std::vector<Plm::ExprInput> converterInputs(InputSet set);
// The runtime's inputs of the set, in order; the names live as long as the process.
std::vector<Ps::ExpressionInput> runtimeInputs(InputSet set);

struct Formula {
    const char* text;
    const char* code; // the JavaScript written for it
    Type type;
    InputSet set;
    // The same formula in the runtime's own spelling, where the two languages write it apart;
    // null when the text is the runtime's too.
    const char* runtimeText = nullptr;
};

// Formulas that convert, with their JavaScript and type; each also compiles in the CPU runtime.
std::span<const Formula> convertedFormulas();
// Formulas of the "Tables" inputs that do not convert.
std::span<const char* const> refusedFormulas();

} // namespace JsTest
