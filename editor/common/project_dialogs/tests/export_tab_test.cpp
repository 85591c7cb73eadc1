/*
 * Checks the export tab of the project settings against the settings object it edits. A test
 * prepares the exporters' entries first, then shows the tab, works its widgets with clicks and
 * keys, and reads the same entries back, since an edit is written at once without an Apply step.
 * An entry is found by its family and version, as in "CsGeneric.v1_1", and each version keeps its
 * own values. Questions and folder dialogs are answered from a queue filled before the click that
 * raises them.
 */
#include "common/project_dialogs/project_settings_export.h"

#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "dialogs_fixture.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::clickGroupCheckBox;
using DialogsTesting::ModalAnswers;
using Family = Ple::ProjectSettingsExport::Family;

namespace {

// Holds the settings and the tab that edits them. Entries are set up before show(), because the
// tab picks its versions and fills its fields from them.
class ExportTab : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        // The exporters must be registered before the settings are built, since the settings get
        // their entries from the registry; built without any, they have none.
        DialogsTest::SetUp();
        // Canonical, so that comparing paths as text does not fail over a symbolic link in the
        // temporary folder's path.
        base = fs::canonical(dir.path());
        settings = std::make_unique<Plm::ProjectSettings>(base);
    }

    // The tab in a scroll area, as both dialogs show it.
    Ple::ProjectSettingsExport& show()
    {
        scroll = std::make_unique<QScrollArea>();
        scroll->setWidgetResizable(true);
        // Made without a parent; setWidget() hands it to the scroll area, which deletes it. The
        // member tab only borrows it.
        tab = new Ple::ProjectSettingsExport(nullptr, settings.get());
        scroll->setWidget(tab);
        scroll->resize(360, 760);
        EXPECT_TRUE(DialogsTesting::showAndWait(scroll.get()));
        return *tab;
    }

    Plm::CommonFileExportSettings& file(const char* id) const
    {
        // Casting to a reference throws std::bad_cast if the entry is of another kind, so a wrong
        // id ends the test rather than reading wrong data.
        return dynamic_cast<Plm::CommonFileExportSettings&>(*settings->findExportSettings(id));
    }
    Plm::Js::V1_0::ExportSettings& js() const
    {
        return dynamic_cast<Plm::Js::V1_0::ExportSettings&>(*settings->findExportSettings("Js.v1_0"));
    }
    Plm::GPU33::V1_0::ExportSettings& gpu33() const
    {
        return dynamic_cast<Plm::GPU33::V1_0::ExportSettings&>(*settings->findExportSettings("GPU33.v1_0"));
    }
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
    void pickNextVersion(const char* combo)
    {
        // The Down key selects the next entry of the closed list as a user would, so the combo box
        // sends its signals for a user's choice too, which setCurrentIndex() alone would not. It
        // needs the focus first.
        auto* box = get<QComboBox>(combo);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }

    fs::path base;
    // Declared before the scroll area, so it is destroyed after it: the tab holds a plain pointer
    // to these settings.
    std::unique_ptr<Plm::ProjectSettings> settings;
    std::unique_ptr<QScrollArea> scroll;
    Ple::ProjectSettingsExport* tab = nullptr;
};

} // namespace

TEST_F(ExportTab, EachFamilyShowsItsFirstEnabledVersionElseItsFirst)
{
    // The only enabled entry. Unity therefore opens on v1.1, though v1.0 is listed first, while
    // the generic C# family has none enabled and falls back to v1.0.
    file("CsUnity.v1_1").setEnabled(true);
    show();
    EXPECT_EQ(items("jsVersionCombo_"), QStringList({"v1.0"}));
    EXPECT_EQ(items("csVersionCombo_"), QStringList({"v1.0", "v1.1"}));
    EXPECT_EQ(items("unityVersionCombo_"), QStringList({"v1.0", "v1.1"}));
    EXPECT_EQ(items("gpu33VersionCombo_"), QStringList({"v1.0"}));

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
    file("CsGeneric.v1_0").setEnabled(true);
    // Different values for the two versions, so the fields tell which entry is being shown.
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
    // Refusing puts the combo box back, although the key had already moved it to v1.1.
    EXPECT_EQ(get<QComboBox>("csVersionCombo_")->currentText(), "v1.0");
    EXPECT_TRUE(file("CsGeneric.v1_0").isEnabled());
    EXPECT_FALSE(file("CsGeneric.v1_1").isEnabled());
    // A relative path is stored bare and shown with "./" in front.
    EXPECT_EQ(get<QLineEdit>("exportPathEditCs_")->text(), "./cs_old");

    answers.answer(QMessageBox::Yes);
    pickNextVersion("csVersionCombo_");
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(tab->currentId(Family::CsGeneric), "CsGeneric.v1_1");
    // Only the enabled flag moves. Each version keeps its own folder and command, so the fields
    // now show what v1.1 had all along and v1.0 still has "cs_old".
    EXPECT_FALSE(file("CsGeneric.v1_0").isEnabled());
    EXPECT_TRUE(file("CsGeneric.v1_1").isEnabled());
    EXPECT_EQ(get<QLineEdit>("exportPathEditCs_")->text(), "./cs_new");
    EXPECT_EQ(get<QLineEdit>("csPostExportCmd_")->text(), "./after.sh");
    EXPECT_EQ(file("CsGeneric.v1_0").exportPath(), fs::path("cs_old"));

    // Setting the combo to the current version asks nothing.
    tab->csVersionChanged(get<QComboBox>("csVersionCombo_")->currentIndex());
    // Gives a question put off to the event loop the chance to appear before the boxes are
    // counted.
    QApplication::processEvents();
    EXPECT_EQ(answers.boxes.size(), 2u);
    EXPECT_TRUE(file("CsGeneric.v1_1").isEnabled());
}

