/*
 * Drives the create-project wizard through real mouse and key events and checks its pages, its
 * buttons, the project path it builds and the settings it hands over. The fixture points HOME at a
 * temporary folder before the dialog is built, so the start folder is known and nothing of the
 * user's is touched. Slides move only when a test advances the clock, which lets a test look at a
 * page half way. Answers to message boxes and folder dialogs are queued before the click that
 * raises them, and then checked to have been used.
 */
#include "common/project_dialogs/dialog_create_project.h"

#include "common/project_dialogs/create_project_location.h"
#include "common/project_dialogs/project_settings_preview.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/widgets/testing/widget_testing.h"
#include "dialogs_fixture.h"

#include "common/documents/model_settings.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <boost/filesystem/operations.hpp>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::ModalAnswers;
using Ple::DialogCreateProject;

namespace {

// HOME (and so the documents folder) in a folder of the test while it lives.
class HomeFolder {
public:
    // The old values are saved in the initializer list, before the body overwrites the variables.
    HomeFolder()
        : home_(qgetenv("HOME"))
        , config_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(dir_.path().string()));
        // The configuration folder moves too, since on Linux it can hold the user's own setting of
        // where the documents folder is, which would win over HOME.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_.path() / ".config").string()));
    }
    // The body runs before dir_ is destroyed, so the variables stop naming the temporary folder
    // before it goes.
    ~HomeFolder()
    {
        qputenv("HOME", home_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    // Canonical, because paths are compared as text: a temporary folder reached through a symbolic
    // link would otherwise differ from the same folder with the link resolved.
    fs::path path() const { return fs::canonical(dir_.path()); }

private:
    PlmTest::TempDir dir_;
    QByteArray home_;
    QByteArray config_;
};

class CreateProject : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        // The base goes first: it makes the application that widgets need and registers the
        // exporters.
        DialogsTest::SetUp();
        fs::create_directories(home.path() / "Documents");
        documents = home.path() / "Documents";
    }

    DialogCreateProject& open()
    {
        // On a second call the new dialog is built before the old one is destroyed, so pointers
        // and spies taken from the old one must not be used after it.
        dialog = std::make_unique<DialogCreateProject>(nullptr);
        EXPECT_TRUE(DialogsTesting::showAndWait(dialog.get()));
        return *dialog;
    }

    QPushButton* button(const char* name) const { return child<QPushButton>(dialog.get(), name); }
    QLineEdit* name() const { return child<QLineEdit>(dialog.get(), "name"); }
    // A mouse event rather than a direct call, so a disabled button ignores it as it would for the
    // user. The tests of bad names rely on this.
    void click(const char* which) { QTest::mouseClick(button(which), Qt::LeftButton); }
    // The visible buttons, in the order of the row.
    QStringList buttons() const
    {
        // The order of the result comes from this list and not from the layout, so a comparison
        // tells which buttons show, not where they stand.
        QStringList shown;
        for (const char* b : {"back", "cancel", "next", "create"}) {
            if (button(b)->isVisible()) {
                shown << b;
            }
        }
        return shown;
    }
    // Past the end of a slide: the animation joins the clock at its first tick.
    void finishSlide() { clock.advance(DialogCreateProject::SlideMs + 20); }
    void setName(const QString& text)
    {
        // With the whole text selected the first key replaces it. An empty text sends no key, so
        // Delete has to remove the selection instead.
        name()->selectAll();
        QTest::keyClicks(name(), text);
        if (text.isEmpty()) {
            QTest::keyClick(name(), Qt::Key_Delete);
        }
    }

    // Animations advance only by hand.
    WidgetTesting::ManualAnimationDriver clock;
    // Declared before the dialog, so that the dialog is destroyed first, while HOME still names
    // the test's folder.
    HomeFolder home;
    fs::path documents;
    std::unique_ptr<DialogCreateProject> dialog;
};

} // namespace

