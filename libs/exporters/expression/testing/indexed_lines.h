#pragma once

#include <charconv>
#include <cstddef>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace FormulaTest {

// Calls `take(index, rest)` for each line "index:rest" of a program's output whose index is below
// `count`; any other line is a test failure.
template <class Take>
void forEachIndexedLine(const std::string& output, size_t count, Take take)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        size_t index = 0;
        const char* digits = line.data();
        if (colon == std::string::npos || std::from_chars(digits, digits + colon, index).ptr != digits + colon
            || index >= count) {
            ADD_FAILURE() << "unexpected output: " << line;
            continue;
        }
        take(index, line.substr(colon + 1));
    }
}

} // namespace FormulaTest
