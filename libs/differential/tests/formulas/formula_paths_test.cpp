// Every formula of the table computes one value on every path that exports it: the CPU runtime (the
// preview, and the reference), the JavaScript text in node, the C# text of each format version
// under mono and the GPU33 text on Mesa, within a few float steps. Where a path parts from the
// runtime for a reason docs/contracts.md names, the row declares it for the paths of that reason. A
// formula GPU33 computes otherwise, or may, carries the GPU33 target's note on its block.
#include "differential/tests/formulas/formula_rows.h"
#include "differential/tests/formulas/mesa_runner.h"

#include "exporters/cs/expression_converter.h"
#include "exporters/cs/testing/mono_harness.h"
#include "exporters/gpu33/compile/formula_notes.h"
#include "exporters/gpu33/expression_converter.h"
#include "exporters/js/expression_converter.h"
#include "exporters/js/testing/node_runner.h"

#include "gl/testing/gl_test.h"

#include "particle_system/testing/expression_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FormulaTest::InputSet;
using FormulaTest::Type;
using PathsTest::Allowance;
using PathsTest::FormulaRow;
using PathsTest::Reason;

constexpr InputSet Set = InputSet::Paths;

// The paths besides the runtime.
enum class Path { Js, Cs10, Cs11, Gpu33 };

// A converter's text of a row, or nothing where it refuses the row.
using Texts = std::vector<std::optional<std::string>>;

// What a path computed for each row: the components, or nothing where it has no text of the row.
struct PathValues {
    Path path;
    std::string name;
    Texts texts;
    std::vector<std::optional<std::vector<double>>> values;
};

// The largest difference from the runtime's value, relative to it, that a path may show without a
// declared reason: two float steps (2^-23 apart at 1). Honest rows need less than one: up to
// 9.7e-8, as JavaScript rounds each operation to a double, not to a float, and the C# stub's
// helpers compute some in doubles.
constexpr double Tolerance = 0x1p-22;

// Both NaN, the same infinity, or finite and within the tolerance (zero only for zero).
bool agrees(double actual, double expected)
{
    if (std::isnan(actual) || std::isnan(expected)) {
        return std::isnan(actual) && std::isnan(expected);
    }
    if (std::isinf(actual) || std::isinf(expected)) {
        return actual == expected;
    }
    return std::fabs(actual - expected) <= Tolerance * std::fabs(expected);
}

bool agrees(const std::vector<double>& actual, const std::vector<double>& expected)
{
    if (actual.size() != expected.size()) {
        return false;
    }
    for (size_t c = 0; c < expected.size(); ++c) {
        if (!agrees(actual[c], expected[c])) {
            return false;
        }
    }
    return true;
}

std::string shown(const std::vector<double>& values)
{
    std::ostringstream out;
    out.precision(9);
    for (const double value : values) {
        out << value << " ";
    }
    return out.str();
}

template <class Converter>
Texts scriptTexts(std::span<const FormulaRow> rows)
{
    Texts texts;
    for (const FormulaRow& row : rows) {
        const auto result = Converter::convert(row.text, FormulaTest::converterInputs(Set));
        texts.push_back(result ? std::optional<std::string>(result->code) : std::nullopt);
    }
    return texts;
}

// The rows a path has text for, each with its text, and where they came from.
struct Batch {
    std::vector<std::pair<std::string, InputSet>> codes;
    std::vector<size_t> rows;
};

Batch batchOf(const Texts& texts)
{
    Batch batch;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i]) {
            batch.codes.emplace_back(*texts[i], Set);
            batch.rows.push_back(i);
        }
    }
    return batch;
}

PathValues inNode(const Texts& texts)
{
    PathValues path{Path::Js, "JavaScript in node", texts,
                    std::vector<std::optional<std::vector<double>>>(texts.size())};
    const Batch batch = batchOf(texts);
    const std::vector<std::string> lines = JsTest::runInNode(batch.codes);
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        if (lines[i].rfind("error", 0) == 0 || lines[i].empty()) {
            ADD_FAILURE() << "node: " << batch.codes[i].first << ": " << lines[i];
            continue;
        }
        path.values[batch.rows[i]] = JsTest::numbers(lines[i]);
    }
    return path;
}