TEST_F(CreateProject, StartsOnTheLocationPageInTheDocumentsFolder)
{
    open();
    EXPECT_EQ(dialog->windowTitle(), "Creating new project");
    EXPECT_TRUE(dialog->isModal());
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(dialog->currentPage(), 0);
    EXPECT_EQ(dialog->page(0)->pos(), QPoint(0, 0));
    EXPECT_TRUE(dialog->page(0)->isVisible());
    for (int i = 1; i < DialogCreateProject::PageCount; ++i) {
        EXPECT_FALSE(dialog->page(i)->isVisible()) << i;
    }
    EXPECT_EQ(buttons(), QStringList({"cancel", "next"}));
    EXPECT_EQ(name()->text(), "MyProject");
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "folder")->text(), QString::fromStdString(documents.string()));
    EXPECT_TRUE(child<QLineEdit>(dialog.get(), "folder")->isReadOnly());
    EXPECT_EQ(dialog->projectFilePath(), documents / "MyProject.cvproj");
    // The settings hold the folder relative to the project, and resourcesDir() joins the two.
    EXPECT_EQ(dialog->settings().resourcesDir(), documents / "particles");
    WidgetTesting::saveScreenshot(dialog.get(), "create_project_location");
}

TEST_F(CreateProject, WithoutADocumentsFolderItStartsAtHome)
{
    // Removed before the dialog opens, as the start folder is chosen then.
    fs::remove_all(documents);
    open();
    EXPECT_EQ(dialog->settings().projectDir(), home.path());
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "folder")->text(), QString::fromStdString(home.path().string()));
}

TEST_F(CreateProject, TheFileNameTakesTheProjectExtension)
{
    open();
    struct Case {
        const char* typed;
        const char* file;
    };
    // Only the last extension is replaced: "Effects.old" loses ".old", "fire.v2.cvproj" already
    // ends as it should and keeps its ".v2", and the lone dot of "Sparks." does not become two.
    const Case cases[] = {
        {"MyProject", "MyProject.cvproj"},
        {"Effects.old", "Effects.cvproj"},
        {"fire.v2.cvproj", "fire.v2.cvproj"},
        {"Sparks.", "Sparks.cvproj"},
    };
    for (const Case& c : cases) {
        setName(c.typed);
        EXPECT_EQ(dialog->projectFilePath(), documents / c.file) << c.typed;
        EXPECT_TRUE(button("next")->isEnabled()) << c.typed;
    }
}

// Sound behaviour: a name that would make a hidden ".cvproj" or a file outside the chosen folder
// leaves Next and Create disabled.
TEST_F(CreateProject, NamesThatLeaveTheFolderOrNameNothingKeepNextAndCreateDisabled)
{
    open();
    for (const char* typed : {"", "../Outside", "sub/Project", "a\\b", ".hidden", ".", ".."}) {
        setName(typed);
        // The field takes the text as typed, so it is the disabled buttons that stop a bad name
        // and not a field that swallows characters.
        EXPECT_EQ(name()->text(), typed);
        EXPECT_FALSE(button("next")->isEnabled()) << typed;
        EXPECT_FALSE(button("create")->isEnabled()) << typed;
        click("next");
        EXPECT_EQ(dialog->currentPage(), 0) << typed;
    }
    // A good name after the bad ones shows that the buttons recover.
    setName("Fine");
    EXPECT_TRUE(button("next")->isEnabled());
    click("next");
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 1);
}

TEST_F(CreateProject, AnExistingTargetIsOverwrittenOnlyAfterAskingAtEachNext)
{
    PlmTest::writeFile(documents / "MyProject.cvproj", "old");
    open();
    ModalAnswers answers;
    // Queued first, because the box is raised and answered while the click is being handled.
    answers.answer(QMessageBox::No);
    click("next");
    ASSERT_TRUE(answers.done());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "File exists");
    EXPECT_EQ(answers.boxes[0].text, "Specified file exists on the disk.\nDo you want to overwrite it?");
    EXPECT_FALSE(answers.boxes[0].hasDefaultButton);
    EXPECT_EQ(dialog->currentPage(), 0);

    answers.answer(QMessageBox::Yes);
    click("next");
    ASSERT_TRUE(answers.done());
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 1);
    // Not asked on the other pages.
    click("next");
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 2);
    // The two boxes are the No and the Yes above; leaving page 1 added none.
    EXPECT_EQ(answers.boxes.size(), 2u);

    // Back on page 0 it asks again, for a folder of that name too.
    click("back");
    // The second click comes while the first slide still runs; the pages go from 2 to 1 to 0 and
    // one finishSlide() ends it.
    click("back");
    finishSlide();
    setName("Folder");
    fs::create_directories(documents / "Folder.cvproj");
    answers.answer(QMessageBox::No);
    click("next");
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(dialog->currentPage(), 0);
    // Agreeing to overwrite only lets the wizard go on; the file on disk is untouched by the page
    // change.
    EXPECT_EQ(PlmTest::readFile(documents / "MyProject.cvproj"), "old");
}