TEST_F(ExportTab, EveryFieldIsWrittenAtOnce)
{
    show();
    // The section is switched on first, since Qt disables the contents of an unchecked checkable
    // group box and the clicks below would do nothing.
    clickGroupCheckBox(get<QGroupBox>("exportJs_"));
    EXPECT_TRUE(js().isEnabled());

    DialogsTesting::clickButton(get<QRadioButton>("exportJsTypeEs6_"));
    EXPECT_EQ(js().exportType(), Plm::Js::V1_0::ExportSettings::Es6);
    DialogsTesting::clickButton(get<QRadioButton>("exportJsTypeXhr_"));
    EXPECT_EQ(js().exportType(), Plm::Js::V1_0::ExportSettings::Xhr);

    auto* command = get<QGroupBox>("jsPostExportCmdGroup_");
    clickGroupCheckBox(command);
    EXPECT_TRUE(js().isPostExportCmdEnabled());
    // Typed with spaces at both ends; the settings get the command without them.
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
    // Just the limits are checked, as what the field makes of a refused "0" is its own affair. The
    // comparison after the next entry makes sure that field and settings agree.
    EXPECT_GE(js().capacityScale(), 1);
    DialogsTesting::typeIntoSpinBox(capacity, "250");
    EXPECT_LE(js().capacityScale(), 100);
    EXPECT_EQ(js().capacityScale(), static_cast<int>(capacity->value()));
    // Calling the slot directly goes round the field's own range, so the limits behind it show: 0
    // becomes 1 and 250 becomes 100.
    tab->jsCapacityScaleChanged(0.0);
    EXPECT_EQ(js().capacityScale(), 1);
    tab->jsCapacityScaleChanged(250.0);
    EXPECT_EQ(js().capacityScale(), 100);

    clickGroupCheckBox(get<QGroupBox>("exportGpu33_"));
    EXPECT_TRUE(gpu33().isEnabled());
    // Clicked twice, on and off, to see the flag follow both ways. With no Unity version enabled
    // it is v1.0, the first one, that is switched.
    clickGroupCheckBox(get<QGroupBox>("exportUnity_"));
    EXPECT_TRUE(file("CsUnity.v1_0").isEnabled());
    clickGroupCheckBox(get<QGroupBox>("exportUnity_"));
    EXPECT_FALSE(file("CsUnity.v1_0").isEnabled());
    WidgetTesting::saveScreenshot(scroll.get(), "project_settings_export_filled");
}

TEST_F(ExportTab, UncheckedOptionGroupsCollapseToTheirTitle)
{
    show();
    // The section itself has to be on before the groups inside it can be clicked.
    clickGroupCheckBox(get<QGroupBox>("exportCs_"));
    auto* group = get<QGroupBox>("csPostExportCmdGroup_");
    auto* command = get<QLineEdit>("csPostExportCmd_");
    EXPECT_FALSE(command->isVisible());
    // Room for the title line and 8 pixels more: with a line spacing of 17 the group is held to
    // 25.
    EXPECT_EQ(group->maximumHeight(), group->fontMetrics().lineSpacing() + 8);

    clickGroupCheckBox(group);
    EXPECT_TRUE(file("CsGeneric.v1_0").isPostExportCmdEnabled());
    EXPECT_TRUE(command->isVisible());
    // Qt's value for no limit, so the opened group takes the height its layout wants.
    EXPECT_EQ(group->maximumHeight(), QWIDGETSIZE_MAX);

    auto* textures = get<QGroupBox>("csTextures_");
    clickGroupCheckBox(textures);
    EXPECT_TRUE(get<QLineEdit>("csExportTexturesFolder_")->isVisible());
    EXPECT_TRUE(get<QToolButton>("csTexturesDirButton_")->isVisible());
    clickGroupCheckBox(textures);
    EXPECT_FALSE(file("CsGeneric.v1_0").isTexturesEnabled());
    EXPECT_FALSE(get<QLineEdit>("csExportTexturesFolder_")->isVisible());

    // Closing the command group comes last, after the textures group was opened and closed, so the
    // two are seen to fold independently.
    clickGroupCheckBox(group);
    EXPECT_FALSE(command->isVisible());
    EXPECT_FALSE(file("CsGeneric.v1_0").isPostExportCmdEnabled());
}

