// The program's list of dialogs, read from the sources, and the fence of the editor's tests that
// checks every dialog a test shows against it.
//
// Sections and their suites:
//   1. The list of dialogs      DialogList
//   2. The program's own fence  ProgramDialogs

#include "common/widgets/testing/dialog_list.h"
#include "common/widgets/testing/widget_testing.h"

#include "utils/testing/test_files.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// ---- The list of dialogs ----
// A small tree holds each spelling of a dialog once, and what only looks like one.

namespace DialogListTests {

namespace fs = std::filesystem;

// The list of a small tree: each kind of site, each spelling that a line-by-line reading misses (a
// class declared over two lines, a class derived from a dialog class of the tree, a dialog made by
// make_shared, a second dialog of one class in one function), and what only looks like one (in a
// comment, in a string, a dialog taken as a parameter, a test's box, the path's own box) left out.
TEST(DialogList, EverySiteIsListedByItsFunctionHoweverItIsSpelt)
{
    const TestFiles::TempDir tree;
    const fs::path root(tree.path().string());
    for (const char* folder : {"editor/area/tests", "libs/utils/qt_ext", "docs"}) {
        TestFiles::makeFolders(tree.path() / folder);
    }
    TestFiles::writeFile(tree.path() / "editor/area/picker_dialog.h",
                         "#pragma once\n"
                         "// class OldDialog : public QDialog, gone\n"
                         "class PickerDialog : public QDialog {\n"
                         "};\n"
                         "struct Form final : QWizard {\n"
                         "};\n"
                         "class EXPORT SpreadDialog\n"
                         "    : public QObject\n"
                         "    , public QDialog\n"
                         "{\n"
                         "};\n"
                         "class ColourPicker final : public PickerDialog {\n"
                         "};\n"
                         "enum class Kind : int {\n"
                         "};\n"
                         "class Helper : public QObject {\n"
                         "};\n");
    TestFiles::writeFile(tree.path() / "editor/area/wnd.cpp",
                         "#include \"area/picker_dialog.h\"\n"
                         "\n"
                         "namespace Area {\n"
                         "\n"
                         "void Wnd::pickColour()\n"
                         "{\n"
                         "    QColorDialog dialog(this);\n"
                         "    const char* raw = R\"x(QtExt::ask(this, \"Sure?\"))x\";\n"
                         "    const char* text = \"QMessageBox box(this)\";\n"
                         "    QColorDialog second(this);\n"
                         "}\n"
                         "\n"
                         "boost::optional<std::string> Wnd::sure(const QString& title) const\n"
                         "{\n"
                         "    return QtExt::ask(this, {.title = title}) == QtExt::Answer::Yes;\n"
                         "}\n"
                         "\n"
                         "void Wnd::run(QDialog& dialog)\n"
                         "{\n"
                         "    dialog.exec(); /* QMessageBox box(this); */\n"
                         "}\n"
                         "\n"
                         "QFileDialog* Wnd::open()\n"
                         "{\n"
                         "    auto later = [this] { QtExt::openQuestion(this, {}, this, {}); };\n"
                         "    return new QFileDialog(this);\n"
                         "}\n"
                         "\n"
                         "Wnd::Wnd()\n"
                         "    : form_(std::make_unique<QDialog>(this))\n"
                         "{\n"
                         "    QFileDialog::getOpenFileName(this);\n"
                         "    shared_ = std::make_shared<QProgressDialog>(this);\n"
                         "}\n"
                         "\n"
                         "} // namespace Area\n");
    TestFiles::writeFile(tree.path() / "editor/area/tests/area_test.cpp", "void f()\n{\n    QMessageBox box(nullptr);\n}\n");
    TestFiles::writeFile(tree.path() / "libs/utils/qt_ext/notice.cpp", "class TellingBox final : public QMessageBox {\n};\n");
    TestFiles::writeFile(tree.path() / "docs/dialog.cpp", "class Shown : public QDialog {\n};\n");

    std::vector<std::string> keys;
    for (const WidgetTesting::DialogSite& site : WidgetTesting::dialogSites(root)) {
        keys.push_back(site.key + " @" + site.where + " shows " + site.shows);
    }
    const std::vector<std::string> expected = {
        "class ColourPicker @editor/area/picker_dialog.h:12 shows ColourPicker",
        "class Form @editor/area/picker_dialog.h:5 shows Form",
        "class PickerDialog @editor/area/picker_dialog.h:3 shows PickerDialog",
        "class SpreadDialog @editor/area/picker_dialog.h:7 shows SpreadDialog",
        "editor/area/wnd.cpp Wnd::Wnd: QDialog @editor/area/wnd.cpp:30 shows QDialog",
        "editor/area/wnd.cpp Wnd::Wnd: QFileDialog @editor/area/wnd.cpp:32 shows QFileDialog",
        "editor/area/wnd.cpp Wnd::Wnd: QProgressDialog @editor/area/wnd.cpp:33 shows QProgressDialog",
        "editor/area/wnd.cpp Wnd::open: QFileDialog @editor/area/wnd.cpp:26 shows QFileDialog",
        "editor/area/wnd.cpp Wnd::open: question @editor/area/wnd.cpp:25 shows QMessageBox",
        "editor/area/wnd.cpp Wnd::pickColour: QColorDialog @editor/area/wnd.cpp:7 shows QColorDialog",
        "editor/area/wnd.cpp Wnd::pickColour: QColorDialog #2 @editor/area/wnd.cpp:10 shows QColorDialog",
        "editor/area/wnd.cpp Wnd::sure: question @editor/area/wnd.cpp:15 shows QMessageBox",
    };
    EXPECT_EQ(keys, expected);
}

// Each dialog class by its full name, as the compiler names it: its namespaces, an anonymous one
// and one of two names at once among them, and the class it is declared in; what is no scope (a
// function's body, an enumeration, a preprocessor line) adds nothing.
TEST(DialogList, EachDialogClassIsListedByItsFullName)
{
    const TestFiles::TempDir tree;
    const fs::path root(tree.path().string());
    TestFiles::makeFolders(tree.path() / "editor/area");
    TestFiles::writeFile(tree.path() / "editor/area/forms.cpp",
                         "#include \"area/forms.h\"\n"
                         "namespace Ple {\n"
                         "namespace {\n"
                         "enum class Kind : int { A };\n"
                         "void f()\n"
                         "{\n"
                         "    if (true) {\n"
                         "    }\n"
                         "}\n"
                         "class Form : public QDialog {\n"
                         "    Q_OBJECT\n"
                         "public:\n"
                         "    class Inner final : public QDialog {\n"
                         "    };\n"
                         "};\n"
                         "} // namespace\n"
                         "#if defined(X)\n"
                         "namespace Area::Deep {\n"
                         "template <typename T>\n"
                         "class Holder\n"
                         "    : public QDialog {\n"
                         "};\n"
                         "} // namespace Area::Deep\n"
                         "#endif\n"
                         "struct Plain : QWizard {\n"
                         "};\n"
                         "} // namespace Ple\n"
                         "class Global : public QDialog {\n"
                         "};\n");
    std::vector<std::string> qualified;
    for (const WidgetTesting::DialogSite& site : WidgetTesting::dialogSites(root)) {
        qualified.push_back(site.key + ": " + site.qualified);
    }
    const std::vector<std::string> expected = {
        "class Form: Ple::(anonymous namespace)::Form",
        "class Global: Global",
        "class Holder: Ple::Area::Deep::Holder",
        "class Inner: Ple::(anonymous namespace)::Form::Inner",
        "class Plain: Ple::Plain",
    };
    EXPECT_EQ(qualified, expected);
}

// The classes the fence lets show by the list are those of the program's sites by their full
// names: its dialog classes and Qt's dialogs it makes in place, never a message box.
TEST(DialogList, TheListedClassesAreThoseOfTheProgramsSites)
{
    const std::vector<std::string> classes = WidgetTesting::programDialogClasses();
    const auto holds = [&classes](const char* name) { return std::find(classes.begin(), classes.end(), name) != classes.end(); };
    EXPECT_TRUE(holds("QDialog"));
    EXPECT_TRUE(holds("QFileDialog"));
    EXPECT_TRUE(holds("Ple::DialogProjectSettings"));
    EXPECT_FALSE(holds("DialogProjectSettings")) << "by its full name";
    EXPECT_FALSE(holds("UnlistedDialog"));
}

} // namespace DialogListTests

