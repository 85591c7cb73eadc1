// The project dialogs, filled as a user fills them: the Folders and Export tabs, the settings
// dialog that holds them, and the create-project wizard over the same tabs.
//
// Sections and their suites:
//   1. Folders tab            FoldersTab
//   2. Export tab             ExportTab
//   3. Settings dialog        SettingsDialog
//   4. Create-project wizard  CreateProject

#include "common/documents/model_settings.h"
#include "common/project_dialogs/create_project_location.h"
#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/project_settings_export.h"
#include "common/project_dialogs/project_settings_folders.h"
#include "common/project_dialogs/project_settings_preview.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/services/command_confirmations.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/widget_testing.h"

#include "dialogs_fixture.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <boost/filesystem/operations.hpp>

namespace {

// ---- Folders tab ----
// The stored folders shown under the base folder, chosen folders kept relative or absolute as the
// user answers, the auto-refresh box, and changes made elsewhere shown again.

namespace FoldersTabTests {

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::ModalAnswers;

// The tab alone, without a dialog round it, over settings in a temporary folder. Tests either
// change the settings and have the tab show them, or work the tab and read the settings.
class FoldersTab : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The tests compare full paths, so links in the temporary folder's path are resolved once
        // here and each expected path is built from the result.
        base = fs::canonical(dir.path());
        // "particles" is the effects path of new settings, and the chooser test expects the dialog
        // to open in this folder.
        TestFiles::makeFolders(base / "particles");
        settings = std::make_unique<Plm::ProjectSettings>(base);
        tab = std::make_unique<Ple::ProjectSettingsFolders>(nullptr, settings.get());
        tab->resize(400, 217);
        ASSERT_TRUE(DialogsTesting::showAndWait(tab.get()));
    }

    QString shown(const char* name) const { return child<QLineEdit>(tab.get(), name)->text(); }

