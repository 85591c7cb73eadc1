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
#include <QDialogButtonBox>
#include <QErrorMessage>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---- The program's dialog classes ----
// The running program's own dialog classes are read from its symbols.

namespace DialogClassesTests {

// A class's full name keeps its scopes, without the template arguments of any part; its last
// part is the class alone.
TEST(DialogClasses, AClassIsNamedWholeOrByItsLastPart)
{
    const struct {
        const char* qualified;
        const char* full;
        const char* last;
    } cases[] = {
        {"QDialog", "QDialog", "QDialog"},
        {"Ple::DialogProjectSettings", "Ple::DialogProjectSettings", "DialogProjectSettings"},
        {"Ple::(anonymous namespace)::Form", "Ple::(anonymous namespace)::Form", "Form"},
        {"Ple::Holder<Ple::Inner::Kind>", "Ple::Holder", "Holder"},
        {"Ple::Holder<Ple::Inner::Kind<int>>::Form", "Ple::Holder::Form", "Form"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtExtTesting::withoutArguments(c.qualified), c.full) << c.qualified;
        EXPECT_EQ(QtExtTesting::lastPartOf(c.qualified), c.last) << c.qualified;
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
// Every box, dialog and modal window a test shows is checked as it shows: a box the telling path
// made passes, a box shown around it fails the test that showed it, whatever its class, and so
// does a dialog of a class the program's list of dialogs does not name by its full name.

namespace BoxFenceTests {

using QtExtTesting::refusalOf;

// A dialog class of no site of the program.
class UnlistedDialog : public QDialog {
};

// A class named like a listed one ("Ple::Form" below), in another namespace.
namespace Ple::Elsewhere {
class Form : public QDialog {
};
class Listed : public QDialog {
};
} // namespace Ple::Elsewhere

const char* const AroundTelling = "a message box shown around the telling path (QtExt::tell, ask)";
const char* const AroundAsking = "a question asked around the asking path (QtExt::makeQuestion)";
const char* const Notice = "a notice shown around the telling path (QtExt::tell)";
const char* const NotListed = "a dialog of a class the program's list of dialogs does not name";
const char* const ModalNotListed = "a modal window of a class the program's list of dialogs does not name";

// A plain dialog that tells as a notice does: a label and an OK button.
void tellInAPlainDialog(QDialog& dialog, const QString& title, const QString& text)
{
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(text, &dialog));
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok, &dialog));
}

TEST(BoxFence, EachBoxPassesByThePathOrTheListAndNoOtherWay)
{
    ensureTestApp();
    const std::vector<std::string> listed = {"QDialog", "QColorDialog", "Ple::Form",
                                             "(anonymous namespace)::BoxFenceTests::Ple::Elsewhere::Listed"};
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
    // A box made a question by the path that makes file and text dialogs questions.
    QMessageBox boxMadeAQuestion(QMessageBox::Critical, "Export", "The export failed.", QMessageBox::Retry | QMessageBox::Cancel);
    QtExt::makeQuestion(boxMadeAQuestion);
    QDialog plain;
    UnlistedDialog unlisted;
    Ple::Elsewhere::Form namedLikeAListedOne;
    Ple::Elsewhere::Listed listedByItsFullName;
    QDialog plainNotice;
    tellInAPlainDialog(plainNotice, "Error", "The export failed.");
    QDialog plainFailure;
    tellInAPlainDialog(plainFailure, "Export", "The export <b>failed</b>: no space left.");
    QDialog plainAbout;
    tellInAPlainDialog(plainAbout, "About", "Version 1.0");
    QDialog askingAfterAnError;
    tellInAPlainDialog(askingAfterAnError, "Error", "The export failed. Name it again:");
    askingAfterAnError.layout()->addWidget(new QLineEdit(&askingAfterAnError));
    QDialog progressAfterAFailure;
    tellInAPlainDialog(progressAfterAFailure, "Exporting", "One export failed; the others go on.");
    progressAfterAFailure.layout()->addWidget(new QProgressBar(&progressAfterAFailure));
    QWidget modalWindow(nullptr, Qt::Dialog);
    modalWindow.setWindowModality(Qt::ApplicationModal);
    // A file dialog's own warning, as Qt's file dialog shows it over itself.
    QMessageBox fileQuestionsOwn(QMessageBox::Warning, "Open image", "Directory not found.", QMessageBox::Ok, &askedFiles);
    QMessageBox overFilesByHand(QMessageBox::Warning, "Open image", "Directory not found.", QMessageBox::Ok, &files);
    const QPointer<QMessageBox> notice = QtExt::openNotice(nullptr, QtExt::Gravity::Warning, "Warning", "Not saved");
    const QPointer<QMessageBox> question =
        QtExt::openQuestion(nullptr, {.title = "Save?", .text = "Save it?", .choices = {QtExt::Answer::Yes, QtExt::Answer::No}},
                            &receiver, [](QtExt::Answer) {});
    const struct {
        const char* what;
        const QWidget* window;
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
        {"a message box made a question", &boxMadeAQuestion, AroundTelling},
        {"a dialog of a listed class", &plain, nullptr},
        {"a dialog of a class not listed", &unlisted, NotListed},
        {"a dialog named like a listed class in another namespace", &namedLikeAListedOne, NotListed},
        {"a dialog of a class listed by its full name", &listedByItsFullName, nullptr},
        {"a plain dialog titled as an error", &plainNotice, Notice},
        {"a plain dialog that tells a failure", &plainFailure, Notice},
        {"a plain dialog that tells no notice", &plainAbout, nullptr},
        {"a dialog that takes a value after an error", &askingAfterAnError, nullptr},
        {"a dialog that shows progress after a failure", &progressAfterAFailure, nullptr},
        {"a modal window of a class not listed", &modalWindow, ModalNotListed},
        {"a file question's own warning", &fileQuestionsOwn, nullptr},
        {"a warning over a file dialog asked by hand", &overFilesByHand, AroundTelling},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(*c.window, &listed).toStdString(), c.refusal ? c.refusal : "") << c.what;
    }
    for (const QWidget* any : {static_cast<const QWidget*>(&unlisted), static_cast<const QWidget*>(&plain),
                               static_cast<const QWidget*>(&modalWindow)}) {
        EXPECT_EQ(refusalOf(*any, nullptr).toStdString(), "") << "without a list, any class";
    }
    EXPECT_EQ(refusalOf(plainNotice, nullptr).toStdString(), Notice) << "a notice, whatever the list";
    EXPECT_EQ(askedText.accessibleDescription(), "Name:") << "a text question is described by its label";
    delete notice.data();
    delete question.data();
}

