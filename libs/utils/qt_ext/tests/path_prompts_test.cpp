/*
 * Drives the folder and file prompts as a user would and checks the path they return. A prompt
 * blocks until it is answered, so each test queues its answers first and then calls the prompt,
 * whose own event loop runs them: first the file dialog, then the question about a relative path,
 * then an error box if one comes. What the boxes showed is kept in a record the test reads after
 * the prompt returns. The fixture supplies a base folder and a second folder beside it, both on
 * disk.
 */
#include "qt_ext/path_prompts.h"

#include "test_app.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace fs = boost::filesystem;

namespace {

// Runs `act` on the next modal dialog as soon as it is shown.
void onNextModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
        } else {
            // Nothing modal is up yet, so the step queues itself again for a later turn of the
            // event loop. It is used up by the first modal widget it meets, whichever that is.
            onNextModal(act);
        }
    });
}

// The flag for the default button starts as true, so a test that expects false also proves that
// the question was seen.
struct Seen {
    QString dialogTitle;
    QString dialogDirectory;
    bool dirsOnly = false;
    QStringList nameFilters;
    QString questionTitle;
    QString questionText;
    bool hasDefaultButton = true;
    QString errorTitle;
    QString errorText;
};

// Answers the file dialog with `choice` (cancels when empty), then the question with `yes`;
// an error box that follows is recorded and closed.
void answer(Seen& seen, const fs::path& choice, bool yes)
{
    // The answer function returns before this step runs, so the choice and the reply are copied.
    // The record is held by reference and has to outlive the prompt call.
    onNextModal([&seen, choice, yes](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen.dialogTitle = dialog->windowTitle();
        seen.dialogDirectory = dialog->directory().absolutePath();
        seen.dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        seen.nameFilters = dialog->nameFilters();
        // A cancelled dialog is followed by no question, so the steps below must not be queued.
        if (choice.empty()) {
            dialog->reject();
            return;
        }
        // Each following step is queued before the act that closes the current box, so it is
        // already waiting when the next box opens.
        onNextModal([&seen, yes](QWidget* modal) {
            auto* question = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(question, nullptr);
            seen.questionTitle = question->windowTitle();
            seen.questionText = question->text();
            seen.hasDefaultButton = question->defaultButton() != nullptr;
            onNextModal([&seen](QWidget* modal) {
                // No assertion here, because often no error box follows. The step then stays
                // queued until a later prompt's file dialog, where the cast gives null and it ends
                // without touching the record, which may be gone by then.
                if (auto* error = qobject_cast<QMessageBox*>(modal)) {
                    seen.errorTitle = error->windowTitle();
                    seen.errorText = error->text();
                    error->button(QMessageBox::Ok)->click();
                }
            });
            question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // A folder is chosen by entering it, a file by entering its parent and selecting its name.
        if (fs::is_directory(choice)) {
            dialog->setDirectory(QString::fromStdString(choice.string()));
        } else {
            dialog->setDirectory(QString::fromStdString(choice.parent_path().string()));
            dialog->selectFile(QString::fromStdString(choice.filename().string()));
        }
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

class PathPrompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        base = fs::temp_directory_path() / fs::unique_path("prompts-%%%%-%%%%");
        fs::create_directories(base / "export/web");
        fs::create_directories(base / "tex");
        // A sibling of the base, so its relative form has to climb out: "../" and its name.
        fs::create_directories(base.parent_path() / (base.filename().string() + "-out"));
        // Resolves links in the temporary path, so that the expected strings match the resolved
        // form. The folders must exist by now, as canonical fails on a missing path.
        base = fs::canonical(base);
        outside = fs::canonical(base.parent_path() / (base.filename().string() + "-out"));
        std::ofstream((base / "tex/old.png").string()) << "x";
        std::ofstream((base / "tex/new.png").string()) << "x";
    }
    void TearDown() override
    {
        fs::remove_all(base);
        fs::remove_all(outside);
    }

    fs::path base;
    fs::path outside;
};

} // namespace

TEST_F(PathPrompts, DirectoryKeptRelativeToTheBase)
{
    Seen seen;
    answer(seen, base / "export/web", true);
    // The starting path is untidy on purpose: "export/./web/.." comes down to "export", where the
    // dialog has to open.
    const auto result = utils::askDirectoryPath(nullptr, "Select export directory", base / "export/./web/..", base);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->string(), "export/web");
    EXPECT_EQ(seen.dialogTitle, "Select export directory");
    EXPECT_EQ(seen.dialogDirectory.toStdString(), (base / "export").string());
    EXPECT_TRUE(seen.dirsOnly);
    EXPECT_EQ(seen.questionTitle, "Path type");
    EXPECT_EQ(seen.questionText, "Do you want to use <b>relative</b> path?");
    EXPECT_FALSE(seen.hasDefaultButton);
    EXPECT_TRUE(seen.errorText.isEmpty());
}

TEST_F(PathPrompts, DirectoryAnswers)
{
    const struct {
        const char* what;
        fs::path choice; // empty: cancel
        bool yes;
        fs::path baseDirectory;
        boost::optional<std::string> result;
        bool error;
    } cases[] = {
        {"outside the base, relative", outside, true, base, "../" + outside.filename().string(), false},
        {"the base itself", base, true, base, std::string(), false},
        {"absolute wanted", outside, false, base, outside.string(), false},
        {"no relative form", outside, true, "relative/base", boost::none, true},
        {"no relative form, absolute wanted", outside, false, "relative/base", outside.string(), false},
        {"cancelled", fs::path(), true, base, boost::none, false},
    };
    // An absolute choice has no relative form against the base "relative/base". Asking for one
    // gives the error box and no result, while asking for the absolute path still succeeds.
    for (const auto& c : cases) {
        Seen seen;
        answer(seen, c.choice, c.yes);
        const auto result = utils::askDirectoryPath(nullptr, "Select textures directory", base, c.baseDirectory);
        // Compared as optionals, since choosing the base itself gives an empty path that is still
        // a result, unlike the none of a cancelled prompt.
        EXPECT_EQ(result ? boost::optional<std::string>(result->string()) : boost::none, c.result) << c.what;
        if (c.error) {
            EXPECT_EQ(seen.errorTitle, "Error") << c.what;
            EXPECT_EQ(seen.errorText, "Cannot create relative path") << c.what;
        } else {
            EXPECT_TRUE(seen.errorText.isEmpty()) << c.what;
        }
    }
}

TEST_F(PathPrompts, FileStartsInTheFolderOfTheCurrentPath)
{
    Seen seen;
    answer(seen, base / "tex/new.png", true);
    const auto result =
        utils::askFilePath(nullptr, "Select image", base / "tex/old.png", "Images (*.png *.jpg)", base);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->string(), "tex/new.png");
    EXPECT_EQ(seen.dialogTitle, "Select image");
    EXPECT_EQ(seen.dialogDirectory.toStdString(), (base / "tex").string());
    EXPECT_FALSE(seen.dirsOnly);
    EXPECT_EQ(seen.nameFilters, QStringList{"Images (*.png *.jpg)"});

    Seen absolute;
    answer(absolute, base / "tex/new.png", false);
    // With the relative form declined, the path comes back absolute although it lies inside the
    // base.
    EXPECT_EQ(utils::askFilePath(nullptr, "Select video", base / "tex/old.png", "", base), base / "tex/new.png");
}

// A folder as the current path (a picker without a file yet starts in its resource's folder).
TEST_F(PathPrompts, FileStartsInTheCurrentPathWhenItIsAFolder)
{
    // The last path does not exist, so the dialog is expected in its parent, the base.
    const fs::path cases[] = {base / "tex", base / "export/web", base / "gone"};
    const fs::path expected[] = {base / "tex", base / "export/web", base};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].string());
        Seen seen;
        // The empty choice cancels the dialog: only its starting folder matters here.
        answer(seen, {}, false);
        EXPECT_FALSE(utils::askFilePath(nullptr, "Select image", cases[i], "", base));
        EXPECT_EQ(seen.dialogDirectory.toStdString(), expected[i].string());
    }
}