    fs::path base;
    // The tab keeps a raw pointer to these settings. Being declared later, the tab is destroyed
    // earlier.
    std::unique_ptr<Plm::ProjectSettings> settings;
    std::unique_ptr<Ple::ProjectSettingsFolders> tab;
};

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
    // Both fields follow one rule: "./" is put before a relative path without folding it, so
    // "../shared" becomes "./../shared", while "/srv/fx" stays bare. The stored text is added to a
    // failure message to tell the cases apart.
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
    TestFiles::makeFolders(base / "effects/new");
    TestFiles::makeFolders(base / "art");
    ModalAnswers answers;
    // The click below runs through the chooser and the question before it returns, so both answers
    // must be waiting beforehand, in the order the windows appear.
    answers.chooseFolder(base / "effects/new");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(child<QToolButton>(tab.get(), "resourcesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(settings->resourcesPath(), fs::path("effects/new"));
    // The stored path stays relative while resourcesDir() gives it joined to the base folder.
    EXPECT_EQ(settings->resourcesDir(), base / "effects/new");
    EXPECT_EQ(shown("resourcesPathEdit_"), "./effects/new");
    // An ASSERT, because the next lines index the list and a missing dialog would make that read
    // past its end.
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "Select source effects directory");
    EXPECT_EQ(answers.dialogs[0].directory, QString::fromStdString((base / "particles").string()));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "Path type");

    answers.chooseFolder(base / "art");
    answers.answer(QMessageBox::No);
    QTest::mouseClick(child<QToolButton>(tab.get(), "texturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    // "art" lies under the base folder too, but the answer No keeps it absolute, so the field has
    // no "./".
    EXPECT_EQ(settings->texturesPath(), base / "art");
    EXPECT_EQ(shown("texturesPathEdit_"), QString::fromStdString((base / "art").string()));
    ASSERT_EQ(answers.dialogs.size(), 2u);
    EXPECT_EQ(answers.dialogs[1].title, "Select textures directory");

    // A cancelled chooser changes nothing.
    answers.chooseFolder({});
    // No box answer is queued: a cancelled chooser should end the matter without the question
    // about the path type.
    QTest::mouseClick(child<QToolButton>(tab.get(), "texturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(settings->texturesPath(), base / "art");
    EXPECT_EQ(settings->resourcesPath(), fs::path("effects/new"));
}

TEST_F(FoldersTab, AutoRefreshFollowsTheCheckBox)
{
    auto* box = child<QCheckBox>(tab.get(), "autoRefreshCheckBox_");
    // New settings have the refresh on, so the first click turns it off and the second restores
    // it. Testing both directions rules out a handler that stores a fixed value.
    DialogsTesting::clickButton(box);
    EXPECT_FALSE(settings->autoRefresh());
    DialogsTesting::clickButton(box);
    EXPECT_TRUE(settings->autoRefresh());
}

TEST_F(FoldersTab, ShowingTheTabAgainShowsChangesMadeElsewhere)
{
    // The changes below go past the tab while it is hidden. Nothing calls loadFromSettings(), so
    // the refill has to come from being shown again.
    tab->hide();
    settings->setProjectDir(base / "elsewhere");
    settings->setResourcesPath("fx");
    settings->setAutoRefresh(false);
    tab->show();
    EXPECT_EQ(child<QLabel>(tab.get(), "projectDir")->text(), QString::fromStdString((base / "elsewhere").string()));
    EXPECT_EQ(shown("resourcesPathEdit_"), "./fx");
    EXPECT_FALSE(child<QCheckBox>(tab.get(), "autoRefreshCheckBox_")->isChecked());
}

} // namespace FoldersTabTests

// ---- Export tab ----
// Each export family with its versions, the question before switching, every field written at once,
// folded option groups, folders under the base folder, the GPU33 section.

namespace ExportTabTests {

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::clickGroupCheckBox;
using DialogsTesting::ModalAnswers;
using Family = Ple::ProjectSettingsExport::Family;

// Holds the settings from SetUp() on but no tab until show() is called, so that a test can first
// enable versions or set paths that the tab must find when it loads.
class ExportTab : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        base = fs::canonical(dir.path());
        settings = std::make_unique<Plm::ProjectSettings>(base);
    }

    // The tab in a scroll area, as both dialogs show it.
    Ple::ProjectSettingsExport& show()
    {
        scroll = std::make_unique<QScrollArea>();
        scroll->setWidgetResizable(true);
        tab = new Ple::ProjectSettingsExport(nullptr, settings.get());
        // The scroll area takes ownership of the tab here, which is why the fixture keeps only a
        // plain pointer to it beside the owning pointer to the scroll area.
        scroll->setWidget(tab);
        scroll->resize(360, 760);
        EXPECT_TRUE(DialogsTesting::showAndWait(scroll.get()));
        return *tab;
    }

    // Finds a version's entry by its id, for example "CsUnity.v1_1", and gives the options shared
    // by the file exporters. The entry must exist; the cast to a reference throws std::bad_cast if
    // it is of another kind.
    Plm::CommonFileExportSettings& file(const char* id) const
    {
        return dynamic_cast<Plm::CommonFileExportSettings&>(*settings->findExportSettings(id));
    }
    // The Js entry in its own type, needed for options that file() cannot reach in the common
    // type, such as the export type and the capacity scale.
    Plm::Js::V1_0::ExportSettings& js() const
    {
        return dynamic_cast<Plm::Js::V1_0::ExportSettings&>(*settings->findExportSettings("Js.v1_0"));
    }
    Plm::GPU33::V1_0::ExportSettings& gpu33() const
    {
        return dynamic_cast<Plm::GPU33::V1_0::ExportSettings&>(*settings->findExportSettings("GPU33.v1_0"));
    }
    // Looks below the tab, which is null until show() has run, so show() has to come before this
    // and before the helpers built on it.
    template <class T>
    T* get(const char* name) const
    {
        return child<T>(tab, name);
    }
    QStringList items(const char* combo) const
    {
        QStringList texts;
        for (int i = 0; i < get<QComboBox>(combo)->count(); ++i) {
            texts << get<QComboBox>(combo)->itemText(i);
        }
        return texts;
    }
    // Chooses as a user does with the keyboard: Down on the closed, focused box moves to the
    // following entry. If that raises a question, its answer must be queued before this call.
    void pickNextVersion(const char* combo)
    {
        auto* box = get<QComboBox>(combo);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }

    fs::path base;
    // Declared before the scroll area that owns the tab, so the settings are still there when the
    // tab is destroyed.
    std::unique_ptr<Plm::ProjectSettings> settings;
    std::unique_ptr<QScrollArea> scroll;
    Ple::ProjectSettingsExport* tab = nullptr;
};

TEST_F(ExportTab, EachFamilyShowsItsFirstEnabledVersionElseItsFirst)
{
    // Set before show(), because the choice of the version to display is made from the settings
    // the tab loads. Only the second Unity version is enabled, so it must win over the first.
    file("CsUnity.v1_1").setEnabled(true);
    show();
    EXPECT_EQ(items("jsVersionCombo_"), QStringList({"v1.0"}));
    EXPECT_EQ(items("csVersionCombo_"), QStringList({"v1.0", "v1.1"}));
    EXPECT_EQ(items("unityVersionCombo_"), QStringList({"v1.0", "v1.1"}));
    EXPECT_EQ(items("gpu33VersionCombo_"), QStringList({"v1.0"}));

    // No CsGeneric version is enabled, so the family falls back to its first and its section is
    // unchecked.
    EXPECT_EQ(tab->currentId(Family::CsGeneric), "CsGeneric.v1_0");
    EXPECT_EQ(get<QComboBox>("csVersionCombo_")->currentText(), "v1.0");
    EXPECT_FALSE(get<QGroupBox>("exportCs_")->isChecked());
    // The form's checked Java Script section follows its disabled entry.
    EXPECT_FALSE(get<QGroupBox>("exportJs_")->isChecked());

    EXPECT_EQ(tab->currentId(Family::CsUnity), "CsUnity.v1_1");
    EXPECT_EQ(get<QComboBox>("unityVersionCombo_")->currentText(), "v1.1");
    EXPECT_TRUE(get<QGroupBox>("exportUnity_")->isChecked());
    EXPECT_EQ(get<QLabel>("projectDir")->text(), QString::fromStdString(base.string()));
    WidgetTesting::saveScreenshot(scroll.get(), "project_settings_export");
}

TEST_F(ExportTab, SwitchingVersionsAsksThenMovesTheEnabledFlag)
{
    // The two versions get different folders, and only the new one gets a command, so the fields
    // reveal which entry they were filled from.
    file("CsGeneric.v1_0").setEnabled(true);
    file("CsGeneric.v1_0").setExportPath("cs_old");
    file("CsGeneric.v1_1").setExportPath("cs_new");
    file("CsGeneric.v1_1").setPostExportCmd("./after.sh");
    show();

    ModalAnswers answers;
    answers.answer(QMessageBox::No);
    pickNextVersion("csVersionCombo_");
    ASSERT_TRUE(answers.done());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "Exporter Version");
    EXPECT_EQ(answers.boxes[0].text, "Switch exporter version from v1.0 to v1.1?");
    EXPECT_EQ(answers.boxes[0].defaultButton, QMessageBox::No);
    // By the time the question is asked the key press has already moved the box, so refusing has
    // to put it back to v1.0. The single recorded box above shows that putting it back raises no
    // second question.
    EXPECT_EQ(get<QComboBox>("csVersionCombo_")->currentText(), "v1.0");
    EXPECT_TRUE(file("CsGeneric.v1_0").isEnabled());
    EXPECT_FALSE(file("CsGeneric.v1_1").isEnabled());
    EXPECT_EQ(get<QLineEdit>("exportPathEditCs_")->text(), "./cs_old");

    answers.answer(QMessageBox::Yes);
    pickNextVersion("csVersionCombo_");
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(tab->currentId(Family::CsGeneric), "CsGeneric.v1_1");
    // The flag moves rather than being copied: exactly one of the two versions is enabled before
    // the switch and after it.
    EXPECT_FALSE(file("CsGeneric.v1_0").isEnabled());
    EXPECT_TRUE(file("CsGeneric.v1_1").isEnabled());
    EXPECT_EQ(get<QLineEdit>("exportPathEditCs_")->text(), "./cs_new");
    EXPECT_EQ(get<QLineEdit>("csPostExportCmd_")->text(), "./after.sh");
    // Switching refills the fields from v1.1 and must not write them into v1.0, whose folder is
    // still its own.
    EXPECT_EQ(file("CsGeneric.v1_0").exportPath(), fs::path("cs_old"));

    // Setting the combo to the current version asks nothing.
    tab->csVersionChanged(get<QComboBox>("csVersionCombo_")->currentIndex());
    QApplication::processEvents();
    // Still the two boxes of the No and the Yes above. The slot was called with the index already
    // chosen, which is no switch.
    EXPECT_EQ(answers.boxes.size(), 2u);
    EXPECT_TRUE(file("CsGeneric.v1_1").isEnabled());
}

