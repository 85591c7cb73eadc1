// The telling check, from the messages shown by hand in a line up to the signals for the user over
// a tree.
//
// Sections and their suites:
//   1. Messages in a line           DirectNotices
//   2. Messages in a source         NoticeSpellings
//   3. Questions asked by hand      QuestionSpellings
//   4. Signals for the user         NoticeSignals
//   5. The tree and its allowances  DirectNoticesTree

#include "direct_notices/direct_notices.h"
#include "source_scan/testing/scratch_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns findings into lines of the form `file:line: what: text`, in the order given. The suites
// below compare these lines rather than the Finding objects, so a failed comparison prints what
// was found in readable form. Since the order is kept, comparing against a vector of strings also
// checks the order of the findings.
std::vector<std::string> formatted(const std::vector<DirectNotices::Finding>& findings)
{
    std::vector<std::string> lines;
    for (const DirectNotices::Finding& finding : findings) {
        lines.push_back(DirectNotices::format(finding));
    }
    return lines;
}

// ---- Messages in a line ----
// Messages shown by hand, each on a line of its own in a function, and what asks, tells through
// the path or shows nothing.

namespace LineTests {

// One line of code and what the check must say about it. The test puts the code into a function
// body by itself, so a row cannot rely on an included header, a class or a second statement.
struct Case {
    const char* code;
    const char* found; // the construct named, or null when nothing is found
};

// Each row must give one finding or none. Two things decide the outcome for a box: a box with at
// most one real button is found where it is built, even if nothing shows it, so `Ok | Help` and
// `Ok | NoButton` still only inform. A box with a choice, such as `Yes | No` or a variable
// `buttons`, gives null here because the line does not show it; the same boxes are found in the
// question table once they are exec'd, opened or handed on. The rows are scanned as text and not
// compiled, so an `#include` inside a function body does no harm.
const Case MessageCases[] = {
    {"QMessageBox::information(this, tr(\"Add block\"), tr(\"Open an emitter.\"));", "QMessageBox::information"},
    {"QMessageBox::warning(parent, \"Error\", text, QMessageBox::Ok);", "QMessageBox::warning"},
    {"QMessageBox::critical(nullptr, tr(\"Graphics error\"), text, QMessageBox::Ok);", "QMessageBox::critical"},
    {"QMessageBox::about(this, title, text);", "QMessageBox::about"},
    {"QMessageBox::information(boxParent(), title, text, QMessageBox::Yes | QMessageBox::No);",
     "a question asked by QMessageBox::information"},
    {"QMessageBox box(QMessageBox::Warning, tr(\"Validation error\"), tip, QMessageBox::Ok, mainWnd());",
     "a message box that only informs"},
    {"QMessageBox box(QMessageBox::Information, QString(), text);", "a message box that only informs"},
    {"auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, this);",
     "a message box that only informs"},
    {"QMessageBox failure(QMessageBox::Critical, QString(), text, QMessageBox::Ok | QMessageBox::NoButton, p);",
     "a message box that only informs"},
    {"auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Close);",
     "a message box that only informs"},
    {"QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Help, this);",
     "a message box that only informs"},
    {"QMessageBox box(this);", "a message box that only informs"},
    {"QMessageBox box;", "a message box built by hand"},
    {"QErrorMessage::qtHandler();", "QErrorMessage"},
    {"QToolTip::showText(QCursor::pos(), helpText());", "a tool tip put up by hand"},
    {"statusBar()->showMessage(tr(\"Saved\"), 2000);", "a status bar's message"},
    {"window->statusBar()->showMessage(tr(\"Saved\"));", "a status bar's message"},
    {"error->setText(\"<font color='red'>\" + message + \"</font>\");", "a failure shown without QtExt::announce"},
    {"status_->setText(tr(\"Cannot read %1: %2\").arg(path, file.errorString()));",
     "a failure shown without QtExt::announce"},
    {"console->setPlainText(QString::fromStdString(failure.what()));", "a failure shown without QtExt::announce"},
    {"status_->setText(tr(\"Could not load the picture.\"));", "a failure shown without QtExt::announce"},
    {"reason_->setText(tr(\"The exporter failed: %1\").arg(code));", "a failure shown without QtExt::announce"},
    // Questions, the path, and what shows nothing.
    {"QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, dialogParent_);",
     nullptr},
    {"QMessageBox box(QMessageBox::Warning, title, question, buttons, parent);", nullptr},
    {"QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::Discard, p);", nullptr},
    {"const QMessageBox::StandardButton answer = box.exec();", nullptr},
    {"auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());", nullptr},
    {"void answer(QMessageBox& box, QMessageBox::StandardButton button);", nullptr},
    {"QtExt::tell(mainWnd(), QtExt::Gravity::Warning, tr(\"Validation error\"), tip);", nullptr},
    {"QtExt::openNotice(this, QtExt::Gravity::Critical, title, text);", nullptr},
    {"notifier->notify(INotifier::Error, INotifier::Long, message);", nullptr},
    {"host_.showMessage(fileName, message);", nullptr},
    {"button->setToolTip(tr(\"Delete\"));", nullptr},
    {"label->setText(tr(\"Name:\"));", nullptr},
    {"hint->setText(\"<font color='gray'>\" + hintText + \"</font>\");", nullptr},
    {"#include <QMessageBox>", nullptr},
    {"class QMessageBox;", nullptr},
    {"// QMessageBox::information(this, title, text) would tell no reader", nullptr},
    {"const char* hint = \"QMessageBox::critical(nullptr, a, b)\";", nullptr},
};

// Runs each row through checkText and compares the whole formatted finding, so the file, the line,
// the construct named and the quoted code must all match. A row whose code yields two findings
// fails as surely as one that yields none.
TEST(DirectNotices, FindsEachMessageShownByHandAndNothingElse)
{
    for (const Case& c : MessageCases) {
        SCOPED_TRACE(c.code);
        const std::string text = std::string("void f()\n{\n    ") + c.code + "\n}\n";
        // The path is only a label for the finding: the text is passed in directly and no such
        // file is read or has to exist.
        const std::vector<DirectNotices::Finding> findings = DirectNotices::checkText("editor/x/a.cpp", text);
        if (!c.found) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // there is at least one finding, so `front()` is not reached on an empty vector.
            EXPECT_TRUE(findings.empty()) << DirectNotices::format(findings.front());
            continue;
        }
        // ASSERT and not EXPECT, because the next statement indexes the first element. A wrong
        // count leaves the test function at once, so the rows after the failing one are not run.
        ASSERT_EQ(findings.size(), 1u);
        // For the row `QErrorMessage::qtHandler();` the expected string is `editor/x/a.cpp:3:
        // QErrorMessage: QErrorMessage::qtHandler();`, with the construct first and then the
        // source line as written.
        EXPECT_EQ(DirectNotices::format(findings[0]), std::string("editor/x/a.cpp:3: ") + c.found + ": " + c.code)
            << "the file, the line of the message and its text";
    }
}