// A box is the path's because the path made it, not by a mark that other code could set too.
TEST(BoxFence, ABoxIsThePathsOnlyWhenThePathMadeIt)
{
    ensureTestApp();
    const QPointer<QMessageBox> notice = QtExt::openNotice(nullptr, QtExt::Gravity::Information, "Saved", "All saved");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(QtExt::cameThroughThePath(notice));
    delete notice.data();
    QMessageBox byHand(QMessageBox::Information, "Saved", "All saved", QMessageBox::Ok);
    byHand.setProperty("QtExt.throughThePath", true);
    EXPECT_FALSE(QtExt::cameThroughThePath(&byHand));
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

// The spellings that passed around the paths fail the test that shows them, each named: a box
// made a question, a plain dialog that tells an error, a modal window that is no dialog.
TEST(BoxFence, ANoticeShownAroundThePathWhateverItsClassFailsTheTestThatShowsIt)
{
    ensureTestApp();
    QMessageBox retry(QMessageBox::Critical, "Export", "The export failed.", QMessageBox::Retry | QMessageBox::Cancel);
    QtExt::makeQuestion(retry);
    EXPECT_NONFATAL_FAILURE(retry.show(), "a message box shown around the telling path (QtExt::tell, ask): "
                                          "QMessageBox \"Export\" \"The export failed.\"");
    QDialog plain;
    tellInAPlainDialog(plain, "Error", "The export failed.");
    EXPECT_NONFATAL_FAILURE(plain.show(), "a notice shown around the telling path (QtExt::tell): QDialog \"Error\"");
    QWidget window(nullptr, Qt::Dialog);
    window.setWindowTitle("Export");
    window.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("The export failed.", &window));
    EXPECT_NONFATAL_FAILURE(window.show(), "a notice shown around the telling path (QtExt::tell): QWidget \"Export\"");
    QCoreApplication::processEvents();
    EXPECT_FALSE(retry.isVisible()) << "rejected";
    EXPECT_FALSE(plain.isVisible()) << "rejected";
    EXPECT_FALSE(window.isVisible()) << "closed";
}

} // namespace BoxFenceTests

} // namespace