TEST_F(ExportTab, EveryFieldIsWrittenAtOnce)
{
    show();
    // The section comes first, because a checkable group box keeps its children disabled while it
    // is unchecked and they would take no clicks.
    clickGroupCheckBox(get<QGroupBox>("exportJs_"));
    EXPECT_TRUE(js().isEnabled());

    DialogsTesting::clickButton(get<QRadioButton>("exportJsTypeEs6_"));
    EXPECT_EQ(js().exportType(), Plm::Js::V1_0::ExportSettings::Es6);
    DialogsTesting::clickButton(get<QRadioButton>("exportJsTypeXhr_"));
    EXPECT_EQ(js().exportType(), Plm::Js::V1_0::ExportSettings::Xhr);

    auto* command = get<QGroupBox>("jsPostExportCmdGroup_");
    clickGroupCheckBox(command);
    EXPECT_TRUE(js().isPostExportCmdEnabled());
    // Spaces round the command are dropped before it is stored, while the one before %EFFECT%
    // stays.
    QTest::keyClicks(get<QLineEdit>("jsPostExportCmd_"), "  ./post.sh %EFFECT%  ");
    EXPECT_EQ(js().postExportCmd(), "./post.sh %EFFECT%");

    clickGroupCheckBox(get<QGroupBox>("jsTextures_"));
    EXPECT_TRUE(js().isTexturesEnabled());

    auto* capacity = get<Ple::QDoubleSpinBoxExt>("jsCapacityScale_");
    EXPECT_TRUE(capacity->showProgress());
    EXPECT_EQ(capacity->suffix(), "%");
    DialogsTesting::typeIntoSpinBox(capacity, "37");
    EXPECT_EQ(js().capacityScale(), 37);
    // Out of range is not accepted by the field, and the settings clamp what reaches them.
    DialogsTesting::typeIntoSpinBox(capacity, "0");
    EXPECT_GE(js().capacityScale(), 1);
    DialogsTesting::typeIntoSpinBox(capacity, "250");
    EXPECT_LE(js().capacityScale(), 100);
    // What the field makes of a refused entry is left open; the test asks only that the setting
    // lies from 1 to 100 and agrees with the number shown.
    EXPECT_EQ(js().capacityScale(), static_cast<int>(capacity->value()));
    // Calling the slot directly goes round the field's own range, so this tests the clamp behind
    // it: 0 becomes 1 and 250 becomes 100.
    tab->jsCapacityScaleChanged(0.0);
    EXPECT_EQ(js().capacityScale(), 1);
    tab->jsCapacityScaleChanged(250.0);
    EXPECT_EQ(js().capacityScale(), 100);

    clickGroupCheckBox(get<QGroupBox>("exportGpu33_"));
    EXPECT_TRUE(gpu33().isEnabled());
    clickGroupCheckBox(get<QGroupBox>("exportUnity_"));
    EXPECT_TRUE(file("CsUnity.v1_0").isEnabled());
    // The second click shows that unchecking a section reaches the settings as well, and it leaves
    // this family disabled again.
    clickGroupCheckBox(get<QGroupBox>("exportUnity_"));
    EXPECT_FALSE(file("CsUnity.v1_0").isEnabled());
    WidgetTesting::saveScreenshot(scroll.get(), "project_settings_export_filled");
}

TEST_F(ExportTab, UncheckedOptionGroupsCollapseToTheirTitle)
{
    show();
    // Opens the outer section, so that its nested groups can be clicked and whatever is hidden
    // below is hidden by its own group.
    clickGroupCheckBox(get<QGroupBox>("exportCs_"));
    auto* group = get<QGroupBox>("csPostExportCmdGroup_");
    auto* command = get<QLineEdit>("csPostExportCmd_");
    EXPECT_FALSE(command->isVisible());
    // A folded group is limited to one line of its title font plus 8 pixels. With a line spacing
    // of 16 that makes 24; unfolding lifts the limit to Qt's maximum, which means no limit.
    EXPECT_EQ(group->maximumHeight(), group->fontMetrics().lineSpacing() + 8);

    clickGroupCheckBox(group);
    EXPECT_TRUE(file("CsGeneric.v1_0").isPostExportCmdEnabled());
    EXPECT_TRUE(command->isVisible());
    EXPECT_EQ(group->maximumHeight(), QWIDGETSIZE_MAX);

    auto* textures = get<QGroupBox>("csTextures_");
    clickGroupCheckBox(textures);
    EXPECT_TRUE(get<QLineEdit>("csExportTexturesFolder_")->isVisible());
    EXPECT_TRUE(get<QToolButton>("csTexturesDirButton_")->isVisible());
    // Folding has to hide the row and also switch the option off in the settings; the group's
    // check mark stands for both.
    clickGroupCheckBox(textures);
    EXPECT_FALSE(file("CsGeneric.v1_0").isTexturesEnabled());
    EXPECT_FALSE(get<QLineEdit>("csExportTexturesFolder_")->isVisible());

    clickGroupCheckBox(group);
    EXPECT_FALSE(command->isVisible());
    EXPECT_FALSE(file("CsGeneric.v1_0").isPostExportCmdEnabled());
}

