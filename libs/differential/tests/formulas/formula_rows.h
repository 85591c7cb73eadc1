#pragma once

#include <span>
#include <vector>

// The formulas that the differential test runs on every path, over the inputs of the "Paths" set.
namespace PathsTest {

// Where a path parts from the runtime on a row, for a reason docs/contracts.md names. Each reason belongs
// to the paths its name names: the path computes the allowance's value ("may": that value or the
// runtime's).
enum class Reason {
    JsDoubles,               // JavaScript computes in doubles
    CsFoldsInDoubles,        // mcs folds the C# text's constant parts in doubles (both versions)
    Gpu33FlushesSubnormals,  // the GPU may flush values below the float range to zero: may
    Gpu33RewritesArithmetic, // the GPU's compiler may rewrite arithmetic: may
    RefusedByConverters,     // the runtime reads the formula; no converter does (no value)
    RefusedByGpu33,          // the GPU33 converter refuses it; the script targets compute it (no value)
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
