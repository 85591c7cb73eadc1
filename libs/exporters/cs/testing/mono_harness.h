#pragma once

#include "exporters/cs/testing/formula_table.h"

#include "utils/io/exec.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <utility>
#include <vector>

// Compiles C# with mcs against the runtime stub (vectors, quaternion, "_math" helpers) and runs it
// under mono.
namespace CsTest {

// Compiles the file with the runtime stub as a library; the compiler's exit code and output.
utils::Exec::Result compileLibrary(const boost::filesystem::path& file);

// One value printed by a formula program: its C# type ("f", "v2", "v3", "q") and components;
// `error` holds the compiler's or the run's output when there is no value.
struct PrintedValue {
    std::string kind;
    std::vector<double> components;
    std::string error;
};

// Runs each C# expression in a method whose parameters are the inputs of its set, with their
// values, and prints what it yields; one value per expression, in order.
std::vector<PrintedValue> runExpressions(const std::vector<std::pair<std::string, InputSet>>& codes);

} // namespace CsTest