PathValues underMono(Path which, std::string name, const Texts& texts, const std::vector<Type>& types)
{
    PathValues path{which, std::move(name), texts, std::vector<std::optional<std::vector<double>>>(texts.size())};
    const Batch batch = batchOf(texts);
    const std::vector<CsTest::PrintedValue> printed = CsTest::runExpressions(batch.codes);
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        if (!printed[i].error.empty() || printed[i].kind != CsTest::printedKind(types[batch.rows[i]])) {
            ADD_FAILURE() << path.name << ": " << batch.codes[i].first << " printed a " << printed[i].kind << " "
                          << printed[i].error;
            continue;
        }
        path.values[batch.rows[i]] = printed[i].components;
    }
    return path;
}

PathValues onMesa(std::span<const FormulaRow> rows, const std::vector<Type>& types)
{
    using Plm::GPU33::ExpressionConverter;
    PathValues path{Path::Gpu33, "GPU33 on Mesa", {}, std::vector<std::optional<std::vector<double>>>(rows.size())};
    std::vector<std::pair<std::string, Type>> formulas;
    std::vector<size_t> rowOf;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto result = ExpressionConverter::convert(rows[i].text, FormulaTest::converterInputs(Set));
        path.texts.push_back(result ? std::optional<std::string>(result->second) : std::nullopt);
        if (result) {
            EXPECT_EQ(result->first, types[i]) << rows[i].text << " as " << result->second;
            formulas.emplace_back(result->second, types[i]);
            rowOf.push_back(i);
        }
    }
    const std::vector<std::vector<float>> values = PathsTest::runOnMesa(formulas, Set);
    for (size_t i = 0; i < rowOf.size(); ++i) {
        path.values[rowOf[i]] = std::vector<double>(values[i].begin(), values[i].end());
    }
    return path;
}

bool declares(const FormulaRow& row, Reason reason)
{
    return std::any_of(row.allowances.begin(), row.allowances.end(),
                       [reason](const Allowance& allowance) { return allowance.reason == reason; });
}

// The notes the GPU33 target puts on the row's block for what GLSL may compute otherwise.
std::vector<Plm::GPU33::NoteCode> gpu33Notes(const FormulaRow& row)
{
    return Plm::GPU33::formulaNotes(row.text, FormulaTest::converterInputs(Set));
}