TEST_F(ExportTab, FoldersAreShownUnderTheBaseFolderAndChosenWithTheRelativeQuestion)
{
    js().setEnabled(true);
    js().setTexturesEnabled(true);
    gpu33().setEnabled(true);
    // An absolute path is shown as it is, without "./".
    gpu33().setExportPath("/srv/shaders");
    fs::create_directories(base / "export_js");
    fs::create_directories(base / "web/textures");
    show();
    EXPECT_EQ(get<QLineEdit>("exportPathEditJs_")->text(), "./export_js");
    EXPECT_EQ(get<QLineEdit>("exportPathEditGpu33_")->text(), "/srv/shaders");

    ModalAnswers answers;
    // Two answers for one click: the folder dialog's, then the question whether to keep the path
    // relative. Yes stores "web", relative to the base folder; the No further down stores the full
    // path.
    answers.chooseFolder(base / "web");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(get<QToolButton>("exportDirButtonJs_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(js().exportPath(), fs::path("web"));
    EXPECT_EQ(get<QLineEdit>("exportPathEditJs_")->text(), "./web");
    ASSERT_EQ(answers.dialogs.size(), 1u);
    EXPECT_EQ(answers.dialogs[0].title, "Select export directory");
    // The dialog starts in the folder set so far, made absolute.
    EXPECT_EQ(answers.dialogs[0].directory, QString::fromStdString((base / "export_js").string()));

    answers.chooseFolder(base / "web/textures");
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(get<QToolButton>("jsTexturesDirButton_"), Qt::LeftButton);
    ASSERT_TRUE(answers.done());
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
    settings->setProjectDir(base / "moved");
    scroll->show();
    EXPECT_EQ(get<QLabel>("projectDir")->text(), QString::fromStdString((base / "moved").string()));
}

TEST_F(ExportTab, TheGpu33SectionHasOnlyItsSwitchVersionAndFolder)
{
    show();
    auto* section = get<QGroupBox>("exportGpu33_");
    EXPECT_TRUE(section->isCheckable());
    // No nested groups means no command or textures options, and no spin box means no capacity
    // scale, unlike in the Java Script section.
    EXPECT_TRUE(section->findChildren<QGroupBox*>().isEmpty());
    EXPECT_TRUE(section->findChildren<Ple::QDoubleSpinBoxExt*>().isEmpty());
    EXPECT_EQ(section->findChildren<QLineEdit*>().size(), 1);
    EXPECT_EQ(section->findChildren<QComboBox*>().size(), 1);
    EXPECT_EQ(section->findChildren<QToolButton*>().size(), 1);
}

TEST_F(ExportTab, WithoutRegisteredExportersTheFamiliesStayEmpty)
{
    // An empty registry for the rest of this test, in place of the fixture's exporters.
    Plm::ExporterRegistryScope none;
    // Built anew inside the empty scope, because the settings from SetUp() already hold entries
    // for the registered exporters.
    settings = std::make_unique<Plm::ProjectSettings>(base);
    show();
    for (const char* combo : {"jsVersionCombo_", "csVersionCombo_", "unityVersionCombo_", "gpu33VersionCombo_"}) {
        EXPECT_EQ(get<QComboBox>(combo)->count(), 0) << combo;
    }
    EXPECT_TRUE(tab->currentId(Family::Js).empty());
    // With no current version there is no entry to write to, so switching a section on, asking for
    // a folder and scaling must all do nothing. No dialog answer is queued, as none should open.
    clickGroupCheckBox(get<QGroupBox>("exportCs_"));
    tab->dirExportJsClicked(false);
    tab->jsCapacityScaleChanged(50);
    // The actions above must not have added an entry either.
    EXPECT_TRUE(settings->exportSettings().empty());
}
