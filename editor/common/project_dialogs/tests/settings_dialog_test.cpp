/*
 * Drives the project settings dialog through simulated clicks and keystrokes, then compares what
 * the user sees with what the project and its saved file hold. The shared fixture opens a fresh
 * dialog on a temporary project for each test, and a common helper changes settings on all the
 * tabs. The cancel and accept tests run that same helper, so they differ only in the button
 * pressed and in where the edits must end up. The last test builds its own dialogs, because it
 * needs a command already in the project and a store of confirmed commands.
 */
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/project_settings_preview.h"

#include "common/project_dialogs/testing/project_dialogs_testing.h"
#include "common/services/command_confirmations.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/testing/widget_testing.h"
#include "dialogs_fixture.h"

#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include <boost/filesystem/operations.hpp>

#include <QCheckBox>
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

namespace fs = boost::filesystem;

using DialogsTesting::child;
using DialogsTesting::clickGroupCheckBox;
using DialogsTesting::ModalAnswers;

namespace {

class SettingsDialog : public DialogsTesting::DialogsTest {
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        // Canonical form resolves symbolic links, so later equality checks against base /
        // "effects" compare paths spelled the same way even when the temporary directory is
        // reached through a link.
        base = fs::canonical(dir.path());
        fs::create_directories(base / "effects");
        model = project().projectModel();
        dialog = std::make_unique<Ple::DialogProjectSettings>(&project(), nullptr);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // dialog that never appeared.
        ASSERT_TRUE(DialogsTesting::showAndWait(dialog.get()));
    }

    QTabWidget* tabs() const { return child<QTabWidget>(dialog.get(), "tabWidget"); }
    QPushButton* button(QDialogButtonBox::StandardButton which) const
    {
        return child<QDialogButtonBox>(dialog.get(), "buttonBox_")->button(which);
    }

    // Changes something on every tab as a user does.
    void editEveryTab()
    {
        // The answers are queued before the click because a modal dialog blocks inside mouseClick
        // until it is closed. They are consumed in order, first the folder and then Yes, and
        // done() confirms that both were asked for.
        ModalAnswers answers;
        answers.chooseFolder(base / "effects");
        answers.answer(QMessageBox::Yes);
        QTest::mouseClick(child<QToolButton>(dialog.get(), "resourcesDirButton_"), Qt::LeftButton);
        EXPECT_TRUE(answers.done());
        DialogsTesting::clickButton(child<QCheckBox>(dialog.get(), "autoRefreshCheckBox_"));

        tabs()->setCurrentIndex(1);
        DialogsTesting::clickButton(child<QRadioButton>(dialog.get(), "projPerspRadio_"));
        DialogsTesting::clickButton(child<QCheckBox>(dialog.get(), "flippedZCheck_"));
        // The fraction is deliberate: 60.9 is expected to be stored as 60, not rounded to 61.
        // Leaving the field commits the typed text.
        DialogsTesting::typeIntoSpinBox(child<Ple::QDoubleSpinBoxExt>(dialog.get(), "projPerspAngle_"), "60.9",
                                        DialogsTesting::Commit::LeaveField);

        tabs()->setCurrentIndex(2);
        // A checkable QGroupBox disables its children while unchecked, and disabled widgets ignore
        // input. Each group is therefore switched on before anything inside it is clicked or typed
        // into.
        clickGroupCheckBox(child<QGroupBox>(dialog.get(), "exportJs_"));
        DialogsTesting::clickButton(child<QRadioButton>(dialog.get(), "exportJsTypeEs6_"));
        clickGroupCheckBox(child<QGroupBox>(dialog.get(), "jsPostExportCmdGroup_"));
        // The surrounding spaces are part of the test, since the saved command is expected to be
        // "./post.sh" without them.
        QTest::keyClicks(child<QLineEdit>(dialog.get(), "jsPostExportCmd_"), " ./post.sh ");
        clickGroupCheckBox(child<QGroupBox>(dialog.get(), "exportGpu33_"));
    }

