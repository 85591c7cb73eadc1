/*
 * Evaluates converted formulas by writing one script, running it once in node and sorting the
 * printed results back to their formulas. The script starts with the helper stub, followed by one
 * guarded call per formula that prints its index, a colon and the result. The index ties a line to
 * its formula, so a missing line leaves an empty string instead of shifting the others.
 */
#include "exporters/js/testing/node_runner.h"

#include "particle_layout_model/testing/temp_dir.h"

#include "utils/io/exec.h"

#include <gtest/gtest.h>

#include <charconv>
#include <locale>
#include <sstream>

namespace JsTest {

namespace {

using FormulaTest::InputSet;

// The helpers a converted formula calls, with the names, argument orders and arities of the
// tables. Each checks what it is given: a number for "f", an array of 2 or 3 numbers for "v2" or
// "v3", so that a swapped or missing argument fails.
const char* const CtxStub = R"(
'use strict';
const isArg = (x, t) => t === 'f' ? typeof x === 'number'
    : Array.isArray(x) && x.length === (t === 'v2' ? 2 : 3) && x.every(c => typeof c === 'number');
const ctx = {};
const def = (name, types, f) => {
    ctx[name] = (...args) => {
        if (args.length !== types.length || !types.every((t, i) => isArg(args[i], t))) {
            throw new Error(name + ' called with ' + JSON.stringify(args));
        }
        return f(...args);
    };
};
const zip = (a, b, f) => a.map((x, i) => f(x, b[i]));
for (const [n, t] of [['v2', 'v2'], ['v3', 'v3']]) {
    def('add' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x + y));
    def('add' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x + s));
    def('sub' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x - y));
    def('subscalar' + n + '_', ['f', t], (s, v) => v.map(x => s - x));
    def('sub' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x - s));
    def('mul' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x * y));
    def('mul' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x * s));
    def('div' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x / y));
    def('div' + n + 'scalar_', [t, 'f'], (v, s) => v.map(x => x / s));
    def('neg' + n + '_', [t], v => v.map(x => -x));
    def('dot' + n + '_', [t, t], (a, b) => zip(a, b, (x, y) => x * y).reduce((x, y) => x + y));
    def('length' + n + 'sq_', [t], v => ctx['dot' + n + '_'](v, v));
    def('length' + n + '_', [t], v => Math.sqrt(ctx['dot' + n + '_'](v, v)));
    def('normalize' + n + '_', [t], v => v.map(x => x / ctx['length' + n + '_'](v)));
    def('lerp' + n + '_', [t, t, 'f'], (a, b, s) => zip(a, b, (x, y) => (1 - s) * x + s * y));
}
def('lerp_', ['f', 'f', 'f'], (a, b, s) => (1 - s) * a + s * b);
def('crossv3_', ['v3', 'v3'], (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]);
const show = (i, value) => console.log(i + ':' + [].concat(value).map(String).join(' '));
)";

// A number of the list as node prints it ("1.5", "-1e-7", "Infinity", "NaN").
double parseNumber(const std::string& word)
{
    double value = 0.0;
    // from_chars ignores the locale and reads Infinity and NaN as well as decimals. It stops at
    // the first character that does not fit, so a word like 1.5x ends early and fails the check
    // below.
    const std::from_chars_result end = std::from_chars(word.data(), word.data() + word.size(), value);
    EXPECT_EQ(end.ptr, word.data() + word.size()) << word;
    return value;
}

std::string jsNumber(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Nine significant digits are enough to tell any two floats apart. The classic locale keeps
    // the decimal point and adds no digit grouping, either of which would change the script's
    // meaning.
    out.precision(9);
    out << value;
    return out.str();
}

} // namespace

std::vector<std::string> runInNode(const std::vector<std::pair<std::string, InputSet>>& codes)
{
    std::string script = CtxStub;
    for (size_t i = 0; i < codes.size(); ++i) {
        std::string names;
        std::string values;
        // Names and values grow in the same loop, so parameters and arguments stay in step. The
        // Tree set gives (a, b, v, dt) called with (1.75, -0.625, [1.5, -0.5, 2.75], 0.0625).
        for (const FormulaTest::InputValue& input : FormulaTest::inputValues(codes[i].second)) {
            names += std::string(names.empty() ? "" : ", ") + input.name;
            std::string value;
            for (float component : input.value) {
                value += (value.empty() ? "" : ", ") + jsNumber(component);
            }
            values += std::string(values.empty() ? "" : ", ") + (input.value.size() == 1 ? value : "[" + value + "]");
        }
        // Each call has its own try, so a throw costs one result. A syntax error is different:
        // node then rejects the whole script and prints no result. The return puts the code where
        // an expression is expected, so a swizzle that begins with the word function is a call
        // there and not a declaration.
        script += "try { show(" + std::to_string(i) + ", (function(" + names + ") { return " + codes[i].first + "; })("
                  + values + ")); } catch (e) { console.log('" + std::to_string(i) + ":error ' + e.message); }\n";
    }
    const PlmTest::TempDir dir;
    PlmTest::writeFile(dir / "formulas.js", script);
    const utils::Exec::Result run = utils::Exec::exec((std::string(NODE_PROGRAM) + " formulas.js").c_str(),
                                                      dir.path().string().c_str());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines(codes.size());
    std::istringstream output(run.output);
    std::string line;
    while (std::getline(output, line)) {
        const size_t colon = line.find(':');
        size_t index = 0;
        const char* digits = line.data();
        // The first colon ends the index; an error message may hold more of them. A line without
        // an index, or with one outside the list, is reported and skipped, never stored.
        if (colon == std::string::npos || std::from_chars(digits, digits + colon, index).ptr != digits + colon
            || index >= lines.size()) {
            ADD_FAILURE() << "unexpected output: " << line;
            continue;
        }
        lines[index] = line.substr(colon + 1);
    }
    return lines;
}

std::vector<double> numbers(const std::string& line)
{
    std::vector<double> values;
    std::istringstream words(line);
    std::string word;
    // Splitting at blanks gives one number per component, and an empty line gives no numbers.
    while (words >> word) {
        values.push_back(parseNumber(word));
    }
    return values;
}

} // namespace JsTest