TEST_F(ExportTab, FoldersAreShownUnderTheBaseFolderAndChosenWithTheRelativeQuestion)
{
    // Enabled before show(), so the sections and the nested textures group come up open and their
    // buttons can be clicked at once.
    js().setEnabled(true);
    js().setTexturesEnabled(true);
    gpu33().setEnabled(true);
    gpu33().setExportPath("/srv/shaders");
    TestFiles::makeFolders(base / "export_js");
    TestFiles::makeFolders(base / "web/textures");
    show();
    // The export path of a new Js entry is "export_js", shown relative; the absolute path set for
    // GPU33 is shown without a prefix.
    EXPECT_EQ(get<QLineEdit>("exportPathEditJs_")->text(), "./export_js");
    EXPECT_EQ(get<QLineEdit>("exportPathEditGpu33_")->text(), "/srv/shaders");

    ModalAnswers answers;
    answers.chooseFolder(base / "web");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(get<QToolButton>("exportDirButtonJs_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(js().exportPath(), fs::path("web"));
    EXPECT_EQ(get<QLineEdit>("exportPathEditJs_")->text(), "./web");
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "Select export directory");
    // The chooser opens in the folder stored so far, joined to the base, not in the one about to
    // be chosen.
    EXPECT_EQ(answers.dialogs[0].directory, QString::fromStdString((base / "export_js").string()));

    answers.chooseFolder(base / "web/textures");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(get<QToolButton>("jsTexturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    // The textures folder is kept relative to the project's base folder and not to the export
    // folder "web" chosen just before, so "web" remains part of it.
    EXPECT_EQ(js().texturesDir(), fs::path("web/textures"));
    EXPECT_EQ(get<QLineEdit>("jsExportTexturesFolder_")->text(), "./web/textures");
    EXPECT_EQ(answers.dialogs[1].title, "Select textures directory");

    answers.chooseFolder(base / "web");
    answers.answer(QMessageBox::No);
    QTest::mouseClick(get<QToolButton>("exportDirButtonGpu33_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(gpu33().exportPath(), base / "web");
    EXPECT_EQ(get<QLineEdit>("exportPathEditGpu33_")->text(), QString::fromStdString((base / "web").string()));

    // Shown again after another page moved the base folder.
    scroll->hide();
    // Changed while the tab is hidden. Showing the scroll area shows the tab with it, and that
    // must reload the label.
    settings->setProjectDir(base / "moved");
    scroll->show();
    EXPECT_EQ(get<QLabel>("projectDir")->text(), QString::fromStdString((base / "moved").string()));
}

TEST_F(ExportTab, TheGpu33SectionHasOnlyItsSwitchVersionAndFolder)
{
    show();
    auto* section = get<QGroupBox>("exportGpu33_");
    EXPECT_TRUE(section->isCheckable());
    // The families with more options nest a group box for each folding part. None may turn up
    // here, and the single line edit, combo box and tool button are the folder, the version and
    // the folder's chooser.
    EXPECT_TRUE(section->findChildren<QGroupBox*>().isEmpty());
    EXPECT_TRUE(section->findChildren<Ple::QDoubleSpinBoxExt*>().isEmpty());
    EXPECT_EQ(section->findChildren<QLineEdit*>().size(), 1);
    EXPECT_EQ(section->findChildren<QComboBox*>().size(), 1);
    EXPECT_EQ(section->findChildren<QToolButton*>().size(), 1);
}

TEST_F(ExportTab, WithoutRegisteredExportersTheFamiliesStayEmpty)
{
    Plm::ExporterRegistryScope none;
    // SetUp() built its settings with the exporters registered, so a new object is made inside the
    // scope. This happens before show(), while no tab points to the old one.
    settings = std::make_unique<Plm::ProjectSettings>(base);
    show();
    for (const char* combo : {"jsVersionCombo_", "csVersionCombo_", "unityVersionCombo_", "gpu33VersionCombo_"}) {
        EXPECT_EQ(get<QComboBox>(combo)->count(), 0) << combo;
    }
    EXPECT_TRUE(tab->currentId(Family::Js).empty());
    clickGroupCheckBox(get<QGroupBox>("exportCs_"));
    // With no current entry the handlers have nothing to write to. They are called directly and
    // must return without opening a chooser or creating an entry, as the empty list below shows.
    tab->dirExportJsClicked(false);
    tab->jsCapacityScaleChanged(50);
    EXPECT_TRUE(settings->exportSettings().empty());
}

} // namespace ExportTabTests

// ---- Settings dialog ----
// The three tabs over a copy of the project's settings: the Tab order, Cancel, OK with the saved
// project file, and a typed command confirmed for the project.

namespace SettingsDialogTests {

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::clickGroupCheckBox;
using DialogsTesting::ModalAnswers;

// The whole dialog over the open project of the base fixture. The controls change the dialog's
// copy of the settings, and `model` is what the tests read to see whether the project itself has
// changed.
class SettingsDialog : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        base = fs::canonical(dir.path());
        TestFiles::makeFolders(base / "effects");
        model = project().projectModel();
        dialog = std::make_unique<Ple::DialogProjectSettings>(&project(), nullptr);
        ASSERT_TRUE(DialogsTesting::showAndWait(dialog.get()));
    }

    QTabWidget* tabs() const { return child<QTabWidget>(dialog.get(), "tabWidget"); }
    // Gives the real OK or Cancel button of the box, so that tests go through the same click a
    // user makes.
    QPushButton* button(QDialogButtonBox::StandardButton which) const
    {
        return child<QDialogButtonBox>(dialog.get(), "buttonBox_")->button(which);
    }

    // Changes something on every tab as a user does.
    void editEveryTab()
    {
        // Local to this helper: the chooser and the question belong to the folder button alone,
        // and the edits after it expect no modal window.
        ModalAnswers answers;
        answers.chooseFolder(base / "effects");
        answers.answer(QMessageBox::Yes);
        QTest::mouseClick(child<QToolButton>(dialog.get(), "resourcesDirButton_"), Qt::LeftButton);
        EXPECT_TRUE(answers.done());
        DialogsTesting::clickButton(child<QCheckBox>(dialog.get(), "autoRefreshCheckBox_"));

        // Brings the page to the front before its controls are used, since keyboard focus needs a
        // visible widget.
        tabs()->setCurrentIndex(1);
        DialogsTesting::clickButton(child<QRadioButton>(dialog.get(), "projPerspRadio_"));
        DialogsTesting::clickButton(child<QCheckBox>(dialog.get(), "flippedZCheck_"));
        // The fraction is there on purpose to be cut: the OK test finds 60 in the saved file.
        DialogsTesting::typeIntoSpinBox(child<Ple::QDoubleSpinBoxExt>(dialog.get(), "projPerspAngle_"), "60.9",
                                        DialogsTesting::Commit::LeaveField);

        tabs()->setCurrentIndex(2);
        clickGroupCheckBox(child<QGroupBox>(dialog.get(), "exportJs_"));
        DialogsTesting::clickButton(child<QRadioButton>(dialog.get(), "exportJsTypeEs6_"));
        clickGroupCheckBox(child<QGroupBox>(dialog.get(), "jsPostExportCmdGroup_"));
        // The blanks on both sides must not reach the project, where the OK test reads
        // "./post.sh".
        QTest::keyClicks(child<QLineEdit>(dialog.get(), "jsPostExportCmd_"), " ./post.sh ");
        clickGroupCheckBox(child<QGroupBox>(dialog.get(), "exportGpu33_"));
    }

    fs::path base;
    Plm::Project* model = nullptr;
    std::unique_ptr<Ple::DialogProjectSettings> dialog;
};

TEST_F(SettingsDialog, ShowsTheProjectsSettingsInThreeTabs)
{
    EXPECT_EQ(dialog->windowTitle(), "MyProject.cvproj - Project Settings");
    EXPECT_EQ(dialog->minimumWidth(), 450);
    ASSERT_EQ(tabs()->count(), 3);
    EXPECT_EQ(tabs()->tabText(0), "Folders");
    EXPECT_EQ(tabs()->tabText(1), "Preview");
    EXPECT_EQ(tabs()->tabText(2), "Export");
    EXPECT_EQ(tabs()->currentIndex(), 0);
    auto* exportTab = child<QScrollArea>(dialog.get(), "exportTab");
    EXPECT_TRUE(exportTab->widgetResizable());
    EXPECT_EQ(exportTab->styleSheet(), "QScrollArea { background: transparent; border: none; }");
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "resourcesPathEdit_")->text(), "./particles");
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    const char* names[] = {"project_settings_dialog_folders", "project_settings_dialog_preview",
                           "project_settings_dialog_export"};
    // The names are in the order of the tabs, so the index picks both the page and its screenshot.
    // Events are handled first to let the page lay itself out.
    for (int i = 0; i < 3; ++i) {
        tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        WidgetTesting::saveScreenshot(dialog.get(), names[i]);
    }

    // At the dialog's smallest the Preview tab's word-wrapped note squeezes none of the groups.
    tabs()->setCurrentIndex(1);
    dialog->resize(dialog->minimumWidth(), dialog->minimumHeight());
    QApplication::processEvents();
    auto* preview = dialog->findChild<Ple::ProjectSettingsPreview*>();
    ASSERT_NE(preview, nullptr);
    DialogsTesting::expectRoomForEveryRow(preview, "label_3");
}

// Tab goes through the tabs' controls before it reaches OK and Cancel.
TEST_F(SettingsDialog, TabReachesOkAndCancelAfterTheControlsOfTheTabs)
{
    // Collects the widgets in the order Tab visits them. The focus chain is a ring, so the walk
    // ends when it is back at the dialog.
    std::vector<QWidget*> chain;
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog.get(); w = w->nextInFocusChain()) {
        chain.push_back(w);
    }
    // A widget missing from the chain gets the index chain.size(). The two ASSERT_LT checks
    // therefore prove that OK and Cancel were found, and a tab control that is missing fails the
    // comparison further down.
    const auto at = [&chain](QWidget* w) { return std::find(chain.begin(), chain.end(), w) - chain.begin(); };
    const auto ok = at(button(QDialogButtonBox::Ok));
    const auto cancel = at(button(QDialogButtonBox::Cancel));
    ASSERT_LT(ok, static_cast<std::ptrdiff_t>(chain.size()));
    ASSERT_LT(cancel, static_cast<std::ptrdiff_t>(chain.size()));
    int controls = 0;
    // Every widget inside the tabs is looked at, whichever page is in front. One with a focus
    // proxy is passed over, since it hands its focus to another widget.
    for (QWidget* w : tabs()->findChildren<QWidget*>()) {
        // Pop-up lists are windows of their own.
        if (w->window() == dialog.get() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()) {
            ++controls;
            // The smaller index is the button reached first, so each control must come before both
            // whatever their order in the box.
            EXPECT_LT(at(w), std::min(ok, cancel)) << w->objectName().toStdString();
        }
    }
    // Guards against an empty result: if the filter above let nothing through, the loop would pass
    // without having compared anything.
    EXPECT_GT(controls, 10);
}