    fs::path base;
    // Not owned; points at the model belonging to the fixture's project.
    Plm::Project* model = nullptr;
    std::unique_ptr<Ple::DialogProjectSettings> dialog;
};

} // namespace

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
    // The field shows a leading "./", while the stored path is plain "particles".
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "resourcesPathEdit_")->text(), "./particles");
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    const char* names[] = {"project_settings_dialog_folders", "project_settings_dialog_preview",
                           "project_settings_dialog_export"};
    for (int i = 0; i < 3; ++i) {
        tabs()->setCurrentIndex(i);
        // Lets the newly selected page lay itself out and paint before the screenshot is taken.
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

TEST_F(SettingsDialog, CancelLeavesTheProjectUntouched)
{
    editEveryTab();
    // Proves the edits reached the dialog's own copy. Without this check, the test would also pass
    // if the simulated clicks had done nothing.
    EXPECT_EQ(dialog->editedSettings().resourcesPath(), fs::path("effects"));
    // The spy has to exist before the click, as it records only signals emitted after it is
    // connected. The first argument of the first emission is the dialog's result code.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), QDialog::Rejected);

    const Plm::ProjectSettings& settings = model->settings();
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
    EXPECT_TRUE(QTest::qWaitFor([this] { return project().hasUnsavedSettings(); }));
    ASSERT_TRUE(project().saveSettings());

    // Reads the project back from disk into a separate object, so the checks below cover what was
    // written and not what the open project holds in memory.
    const std::unique_ptr<Plm::Project> saved = Plm::Project::open(base / "MyProject.cvproj");
    ASSERT_TRUE(saved);
    const Plm::ProjectSettings& settings = saved->settings();
    EXPECT_EQ(settings.resourcesPath(), fs::path("effects"));
    // resourcesPath() gives the folder relative to the project, and resourcesDir() gives the full
    // location.
    EXPECT_EQ(settings.resourcesDir(), base / "effects");
    EXPECT_FALSE(settings.autoRefresh());
    EXPECT_EQ(settings.projection(), 1);
    EXPECT_TRUE(settings.flippedZ());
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
    // These changes go straight into the model, as if the project had arrived with the command.
    // The dialog from SetUp was built before them, so the loop creates new ones.
    auto& js = dynamic_cast<Plm::Js::V1_0::ExportSettings&>(*model->settings().findExportSettings("Js.v1_0"));
    js.setEnabled(true);
    js.setPostExportCmdEnabled(true);
    js.setPostExportCmd("./received.sh");
    // An ini file in the temporary directory keeps the test away from the real user settings.
    QSettings user(QString::fromStdString((base / "user.ini").string()), QSettings::IniFormat);
    Ple::CommandConfirmations confirmations(user);
    const QString projectFile = QString::fromStdString(model->path().string());
    // The untouched pass comes first because the second pass replaces the command in the project,
    // and both passes expect the field to start with "./received.sh".
    for (const bool typed : {false, true}) {
        dialog = std::make_unique<Ple::DialogProjectSettings>(&project(), nullptr, &confirmations);
        ASSERT_TRUE(DialogsTesting::showAndWait(dialog.get()));
        tabs()->setCurrentIndex(2);
        auto* field = child<QLineEdit>(dialog.get(), "jsPostExportCmd_");
        EXPECT_EQ(field->text(), "./received.sh");
        if (typed) {
            // Selects the existing text so that typing replaces it; otherwise the two commands
            // would run together in the field.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, "./mine.sh");
        }
        QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(confirmations.isConfirmed(projectFile, "./received.sh")) << typed;
        // With typed false nobody entered this command, so it must be unconfirmed; with typed true
        // pressing OK must have confirmed it.
        EXPECT_EQ(confirmations.isConfirmed(projectFile, "./mine.sh"), typed);
        EXPECT_FALSE(confirmations.isConfirmed(projectFile + "x", "./mine.sh")) << "for this project only";
    }
}