// A construct that spans lines is reported where it begins. The single button that makes this box
// a notice stands two lines further down, so the check has to read the whole argument list before
// it can judge the box.
TEST(DirectNotices, ABoxBuiltOverSeveralLinesIsFoundAtItsFirst)
{
    const auto findings = DirectNotices::checkText(
        "a.cpp", "int x;\nQMessageBox box(QMessageBox::Critical, tr(\"Create folder\"),\n    tr(\"Can't complete\"),\n"
                 "    QMessageBox::Ok, dialogParent_);\nbox.exec();\n");
    // One finding for the box as a whole: neither its continuation lines nor the `exec` that shows
    // it adds another.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 2);
}

} // namespace LineTests

// ---- Messages in a source ----
// A message as a source may show it around the path: a status bar held in a variable or a member
// its header declares, a failure put in a label in a handler of an exception; and the like ones
// that tell.

namespace SpellingTests {

// A source together with a header, for messages that one line cannot express: what a variable is,
// what a member's type is, or whether a text is set inside a handler. The header's declarations
// count for the source only if the source includes it as `x/a.h`, and one row leaves the include
// out to show that.
struct Spelling {
    const char* name;
    const char* header; // editor/x/a.h, which the source includes
    const char* source; // editor/x/a.cpp
    int line;           // where the message is; 0 when there is none
};

const Spelling Spellings[] = {
    {"a status bar in a variable", "",
     "void Window::saved()\n{\n    QStatusBar* bar = statusBar();\n    bar->showMessage(tr(\"Saved\"));\n}\n", 4},
    {"a status bar given by a window", "",
     "void Window::saved()\n{\n    auto* bar = mainWnd()->statusBar();\n    bar->showMessage(tr(\"Saved\"));\n}\n", 4},
    {"a status bar member", "class Window {\n    QStatusBar* status_ = nullptr;\n};\n",
     "#include \"x/a.h\"\n\nvoid Window::saved()\n{\n    status_->showMessage(tr(\"Saved\"));\n}\n", 5},
    {"a failure in a handler of an exception", "",
     "void Panel::load()\n{\n    try {\n        read();\n    } catch (const Plm::LoadError& e) {\n"
     "        reason_->setText(tr(\"Not loaded\"));\n    }\n}\n",
     6},
    // Alike, but told or no message.
    {"a failure announced", "",
     "void Dialog::fill(const QString& message)\n{\n    error->setText(\"<font color='red'>\" + message + \"</font>\");\n"
     "    QtExt::announce(error, message);\n}\n",
     0},
    {"a failure told after its handler", "",
     "void Panel::load()\n{\n    try {\n        read();\n    } catch (const Plm::LoadError& e) {\n"
     "        reason_->setText(QString::fromUtf8(e.what()));\n        QtExt::announce(reason_, reason_->text());\n    }\n}\n",
     0},
    {"text set in the try block", "",
     "void Panel::load()\n{\n    try {\n        name_->setText(read());\n    } catch (const Plm::LoadError&) {\n    }\n}\n", 0},
    {"the host's own message", "class Queue {\n    QueueHost& host_;\n};\n",
     "#include \"x/a.h\"\n\nvoid Queue::fail()\n{\n    host_.showMessage(file, message);\n}\n", 0},
    {"a status bar member of a header not included", "class Window {\n    QStatusBar* status_ = nullptr;\n};\n",
     "void Window::saved()\n{\n    status_->showMessage(tr(\"Saved\"));\n}\n", 0},
};

// Goes through checkSources and not checkText, since the rows need a header beside the source.
// That runs the signal check as well, so a row that declared a signal carrying text could give a
// finding of its own.
TEST(NoticeSpellings, EachMessageAroundThePathIsFoundAndTheLikeOnesThatTellAreNot)
{
    for (const Spelling& s : Spellings) {
        SCOPED_TRACE(s.name);
        // The header is labelled `editor/x/a.h` while the rows include it as `x/a.h`, so the
        // include is matched from the `editor` folder. Both labels have to keep this relation or
        // the member rows lose their declarations.
        const std::vector<SourceScan::Source> sources = {SourceScan::sourceOf("editor/x/a.cpp", s.source),
                                                         SourceScan::sourceOf("editor/x/a.h", s.header)};
        std::vector<DirectNotices::Finding> findings;
        // The loop keeps the returned vector alive until it ends, so its elements can be bound by
        // non-const reference and moved out.
        for (DirectNotices::Finding& finding : DirectNotices::checkSources(sources)) {
            // The header is scanned as a source in its own right. Its findings are dropped here
            // because the line in a row refers to the `.cpp` alone.
            if (finding.file == "editor/x/a.cpp") {
                findings.push_back(std::move(finding));
            }
        }
        // Zero serves as the mark for no finding, as lines are counted from 1. Comparing with an
        // empty list, rather than testing for emptiness, makes a failure print the unexpected
        // findings.
        if (s.line == 0) {
            EXPECT_EQ(formatted(findings), std::vector<std::string>{});
        } else {
            ASSERT_EQ(findings.size(), 1u) << testing::PrintToString(formatted(findings));
            // The wording of the finding is not compared here, only its place. A row that should
            // also fix the construct named belongs in the line table above or the question table
            // below.
            EXPECT_EQ(findings[0].line, s.line);
        }
    }
}

} // namespace SpellingTests

