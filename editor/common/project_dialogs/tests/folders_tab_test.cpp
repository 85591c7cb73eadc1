/*
 * Drives the folders settings widget over a settings object based in a temporary folder and checks
 * both directions: stored paths turned into text, and clicks turned into stored paths. The fixture
 * builds the settings first and hands the widget a raw pointer to them, so a test can change the
 * settings directly and then reload or reshow the widget. Folder choosers and message boxes are
 * modal, so their answers are queued before the click that opens them.
 */
#include "common/project_dialogs/project_settings_folders.h"

#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/widgets/testing/widget_testing.h"
#include "dialogs_fixture.h"

#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::ModalAnswers;

namespace {

class FoldersTab : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // Symbolic links are resolved because the tests compare whole paths: a temporary folder
        // reached through a link would be spelled differently from its canonical form.
        base = fs::canonical(dir.path());
        fs::create_directories(base / "particles");
        settings = std::make_unique<Plm::ProjectSettings>(base);
        tab = std::make_unique<Ple::ProjectSettingsFolders>(nullptr, settings.get());
        tab->resize(400, 217);
        ASSERT_TRUE(DialogsTesting::showAndWait(tab.get()));
    }

    QString shown(const char* name) const { return child<QLineEdit>(tab.get(), name)->text(); }

    fs::path base;
    // Declared before the tab, which was given a raw pointer to it: members are destroyed in
    // reverse order, so the tab goes first.
    std::unique_ptr<Plm::ProjectSettings> settings;
    std::unique_ptr<Ple::ProjectSettingsFolders> tab;
};

} // namespace

TEST_F(FoldersTab, ShowsTheStoredFoldersUnderTheBaseFolder)
{
    EXPECT_EQ(child<QLabel>(tab.get(), "projectDir")->text(), QString::fromStdString(base.string()));
    EXPECT_EQ(shown("resourcesPathEdit_"), "./particles");
    EXPECT_EQ(shown("texturesPathEdit_"), "./textures");
    EXPECT_TRUE(child<QCheckBox>(tab.get(), "autoRefreshCheckBox_")->isChecked());
    WidgetTesting::saveScreenshot(tab.get(), "project_settings_folders");

    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"particles", "./particles"},
        {"fx/sparks", "./fx/sparks"},
        {"../shared", "./../shared"},
        {"/srv/fx", "/srv/fx"},
    };
    // A relative path gets "./" in front and is otherwise left alone, so "../shared" reads
    // "./../shared" and is not folded; an absolute path is shown bare. The setters come first and
    // loadFromSettings() then refills the fields.
    for (const Case& c : cases) {
        settings->setResourcesPath(c.stored);
        settings->setTexturesPath(c.stored);
        tab->loadFromSettings();
        EXPECT_EQ(shown("resourcesPathEdit_"), c.shown) << c.stored;
        EXPECT_EQ(shown("texturesPathEdit_"), c.shown) << c.stored;
    }
}

TEST_F(FoldersTab, ChosenFoldersAreKeptRelativeOrAbsoluteAsTheUserAnswers)
{
    fs::create_directories(base / "effects/new");
    fs::create_directories(base / "art");
    ModalAnswers answers;
    // Queued in the order they are needed: the chooser opens first, then the question whether to
    // keep the path relative.
    answers.chooseFolder(base / "effects/new");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(child<QToolButton>(tab.get(), "resourcesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(settings->resourcesPath(), fs::path("effects/new"));
    EXPECT_EQ(settings->resourcesDir(), base / "effects/new");
    EXPECT_EQ(shown("resourcesPathEdit_"), "./effects/new");
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "Select source effects directory");
    EXPECT_EQ(answers.dialogs[0].directory, QString::fromStdString((base / "particles").string()));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "Path type");

    answers.chooseFolder(base / "art");
    answers.answer(QMessageBox::No);
    QTest::mouseClick(child<QToolButton>(tab.get(), "texturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    // After No the absolute path is stored although the folder lies under the base folder, so the
    // field shows it without "./".
    EXPECT_EQ(settings->texturesPath(), base / "art");
    EXPECT_EQ(shown("texturesPathEdit_"), QString::fromStdString((base / "art").string()));
    ASSERT_EQ(answers.dialogs.size(), 2u);
    EXPECT_EQ(answers.dialogs[1].title, "Select textures directory");

    // A cancelled chooser changes nothing.
    answers.chooseFolder({});
    QTest::mouseClick(child<QToolButton>(tab.get(), "texturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(settings->texturesPath(), base / "art");
    EXPECT_EQ(settings->resourcesPath(), fs::path("effects/new"));
}

TEST_F(FoldersTab, AutoRefreshFollowsTheCheckBox)
{
    auto* box = child<QCheckBox>(tab.get(), "autoRefreshCheckBox_");
    DialogsTesting::clickButton(box);
    EXPECT_FALSE(settings->autoRefresh());
    DialogsTesting::clickButton(box);
    EXPECT_TRUE(settings->autoRefresh());
}

TEST_F(FoldersTab, ShowingTheTabAgainShowsChangesMadeElsewhere)
{
    // The settings change while the tab is hidden and loadFromSettings() is not called, so show()
    // alone has to bring the fields up to date.
    tab->hide();
    settings->setProjectDir(base / "elsewhere");
    settings->setResourcesPath("fx");
    settings->setAutoRefresh(false);
    tab->show();
    EXPECT_EQ(child<QLabel>(tab.get(), "projectDir")->text(), QString::fromStdString((base / "elsewhere").string()));
    EXPECT_EQ(shown("resourcesPathEdit_"), "./fx");
    EXPECT_FALSE(child<QCheckBox>(tab.get(), "autoRefreshCheckBox_")->isChecked());
}
