#include "direct_notices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* code;
    const char* found; // the construct named, or null when nothing is found
};

// Messages shown by hand, and what asks, tells through the path or shows nothing.
const Case MessageCases[] = {
    {"QMessageBox::information(this, tr(\"Add block\"), tr(\"Open an emitter.\"));", "QMessageBox::information"},
    {"QMessageBox::warning(parent, \"Error\", text, QMessageBox::Ok);", "QMessageBox::warning"},
    {"QMessageBox::critical(nullptr, tr(\"Graphics error\"), text, QMessageBox::Ok);", "QMessageBox::critical"},
    {"QMessageBox::about(this, title, text);", "QMessageBox::about"},
    {"QMessageBox::information(boxParent(), title, text, QMessageBox::Yes | QMessageBox::No);",
     "QMessageBox::information"},
    {"QMessageBox box(QMessageBox::Warning, tr(\"Validation error\"), tip, QMessageBox::Ok, mainWnd());",
     "a message box that only informs"},
    {"QMessageBox box(QMessageBox::Information, QString(), text);", "a message box that only informs"},
    {"auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, this);",
     "a message box that only informs"},
    {"QMessageBox failure(QMessageBox::Critical, QString(), text, QMessageBox::Ok | QMessageBox::NoButton, p);",
     "a message box that only informs"},
    {"auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Close);",
     "a message box that only informs"},
    {"QMessageBox box(this);", "a message box that only informs"},
    {"QMessageBox box;", "a message box built by hand"},
    {"QErrorMessage::qtHandler();", "QErrorMessage"},
    {"QToolTip::showText(QCursor::pos(), helpText());", "a tool tip put up by hand"},
    {"statusBar()->showMessage(tr(\"Saved\"), 2000);", "a status bar's message"},
    // Questions, the path, and what shows nothing.
    {"QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);", nullptr},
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
    {"#include <QMessageBox>", nullptr},
    {"class QMessageBox;", nullptr},
    {"// QMessageBox::information(this, title, text) would tell no reader", nullptr},
    {"const char* hint = \"QMessageBox::critical(nullptr, a, b)\";", nullptr},
};

