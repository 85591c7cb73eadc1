// Every formula of the table computes one value on every path that exports it: the CPU runtime (the
// preview, and the reference), the JavaScript text in node, the C# text of each format version
// under mono and the GPU33 text on Mesa. Where a path parts from the runtime for a reason the
// README names, the row says how.
#include "formula_rows.h"
#include "mesa_runner.h"

#include "exporters/cs/expression_converter.h"
#include "exporters/cs/testing/mono_harness.h"
#include "exporters/gpu33/expression_converter.h"
#include "exporters/js/expression_converter.h"
#include "exporters/js/testing/node_runner.h"

#include "particle_system/testing/expression_test_support.h"

#include "gl/testing/gl_test.h"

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
using PathsTest::FormulaRow;
using PathsTest::Parting;

constexpr InputSet Set = InputSet::Paths;

// A converter's text of a row, or nothing where it refuses the row.
using Texts = std::vector<std::optional<std::string>>;

// What a path computed for each row: the components, or nothing where it has no text of the row.
struct PathValues {
    std::string name;
    // Both vectors hold one entry per table row, in table order, so a row's index reads either. A
    // row with a text but no value is one whose run failed.
    Texts texts;
    std::vector<std::optional<std::vector<double>>> values;
};

// Both NaN, the same infinity, or finite and within a float's tolerance.
bool agrees(double actual, double expected)
{
    if (std::isnan(actual) || std::isnan(expected)) {
        return std::isnan(actual) && std::isnan(expected);
    }
    // Infinities have to be settled before the tolerance: an infinite expected value makes the
    // tolerance infinite too, so a finite actual value such as 3 would pass below.
    if (std::isinf(actual) || std::isinf(expected)) {
        return actual == expected;
    }
    // The tolerance is relative above 1 and absolute below it: an expected 200 allows a difference
    // of 0.002, an expected 0.001 allows 0.00001, so results near zero are not held to a tiny
    // relative error.
    return std::fabs(actual - expected) <= 1e-5 * std::max(1.0, std::fabs(expected));
}

std::string shown(const std::vector<double>& values)
{
    std::ostringstream out;
    // Nine significant digits tell any two different floats apart. The text ends with a space
    // after the last value, which the failure message at the end of the test counts on.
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
    // Runs parallel to codes: rows[k] is the table index of codes[k]. With texts for rows 0 and 2
    // but not 1, rows is {0, 2}, and the second result belongs to values[2].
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
    PathValues path{"JavaScript in node", texts, std::vector<std::optional<std::vector<double>>>(texts.size())};
    const Batch batch = batchOf(texts);
    const std::vector<std::string> lines = JsTest::runInNode(batch.codes);
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        // A line that begins with "error" or is empty is reported here and leaves the row's value
        // empty, so the comparison later skips the row instead of failing it twice.
        if (lines[i].rfind("error", 0) == 0 || lines[i].empty()) {
            ADD_FAILURE() << "node: " << batch.codes[i].first << ": " << lines[i];
            continue;
        }
        path.values[batch.rows[i]] = JsTest::numbers(lines[i]);
    }
    return path;
}

const char* monoKind(Type type)
{
    switch (type) {
    case Type::Float: return "f";
    case Type::Vec2: return "v2";
    case Type::Vec3: return "v3";
    case Type::Quat: break;
    }
    return "q";
}

PathValues underMono(std::string name, const Texts& texts, const std::vector<Type>& types)
{
    PathValues path{std::move(name), texts, std::vector<std::optional<std::vector<double>>>(texts.size())};
    const Batch batch = batchOf(texts);
    const std::vector<CsTest::PrintedValue> printed = CsTest::runExpressions(batch.codes);
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        // The kind has to match the runtime's output type as well: a Vec3 row that prints anything
        // but v3 fails here, before its components are compared.
        if (!printed[i].error.empty() || printed[i].kind != monoKind(types[batch.rows[i]])) {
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
    PathValues path{"GPU33 on Mesa", {}, std::vector<std::optional<std::vector<double>>>(rows.size())};
    std::vector<std::pair<std::string, Type>> formulas;
    // Conversion and batching share one pass here, because the GPU33 converter also returns a type
    // to check. path.texts gets an entry for each row, while formulas and rowOf grow only for
    // converted rows, so rowOf leads a result back to its row.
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

// Whether the path converts a row of the parting.
bool converts(const PathValues& path, Parting parting)
{
    switch (parting) {
    case Parting::RefusedByConverters: return false;
    // Paths are told apart by how their names begin, so the name set in onMesa has to keep its
    // GPU33 prefix.
    case Parting::RefusedByGpu33: return path.name.rfind("GPU33", 0) != 0;
    case Parting::None:
    case Parting::JsDoubles:
    case Parting::FoldedInDoubles: break;
    }
    return true;
}

class FormulaPaths : public gl::testing::GlTest {};

TEST_F(FormulaPaths, EveryPathComputesWhatTheRuntimeComputes)
{
    const std::span<const FormulaRow> rows = PathsTest::formulaRows();
    // Keeps an empty or cut-down table from passing, since the loops below would then check little
    // or nothing.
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
        // Stops the whole test: the output type is read only from a valid expression, and the
        // paths index types and expected by row, so neither may have a gap.
        ASSERT_TRUE(compiled.isValid()) << "the runtime refuses " << row.text;
        types.push_back(*compiled.outputType());
        const std::vector<float> value = ExprTest::evaluate(compiled, inputValues);
        expected.emplace_back(value.begin(), value.end());
    }

    const std::vector<PathValues> paths = {
        inNode(scriptTexts<Plm::Js::V1_0::ExpressionConverter>(rows)),
        underMono("C# 1.0 under mono", scriptTexts<Plm::Cs::V1_0::ExpressionConverter>(rows), types),
        underMono("C# 1.1 under mono", scriptTexts<Plm::Cs::V1_1::ExpressionConverter>(rows), types),
        onMesa(rows, types),
    };

    for (size_t i = 0; i < rows.size(); ++i) {
        const FormulaRow& row = rows[i];
        SCOPED_TRACE(testing::Message() << "formula \"" << row.text << "\", the runtime computes "
                                        << shown(expected[i]));
        for (const PathValues& path : paths) {
            SCOPED_TRACE(path.name);
            const bool converted = path.texts[i].has_value();
            // Checked both ways: converting a row the path should refuse fails just like refusing
            // one it should convert.
            EXPECT_EQ(converted, converts(path, row.parting));
            // A text without a value means that the path's run has already reported a failure for
            // this row.
            if (!converted || !path.values[i]) {
                continue;
            }
            // JsDoubles swaps in the row's own value for JavaScript alone; FoldedInDoubles does so
            // for JavaScript and both C# versions. Any other path is still held to the runtime's
            // result.
            const bool parts = (row.parting == Parting::JsDoubles && path.name.rfind("JavaScript", 0) == 0)
                               || (row.parting == Parting::FoldedInDoubles && path.name.rfind("GPU33", 0) != 0);
            const std::vector<double>& want = parts ? row.value : expected[i];
            const std::vector<double>& got = *path.values[i];
            // Comparing the sizes first lets the loop index got by want's length; it ends at the
            // first component that differs.
            bool same = got.size() == want.size();
            for (size_t c = 0; same && c < want.size(); ++c) {
                same = agrees(got[c], want[c]);
            }
            EXPECT_TRUE(same) << *path.texts[i] << " computes " << shown(got) << "where " << shown(want)
                              << "is expected";
        }
    }
}

} // namespace