// A screen reader hears each combo box of the tabs by its label, a version by its target, and by
// its value.
TEST_F(SettingsDialog, EveryComboBoxIsHeardByItsLabelAndItsValue)
{
    EXPECT_TRUE(DialogsTesting::expectCombosHeardByLabelAndValue(*dialog));
    const struct {
        const char* combo;
        const char* label;
    } cases[] = {
        {"rendererType_", "Renderer type"},
        {"projPerspAngleType_", "Angle type"},
        {"jsVersionCombo_", "Java Script version"},
        {"gpu33VersionCombo_", "GPU33 version"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogsTesting::comboLabelOf(*child<QComboBox>(dialog.get(), c.combo)), c.label);
    }
    // Another choice is heard at once, and selected in the list.
    auto* renderer = child<QComboBox>(dialog.get(), "rendererType_");
    renderer->setCurrentIndex(1);
    // The accessible name of a combo box is its current text, and the label is found separately.
    // The query follows the change directly, with no event loop pass between.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(renderer)->text(QAccessible::Name), renderer->itemText(1));
    EXPECT_TRUE(DialogsTesting::expectCombosHeardByLabelAndValue(*dialog));
}

TEST_F(SettingsDialog, CancelLeavesTheProjectUntouched)
{
    editEveryTab();
    // Proves that the edits did reach the dialog's copy; otherwise the unchanged project below
    // would say nothing about Cancel.
    EXPECT_EQ(dialog->editedSettings().resourcesPath(), fs::path("effects"));
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    // A spy keeps one list of arguments for each signal; the first argument of finished() is the
    // dialog's result.
    EXPECT_EQ(finished.front().front().toInt(), QDialog::Rejected);

    const Plm::ProjectSettings& settings = model->settings();
    // These are the values from before editEveryTab(), read from the project, covering something
    // from each of the three tabs.
    EXPECT_EQ(settings.resourcesPath(), fs::path("particles"));
    EXPECT_TRUE(settings.autoRefresh());
    EXPECT_EQ(settings.projection(), 0);
    EXPECT_FALSE(settings.flippedZ());
    EXPECT_EQ(settings.perspAngle(), 45.0f);
    EXPECT_FALSE(dynamic_cast<Plm::Js::V1_0::ExportSettings&>(*settings.findExportSettings("Js.v1_0")).isEnabled());
    EXPECT_FALSE(project().hasUnsavedSettings());
}

