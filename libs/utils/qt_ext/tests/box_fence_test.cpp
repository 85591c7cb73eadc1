// The dialog classes of the running program and the fence of the tests around the telling path.
//
// Sections and their suites:
//   1. The program's dialog classes  DialogClasses
//   2. The fence                     BoxFence

#include "qt_ext/notice.h"
#include "qt_ext/testing/box_fence.h"
#include "qt_ext/testing/dialog_classes.h"

#include "test_app.h"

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

// ---- The program's dialog classes ----
// The running program's own dialog classes are read from its symbols.

namespace DialogClassesTests {

TEST(DialogClasses, ALastPartIsTheClassWithoutItsScopesAndArguments)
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

TEST(DialogClasses, TheProgramsOwnDialogClassesAreReadFromItsSymbols)
{
    ensureTestApp();
    // Each class made once, for the program to hold its description.
    const DerivedOwnDialog derived;
    const NoDialog none;
    const std::vector<std::string> classes = QtExtTesting::dialogClassesOfThisProgram();
    const auto holds = [&classes](const std::string& name) {
        return std::find(classes.begin(), classes.end(), name) != classes.end();
    };
    EXPECT_TRUE(holds("(anonymous namespace)::DialogClassesTests::OwnDialog"));
    EXPECT_TRUE(holds("(anonymous namespace)::DialogClassesTests::DerivedOwnDialog"));
    EXPECT_FALSE(holds("(anonymous namespace)::DialogClassesTests::NoDialog"));
    EXPECT_FALSE(holds("QDialog")) << "Qt's classes are Qt's";
}

} // namespace DialogClassesTests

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
    // A file dialog's own warning, as Qt's file dialog shows it over itself.
    QMessageBox fileQuestionsOwn(QMessageBox::Warning, "Open image", "Directory not found.", QMessageBox::Ok, &askedFiles);
    QMessageBox overFilesByHand(QMessageBox::Warning, "Open image", "Directory not found.", QMessageBox::Ok, &files);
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
        {"a file question's own warning", &fileQuestionsOwn, nullptr},
        {"a warning over a file dialog asked by hand", &overFilesByHand, AroundTelling},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(*c.dialog, &listed).toStdString(), c.refusal ? c.refusal : "") << c.what;
    }
    for (const QDialog* any : {static_cast<const QDialog*>(&unlisted), static_cast<const QDialog*>(&plain)}) {
        EXPECT_EQ(refusalOf(*any, nullptr).toStdString(), "") << "without a list, any class";
    }
    EXPECT_EQ(askedText.accessibleDescription(), "Name:") << "a text question is described by its label";
    delete notice.data();
    delete question.data();
}

// The fence the test program installs (without the program's list of dialogs, which the editor's
// kits give): a box shown around the path fails the test that shows it, named by its class, title
// and text, and goes once the event loop runs; a box of the path shows and stays. Each dialog
// recorded as it shows.
TEST(BoxFence, ABoxShownAroundThePathFailsTheTestThatShowsIt)
{
    ensureTestApp();
    QtExtTesting::ShownDialogs recorded;
    QMessageBox byHand(QMessageBox::Critical, "Error saving file", "No space left", QMessageBox::Ok);
    EXPECT_NONFATAL_FAILURE(byHand.show(), "a message box shown around the telling path (QtExt::tell, ask): "
                                           "QMessageBox \"Error saving file\" \"No space left\"");
    QFileDialog files(nullptr, "Open image");
    EXPECT_NONFATAL_FAILURE(files.show(), "a question asked around the asking path (QtExt::makeQuestion): QFileDialog \"Open image\"");
    const QPointer<QMessageBox> notice = QtExt::openNotice(nullptr, QtExt::Gravity::Information, "Saved", "All saved");
    QCoreApplication::processEvents();
    EXPECT_FALSE(byHand.isVisible()) << "rejected";
    EXPECT_FALSE(files.isVisible()) << "rejected";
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

} // namespace BoxFenceTests

} // namespace