// ---- Questions asked by hand ----
// Each way a source asks a question around QtExt::ask and openQuestion, and beside it a look-alike
// that asks nothing there: a notice (found as one), the asking path, or a box never shown.

namespace QuestionTests {

// Like Spelling but with the construct named, because a box can be found either as a notice or as
// a question and the line alone would not tell the two apart. `found` is null exactly where `line`
// is 0.
struct Question {
    const char* name;
    const char* source; // editor/x/a.cpp
    int line;           // where the finding is; 0 when there is none
    const char* found;  // the construct named
};

// The wording for a message box with a choice that the code shows or hands on. Static calls are
// worded `a question asked by` with the function's name, and Qt's path and text dialogs `a
// question asked in a` with the class, so the rows for those spell out their own text.
constexpr const char* ByHand = "a question asked in a message box by hand";

const Question Questions[] = {
    {"QMessageBox::question", "void f()\n{\n    if (QMessageBox::question(this, tr(\"Delete\"), tr(\"Delete?\")) == QMessageBox::Yes) {\n"
                              "        remove();\n    }\n}\n",
     3, "a question asked by QMessageBox::question"},
    {"like it: a box with the question's icon and one button",
     "void f()\n{\n    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok, this);\n    box.exec();\n}\n", 3,
     "a message box that only informs"},
    {"QMessageBox::question taken by address", "void f()\n{\n    auto asking = &QMessageBox::question;\n    run(asking);\n}\n", 3,
     "a question asked by QMessageBox::question"},
    {"like it: the path asking", "void f()\n{\n    QtExt::ask(this, {tr(\"Delete\"), tr(\"Delete?\"), {}, {}, "
                                "{QtExt::Answer::Yes, QtExt::Answer::No}});\n}\n",
     0, nullptr},
    {"a warning with a choice",
     "void f()\n{\n    QMessageBox::warning(this, title, text, QMessageBox::Save | QMessageBox::Discard);\n}\n", 3,
     "a question asked by QMessageBox::warning"},
    {"like it: a warning with one button and Help",
     "void f()\n{\n    QMessageBox::warning(this, title, text, QMessageBox::Ok | QMessageBox::Help);\n}\n", 3,
     "QMessageBox::warning"},
    {"a critical box given its buttons in a variable",
     "void f()\n{\n    QMessageBox::critical(nullptr, title, text, buttons, QMessageBox::Retry);\n}\n", 3,
     "a question asked by QMessageBox::critical"},
    {"a box with a choice exec'd",
     "void f()\n{\n    QMessageBox box(QMessageBox::Warning, title, text,\n"
     "                    QMessageBox::Yes | QMessageBox::No, this);\n    return box.exec() == QMessageBox::Yes;\n}\n",
     3, ByHand},
    {"like it: a box with a choice never shown",
     "void f()\n{\n    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, this);\n"
     "    box.setDetailedText(details);\n}\n",
     0, nullptr},
    {"a box with a choice opened",
     "void f()\n{\n    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel);\n"
     "    box->setAttribute(Qt::WA_DeleteOnClose);\n    box->open(this, SLOT(onAnswer(int)));\n}\n",
     3, ByHand},
    {"like it: the path's box raised",
     "void f()\n{\n    QMessageBox* box = QtExt::openQuestion(this, question, this, [](QtExt::Answer) {});\n"
     "    box->show();\n}\n",
     0, nullptr},
    {"a box with a choice in a smart pointer",
     "void f()\n{\n    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, buttons, this);\n"
     "    box->exec();\n}\n",
     3, ByHand},
    {"a box made and exec'd at once",
     "void f()\n{\n    const int answer =\n        QMessageBox(QMessageBox::Warning, t, x, QMessageBox::Ok | QMessageBox::Cancel, this).exec();\n}\n",
     4, ByHand},
    {"like it: the box in front exec'd",
     "void f()\n{\n    qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->exec();\n}\n", 0, nullptr},
    {"buttons added to a box",
     "void f()\n{\n    QMessageBox box(this);\n    box.addButton(tr(\"Keep\"), QMessageBox::AcceptRole);\n"
     "    box.addButton(QMessageBox::Cancel);\n    box.exec();\n}\n",
     3, ByHand},
    {"like it: a Help button added to a box",
     "void f()\n{\n    QMessageBox box(this);\n    box.addButton(QMessageBox::Help);\n    box.exec();\n}\n", 3,
     "a message box that only informs"},
    {"standard buttons set on a box",
     "void f()\n{\n    QMessageBox box;\n    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard);\n"
     "    box.exec();\n}\n",
     3, ByHand},
    {"like it: one standard button set on a box",
     "void f()\n{\n    QMessageBox box;\n    box.setStandardButtons(QMessageBox::Ok);\n    box.exec();\n}\n", 3,
     "a message box built by hand"},
    {"a box with a choice made visible",
     "void f()\n{\n    auto* box = new QMessageBox(QMessageBox::Warning, t, x, QMessageBox::Yes | QMessageBox::No, this);\n"
     "    box->setVisible(true);\n}\n",
     3, ByHand},
    {"like it: a box with a choice hidden",
     "void f()\n{\n    auto* box = new QMessageBox(QMessageBox::Warning, t, x, QMessageBox::Yes | QMessageBox::No, this);\n"
     "    box->setVisible(false);\n}\n",
     0, nullptr},
    {"a box of a class derived from QMessageBox",
     "class Confirm final : public QMessageBox {\npublic:\n    Confirm(QWidget* parent, QMessageBox::StandardButtons buttons);\n};\n"
     "void f()\n{\n    Confirm box(this, QMessageBox::Yes | QMessageBox::No);\n    box.exec();\n}\n",
     7, ByHand},
    {"like it: a box of a class derived from QDialog",
     "class Confirm final : public QDialog {\npublic:\n    Confirm(QWidget* parent, QMessageBox::StandardButtons buttons);\n};\n"
     "void f()\n{\n    Confirm box(this, QMessageBox::Yes | QMessageBox::No);\n    box.exec();\n}\n",
     0, nullptr},
    {"a box with a choice returned to be shown",
     "QMessageBox* confirmBox(QWidget* parent)\n{\n"
     "    auto* box = new QMessageBox(QMessageBox::Question, t, x, QMessageBox::Yes | QMessageBox::No, parent);\n"
     "    return box;\n}\n",
     3, ByHand},
    {"a box with a choice handed to a function",
     "int f()\n{\n    QMessageBox box(QMessageBox::Warning, t, x, buttons, dialogParent_);\n    return execModal(&box);\n}\n", 3,
     ByHand},
    {"like it: a box with a choice only tested",
     "void f()\n{\n    auto* box = new QMessageBox(QMessageBox::Question, t, x, QMessageBox::Yes | QMessageBox::No, this);\n"
     "    if (box) {\n        box->setDetailedText(details);\n    }\n}\n",
     0, nullptr},
    {"a member box with a choice shown by another function",
     "void W::make()\n{\n    confirm_ = new QMessageBox(QMessageBox::Question, t, x, QMessageBox::Yes | QMessageBox::No, this);\n}\n"
     "void W::confirm()\n{\n    confirm_->open();\n}\n",
     3, ByHand},
    {"QFileDialog::getOpenFileName",
     "void f()\n{\n    const QString file = QFileDialog::getOpenFileName(this, tr(\"Open image\"));\n}\n", 3,
     "a question asked by QFileDialog::getOpenFileName"},
    {"QInputDialog::getText", "void f()\n{\n    const QString name =\n        QInputDialog::getText(this, tr(\"Rename\"), tr(\"Name:\"));\n}\n",
     4, "a question asked by QInputDialog::getText"},
    {"a file dialog exec'd",
     "void f()\n{\n    QFileDialog dialog(this, tr(\"Folder\"));\n    dialog.setFileMode(QFileDialog::Directory);\n"
     "    if (dialog.exec() == QDialog::Accepted) {\n        use(dialog.selectedFiles());\n    }\n}\n",
     3, "a question asked in a QFileDialog by hand"},
    {"a text dialog handed to a runner",
     "void f()\n{\n    QInputDialog dialog(panel_);\n    dialog.setLabelText(tr(\"Name:\"));\n    runner().execDialog(dialog);\n}\n",
     3, "a question asked in a QInputDialog by hand"},
    {"a file dialog made by new and shown",
     "QFileDialog* W::open()\n{\n    auto* dialog = new QFileDialog(this, tr(\"Open project\"));\n    dialog->show();\n"
     "    return dialog;\n}\n",
     3, "a question asked in a QFileDialog by hand"},
    {"like it: a file dialog made a question",
     "void f()\n{\n    QFileDialog dialog(this, tr(\"Folder\"));\n    QtExt::makeQuestion(dialog);\n    dialog.exec();\n}\n", 0,
     nullptr},
    {"like it: a file dialog by new made a question",
     "QFileDialog* W::open()\n{\n    auto* dialog = new QFileDialog(this);\n    QtExt::makeQuestion(*dialog);\n"
     "    dialog->open();\n    return dialog;\n}\n",
     0, nullptr},
    {"like it: a file dialog never shown",
     "void f()\n{\n    QFileDialog dialog(this);\n    dialog.setFileMode(QFileDialog::Directory);\n}\n", 0, nullptr},
    {"like it: a box of the same name shown by another function",
     "void W::make()\n{\n    QMessageBox box(QMessageBox::Question, t, x, QMessageBox::Yes | QMessageBox::No, this);\n}\n"
     "void W::confirm()\n{\n    QMessageBox box(this);\n    box.exec();\n}\n",
     7, "a message box that only informs"},
};

TEST(QuestionSpellings, EachQuestionAskedByHandIsFoundAndItsLookAlikeIsNot)
{
    for (const Question& q : Questions) {
        SCOPED_TRACE(q.name);
        // Formatted at once, because a row is judged by the start of its line and a failure prints
        // the full text.
        const std::vector<std::string> findings = formatted(DirectNotices::checkText("editor/x/a.cpp", q.source));
        if (q.line == 0) {
            EXPECT_EQ(findings, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << testing::PrintToString(findings);
        // Only the start is compared, since the quoted code may be a part of a construct written
        // over several lines. The closing `: ` makes the match exact up to that point:
        // `QMessageBox::warning` does not match a longer name, nor does the finding `a question
        // asked by QMessageBox::warning`.
        EXPECT_TRUE(findings[0].starts_with("editor/x/a.cpp:" + std::to_string(q.line) + ": " + q.found + ": "))
            << findings[0];
    }
}

// A class derived from QMessageBox in a header counts where the header is included.
TEST(QuestionSpellings, ABoxClassOfAnIncludedHeaderCounts)
{
    // Nothing but the base class named here makes `Confirm` a message box. The source that builds
    // one does not show it, so the check must take it from this text.
    const std::string header = "class Confirm : public QMessageBox {\npublic:\n    Confirm(QWidget* p, QMessageBox::StandardButtons buttons);\n};\n";
    const std::string body = "void f()\n{\n    Confirm box(this, QMessageBox::Yes | QMessageBox::No);\n    box.exec();\n}\n";
    // The same body is checked with and without the include, so the two runs differ in nothing
    // else that could explain a different result.
    for (const bool included : {true, false}) {
        SCOPED_TRACE(included ? "included" : "not included");
        const std::vector<SourceScan::Source> sources = {
            SourceScan::sourceOf("editor/x/a.cpp", (included ? "#include \"x/confirm.h\"\n" : "#include \"x/other.h\"\n") + body),
            SourceScan::sourceOf("editor/x/confirm.h", header)};
        std::vector<std::string> found;
        for (const std::string& line : formatted(DirectNotices::checkSources(sources))) {
            // Leaves out whatever the check may find in `confirm.h`; the expected list speaks of
            // the source alone.
            if (line.starts_with("editor/x/a.cpp")) {
                found.push_back(line);
            }
        }
        // With the include, `Confirm box(this, Yes | No)` is a box with a choice that is exec'd,
        // hence a question. Without it, `Confirm` is an unknown class and the list must be empty.
        EXPECT_EQ(found, included ? std::vector<std::string>{"editor/x/a.cpp:4: a question asked in a message box by hand: "
                                                             "Confirm box(this, QMessageBox::Yes | QMessageBox::No);"}
                                  : std::vector<std::string>{});
    }
}

} // namespace QuestionTests

// ---- Signals for the user ----
// A signal that carries text is for the user, whatever its name: it reaches the telling path
// through what it is connected to, or it is found at its declaration.

namespace SignalTests {

// A header declaring signals, and the source that may connect them.
constexpr const char* Header = "#pragma once\n"
                               "namespace Ple {\n"
                               "class Downloader : public QObject {\n"
                               "    Q_OBJECT\n"
                               "public:\n"
                               "    void start(const QString& path);\n"
                               "Q_SIGNALS:\n"
                               "    void progress(int done);\n"
                               "    void stopped();\n"
                               "    void namesChanged(const QStringList& names);\n"
                               "    void message(QString text);\n"
                               "public Q_SLOTS:\n"
                               "    void onError(const QString& error);\n"
                               "};\n"
                               "} // namespace Ple\n";

// What the sources' classes do with a message: tell it, log it, or hand it on.
constexpr const char* Receivers =
    "namespace Ple {\n"
    "void Handler::tellIt(const QString& m)\n{\n    QtExt::tell(window_, QtExt::Gravity::Critical, tr(\"Download\"), m);\n}\n"
    "void Handler::logIt(const QString& m)\n{\n    qWarning() << m;\n}\n"
    "void Handler::throughHelper(const QString& m)\n{\n    tellIt(m);\n}\n"
    "void Handler::toTheHost(const QString& m)\n{\n    host_->showFailure(m);\n}\n"
    "void Dialog::showFailure(const QString& m)\n{\n    QtExt::announce(console_, m);\n}\n"
    "void Other::onError(const QString& m)\n{\n    notifier_->notify(INotifier::Error, INotifier::Long, m);\n}\n"
    "void Handler::onError(const QString& m)\n{\n    qWarning() << m;\n}\n"
    "void Relay::handOn(const QString& m)\n{\n    Q_EMIT relay_->failure(m);\n}\n"
    "} // namespace Ple\n";

// A relay whose signal reaches the path, or not, as the case connects it.
constexpr const char* Relay = "class Relay : public QObject {\nQ_SIGNALS:\n    void failure(const QString& m);\n};\n";

// The connections are the one thing that changes from case to case. The header, the relay and the
// receivers stay the same, so a result can be traced to the `connect` calls of its row.
struct SignalCase {
    const char* what;
    const char* connections; // in editor/x/b.cpp
    bool found;               // whether Downloader::message is found
};

// `found` is true when no chain of connections ends in a call to the path. In the row handed on to
// a signal that reaches it, `message` leads to `Relay::failure`, that to `Handler::tellIt`, and
// that calls `QtExt::tell`, so nothing is found; with `logIt` at the end, the same chain fails.
// Names alone do not decide: `Handler::onError` logs while `Other::onError` notifies, so a pointer
// to the former does not count, and `Uploader::message` does nothing for `Downloader::message`. In
// contrast, `host_->showFailure` is followed to `Dialog::showFailure` although the type of `host_`
// appears nowhere.
const SignalCase SignalCases[] = {
    {"nothing connects", "void f() {}\n", true},
    {"a lambda that tells", "void f() { connect(d, &Downloader::message, this, [this](const QString& m) { "
                            "notifier_->notify(INotifier::Error, INotifier::Long, m); }); }\n",
     false},
    {"a lambda that only logs", "void f() { connect(d, &Downloader::message, [](const QString& m) { qWarning() << m; }); }\n",
     true},
    {"a slot that tells", "void Handler::f() { connect(d, &Downloader::message, this, &Handler::tellIt); }\n", false},
    {"a slot that logs", "void Handler::f() { connect(d, &Ple::Downloader::message, this, &Handler::logIt); }\n", true},
    {"a slot that tells through a helper",
     "void Handler::f() { connect(d, &Downloader::message, this, &Handler::throughHelper); }\n", false},
    {"a slot that tells through its host's interface",
     "void Handler::f() { connect(d, &Downloader::message, this, &Handler::toTheHost); }\n", false},
    {"a lambda calling its class's helper that tells",
     "void Handler::f() { connect(d, &Downloader::message, this, [this](const QString& m) { throughHelper(m); }); }\n",
     false},
    {"a slot of the name another class tells in",
     "void Handler::f() { connect(d, &Downloader::message, this, &Handler::onError); }\n", true},
    {"the macros to a slot that tells",
     "void Other::f() { connect(d, SIGNAL(message(QString)), this, SLOT(onError(QString))); }\n", false},
    {"handed on to a signal that reaches the path",
     "void f() {\n    connect(d, &Downloader::message, relay, &Relay::failure);\n"
     "    connect(relay, &Relay::failure, this, &Handler::tellIt);\n}\n",
     false},
    {"handed on to a signal that does not",
     "void f() {\n    connect(d, &Downloader::message, relay, &Relay::failure);\n"
     "    connect(relay, &Relay::failure, this, &Handler::logIt);\n}\n",
     true},
    {"emitted on by a slot as a signal that reaches the path",
     "void f() {\n    connect(d, &Downloader::message, this, &Relay::handOn);\n"
     "    connect(relay, &Relay::failure, this, &Handler::tellIt);\n}\n",
     false},
    {"only disconnected", "void f() { disconnect(d, &Downloader::message, this, &Handler::tellIt); }\n", true},
    {"another class's signal of that name", "void f() { connect(u, &Uploader::message, this, &Handler::tellIt); }\n",
     true},
    {"only in a comment or a string",
     "// connect(d, &Downloader::message, this, &Handler::tellIt);\n"
     "const char* s = \"&Downloader::message\";\n",
     true},
};

// Calls checkSignals directly, so messages shown by hand in these sources would not appear in the
// result. What is tested is the path from a declaration in one source, through a connection in a
// second, to a receiver defined in a third.
TEST(NoticeSignals, ASignalWithTextReachesTheTellingPathOrIsFound)
{
    for (const SignalCase& c : SignalCases) {
        SCOPED_TRACE(c.what);
        // All four sources go in together because a signal can be judged only against the
        // connections and function bodies of the whole set. Checked by itself, the header would
        // yield a finding in every case.
        const std::vector<DirectNotices::Finding> findings = DirectNotices::checkSignals(
            {SourceScan::sourceOf("editor/x/downloader.h", Header), SourceScan::sourceOf("editor/x/relay.h", Relay),
             SourceScan::sourceOf("editor/x/receivers.cpp", Receivers), SourceScan::sourceOf("editor/x/b.cpp", c.connections)});
        std::vector<std::string> found;
        for (const std::string& line : formatted(findings)) {
            // `Relay::failure` carries text as well and is found in `relay.h` whenever a case does
            // not connect it to a receiver that tells. Without this filter, those findings would
            // mix with the one the case is about.
            if (line.starts_with("editor/x/downloader.h")) {
                found.push_back(line);
            }
        }
        // Neither the progress, the stop, the names, the slot nor the member is for the user.
        EXPECT_EQ(found, c.found ? std::vector<std::string>{"editor/x/downloader.h:11: a signal for the user that does not "
                                                            "reach the telling path (Downloader::message): void "
                                                            "message(QString text);"}
                                 : std::vector<std::string>{});
    }
}

// A signal is for the user by the text it carries, whatever its name, or by a name that says a
// failure happened, whatever it carries; declared in a section of signals or one by one.
TEST(NoticeSignals, EverySignalThatCarriesTextOrNamesAFailureIsForTheUser)
{
    // Pairs of a declaration and whether it is for the user. The last three mark the limits:
    // `errorSignClicked` contains the word error but reports a click, `finished(bool ok)` may
    // follow a failure but its name does not say so, and a `QStringList` does not count as text.
    // `loadError()` and `failed()` carry nothing and are still for the user by their names.
    const std::pair<const char*, bool> cases[] = {
        {"void message(QString text);", true},
        {"void cannotInstall(const QString& reason);", true},
        {"void downloadBroken(QString, int code);", true},
        {"void error(int type, const QString& message);", true},
        {"void reported(const std::string& why);", true},
        {"void noted(std::string_view why);", true},
        {"void said(const char* why);", true},
        {"void loadError();", true},
        {"void errorOccurred(int code);", true},
        {"void failed();", true},
        {"void checkFailed(int status);", true},
        {"void pasteRefused();", true},
        {"void errorSignClicked();", false},
        {"void finished(bool ok);", false},
        {"void namesChanged(const QStringList& names);", false},
    };
    for (const auto& [declaration, forTheUser] : cases) {
        SCOPED_TRACE(declaration);
        // Each declaration is tried in a `Q_SIGNALS` section and with `Q_SIGNAL` in front of it in
        // a `public` section, and both must give the same answer.
        for (const char* section : {"Q_SIGNALS:\n    ", "public:\n    Q_SIGNAL "}) {
            SCOPED_TRACE(section);
            const std::string header = std::string("class A : public QObject {\n") + section + declaration + "\n};\n";
            // No source connects anything, so a signal for the user cannot reach the path and must
            // be found. The number of findings thus shows directly how the declaration was
            // classed.
            const std::vector<DirectNotices::Finding> found = DirectNotices::checkSignals({SourceScan::sourceOf("a.h", header)});
            // Stops the test on a wrong count, before the first element is read below.
            ASSERT_EQ(found.size(), forTheUser ? 1u : 0u);
            if (forTheUser) {
                EXPECT_EQ(found[0].line, 3);
                // The comparison ends after `A::` because the signal's name differs from row to
                // row; the class in front of it is what all rows share.
                EXPECT_TRUE(found[0].what.starts_with("a signal for the user that does not reach the telling path (A::"))
                    << found[0].what;
            }
        }
    }
}

// Signals of two classes in one header belong to the class that declares them, not to an enum or
// a struct nested before them.
TEST(NoticeSignals, ASignalBelongsToTheClassThatDeclaresIt)
{
    const std::string header = "class A : public QObject {\n    enum class Kind { X };\n    struct Style {\n"
                               "        int size;\n    };\nQ_SIGNALS:\n    void failed(QString m);\n};\n"
                               "struct B final : QObject {\nQ_SIGNALS:\n    void failed(QString m);\n};\n";
    const auto findings = DirectNotices::checkSignals(
        {SourceScan::sourceOf("ab.h", header),
         SourceScan::sourceOf("c.cpp", "void f() { connect(a, &A::failed, [](QString m) { QtExt::announce(w, m); }); }")});
    EXPECT_EQ(formatted(findings), std::vector<std::string>{"ab.h:11: a signal for the user that does not reach the "
                                                            "telling path (B::failed): void failed(QString m);"});
}

} // namespace SignalTests

// ---- The tree and its allowances ----
// The test direct_notices runs the check on the tree itself. A throw-away tree: the check names
// the file and line it finds, and leaves the paths (the asking path's box in its own file only),
// tests, test kits, benchmarks and fuzz targets alone; a connection in a test does not count.

namespace TreeTests {

// Uses `check()`, and with it the choice of folders and the allowances, which the suites above
// bypass by calling the check functions on texts. The same two texts are written to several
// places, so a difference in the result comes from the path of the file alone.
TEST(DirectNoticesTree, TheTreeCheckNamesTheFileAndSkipsTheAllowedPlaces)
{
    ScanTest::ScratchTree tree;
    const std::string shown = "void f(QWidget* p)\n{\n    QMessageBox::warning(p, \"a\", \"b\");\n}\n";
    tree.write("editor/common/scheme/edit/emitter_wnd.cpp", shown);
    // The same text under `tests`, and below under `testing`, must not be found, although the
    // scheme folder around them is checked.
    tree.write("editor/common/scheme/tests/scheme_test.cpp", shown);
    tree.write("editor/common/scheme/testing/answers.cpp", shown);
    // The tools are checked like the editor: this file has to appear in the result. `docs`,
    // written next, is not among the folders the check covers, so its copy must not.
    tree.write("tools/mouse_only/mouse_only.cpp", shown);
    tree.write("docs/notes.cpp", shown);
    tree.write("editor/curve_editor/plot.h",
               "class Plot : public QObject {\nQ_SIGNALS:\n    void error(QString message);\n};\n");
    // This is the one connection of `Plot::error` in the tree, and it does tell. As it stands in a
    // test, the signal must still be found, since the running program would not show its message.
    tree.write("editor/curve_editor/tests/plot_test.cpp",
               "void t() { connect(p, &Plot::error, [](QString m) { QtExt::announce(w, m); }); }\n");
    const std::string asked = "namespace QtExt {\nnamespace {\nQMessageBox* questionBox(QWidget* p)\n{\n"
                              "    auto* box = new QMessageBox(QMessageBox::Question, t, x, buttons, p);\n"
                              "    return box;\n}\n} // namespace\n} // namespace QtExt\n";
    // The same text goes into two neighbouring files. The allowance covers `notice.cpp` and does
    // not extend to the folder, so the copy in `question.cpp` must be found.
    tree.write("libs/utils/qt_ext/notice.cpp", asked);
    tree.write("libs/utils/qt_ext/question.cpp", asked);
    // A signal that carries text and that nothing in this tree connects. It is missing from the
    // expected list, so what clears it is its allowance and not a connection.
    tree.write("editor/preview/editors/area_ed.h",
               "class AreaEd : public QObject {\nQ_SIGNALS:\n    void pictureNotLoaded(const QString& message);\n};\n");

    // The vectors are compared in order. The messages and questions come first, by path, and the
    // signals after them, which is why `plot.h` stands last although its path sorts before `libs`
    // and `tools`. A file added to the tree has to be placed in the list accordingly.
    EXPECT_EQ(ScanTest::findingsIn(tree, DirectNotices::check()),
              (std::vector<std::string>{
                  "editor/common/scheme/edit/emitter_wnd.cpp:3: QMessageBox::warning: "
                  "QMessageBox::warning(p, \"a\", \"b\");",
                  "libs/utils/qt_ext/question.cpp:5: a question asked in a message box by hand: "
                  "auto* box = new QMessageBox(QMessageBox::Question, t, x, buttons, p);",
                  "tools/mouse_only/mouse_only.cpp:3: QMessageBox::warning: QMessageBox::warning(p, \"a\", \"b\");",
                  "editor/curve_editor/plot.h:3: a signal for the user that does not reach the telling path "
                  "(Plot::error): void error(QString message);"}));
}

} // namespace TreeTests

} // namespace