// ---- The program's own fence ----
// The editor's test application checks every dialog and modal window a test shows against the
// program's list: one of a class the list does not name by its full name fails the test that
// shows it.

namespace ProgramDialogsTests {

// A dialog class of no site of the program.
class UnlistedDialog : public QDialog {
};

// A class named like one of the program's dialog classes (Ple::DialogProjectSettings), in another
// namespace.
namespace Ple {
class DialogProjectSettings : public QDialog {
};
} // namespace Ple

TEST(ProgramDialogs, ADialogOfAClassTheListDoesNotNameFailsTheTestThatShowsIt)
{
    WidgetTesting::ensureTestApp();
    UnlistedDialog unlisted;
    unlisted.setWindowTitle("Unlisted");
    EXPECT_NONFATAL_FAILURE(unlisted.show(), "a dialog of a class the program's list of dialogs does not name: "
                                             "(anonymous namespace)::ProgramDialogsTests::UnlistedDialog \"Unlisted\"");
    QDialog plain;
    plain.setWindowTitle("Plain");
    plain.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(unlisted.isVisible()) << "rejected";
    EXPECT_TRUE(plain.isVisible()) << "a dialog of Qt's that the program makes in place";
}

TEST(ProgramDialogs, AClassNamedLikeAListedOneOrAModalWindowFailsTheTestThatShowsIt)
{
    WidgetTesting::ensureTestApp();
    Ple::DialogProjectSettings namedLikeAListedOne;
    namedLikeAListedOne.setWindowTitle("Settings");
    EXPECT_NONFATAL_FAILURE(namedLikeAListedOne.show(),
                            "a dialog of a class the program's list of dialogs does not name: "
                            "(anonymous namespace)::ProgramDialogsTests::Ple::DialogProjectSettings \"Settings\"");
    QWidget window(nullptr, Qt::Dialog);
    window.setWindowTitle("Options");
    window.setWindowModality(Qt::ApplicationModal);
    EXPECT_NONFATAL_FAILURE(window.show(), "a modal window of a class the program's list of dialogs does not name: QWidget \"Options\"");
    QCoreApplication::processEvents();
    EXPECT_FALSE(namedLikeAListedOne.isVisible()) << "rejected";
    EXPECT_FALSE(window.isVisible()) << "closed";
}

} // namespace ProgramDialogsTests

} // namespace
