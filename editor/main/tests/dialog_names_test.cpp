// The program's list of dialogs against the program itself: each dialog class the program holds
// is listed by the full name the compiler gives it, as the tests' fence compares it.
//
// Sections and their suites:
//   1. The names of the program's dialogs  ProgramDialogNames

#include "common/widgets/testing/dialog_list.h"
#include "qt_ext/testing/dialog_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- The names of the program's dialogs ----
// The list reads the namespaces and classes around a dialog class from the sources; the program's
// symbols name each class as the compiler does.

namespace ProgramDialogNamesTests {

TEST(ProgramDialogNames, EachDialogClassOfTheProgramIsListedByTheNameTheCompilerGivesIt)
{
    const std::vector<std::string> listed = WidgetTesting::programDialogClasses();
    std::set<std::string> declared;
    for (const WidgetTesting::DialogSite& site : WidgetTesting::programDialogSites()) {
        if (site.key.starts_with("class ")) {
            declared.insert(site.shows);
        }
    }
    int held = 0;
    for (const std::string& compiled : QtExtTesting::dialogClassesOfThisProgram()) {
        // The tests' own classes lie in their files' anonymous namespaces.
        if (declared.count(QtExtTesting::lastPartOf(compiled)) && !compiled.starts_with("(anonymous namespace)::")) {
            ++held;
            EXPECT_NE(std::find(listed.begin(), listed.end(), QtExtTesting::withoutArguments(compiled)), listed.end()) << compiled;
        }
    }
    EXPECT_GT(held, 5);
}

} // namespace ProgramDialogNamesTests

} // namespace