TEST_F(SettingsDialog, OkAppliesTheCopyAndTheSavedProjectFileHoldsIt)
{
    editEveryTab();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), QDialog::Accepted);
    // The project applies the change on the next pass of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return project().hasUnsavedSettings(); }, utils::testing::HangGuardMs));
    // Saving waits until the project has taken the change over; done earlier, it would write the
    // old settings.
    ASSERT_TRUE(project().saveSettings());

    // Opens the written file as a second project, so the checks below rest on what was stored on
    // disk and not on objects in memory.
    const std::unique_ptr<Plm::Project> saved = Plm::Project::open(base / "MyProject.cvproj");
    ASSERT_TRUE(saved);
    const Plm::ProjectSettings& settings = saved->settings();
    EXPECT_EQ(settings.resourcesPath(), fs::path("effects"));
    EXPECT_EQ(settings.resourcesDir(), base / "effects");
    EXPECT_FALSE(settings.autoRefresh());
    EXPECT_EQ(settings.projection(), 1);
    EXPECT_TRUE(settings.flippedZ());
    // 60.9 was typed; the whole part is what went through the copy, the project and the file.
    EXPECT_EQ(settings.perspAngle(), 60.0f);
    const auto& js = dynamic_cast<const Plm::Js::V1_0::ExportSettings&>(*settings.findExportSettings("Js.v1_0"));
    EXPECT_TRUE(js.isEnabled());
    EXPECT_EQ(js.exportType(), Plm::Js::V1_0::ExportSettings::Es6);
    EXPECT_TRUE(js.isPostExportCmdEnabled());
    EXPECT_EQ(js.postExportCmd(), "./post.sh");
    const auto& gpu33 = dynamic_cast<const Plm::GPU33::V1_0::ExportSettings&>(*settings.findExportSettings("GPU33.v1_0"));
    EXPECT_TRUE(gpu33.isEnabled());
    // The open project took the copy too.
    EXPECT_EQ(model->settings().resourcesDir(), base / "effects");
}

// A command the user types counts as confirmed for the project once OK is pressed; one the project
// came with stays unconfirmed when OK only passes it on.
TEST_F(SettingsDialog, ACommandTheUserTypesIsConfirmedForTheProject)
{
    // Written straight into the project, as if it had come with the file. The dialog from SetUp()
    // took its copy earlier and does not know of it, so the loop makes new dialogs.
    auto& js = dynamic_cast<Plm::Js::V1_0::ExportSettings&>(*model->settings().findExportSettings("Js.v1_0"));
    js.setEnabled(true);
    js.setPostExportCmdEnabled(true);
    js.setPostExportCmd("./received.sh");
    // Confirmations go to an ini file in the test's own folder, which keeps them apart from the
    // settings of the user running the tests.
    QtTestFiles::IniSettings user(QString::fromStdString((base / "user.ini").string()));
    Ple::CommandConfirmations confirmations(user);
    const QString projectFile = QString::fromStdString(model->path().string());
    // The untouched pass has to come first. It leaves "./received.sh" in the project for the
    // second pass to find, whereas the typed pass replaces it.
    for (const bool typed : {false, true}) {
        dialog = std::make_unique<Ple::DialogProjectSettings>(&project(), nullptr, &confirmations);
        ASSERT_TRUE(DialogsTesting::showAndWait(dialog.get()));
        tabs()->setCurrentIndex(2);
        auto* field = child<QLineEdit>(dialog.get(), "jsPostExportCmd_");
        EXPECT_EQ(field->text(), "./received.sh");
        if (typed) {
            // Selects the old command so that typing replaces it; without this the new text would
            // be joined to "./received.sh".
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, "./mine.sh");
        }
        QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Must hold in both passes: passing the command on with OK does not confirm it, and
        // neither does replacing it.
        EXPECT_FALSE(confirmations.isConfirmed(projectFile, "./received.sh")) << typed;
        // In the first pass nothing was typed, so the answer must be no; in the second it must be
        // yes. A confirmation belongs to a pair of project file and command, as the changed path
        // below shows.
        EXPECT_EQ(confirmations.isConfirmed(projectFile, "./mine.sh"), typed);
        EXPECT_FALSE(confirmations.isConfirmed(projectFile + "x", "./mine.sh")) << "for this project only";
    }
}

} // namespace SettingsDialogTests

// ---- Create-project wizard ----
// Its location page in the documents folder, the names it refuses and why, the question before
// overwriting, the sliding pages, the chosen folder and the caller's copy.