TEST_F(CreateProject, PagesSlideInAndOutWithTheButtonsOfEachPage)
{
    open();
    QWidget* location = dialog->page(0);
    QWidget* folders = dialog->page(1);
    const int w = location->width();
    ASSERT_GT(w, 0);

    click("next");
    // No time has passed yet, so the new page stands just right of the visible area, already
    // shown.
    EXPECT_EQ(folders->pos(), QPoint(w, 0));
    EXPECT_TRUE(folders->isVisible());
    // The in-out cubic curve starts slowly: a quarter of the time is a sixteenth of the way.
    clock.advance(DialogCreateProject::SlideMs / 4);
    // The in-out cubic curve is 4t³ in its first half, so a quarter of the time gives 4/64. For a
    // width of 480 that is 30 pixels, between the limits of 9 and 48. A linear slide would be at
    // 120 and fail.
    EXPECT_LT(location->x(), -w / 50);
    EXPECT_GT(location->x(), -w / 10);
    clock.advance(DialogCreateProject::SlideMs / 4);
    // Half the time is about half the way on the in-out cubic curve.
    EXPECT_NEAR(location->x(), -w / 2, w / 10);
    EXPECT_NEAR(folders->x(), w / 2, w / 10);
    // Exactly one width apart at any moment, so the pages neither overlap nor leave a gap.
    EXPECT_EQ(folders->x() - location->x(), w);
    finishSlide();
    EXPECT_EQ(folders->pos(), QPoint(0, 0));
    EXPECT_FALSE(location->isVisible());
    EXPECT_EQ(buttons(), QStringList({"back", "cancel", "next"}));
    WidgetTesting::saveScreenshot(dialog.get(), "create_project_folders");

    click("next");
    finishSlide();
    EXPECT_EQ(buttons(), QStringList({"back", "cancel", "next"}));
    DialogsTesting::expectRoomForEveryRow(dialog->page(2)->findChild<Ple::ProjectSettingsPreview*>(), "label_3");
    WidgetTesting::saveScreenshot(dialog.get(), "create_project_preview");

    // Back from page 2: page 2 leaves to the right, page 1 comes from the left.
    click("back");
    clock.advance(DialogCreateProject::SlideMs / 4);
    // Only the directions are checked here; the curve was measured on the way forward.
    EXPECT_GT(dialog->page(2)->x(), 0);
    EXPECT_LT(folders->x(), 0);
    finishSlide();
    EXPECT_EQ(folders->pos(), QPoint(0, 0));
    EXPECT_FALSE(dialog->page(2)->isVisible());

    // Two clicks without waiting take the wizard from page 1 to page 3, the second one cutting the
    // first slide short.
    click("next");
    click("next");
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 3);
    EXPECT_EQ(buttons(), QStringList({"back", "cancel", "create"}));
    EXPECT_TRUE(button("create")->isDefault());
    WidgetTesting::saveScreenshot(dialog.get(), "create_project_export");
}

TEST_F(CreateProject, ASwitchDuringASlideStartsFromTheEndOfTheRunningOne)
{
    open();
    click("next");
    clock.advance(DialogCreateProject::SlideMs / 4);
    // A quarter of the way into the slide to page 1. If the first slide were left running beside
    // the second, page 0 could end off its place or page 1 stay visible.
    click("back");
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 0);
    EXPECT_EQ(dialog->page(0)->pos(), QPoint(0, 0));
    EXPECT_TRUE(dialog->page(0)->isVisible());
    EXPECT_FALSE(dialog->page(1)->isVisible());
}

