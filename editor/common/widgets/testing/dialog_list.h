#pragma once

// The program's list of dialogs: every place of its sources that shows a dialog (a dialog class, a
// dialog of Qt's made in place, a question asked through the asking path), read as the source
// checks read a source (SourceScan::codeOf).
#include <filesystem>
#include <string>
#include <vector>

namespace WidgetTesting {

// A place of the sources that shows a dialog, named as the key walk's rows name it: "class
// <name>", or "<file> <function>: <Qt class>" and "<file> <function>: question", the function
// being the one whose body holds it; a second dialog of one Qt class in one function, or a second
// question, is "<file> <function>: <Qt class> #2" (#3, ...).
struct DialogSite {
    std::string key;
    std::string where; // file:line
    // The class of the dialog it shows: the class's own, the Qt class made in place; the telling
    // path's box (QMessageBox) for a question.
    std::string shows;
    // The same class by its full name, as the compiler names it ("Ple::(anonymous
    // namespace)::Form"), its template arguments aside.
    std::string qualified;
};

// The sites of the sources under root/editor and root/libs, sorted by key: every class derived
// from a dialog of Qt's or from another dialog class of the sources, however its declaration is
// spread over lines; every dialog of Qt's made in place (on the stack, by new, make_unique or
// make_shared, by a static picker such as QFileDialog::getOpenFileName); every question asked by
// QtExt::ask or openQuestion. Code that tests, measures or fuzzes, comments and strings are left
// out, and so is the telling path's own box (libs/utils/qt_ext/notice.cpp).
std::vector<DialogSite> dialogSites(const std::filesystem::path& root);

// dialogSites of the tree the test program was built from, read once.
const std::vector<DialogSite>& programDialogSites();

// The classes the shown dialogs of the program's sites have, by their full names: each dialog
// class of the sources and each Qt class made in place.
std::vector<std::string> programDialogClasses();

// Watches the dialogs the test program shows against the program's list of dialogs
// (QtExtTesting::watchShownDialogs with programDialogClasses); the editor's test kits' makers of
// their QApplication call it.
void watchProgramDialogs();

} // namespace WidgetTesting