TEST(DirectNotices, FindsEachMessageShownByHandAndNothingElse)
{
    for (const Case& c : MessageCases) {
        SCOPED_TRACE(c.code);
        const std::string text = std::string("void f()\n{\n    ") + c.code + "\n}\n";
        const std::vector<DirectNotices::Finding> findings = DirectNotices::checkText("editor/x/a.cpp", text);
        if (!c.found) {
            EXPECT_TRUE(findings.empty()) << DirectNotices::format(findings.front());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(DirectNotices::format(findings[0]), std::string("editor/x/a.cpp:3: ") + c.found + ": " + c.code)
            << "the file, the line of the message and its text";
    }
}

TEST(DirectNotices, ABoxBuiltOverSeveralLinesIsFoundAtItsFirst)
{
    const auto findings = DirectNotices::checkText(
        "a.cpp", "int x;\nQMessageBox box(QMessageBox::Critical, tr(\"Create folder\"),\n    tr(\"Can't complete\"),\n"
                 "    QMessageBox::Ok, dialogParent_);\nbox.exec();\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 2);
}

// A header declaring signals and a source that may connect them.
struct SignalCase {
    const char* what;
    const char* source; // connections, in editor/x/b.cpp
    const char* found;  // the finding's construct, or null when nothing is found
};

constexpr const char* Header = "#pragma once\n"
                               "namespace Ple {\n"
                               "class Downloader : public QObject {\n"
                               "    Q_OBJECT\n"
                               "public:\n"
                               "    void start();\n"
                               "    void errorCount();\n"
                               "Q_SIGNALS:\n"
                               "    void progress(int done);\n"
                               "    void downloadFailed(QString error);\n"
                               "public Q_SLOTS:\n"
                               "    void onError();\n"
                               "};\n"
                               "} // namespace Ple\n";

const SignalCase SignalCases[] = {
    {"nothing connects", "void f() {}\n", "error or notice signal nothing connects to (Downloader::downloadFailed)"},
    {"by address", "void f() { connect(d, &Downloader::downloadFailed, this, &Handler::tell); }\n", nullptr},
    {"with its namespace", "void f() { connect(d, &Ple::Downloader::downloadFailed, this, tell); }\n", nullptr},
    {"by the signal macro", "void f() { connect(d, SIGNAL(downloadFailed(QString)), this, SLOT(tell(QString))); }\n",
     nullptr},
    {"only disconnected", "void f() { disconnect(d, &Downloader::downloadFailed, this, nullptr); }\n",
     "error or notice signal nothing connects to (Downloader::downloadFailed)"},
    {"another class's signal of that name", "void f() { connect(u, &Uploader::downloadFailed, this, tell); }\n",
     "error or notice signal nothing connects to (Downloader::downloadFailed)"},
    {"only in a comment or a string",
     "// connect(d, &Downloader::downloadFailed, this, tell);\n"
     "const char* s = \"&Downloader::downloadFailed\";\n",
     "error or notice signal nothing connects to (Downloader::downloadFailed)"},
};

TEST(DirectNotices, FindsErrorSignalsThatNothingConnectsTo)
{
    for (const SignalCase& c : SignalCases) {
        SCOPED_TRACE(c.what);
        const std::vector<DirectNotices::Finding> findings = DirectNotices::checkSignals(
            {{"editor/x/downloader.h", Header}, {"editor/x/b.cpp", c.source}});
        if (!c.found) {
            EXPECT_TRUE(findings.empty()) << DirectNotices::format(findings.front());
            continue;
        }
        // Neither the progress signal, the slot nor the plain member reports a failure.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(DirectNotices::format(findings[0]),
                  std::string("editor/x/downloader.h:10: ") + c.found + ": void downloadFailed(QString error);");
    }
}

TEST(DirectNotices, SignalNamesThatReportSomething)
{
    const std::pair<const char*, bool> cases[] = {
        {"error", true},
        {"loadError", true},
        {"checkFailed", true},
        {"fail", true},
        {"warningRaised", true},
        {"noticeShown", true},
        {"pasteRefused", true},
        {"nameProblem", true},
        {"pictureNotLoaded", true},
        {"alertRaised", true},
        {"finished", false},
        {"valueChanged", false},
        {"progress", false},
        {"closeQueued", false},
        {"succeeded", false},
        {"noUpdateAvailable", false},
    };
    for (const auto& [name, reports] : cases) {
        SCOPED_TRACE(name);
        const std::string header = std::string("class A : public QObject {\nQ_SIGNALS:\n    void ") + name
                                   + "();\n};\n";
        EXPECT_EQ(DirectNotices::checkSignals({{"a.h", header}}).size(), reports ? 1u : 0u);
    }
}

// Signals of two classes in one header belong to the class that declares them, not to an enum or
// a struct nested before them.
TEST(DirectNotices, ASignalBelongsToTheClassThatDeclaresIt)
{
    const std::string header = "class A : public QObject {\n    enum class Kind { X };\n    struct Style {\n"
                               "        int size;\n    };\nQ_SIGNALS:\n    void failed();\n};\n"
                               "struct B final : QObject {\nQ_SIGNALS:\n    void failed();\n};\n";
    const auto findings = DirectNotices::checkSignals({{"ab.h", header}, {"c.cpp", "connect(a, &A::failed, f);"}});
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(DirectNotices::format(findings[0]),
              "ab.h:11: error or notice signal nothing connects to (B::failed): void failed();");
}

// The test direct_notices runs the check on the tree itself. A throw-away tree: the check names
// the file and line it finds, and leaves the path, tests, test kits, benchmarks and fuzz targets
// alone; a connection in a test does not count.
TEST(DirectNotices, TheTreeCheckNamesTheFileAndSkipsTheAllowedPlaces)
{
    const fs::path root = fs::temp_directory_path() / ("direct_notices_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    const std::string shown = "void f(QWidget* p)\n{\n    QMessageBox::warning(p, \"a\", \"b\");\n}\n";
    write("editor/common/scheme/edit/emitter_wnd.cpp", shown);
    write("libs/utils/qt_ext/notice.cpp", shown);
    write("editor/common/scheme/tests/scheme_test.cpp", shown);
    write("editor/common/scheme/testing/answers.cpp", shown);
    write("docs/notes.cpp", shown);
    write("editor/curve_editor/plot.h",
          "class Plot : public QObject {\nQ_SIGNALS:\n    void error(QString message);\n};\n");
    write("editor/curve_editor/tests/plot_test.cpp", "void t() { connect(p, &Plot::error, r, record); }\n");

    const std::vector<DirectNotices::Finding> findings = DirectNotices::checkTree(root);
    fs::remove_all(root);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(
        DirectNotices::format(findings[0]),
        "editor/common/scheme/edit/emitter_wnd.cpp:3: QMessageBox::warning: QMessageBox::warning(p, \"a\", \"b\");");
    EXPECT_EQ(DirectNotices::format(findings[1]),
              "editor/curve_editor/plot.h:3: error or notice signal nothing connects to (Plot::error): "
              "void error(QString message);");
}

TEST(DirectNotices, EveryAllowedPlaceAndSignalHasAReasonAndExists)
{
    for (const DirectNotices::Allowed& allowed : DirectNotices::allowedPlaces()) {
        SCOPED_TRACE(std::string(allowed.path));
        EXPECT_FALSE(allowed.reason.empty());
        EXPECT_TRUE(fs::exists(fs::path(CORVANE_SOURCE_ROOT) / allowed.path)) << "an allowed place that went";
    }
    for (const DirectNotices::AllowedSignal& allowed : DirectNotices::allowedSignals()) {
        SCOPED_TRACE(std::string(allowed.signal));
        EXPECT_FALSE(allowed.reason.empty());
        EXPECT_NE(allowed.signal.find("::"), std::string_view::npos) << "named as Class::signal";
    }
}

} // namespace