namespace CreateProjectTests {

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::ModalAnswers;
using Ple::DialogCreateProject;

// HOME (and so the documents folder) in a folder of the test while it lives.
class HomeFolder {
public:
    // Remembers both variables before replacing them. The temporary folder is declared first and
    // so exists before the body takes its path.
    HomeFolder()
        : home_(qgetenv("HOME"))
        , config_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(dir_.path().string()));
        // On Linux the place of the documents folder can be set in a file under this folder, so
        // changing HOME alone could still lead to the real user's documents.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_.path() / ".config").string()));
    }
    // Puts the variables back before the temporary folder is removed, as members are destroyed
    // only after this body has run.
    ~HomeFolder()
    {
        qputenv("HOME", home_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    fs::path path() const { return fs::canonical(dir_.path()); }

private:
    PlmTest::TempDir dir_;
    QByteArray home_;
    QByteArray config_;
};

// The wizard with HOME turned to a temporary folder and animations driven by hand. SetUp() makes
// no dialog: each test calls open() once the folders are as it wants them.
class CreateProject : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // The home folder starts out empty, so the documents folder the wizard looks for has to be
        // made.
        TestFiles::makeFolders(home.path() / "Documents");
        documents = home.path() / "Documents";
    }

    // May be called again in the same test; the new dialog then replaces and destroys the one
    // before. References to the old one or its widgets are invalid from then on.
    DialogCreateProject& open()
    {
        dialog = std::make_unique<DialogCreateProject>(nullptr);
        EXPECT_TRUE(DialogsTesting::showAndWait(dialog.get()));
        return *dialog;
    }

    QPushButton* button(const char* name) const { return child<QPushButton>(dialog.get(), name); }
    QLineEdit* name() const { return child<QLineEdit>(dialog.get(), "name"); }
    void click(const char* which) { QTest::mouseClick(button(which), Qt::LeftButton); }
    // The visible buttons, in the order of the row.
    QStringList buttons() const
    {
        // Goes by what is visible, not by what is enabled: on the location page "next" is listed
        // even while an unsuitable name has it greyed out.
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
        // The field starts with "MyProject", so the old text is selected for the typing to replace
        // it.
        name()->selectAll();
        QTest::keyClicks(name(), text);
        // Typing an empty text sends no keys and would leave the old name selected, so Delete has
        // to clear it.
        if (text.isEmpty()) {
            QTest::keyClick(name(), Qt::Key_Delete);
        }
    }

    // Animations advance only by hand.
    WidgetTesting::ManualAnimationDriver clock;
    // Built with the fixture, and so before SetUp() and any dialog, and destroyed after the
    // dialog, which is declared later.
    HomeFolder home;
    fs::path documents;
    std::unique_ptr<DialogCreateProject> dialog;
};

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
    EXPECT_EQ(dialog->settings().resourcesDir(), documents / "particles");
    WidgetTesting::saveScreenshot(dialog.get(), "create_project_location");
}

TEST_F(CreateProject, WithoutADocumentsFolderItStartsAtHome)
{
    // Removed before open(), because the starting folder is picked while the dialog is being
    // built.
    TestFiles::removeAll(documents);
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
    // Only what follows the last dot is replaced: "fire.v2.cvproj" keeps its ".v2", "Effects.old"
    // loses its ".old", and the bare dot of "Sparks." does not lead to two dots.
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
    // Covers an empty name, separators of both kinds, and names with nothing before the extension.
    // They are tried in one dialog, so each must be refused whatever stood in the field before.
    for (const char* typed : {"", "../Outside", "sub/Project", "a\\b", ".hidden", ".", ".."}) {
        setName(typed);
        // The field keeps what was typed and does not filter it; the refusal is made by the
        // buttons.
        EXPECT_EQ(name()->text(), typed);
        EXPECT_FALSE(button("next")->isEnabled()) << typed;
        EXPECT_FALSE(button("create")->isEnabled()) << typed;
        // A disabled button ignores the click, so the page must not change. The valid name after
        // the loop shows that the refusal is lifted again.
        click("next");
        EXPECT_EQ(dialog->currentPage(), 0) << typed;
    }
    setName("Fine");
    EXPECT_TRUE(button("next")->isEnabled());
    click("next");
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 1);
}

// Next greyed out says why, under the name and to a screen reader (the field's and the buttons'
// descriptions); a valid name says nothing.
TEST_F(CreateProject, WhyNextIsGreyedOutIsSaidUnderTheName)
{
    open();
    auto* problem = child<QLabel>(dialog.get(), "nameProblem");
    const QString empty = "Type a name for the project file to go on.";
    const QString separator = "The name of the project file cannot hold \"/\" or \"\\\".";
    const QString nothing = "The project file needs a name before \".cvproj\".";
    const struct {
        const char* typed;
        QString said;
    } cases[] = {{"", empty}, {"sub/Project", separator}, {"a\\b", separator},
                 {".", nothing}, {"..", nothing}, {"Fine", ""}};
    // The valid name comes last, after several refused ones, so it also checks that an earlier
    // message is cleared.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        setName(test.typed);
        EXPECT_EQ(problem->text(), test.said);
        // The message itself decides the rest: when it is empty the label is hidden and Next is
        // enabled, otherwise the label shows and Next is greyed out.
        EXPECT_EQ(problem->isVisibleTo(dialog.get()), !test.said.isEmpty());
        EXPECT_EQ(name()->accessibleDescription(), test.said);
        EXPECT_EQ(button("next")->accessibleDescription(), test.said);
        EXPECT_EQ(button("next")->isEnabled(), test.said.isEmpty());
    }
}

TEST_F(CreateProject, AnExistingTargetIsOverwrittenOnlyAfterAskingAtEachNext)
{
    PlmTest::writeFile(documents / "MyProject.cvproj", "old");
    open();
    ModalAnswers answers;
    answers.answer(QMessageBox::No);
    click("next");
    // Checks that the question did come up, and with it that the page stayed because of the answer
    // No.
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
    // The No and the Yes given on the location page. Going from page 1 to page 2 has added none.
    EXPECT_EQ(answers.boxes.size(), 2u);

    // Back on page 0 it asks again, for a folder of that name too.
    click("back");
    // The second click comes while the first slide is still running. It starts from that slide's
    // end, so one finishSlide() is enough to arrive on page 0.
    click("back");
    finishSlide();
    setName("Folder");
    TestFiles::makeFolders(documents / "Folder.cvproj");
    answers.answer(QMessageBox::No);
    click("next");
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(dialog->currentPage(), 0);
    // The Yes given earlier only let the wizard go on. The file keeps its contents, as nothing is
    // written when moving between pages.
    EXPECT_EQ(PlmTest::readFile(documents / "MyProject.cvproj"), "old");
}

