#pragma once

#include <span>
#include <vector>

// The formulas that the differential test runs on every path, over the inputs of the "Paths" set.
namespace PathsTest {

// Where a path parts from the runtime on a row, for a reason the README names. Each reason belongs
// to the paths it names.
enum class Reason {
    JsDoubles,              // JavaScript computes in doubles: it computes `value`
    CsFoldsInDoubles,       // mcs folds the C# text's constant parts in doubles: both versions compute `value`
    Gpu33FlushesSubnormals, // the GPU may flush values below the float range to zero: it may compute `value`
    Gpu33RewritesArithmetic, // the GPU's compiler may rewrite arithmetic: it may compute `value`
    RefusedByConverters,    // the runtime reads the formula; no converter does
    RefusedByGpu33,         // the GPU33 converter refuses it; the script targets compute it
};

struct Allowance {
    Reason reason;
    std::vector<double> value = {};
};

struct FormulaRow {
    const char* text;
    std::vector<Allowance> allowances = {};
};

std::span<const FormulaRow> formulaRows();

} // namespace PathsTest
