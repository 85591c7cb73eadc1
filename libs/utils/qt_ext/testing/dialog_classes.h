#pragma once

// The dialog classes of the running program, read from the program itself.
#include <string>
#include <vector>

namespace QtExtTesting {

// The classes of the running program derived from QDialog, each as its qualified name
// ("Ple::DialogProjectSettings"), read from the program's own symbols: whatever the sources spell,
// a class compiled into the program is here. Sorted.
std::vector<std::string> dialogClassesOfThisProgram();

// A qualified name's last part, without its template arguments ("Form" of
// "Ple::(anonymous namespace)::Form" and of "Ple::Holder<int>::Form").
std::string lastPartOf(const std::string& qualified);

// A qualified name without the template arguments of any of its parts ("Ple::Holder" of
// "Ple::Holder<Ple::Inner::Kind>"), as a list of classes names a class.
std::string withoutArguments(const std::string& qualified);

} // namespace QtExtTesting