TEST_F(CreateProject, PagesSlideInAndOutWithTheButtonsOfEachPage)
{
    open();
    QWidget* location = dialog->page(0);
    QWidget* folders = dialog->page(1);
    // The width of a page is the distance of a slide, and positions below are given as parts of
    // it. It must not be zero, or those comparisons would mean nothing.
    const int w = location->width();
    ASSERT_GT(w, 0);

    click("next");
    // Before the clock moves, the incoming page is already visible and waits just outside the
    // right edge.
    EXPECT_EQ(folders->pos(), QPoint(w, 0));
    EXPECT_TRUE(folders->isVisible());
    // The in-out cubic curve starts slowly: a quarter of the time is a sixteenth of the way.
    clock.advance(DialogCreateProject::SlideMs / 4);
    // A sixteenth is 6.25 percent, and the bounds are 2 and 10 percent. On a page 400 pixels wide
    // the expected shift is about 25, between 8 and 40; a linear slide would already be at 100.
    EXPECT_LT(location->x(), -w / 50);
    EXPECT_GT(location->x(), -w / 10);
    clock.advance(DialogCreateProject::SlideMs / 4);
    // Half the time is about half the way on the in-out cubic curve.
    EXPECT_NEAR(location->x(), -w / 2, w / 10);
    EXPECT_NEAR(folders->x(), w / 2, w / 10);
    // The two pages move as one strip. Whatever the curve gives, they stay exactly one width
    // apart, with no gap or overlap.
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
    EXPECT_GT(dialog->page(2)->x(), 0);
    EXPECT_LT(folders->x(), 0);
    finishSlide();
    EXPECT_EQ(folders->pos(), QPoint(0, 0));
    EXPECT_FALSE(dialog->page(2)->isVisible());

    click("next");
    // Clicked in the middle of the slide to page 2. The click still counts, so the wizard ends on
    // page 3 after a single finishSlide().
    click("next");
    finishSlide();
    EXPECT_EQ(dialog->currentPage(), 3);
    EXPECT_EQ(buttons(), QStringList({"back", "cancel", "create"}));
    EXPECT_TRUE(button("create")->isDefault());
    WidgetTesting::saveScreenshot(dialog.get(), "create_project_export");
}

// The combo boxes of every page, the preview's and the export's among them, are heard by their
// labels and their values.
TEST_F(CreateProject, EveryComboBoxOfEveryPageIsHeardByItsLabelAndItsValue)
{
    open();
    EXPECT_TRUE(DialogsTesting::expectCombosHeardByLabelAndValue(*dialog));
    // The check above takes in pages that are not in front. This makes sure that the preview and
    // export pages do hold combo boxes, so that it had something to look at there.
    for (const int page : {2, 3}) {
        EXPECT_FALSE(dialog->page(page)->findChildren<QComboBox*>().isEmpty()) << page;
    }
}

TEST_F(CreateProject, ASwitchDuringASlideStartsFromTheEndOfTheRunningOne)
{
    open();
    click("next");
    // Stops the first slide a quarter of the way in, so that Back arrives while both pages are off
    // their places. Neither may be left shifted, and page 1 must be hidden again.
    clock.advance(DialogCreateProject::SlideMs / 4);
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
        // The export page is left out of the height rule: its content is taller than the area and
        // scrolls, so asking for its full height would make the wizard too tall.
        if (i < 3) {
            EXPECT_GE(area->minimumHeight(), dialog->page(i)->minimumSizeHint().height()) << i;
        }
    }
    auto* scroll = dialog->page(3)->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->widget()->sizeHint().height(), area->minimumHeight());

    dialog->resize(dialog->width() + 60, dialog->height() + 40);
    QApplication::processEvents();
    // Hidden pages must follow the new size too, since otherwise a page would slide in with its
    // old one.
    for (int i = 0; i < DialogCreateProject::PageCount; ++i) {
        EXPECT_EQ(dialog->page(i)->size(), area->size()) << i;
    }
}

TEST_F(CreateProject, ChoosingAFolderMovesTheProjectAndItsFoldersButNotTheRelativePaths)
{
    const fs::path chosen = home.path() / "work";
    TestFiles::makeFolders(chosen);
    open();
    ModalAnswers answers;
    answers.chooseFolder(chosen);
    QTest::mouseClick(child<QToolButton>(dialog.get(), "folderButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "New project's folder");
    EXPECT_EQ(answers.dialogs[0].directory, QString::fromStdString(documents.string()));
    EXPECT_TRUE(answers.dialogs[0].directoriesOnly);
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "folder")->text(), QString::fromStdString(chosen.string()));
    EXPECT_EQ(dialog->projectFilePath(), chosen / "MyProject.cvproj");
    // Only the base folder moves. The stored path is still "particles", and so the joined folder
    // changes from the documents folder to the chosen one without rewriting the path.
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
    // Three steps lead from page 0 to page 3. Before the last one the wizard is on page 2, where a
    // setting is changed for the copy to carry.
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            DialogsTesting::clickButton(child<QCheckBox>(dialog->page(2), "flippedZCheck_"));
        }
        click("next");
        finishSlide();
    }
    EXPECT_TRUE(finished.isEmpty());
    click("create");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), QDialog::Accepted);

    const std::unique_ptr<Ple::IProjectSettings> copy = dialog->projectSettings();
    auto* model = dynamic_cast<Ple::ModelSettings*>(copy.get());
    ASSERT_NE(model, nullptr);
    // Different addresses show that the caller gets an object of its own and not a wrapper round
    // the dialog's settings.
    EXPECT_NE(&model->model(), &dialog->settings());
    EXPECT_EQ(model->model().projectDir(), documents);
    EXPECT_TRUE(model->model().flippedZ());
    // The copy is read once more after the dialog is gone, so it must not refer to anything the
    // dialog owned.
    dialog.reset();
    EXPECT_EQ(model->model().resourcesDir(), documents / "particles");
}

TEST_F(CreateProject, CancelRejectsFromAnyPage)
{
    for (int page = 0; page < DialogCreateProject::PageCount; ++page) {
        // A rejected dialog is finished, so each page gets a new one. The spy is made after it and
        // watches that dialog alone, which is why one signal is expected each time.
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

} // namespace CreateProjectTests

} // namespace
