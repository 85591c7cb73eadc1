#pragma once

#include <span>
#include <vector>

// The formulas that the differential test runs on every path, over the inputs of the "Paths" set.
namespace PathsTest {

// Where the paths part on a formula, for a reason the README names.
enum class Parting {
    None,                // every path computes the runtime's value
    JsDoubles,           // JavaScript computes in doubles: `value` is what it computes
    FoldedInDoubles,     // constants alone: JavaScript, and mcs folding the C# text, compute `value` in doubles
    RefusedByConverters, // the runtime reads the formula; no converter does
    RefusedByGpu33,      // the GPU33 converter refuses it; the script targets compute it
};

struct FormulaRow {
    const char* text;
    Parting parting = Parting::None;
    std::vector<double> value = {};
};

std::span<const FormulaRow> formulaRows();

} // namespace PathsTest
