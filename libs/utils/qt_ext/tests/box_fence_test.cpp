// The program's list of dialogs and the fence of the tests around the telling path.
//
// Sections and their suites:
//   1. The program's list of dialogs  DialogList
//   2. The fence                      BoxFence

#include "qt_ext/notice.h"
#include "qt_ext/testing/box_fence.h"
#include "qt_ext/testing/dialog_list.h"

#include "test_app.h"

#include "utils/testing/test_files.h"

#include <QCoreApplication>
#include <QDialog>
#include <QErrorMessage>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---- The program's list of dialogs ----
// A small tree holds each spelling of a dialog once, and what only looks like one; the running
// program's own dialog classes are read from its symbols.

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
    for (const QtExtTesting::DialogSite& site : QtExtTesting::dialogSites(root)) {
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

TEST(DialogList, ALastPartIsTheClassWithoutItsScopesAndArguments)
{
    const std::pair<const char*, const char*> cases[] = {
        {"QDialog", "QDialog"},
        {"Ple::DialogProjectSettings", "DialogProjectSettings"},
        {"Ple::(anonymous namespace)::Form", "Form"},
        {"Ple::Holder<Ple::Inner::Kind>", "Holder"},
    };
    for (const auto& [qualified, last] : cases) {
        EXPECT_EQ(QtExtTesting::lastPartOf(qualified), last) << qualified;
    }
}

// Dialog classes of this test program, one of them declared over two lines and derived from the
// other: the program's symbols name both, as its sources would not.
class OwnDialog : public QDialog {
public:
    using QDialog::QDialog;
};
class DerivedOwnDialog
    : public OwnDialog {
public:
    using OwnDialog::OwnDialog;
};
class NoDialog : public QObject {
};

TEST(DialogList, TheProgramsOwnDialogClassesAreReadFromItsSymbols)
{
    ensureTestApp();
    // Each class made once, for the program to hold its description.
    const DerivedOwnDialog derived;
    const NoDialog none;
    const std::vector<std::string> classes = QtExtTesting::dialogClassesOfThisProgram();
    const auto holds = [&classes](const std::string& name) {
        return std::find(classes.begin(), classes.end(), name) != classes.end();
    };
    EXPECT_TRUE(holds("(anonymous namespace)::DialogListTests::OwnDialog"));
    EXPECT_TRUE(holds("(anonymous namespace)::DialogListTests::DerivedOwnDialog"));
    EXPECT_FALSE(holds("(anonymous namespace)::DialogListTests::NoDialog"));
    EXPECT_FALSE(holds("QDialog")) << "Qt's classes are Qt's";
}

} // namespace DialogListTests

// ---- The fence ----
// Every box and dialog a test shows is checked as it shows: a box of the telling path passes, a
// box shown around it fails the test that showed it, and so does a dialog of a class the
// program's list of dialogs does not name.

namespace BoxFenceTests {

using QtExtTesting::refusalOf;

// A dialog class of no site of the program.
class UnlistedDialog : public QDialog {
};

const char* const AroundTelling = "a message box shown around the telling path (QtExt::tell, ask)";
const char* const AroundAsking = "a question asked around the asking path (QtExt::makeQuestion)";
const char* const NotListed = "a dialog of a class the program's list of dialogs does not name";

TEST(BoxFence, EachBoxPassesByThePathOrTheListAndNoOtherWay)
{
    ensureTestApp();
    const std::vector<std::string> listed = {"QDialog", "QColorDialog"};
    QObject receiver;
    QMessageBox byHand(QMessageBox::Warning, "Warning", "Not saved", QMessageBox::Ok);
    QErrorMessage errors;
    QFileDialog files;
    QInputDialog text;
    QFileDialog askedFiles;
    QtExt::makeQuestion(askedFiles);
    QInputDialog askedText;
    askedText.setLabelText("Name:");
    QtExt::makeQuestion(askedText);
    QDialog plain;
    UnlistedDialog unlisted;
    const QPointer<QMessageBox> notice = QtExt::openNotice(nullptr, QtExt::Gravity::Warning, "Warning", "Not saved");
    const QPointer<QMessageBox> question =
        QtExt::openQuestion(nullptr, {.title = "Save?", .text = "Save it?", .choices = {QtExt::Answer::Yes, QtExt::Answer::No}},
                            &receiver, [](QtExt::Answer) {});
    const struct {
        const char* what;
        const QDialog* dialog;
        const char* refusal; // null when it passes
    } cases[] = {
        {"a notice of the path", notice, nullptr},
        {"a question of the path", question, nullptr},
        {"a message box by hand", &byHand, AroundTelling},
        {"an error message", &errors, AroundTelling},
        {"a file dialog asked by hand", &files, AroundAsking},
        {"a text dialog asked by hand", &text, AroundAsking},
        {"a file dialog made a question", &askedFiles, nullptr},
        {"a text dialog made a question", &askedText, nullptr},
        {"a dialog of a listed class", &plain, nullptr},
        {"a dialog of a class not listed", &unlisted, NotListed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(*c.dialog, listed).toStdString(), c.refusal ? c.refusal : "") << c.what;
    }
    EXPECT_EQ(askedText.accessibleDescription(), "Name:") << "a text question is described by its label";
    delete notice.data();
    delete question.data();
}

// The fence the test program installs: a box shown around the path fails the test that shows it,
// named by its class, title and text, and goes once the event loop runs; a box of the path shows
// and stays. Each dialog recorded as it shows.
TEST(BoxFence, ABoxShownAroundThePathFailsTheTestThatShowsIt)
{
    ensureTestApp();
    QtExtTesting::ShownDialogs recorded;
    QMessageBox byHand(QMessageBox::Critical, "Error saving file", "No space left", QMessageBox::Ok);
    EXPECT_NONFATAL_FAILURE(byHand.show(), "a message box shown around the telling path (QtExt::tell, ask): "
                                           "QMessageBox \"Error saving file\" \"No space left\"");
    UnlistedDialog unlisted;
    unlisted.setWindowTitle("Unlisted");
    EXPECT_NONFATAL_FAILURE(unlisted.show(), "(anonymous namespace)::BoxFenceTests::UnlistedDialog \"Unlisted\"");
    const QPointer<QMessageBox> notice = QtExt::openNotice(nullptr, QtExt::Gravity::Information, "Saved", "All saved");
    QCoreApplication::processEvents();
    EXPECT_FALSE(byHand.isVisible()) << "rejected";
    EXPECT_FALSE(unlisted.isVisible()) << "rejected";
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    delete notice.data();

    ASSERT_EQ(recorded.shown().size(), 3u);
    EXPECT_EQ(recorded.shown()[0].className, "QMessageBox");
    EXPECT_FALSE(recorded.shown()[0].passed);
    EXPECT_FALSE(recorded.shown()[1].passed);
    EXPECT_EQ(recorded.shown()[2].title, "Saved");
    EXPECT_TRUE(recorded.shown()[2].passed);
}

// The classes the fence lets show by the list are those of the program's sites: its dialog classes
// and Qt's dialogs it makes in place, never a message box.
TEST(BoxFence, TheListedClassesAreThoseOfTheProgramsSites)
{
    const std::vector<std::string> classes = QtExtTesting::programDialogClasses();
    const auto holds = [&classes](const char* name) { return std::find(classes.begin(), classes.end(), name) != classes.end(); };
    EXPECT_TRUE(holds("QDialog"));
    EXPECT_TRUE(holds("QFileDialog"));
    EXPECT_TRUE(holds("DialogProjectSettings"));
    EXPECT_FALSE(holds("UnlistedDialog"));
}

} // namespace BoxFenceTests

} // namespace
