/*
 * Writes C# programs as text, has mcs compile them in a temporary directory and reads back what
 * they print under mono. runExpressions gives each input set its own method, with a show call for
 * each expression of that set, and a Main that passes the literal input values. Each printed line
 * starts with the expression's index, which puts the parsed value back in its place.
 * compileLibrary only answers whether a given file compiles. Both hand the compiler the same stub
 * of the runtime's types.
 */
#include "exporters/cs/testing/mono_harness.h"

#include "particle_layout_model/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <charconv>
#include <locale>
#include <sstream>

namespace CsTest {

namespace {

// The class is left open here; runExpressions adds the methods and the closing brace. C# picks the
// show overload by the expression's static type, so the printed kind reveals that type. "R" under
// the invariant culture writes enough digits to read the same float back.
const char* const ProgramHead = R"(using System;
using System.Globalization;

public static class Formulas
{
    static string n(float f) { return f.ToString("R", CultureInfo.InvariantCulture); }
    static void show(int i, float f) { Console.WriteLine(i + ":f " + n(f)); }
    static void show(int i, vec2 v) { Console.WriteLine(i + ":v2 " + n(v.x) + " " + n(v.y)); }
    static void show(int i, vec3 v) { Console.WriteLine(i + ":v3 " + n(v.x) + " " + n(v.y) + " " + n(v.z)); }
    static void show(int i, quat q) { Console.WriteLine(i + ":q " + n(q.x) + " " + n(q.y) + " " + n(q.z) + " " + n(q.w)); }
)";

const char* typeName(Type type)
{
    switch (type) {
    case Type::Float: return "float";
    case Type::Vec2: return "vec2";
    case Type::Vec3: return "vec3";
    case Type::Quat: break;
    }
    return "quat";
}

const char* setName(InputSet set)
{
    switch (set) {
    case InputSet::Tree: return "Tree";
    case InputSet::Tables: return "Tables";
    case InputSet::Letters: return "Letters";
    case InputSet::Paths: break;
    }
    return "Paths";
}

// Nine significant digits are enough to give back the same float. The classic locale keeps the
// decimal point, and F makes the C# literal a float: 0.1 becomes 0.100000001F.
std::string literal(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);
    out << value << "F";
    return out.str();
}

// The set's input values as the arguments of its method.
std::string arguments(InputSet set)
{
    // A vec2 of 1 and 2 becomes "new vec2(1F, 2F)", a single component just its literal. The order
    // must match parameters(), which walks the same list.
    std::string text;
    for (const FormulaTest::InputValue& input : FormulaTest::inputValues(set)) {
        std::string components;
        for (float component : input.value) {
            components += (components.empty() ? "" : ", ") + literal(component);
        }
        text += (text.empty() ? "" : ", ") +
                (input.value.size() == 1 ? components : "new " + std::string(typeName(input.type)) + "(" + components + ")");
    }
    return text;
}

std::string parameters(InputSet set)
{
    std::string text;
    for (const FormulaTest::InputValue& input : FormulaTest::inputValues(set)) {
        text += (text.empty() ? "" : ", ") + std::string(typeName(input.type)) + " " + input.name;
    }
    return text;
}

std::string stubPath()
{
    return CS_RUNTIME_STUB;
}

PrintedValue parseValue(const std::string& text)
{
    PrintedValue value;
    std::istringstream words(text);
    words >> value.kind;
    std::string word;
    while (words >> word) {
        double component = 0.0;
        // from_chars reads a decimal point whatever the locale and also takes the words Infinity
        // and NaN. Characters left over after the number make the value an error.
        const std::from_chars_result end = std::from_chars(word.data(), word.data() + word.size(), component);
        if (end.ptr != word.data() + word.size()) {
            value.error = "unreadable number " + word;
        }
        value.components.push_back(component);
    }
    return value;
}

} // namespace

utils::Exec::Result compileLibrary(const boost::filesystem::path& file)
{
    const PlmTest::TempDir dir;
    const std::string command = std::string(MCS_PROGRAM) + " -target:library -out:" + (dir / "effect.dll").string() +
                                " " + stubPath() + " " + file.string();
    return utils::Exec::exec(command.c_str(), dir.path().string().c_str());
}

std::vector<PrintedValue> runExpressions(const std::vector<std::pair<std::string, InputSet>>& codes)
{
    std::string program = ProgramHead;
    std::string main = "    public static void Main()\n    {\n";
    for (const InputSet set : FormulaTest::AllInputSets) {
        program += std::string("    static void ") + setName(set) + "(" + parameters(set) + ")\n    {\n";
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i].second == set) {
                program += "        show(" + std::to_string(i) + ", " + codes[i].first + ");\n";
            }
        }
        program += "    }\n";
        main += std::string("        ") + setName(set) + "(" + arguments(set) + ");\n";
    }
    program += main + "    }\n}\n";

    std::vector<PrintedValue> values(codes.size());
    const PlmTest::TempDir dir;
    PlmTest::writeFile(dir / "formulas.cs", program);
    const std::string compile = std::string(MCS_PROGRAM) + " -out:formulas.exe " + stubPath() + " formulas.cs";
    const utils::Exec::Result compiled = utils::Exec::exec(compile.c_str(), dir.path().string().c_str());
    if (compiled.exitCode != 0) {
        ADD_FAILURE() << compiled.output << "\n" << program;
        return values;
    }
    const std::string run = std::string(MONO_PROGRAM) + " formulas.exe";
    const utils::Exec::Result ran = utils::Exec::exec(run.c_str(), dir.path().string().c_str());
    // EXPECT rather than a return, so lines printed before a failed run are still read. An
    // expression without a line keeps an empty kind and no components.
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    std::istringstream output(ran.output);
    std::string line;
    while (std::getline(output, line)) {
        const size_t colon = line.find(':');
        size_t index = 0;
        const char* digits = line.data();
        // For "12:v2 1 2" the digits before the colon give index 12 and the rest goes to
        // parseValue.
        if (colon == std::string::npos ||
            std::from_chars(digits, digits + colon, index).ptr != digits + colon || index >= values.size()) {
            ADD_FAILURE() << "unexpected output: " << line;
            continue;
        }
        values[index] = parseValue(line.substr(colon + 1));
    }
    return values;
}

} // namespace CsTest