TEST_F(CreateProject, ThePageAreaFitsTheFirstThreePagesAndTheExportPageScrolls)
{
    open();
    QWidget* area = child<QWidget>(dialog.get(), "page");
    for (int i = 0; i < DialogCreateProject::PageCount; ++i) {
        EXPECT_GE(area->minimumWidth(), dialog->page(i)->minimumSizeHint().width()) << i;
        // The export page is left out of the height check on purpose: its content is taller than
        // the area, as checked below, and scrolls. Its width must still fit.
        if (i < 3) {
            EXPECT_GE(area->minimumHeight(), dialog->page(i)->minimumSizeHint().height()) << i;
        }
    }
    auto* scroll = dialog->page(3)->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->widget()->sizeHint().height(), area->minimumHeight());

    dialog->resize(dialog->width() + 60, dialog->height() + 40);
    // Lets the layout pass the new size on to the area and its pages before they are measured.
    QApplication::processEvents();
    for (int i = 0; i < DialogCreateProject::PageCount; ++i) {
        EXPECT_EQ(dialog->page(i)->size(), area->size()) << i;
    }
}

TEST_F(CreateProject, ChoosingAFolderMovesTheProjectAndItsFoldersButNotTheRelativePaths)
{
    const fs::path chosen = home.path() / "work";
    fs::create_directories(chosen);
    open();
    ModalAnswers answers;
    // The chosen folder must exist, hence the create_directories above.
    answers.chooseFolder(chosen);
    QTest::mouseClick(child<QToolButton>(dialog.get(), "folderButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "New project's folder");
    EXPECT_EQ(answers.dialogs[0].directory, QString::fromStdString(documents.string()));
    EXPECT_TRUE(answers.dialogs[0].directoriesOnly);
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "folder")->text(), QString::fromStdString(chosen.string()));
    EXPECT_EQ(dialog->projectFilePath(), chosen / "MyProject.cvproj");
    // The stored path stays "particles" while the absolute folders follow the project, which is
    // what lets a project move as a whole.
    EXPECT_EQ(dialog->settings().resourcesPath(), fs::path("particles"));
    EXPECT_EQ(dialog->settings().resourcesDir(), chosen / "particles");
    EXPECT_EQ(dialog->settings().texturesDir(), chosen / "textures");

    // A cancelled dialog changes nothing.
    answers.chooseFolder({});
    QTest::mouseClick(child<QToolButton>(dialog.get(), "folderButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(dialog->projectFilePath(), chosen / "MyProject.cvproj");

    // The folders page shows the new base folder.
    click("next");
    finishSlide();
    EXPECT_EQ(child<QLabel>(dialog->page(1), "projectDir")->text(), QString::fromStdString(chosen.string()));
}

TEST_F(CreateProject, OnlyCreateAcceptsAndTheCallersCopyIsItsOwn)
{
    open();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    for (int i = 0; i < 3; ++i) {
        // A setting changed in the dialog on the way, so that the copy below can be told from one
        // with default values.
        if (i == 2) {
            DialogsTesting::clickButton(child<QCheckBox>(dialog->page(2), "flippedZCheck_"));
        }
        click("next");
        finishSlide();
    }
    // Going through the pages finishes nothing; only the click on Create does.
    EXPECT_TRUE(finished.isEmpty());
    click("create");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), QDialog::Accepted);

    const std::unique_ptr<Ple::IProjectSettings> copy = dialog->projectSettings();
    // A borrowed pointer into the copy, valid as long as the copy lives.
    auto* model = dynamic_cast<Ple::ModelSettings*>(copy.get());
    ASSERT_NE(model, nullptr);
    EXPECT_NE(&model->model(), &dialog->settings());
    EXPECT_EQ(model->model().projectDir(), documents);
    EXPECT_TRUE(model->model().flippedZ());
    // With the dialog gone, reading the model again shows that the copy does not lean on the
    // dialog's settings.
    dialog.reset();
    EXPECT_EQ(model->model().resourcesDir(), documents / "particles");
}

TEST_F(CreateProject, CancelRejectsFromAnyPage)
{
    // Each round opens a fresh dialog and clicks Next as many times as the page's index. No file
    // of the project's name exists in the folder, so Next asks nothing on the way.
    for (int page = 0; page < DialogCreateProject::PageCount; ++page) {
        open();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        for (int i = 0; i < page; ++i) {
            click("next");
            finishSlide();
        }
        click("cancel");
        ASSERT_EQ(finished.size(), 1) << page;
        EXPECT_EQ(finished.front().front().toInt(), QDialog::Rejected) << page;
    }
}