bool notes(const std::vector<Plm::GPU33::NoteCode>& codes, Plm::GPU33::NoteCode code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Whether the path converts the row.
bool converts(Path path, const FormulaRow& row)
{
    return !declares(row, Reason::RefusedByConverters)
           && !(path == Path::Gpu33 && declares(row, Reason::RefusedByGpu33));
}

// Whether the reason belongs to the path; `may`: the path may also compute the runtime's value.
bool belongs(Reason reason, Path path, bool& may)
{
    may = false;
    switch (reason) {
    case Reason::JsDoubles: return path == Path::Js;
    case Reason::CsFoldsInDoubles: return path == Path::Cs10 || path == Path::Cs11;
    case Reason::Gpu33FlushesSubnormals:
    case Reason::Gpu33RewritesArithmetic: may = true; return path == Path::Gpu33;
    case Reason::RefusedByConverters:
    case Reason::RefusedByGpu33: break;
    }
    return false;
}

// The values the path may compute for the row: the one its declared reason gives, or the runtime's.
std::vector<std::vector<double>> allowedValues(const FormulaRow& row, Path path, const std::vector<double>& runtime)
{
    std::vector<std::vector<double>> allowed;
    bool runtimeAllowed = true;
    for (const Allowance& allowance : row.allowances) {
        bool may = false;
        if (belongs(allowance.reason, path, may)) {
            allowed.push_back(allowance.value);
            runtimeAllowed = runtimeAllowed && may;
        }
    }
    if (runtimeAllowed) {
        allowed.push_back(runtime);
    }
    return allowed;
}

class FormulaPaths : public gl::testing::GlTest {};

TEST_F(FormulaPaths, EveryPathComputesWhatTheRuntimeComputes)
{
    const std::span<const FormulaRow> rows = PathsTest::formulaRows();
    EXPECT_GE(rows.size(), 100u);

    // The runtime, which the preview runs: the reference.
    const std::vector<Ps::ExpressionInput> inputs = FormulaTest::runtimeInputs(Set);
    std::vector<std::vector<float>> inputValues;
    for (const FormulaTest::InputValue& input : FormulaTest::inputValues(Set)) {
        inputValues.push_back(input.value);
    }
    std::vector<Type> types;
    std::vector<std::vector<double>> expected;
    for (const FormulaRow& row : rows) {
        const Ps::CompiledExpression compiled(row.text, inputs.data(), static_cast<uint32_t>(inputs.size()));
        ASSERT_TRUE(compiled.isValid()) << "the runtime refuses " << row.text;
        types.push_back(*compiled.outputType());
        const std::vector<float> value = ExprTest::evaluate(compiled, inputValues);
        expected.emplace_back(value.begin(), value.end());
    }

    const std::vector<PathValues> paths = {
        inNode(scriptTexts<Plm::Js::V1_0::ExpressionConverter>(rows)),
        underMono(Path::Cs10, "C# 1.0 under mono", scriptTexts<Plm::Cs::V1_0::ExpressionConverter>(rows), types),
        underMono(Path::Cs11, "C# 1.1 under mono", scriptTexts<Plm::Cs::V1_1::ExpressionConverter>(rows), types),
        onMesa(rows, types),
    };

    for (size_t i = 0; i < rows.size(); ++i) {
        const FormulaRow& row = rows[i];
        SCOPED_TRACE(testing::Message() << "formula \"" << row.text << "\", the runtime computes "
                                        << shown(expected[i]));
        for (const PathValues& path : paths) {
            SCOPED_TRACE(path.name);
            const bool converted = path.texts[i].has_value();
            EXPECT_EQ(converted, converts(path.path, row));
            if (!converted || !path.values[i]) {
                continue;
            }
            const std::vector<double>& got = *path.values[i];
            const std::vector<std::vector<double>> allowed = allowedValues(row, path.path, expected[i]);
            const bool same = std::any_of(allowed.begin(), allowed.end(),
                                          [&](const std::vector<double>& want) { return agrees(got, want); });
            std::ostringstream wanted;
            for (const std::vector<double>& want : allowed) {
                wanted << "[" << shown(want) << "] ";
            }
            // A path of a declared reason that always holds computes something else than the runtime.
            for (const Allowance& allowance : row.allowances) {
                bool may = false;
                if (belongs(allowance.reason, path.path, may) && !may) {
                    EXPECT_NE(allowance.value, expected[i]) << "declared needlessly";
                }
            }
            EXPECT_TRUE(same) << *path.texts[i] << " computes " << shown(got) << "where " << wanted.str()
                              << "is expected";
            // What a user sees differ is told on the block.
            if (path.path == Path::Gpu33 && !agrees(got, expected[i])) {
                EXPECT_FALSE(gpu33Notes(row).empty()) << *path.texts[i] << " computes " << shown(got)
                                                      << "on GPU33 and its formula carries no note";
            }
        }
    }
}

// A row that declares what GLSL may compute otherwise carries the note of its reason: values below
// the float range flushed, arithmetic rewritten (constants folded or regrouped, a term cancelled).
TEST(FormulaPathsTable, RowsGpu33MayComputeOtherwiseCarryTheirNote)
{
    using Plm::GPU33::NoteCode;
    size_t declared = 0;
    for (const FormulaRow& row : PathsTest::formulaRows()) {
        const std::vector<NoteCode> codes = gpu33Notes(row);
        if (declares(row, Reason::Gpu33FlushesSubnormals)) {
            ++declared;
            EXPECT_TRUE(notes(codes, NoteCode::FloatRange)) << row.text;
        }
        if (declares(row, Reason::Gpu33RewritesArithmetic)) {
            ++declared;
            EXPECT_TRUE(notes(codes, NoteCode::FloatRange) || notes(codes, NoteCode::Regrouping)) << row.text;
        }
    }
    EXPECT_GE(declared, 6u);
}

} // namespace
