// The project window, from its tree up: the tree's progressive build and its sync with the model,
// the rows of the tree with their buttons, menus, renames and errors, and the window that attaches
// the model on first use and tells the active resource.
//
// Sections and their suites:
//   1. Tree build      TreeBuild
//   2. Tree rows       TreeRows
//   3. Project window  ProjectWnd

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/testing/project_window_testing.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_base.h"
#include "common/project_window/tree_widget_folder.h"
#include "common/project_window/tree_widget_plain_resource.h"
#include "common/project_window/tree_widget_root.h"
#include "common/project_window/tree_widget_system.h"
#include "common/startup/startup_timer.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/eliding_label.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/testing/widget_testing.h"
#include "common/widgets/thin_progress_bar.h"

#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "utils/io/file_io.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// ---- Tree build ----
// The tree's progressive build, its re-synchronisation with the model and the removal of rows.

namespace TreeBuildTests {

namespace fs = boost::filesystem;
using namespace ProjectWindowTesting;

// What the tree reported while building, as text.
struct BuildLog {
    // Connect it before the build starts, because the first signals are sent from inside the call
    // that attaches the model. The lambdas hold this pointer, so the log has to stay in place
    // while the tree may still report.
    explicit BuildLog(Ple::Pw::Tree& tree)
    {
        QObject::connect(&tree, &Ple::Pw::Tree::progressiveLoadingStarted, [this] { log.push_back("started"); });
        QObject::connect(&tree, &Ple::Pw::Tree::progressiveLoadingProgress, [this](size_t current, size_t total) {
            log.push_back(std::to_string(current) + "/" + std::to_string(total));
        });
        QObject::connect(&tree, &Ple::Pw::Tree::progressiveLoadingFinished, [this] { log.push_back("finished"); });
    }
    std::vector<std::string> log;
};

// The names of the item's children, as their rows show them.
std::vector<fs::path> childrenOf(const Ple::Pw::Tree& tree, QTreeWidgetItem* item)
{
    std::vector<fs::path> paths;
    for (int i = 0; i < item->childCount(); ++i) {
        const fs::path* path = tree.pathOf(item->child(i));
        // An item without a path shows as "?", so it makes a comparison fail with a readable list
        // instead of crashing.
        paths.push_back(path ? path->filename() : fs::path("?"));
    }
    return paths;
}

// The root counts as a row of the build, so even an empty project reports 1/1 between the start
// and the end.
TEST(TreeBuild, AProjectWithTheRootAloneBuildsOneTopLevelExpandedRow)
{
    WndFixture f;
    BuildLog log(f.tree());
    f.wnd->show();
    f.build();
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "1/1", "finished"}));
    ASSERT_EQ(f.tree().topLevelItemCount(), 1);
    EXPECT_TRUE(f.tree().rootItem()->isExpanded());
    EXPECT_EQ(f.tree().folderRows().size(), 1u);
}

TEST(TreeBuild, RowsComeTwoPerPassFoldersFirstInTheModelsOrder)
{
    WndFixture f;
    // Folders and effects are made in reverse alphabetical order, so the order expected below
    // cannot come from the order of creation.
    const fs::path b = f.fixture.addFolder("b");
    f.fixture.addFolder("a");
    f.fixture.addFolder("inner", b);
    f.fixture.addEffect("zeta");
    f.fixture.addEffect("alpha");
    f.fixture.project->projectModel()->createSystemResource("deep", b / "inner");
    BuildLog log(f.tree());
    f.wnd->show();
    // The first pass runs at once; every further one on its own turn of the event loop.
    EXPECT_EQ(f.tree().folderRows().size() + f.tree().resourceRows().size(), 2u);
    f.build();
    // Seven rows: the root, the folders a, b and inner, and the effects alpha, zeta and deep. At
    // two a pass the count goes 2, 4, 6, and the last pass adds the one left over.
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "2/7", "4/7", "6/7", "7/7", "finished"}));
    EXPECT_EQ(childrenOf(f.tree(), f.tree().rootItem()),
              (std::vector<fs::path>{"a", "b", "alpha.cved", "zeta.cved"}));
    QTreeWidgetItem* bItem = f.tree().itemOf(b);
    EXPECT_EQ(childrenOf(f.tree(), bItem), std::vector<fs::path>{"inner"});
    // The build expands the root row but leaves the folders below it collapsed.
    EXPECT_FALSE(bItem->isExpanded());
    EXPECT_EQ(childrenOf(f.tree(), f.tree().itemOf(b / "inner")), std::vector<fs::path>{"deep.cved"});
}

TEST(TreeBuild, ANewModelAbandonsTheRunningBuildFirstAndNullLeavesTheTreeEmpty)
{
    WndFixture f;
    for (int i = 0; i < 5; ++i) {
        f.fixture.addEffect("fx" + std::to_string(i));
    }
    BuildLog log(f.tree());
    // The window is not shown, so these two calls are the only ones that give the tree a model.
    // Each runs its first pass at once, and the second call meets a build with four of six rows
    // still to come.
    f.tree().setProjectModel(f.fixture.project->projectModel());
    f.tree().setProjectModel(f.fixture.project->projectModel());
    f.build();
    // The abandoned build still sends "finished", before the next "started". A listener such as
    // the progress bar therefore sees the two signals in pairs. Five effects and the root make the
    // total of 6.
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "2/6", "finished", "started", "2/6", "4/6", "6/6",
                                                 "finished"}));
    EXPECT_EQ(f.tree().resourceRows().size(), 5u);

    f.tree().setProjectModel(nullptr);
    EXPECT_EQ(f.tree().topLevelItemCount(), 0);
    EXPECT_TRUE(f.tree().resourceRows().empty());
    // Syncing without a model must be harmless, since the tree may be asked to update after it was
    // emptied.
    f.tree().syncWithModel();
    EXPECT_EQ(f.tree().topLevelItemCount(), 0);
}

TEST(TreeBuild, ASyncDropsVanishedRowsAddsNewOnesInPlaceAndOtherwiseOnlyRefreshes)
{
    WndFixture f;
    const fs::path a = f.fixture.addEffect("a");
    const fs::path c = f.fixture.addEffect("c");
    f.wnd->show();
    f.build();
    // The pointer is compared after the sync: a resource that stays must keep the very same row
    // widget, not get an equal new one.
    Ple::Pw::TreeWidgetBase* kept = f.tree().rowWidget(c);

    BuildLog log(f.tree());
    f.tree().syncWithModel();
    // With nothing to add, the sync starts no build, so the progress bar does not flicker on an
    // ordinary update.
    EXPECT_TRUE(log.log.empty());

    fs::remove(a);
    const fs::path b = f.fixture.addEffect("b");
    f.fixture.project->projectModel()->rescan();
    f.tree().syncWithModel();
    f.build();
    // The total of a sync counts the rows to be added and not the whole tree: b alone makes 1/1,
    // although the root and c are there as well.
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "1/1", "finished"}));
    EXPECT_FALSE(f.tree().rowWidget(a));
    EXPECT_EQ(f.tree().rowWidget(c), kept);
    // The row of b was built last but stands before c, so new rows are inserted at their place in
    // the model's order and not appended.
    EXPECT_EQ(childrenOf(f.tree(), f.tree().rootItem()), (std::vector<fs::path>{"b.cved", "c.cved"}));
}

// Sound behaviour: a folder that goes with sub-folders (deleted, moved or vanished) takes the rows
// below it along, and no row of the tree refers to a deleted item afterwards.
TEST(TreeBuild, AFolderThatGoesWithSubFoldersTakesEveryRowBelowItAlong)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    const fs::path top = f.addFolder(project, "top");
    const fs::path mid = f.addFolder(project, "mid", top);
    const fs::path low = f.addFolder(project, "low", mid);
    const fs::path keep = f.addFolder(project, "keep");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);

    // The three ways a folder can go reach the tree by different routes, so each is run against
    // the same nested folders, and SCOPED_TRACE names the one that failed.
    struct Case {
        const char* what;
        std::function<void()> remove;
    };
    const std::vector<Case> cases{
        {"vanished on disk", [&] {
             fs::remove_all(top);
             project.projectModel()->rescan();
         }},
        {"deleted", [&] {
             DocumentsTesting::ModalAnswers answers;
             // The answer is queued before the deletion, because the question is modal and would
             // otherwise wait for a user.
             answers.push(QMessageBox::Yes);
             project.del(top);
         }},
        {"moved", [&] { project.moveRename({{top, keep / "top"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case removed the folders, so they are made again at the start of the round;
        // creating the lowest one creates its parents too.
        fs::create_directories(low);
        project.projectModel()->rescan();
        // The effect is created just when the model lacks it, so that a round cannot end up with a
        // second effect beside fx.cved.
        if (!project.projectModel()->findHandler(low / "fx.cved")) {
            f.addEffect(project, "fx", low);
        }
        f.update(project);
        ASSERT_TRUE(tree.rowWidget(low));
        expandAll(tree);
        // The lowest row is expanded into view and selected, so the removal has to clear the
        // selection as well as the rows.
        tree.itemOf(low / "fx.cved")->setSelected(true);

        c.remove();
        f.update(project);
        for (const fs::path& gone : {top, mid, low, low / "fx.cved"}) {
            EXPECT_FALSE(tree.itemOf(gone)) << gone;
        }
        // The row tables and the items must agree in both directions: the path an item gives has
        // to be the key its row is stored under. An item without a path gives an empty path, which
        // matches no key.
        for (const auto& rows : {tree.folderRows(), tree.resourceRows()}) {
            for (const auto& [path, row] : rows) {
                EXPECT_EQ(tree.pathOf(row.item) ? *tree.pathOf(row.item) : fs::path(), path);
            }
        }
        EXPECT_TRUE(tree.selectedItems().isEmpty());
        // Clears what the move left in keep, so that the folder cannot collide later. In the two
        // other cases there is nothing to delete, which remove_all accepts.
        fs::remove_all(keep / "top");
        project.projectModel()->rescan();
        f.update(project);
    }
}

} // namespace TreeBuildTests

// ---- Tree rows ----
// The rows of the project tree: what they show, their buttons, the Create menu, renames and errors.

namespace TreeRowsTests {

namespace fs = boost::filesystem;
using namespace ProjectWindowTesting;
using DocumentsTesting::ModalAnswers;

// Asks whether the button would be seen if the row were. isVisible would also depend on the
// windows and folders around the row, and so could report a button as hidden that its row does
// show.
bool shown(QWidget* button, QWidget* row)
{
    return button->isVisibleTo(row);
}

// Types the name into the row's open name editor and presses Enter.
void typeName(Ple::EditableLabel* label, const QString& name)
{
    // An ASSERT in a helper leaves the helper alone: the calling test continues and fails at its
    // own checks.
    ASSERT_TRUE(label->isEditing());
    label->editor()->setText(name);
    QTest::keyClick(label->editor(), Qt::Key_Return);
    processEvents();
}

// An export result with one message of the effect as a whole.
std::shared_ptr<Plm::SystemExportCompiler> compilerWithMessage(Plm::System& effect)
{
    auto emitter = std::make_unique<Plm::Emitter>("e");
    PlmTest::add(*emitter, Plm::BlockGenPeriodic::create());
    PlmTest::add(*emitter, PlmTest::EffectBuilder::fixedPositioner());
    // The limit is 256 combinations, so 257 constructs with different texture names, "tex0" to
    // "tex256", exceed it by one and bring the single message the tests look for.
    for (int t = 0; t < 257; ++t) {
        PlmTest::add<PlmTest::TestConstruct>(*emitter, 0, "tex" + std::to_string(t));
    }
    effect.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
    auto compiler = std::make_shared<PlmTest::TestSystemCompiler>(effect);
    compiler->compile();
    return compiler;
}

TEST(TreeRows, TheRootShowsTheProjectFileOverItsFolderAndSavesUnsavedSettings)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("Fireworks");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    // The root row is stored under the resources folder, although its labels show the project's
    // name and the folder of the project file.
    auto* root = qobject_cast<Ple::Pw::TreeWidgetRoot*>(rowOf(tree, TreeFixture::resources(project)));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->nameLabel()->text(), "Fireworks");
    EXPECT_EQ(root->pathLabel()->fullText(),
              QDir::toNativeSeparators(QString::fromStdString((f.root.path() / "Fireworks").string())));
    // Eliding in the middle keeps both the start of a long path and its last folder readable.
    EXPECT_EQ(root->pathLabel()->elideMode(), Qt::ElideMiddle);
    EXPECT_EQ(root->property("root"), true);
    EXPECT_TRUE(shown(root->menuButton(), root));
    EXPECT_FALSE(shown(root->saveButton(), root));
    EXPECT_EQ(root->menuButton()->toolTip(), "Project's menu");

    Plm::Project& model = *project.projectModel();
    // Applying the settings unchanged is enough to mark the project as modified, so the test needs
    // no particular setting.
    model.applySettings(model.settings());
    f.update(project);
    EXPECT_TRUE(shown(root->saveButton(), root));
    EXPECT_EQ(root->saveButton()->toolTip(), "Save project settings");
    QTest::mouseClick(root->saveButton(), Qt::LeftButton);
    // Read straight after the click: saving happens inside it, while the button itself goes away
    // with the next update pass.
    EXPECT_FALSE(model.isModified());
    f.update(project);
    EXPECT_FALSE(shown(root->saveButton(), root));
}

TEST(TreeRows, AModifiedEffectShowsSaveFileUntilItIsSavedAndNoExportWithoutOutdatedExports)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    const fs::path fx = f.addEffect(project, "fx");
    f.update(project);
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetSystem*>(rowOf(tree, fx));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->objectName(), "EffectBackground");
    EXPECT_EQ(row->nameLabel()->objectName(), "EffectFilename");
    EXPECT_EQ(row->nameLabel()->text(), "fx");
    EXPECT_EQ(row->property("resource"), true);
    EXPECT_FALSE(shown(row->exportButton(), row));

    // The effect has to be held before it is edited, since resource() is used at once on the next
    // line. This is also what the "loaded" property below reports.
    project.holdResource(fx);
    project.projectModel()->findHandler(fx)->resource()->asSystemResource()->system().setFpsOverride(24.0f);
    f.update(project);
    // The row pointer from before the change is still used: an update refreshes the existing row
    // and does not replace it.
    EXPECT_TRUE(shown(row->saveButton(), row));
    EXPECT_EQ(row->property("loaded"), true);
    EXPECT_EQ(row->saveButton()->toolTip(), "Save file");
    QTest::mouseClick(row->saveButton(), Qt::LeftButton);
    f.update(project);
    EXPECT_FALSE(project.projectModel()->findHandler(fx)->isModified());
    // The saved effect is still held and loaded, so the button follows the modified state and not
    // the loaded one.
    EXPECT_FALSE(shown(row->saveButton(), row));
}

TEST(TreeRows, CreateEffectMakesANewSystemActiveInViewWithItsNameEditorOpen)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    const fs::path folder = f.addFolder(project, "sub");
    // Takes the default name in advance, so the effect created below has to move on to "New System
    // (1)".
    f.addEffect(project, "New System", folder);
    f.update(project);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetFolder*>(rowOf(tree, folder));
    ASSERT_TRUE(row);

    // The Create button's menu offers the two actions.
    QStringList offered;
    // createClicked does not return while its menu is open, so the check has to run from a timer
    // inside the menu's own event loop. It closes the menu, without which the test would hang. If
    // no menu came up, the list stays empty and the comparison below fails.
    QTimer::singleShot(0, [&offered] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            offered = entries(*menu);
            menu->close();
        }
    });
    row->createClicked();
    EXPECT_EQ(offered, (QStringList{"Create folder", "Create effect"}));

    row->createSystemAction()->trigger();
    processEvents();
    const fs::path created = folder / "New System (1).cved";
    ASSERT_TRUE(fs::exists(created));
    EXPECT_TRUE(TreeFixture::wnd(project).isActiveResource(created));
    auto* effect = qobject_cast<Ple::Pw::TreeWidgetSystem*>(rowOf(tree, created));
    ASSERT_TRUE(effect);
    // The folder was collapsed; creating something in it must open it, or the new row with its
    // name editor would be out of sight.
    EXPECT_TRUE(tree.itemOf(folder)->isExpanded());
    EXPECT_TRUE(effect->nameLabel()->isEditing());
    EXPECT_TRUE(tree.isEditing());
    // The watch of the disk rests while a name is being typed, so a refresh cannot pull the row
    // away under the editor.
    EXPECT_TRUE(project.autoRefreshHandler()->isSuspended());
    EXPECT_EQ(effect->property("activated"), true);

    typeName(effect->nameLabel(), "Comet");
    f.update(project);
    const fs::path renamed = folder / "Comet.cved";
    EXPECT_TRUE(fs::exists(renamed));
    // The active path follows the rename; if it kept the old name, the next refresh would find no
    // handler for it and drop the active resource.
    EXPECT_TRUE(TreeFixture::wnd(project).isActiveResource(renamed));
    EXPECT_FALSE(tree.isEditing());
    // The watch resumes on a timer after the editor closes. The timers are fired by hand, so the
    // test does not have to wait for them.
    DocumentsTesting::fireResumeTimers(*project.autoRefreshHandler());
    EXPECT_FALSE(project.autoRefreshHandler()->isSuspended());

    // A new folder comes with its name editor open.
    row->createFolderAction()->trigger();
    processEvents();
    // No other folder here is called "Folder", so the default name is used without a number.
    auto* newFolder = qobject_cast<Ple::Pw::TreeWidgetFolder*>(rowOf(tree, folder / "Folder"));
    ASSERT_TRUE(newFolder);
    EXPECT_TRUE(newFolder->nameLabel()->isEditing());
    typeName(newFolder->nameLabel(), "Trails");
    f.update(project);
    EXPECT_TRUE(fs::is_directory(folder / "Trails"));
    EXPECT_TRUE(rowOf(tree, folder / "Trails"));
}

// One dialog queue serves the whole test: each expected question gets its answer beforehand, and
// the size of answers.seen shows whether a step asked anything. The same row goes on from one step
// to the next where its editor stays open.
TEST(TreeRows, AFolderRenameToATakenNameAsksAndNoPutsTheOldNameBack)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    const fs::path a = f.addFolder(project, "a");
    f.addFolder(project, "b");
    const fs::path c = f.addFolder(project, "c");
    const fs::path d = f.addFolder(project, "d");
    f.update(project);

    ModalAnswers answers;
    answers.push(QMessageBox::No);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetFolder*>(rowOf(tree, a));
    row->startRename();
    typeName(row->nameLabel(), "b");
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Folder exists");
    EXPECT_EQ(answers.seen[0].text, "A folder with this name already exists.\nDo you want to overwrite it?");
    EXPECT_EQ(row->nameLabel()->text(), "a");
    // After No the editor is open again with the old name, ready for another try. The step below
    // depends on this and types without calling startRename.
    EXPECT_TRUE(row->nameLabel()->isEditing());
    EXPECT_TRUE(fs::is_directory(a));

    // A change of letter case only asks nothing.
    typeName(row->nameLabel(), "A");
    f.update(project);
    // Still one question: the folder found under the new name could only be this one, so a change
    // from "a" to "A" is no conflict.
    EXPECT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(fs::is_directory(TreeFixture::resources(project) / "A"));
    EXPECT_TRUE(rowOf(tree, TreeFixture::resources(project) / "A"));

    // Sound behaviour: Yes replaces the empty folder there, as the user agreed.
    answers.push(QMessageBox::Yes);
    auto* dRow = qobject_cast<Ple::Pw::TreeWidgetFolder*>(rowOf(tree, d));
    dRow->startRename();
    typeName(dRow->nameLabel(), "c");
    f.update(project);
    EXPECT_EQ(answers.seen.size(), 2u);
    // The renamed folder took the place of the empty c, so one of the two paths is left, and the
    // row of d goes with it.
    EXPECT_FALSE(fs::exists(d));
    EXPECT_TRUE(fs::is_directory(c));
    EXPECT_FALSE(rowOf(tree, d));

    // A name that is no plain name puts the old one back, and says why (an emptied one says nothing).
    auto* cRow = qobject_cast<Ple::Pw::TreeWidgetFolder*>(rowOf(tree, c));
    for (const QString& bad : {QString(), QString(".."), QString("x/y")}) {
        SCOPED_TRACE(bad.toStdString());
        const size_t asked = answers.seen.size();
        // An empty name brings no dialog, so queuing an answer for it would leave that answer over
        // for the next round.
        if (!bad.isEmpty()) {
            answers.push(QMessageBox::Ok);
        }
        cRow->startRename();
        typeName(cRow->nameLabel(), bad);
        EXPECT_EQ(cRow->nameLabel()->text(), "c");
        // Unlike a No to the overwrite question, a name that cannot be used closes the editor.
        // That is why each round calls startRename again.
        EXPECT_FALSE(cRow->nameLabel()->isEditing());
        if (bad.isEmpty()) {
            EXPECT_EQ(answers.seen.size(), asked);
            continue;
        }
        ASSERT_EQ(answers.seen.size(), asked + 1);
        EXPECT_EQ(answers.seen.back().title, "Rename");
        EXPECT_EQ(answers.seen.back().informative,
                  QString::fromStdString(c.string()) + ": \"" + bad + "\" is no name of a file or folder: a name is "
                      "not empty, \".\" or \"..\", and holds no \"/\"");
    }
    EXPECT_TRUE(fs::is_directory(c));
    // "x/y" must not be taken as a path: had it been, a folder x could have appeared among the
    // resources.
    EXPECT_FALSE(fs::exists(TreeFixture::resources(project) / "x"));
}

// Goes through the four ways an effect's name editor can end: refused, escaped, unchanged and
// changed. Just the last makes the effect active, which is why the active resource is checked
// before and after it.
TEST(TreeRows, AnEffectRenameAsksWhenTakenMakesTheEffectActiveAndEscapeFreesTheTreeNextTurn)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    const fs::path x = f.addEffect(project, "x");
    f.addEffect(project, "y");
    f.update(project);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetSystem*>(rowOf(tree, x));

    ModalAnswers answers;
    answers.push(QMessageBox::No);
    row->startRename();
    EXPECT_TRUE(tree.isEditing());
    typeName(row->nameLabel(), "y");
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "File exists");
    EXPECT_EQ(answers.seen[0].text, "A file with this name already exists.\nDo you want to overwrite it?");
    EXPECT_EQ(row->nameLabel()->text(), "x");
    // The refusal leaves the editor open, so the tree has to go on ignoring its keys as well.
    EXPECT_TRUE(row->nameLabel()->isEditing());
    EXPECT_TRUE(tree.isEditing());

    // While the editor is open the tree ignores keys; after Escape it takes them a turn later.
    QTest::keyClick(row->nameLabel()->editor(), Qt::Key_Escape);
    EXPECT_FALSE(row->nameLabel()->isEditing());
    // The label has already closed its editor, but the tree still counts as editing, so the Escape
    // that ended the rename cannot also act on the tree.
    EXPECT_TRUE(tree.isEditing());
    processEvents();
    EXPECT_FALSE(tree.isEditing());

    // Its own name again: no change, no question.
    row->startRename();
    typeName(row->nameLabel(), "x");
    EXPECT_EQ(answers.seen.size(), 1u);
    // None of the three endings so far changed the file, and none of them may activate the effect.
    EXPECT_FALSE(TreeFixture::wnd(project).activeResource());

    row->startRename();
    typeName(row->nameLabel(), "z");
    f.update(project);
    const fs::path z = TreeFixture::resources(project) / "z.cved";
    EXPECT_TRUE(fs::exists(z));
    EXPECT_FALSE(fs::exists(x));
    // The effect was not active under its old name; the completed rename itself makes it active
    // under the new one.
    EXPECT_TRUE(TreeFixture::wnd(project).isActiveResource(z));
    EXPECT_FALSE(tree.isEditing());
}

TEST(TreeRows, AFailedLoadAndExportMessagesShowTheErrorSignAndTheHatchedBand)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    const fs::path fx = f.addEffect(project, "fx");
    f.update(project);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetSystem*>(rowOf(tree, fx));
    EXPECT_FALSE(row->hasErrors());
    EXPECT_FALSE(shown(row->errorSign(), row));

    // The file cut in half: the load fails as corrupted.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = project.projectModel()->findHandler(fx);
    // The whole file is kept in memory, both to write its first half now and to restore it at the
    // end.
    const std::vector<uint8_t> bytes = *utils::readWholeFile(fx);
    {
        // The inner block closes the stream, so the shortened file is on the disk before the load
        // reads it.
        std::ofstream out(fx.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
    }
    EXPECT_FALSE(handler->load());
    f.update(project);
    EXPECT_TRUE(row->hasErrors());
    EXPECT_TRUE(shown(row->errorSign(), row));
    // The tooltip holds the load error alone here. The export messages added below are appended
    // after it and do not replace it.
    EXPECT_EQ(row->errorSign()->toolTip(), "File is corrupted");

    // The export results of two targets follow the load error, in order.
    Plm::System first("one");
    Plm::System second("two");
    TreeFixture::wnd(project).setExportCompilers(fx, {compilerWithMessage(first), compilerWithMessage(second)});
    const QString tooMany =
        "Too many render style combinations (>256). Reduce the number of unique material/texture pairs.";
    EXPECT_EQ(row->errorSign()->toolTip(), "File is corrupted\n\n" + tooMany + "\n\n" + tooMany);

    // The band: red hatching along the inside of the border, the middle left clear.
    row->setFixedSize(200, 40);
    const QImage picture = row->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(200, 40));
    const auto redIn = [&picture](const QRect& area) {
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // A pixel counts as red when its red exceeds both green and blue by more than 60:
                // (200, 100, 100) counts, (200, 150, 100) does not, as 200 is not above 210. This
                // allows for blended edges of the hatching.
                red += c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
            }
        }
        return red;
    };
    // The strips cover the top and the left side inside the one-pixel border. The bounds are low,
    // 100 of 1980 pixels and 30 of 380, because hatching leaves gaps and its exact look may
    // change. The middle and the outermost line must hold no red at all.
    EXPECT_GT(redIn(QRect(1, 1, 198, 10)), 100);
    EXPECT_GT(redIn(QRect(1, 1, 10, 38)), 30);
    EXPECT_EQ(redIn(QRect(60, 12, 100, 16)), 0);
    EXPECT_EQ(redIn(QRect(0, 0, 200, 1)), 0);

    ModalAnswers answers;
    // Queued before the click, because the sign opens a modal message.
    answers.push(QMessageBox::Ok);
    QTest::mouseClick(row->errorSign(), Qt::LeftButton);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "File load error");
    EXPECT_EQ(answers.seen[0].text, row->errorSign()->toolTip());
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Warning);

    // A good file again and no results: no errors.
    {
        std::ofstream out(fx.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(handler->load());
    // An empty list clears the export messages, and the row is right without an update pass: the
    // window passes the results straight to the tree. The load error is gone through the
    // successful load just before.
    TreeFixture::wnd(project).setExportCompilers(fx, {});
    EXPECT_FALSE(row->hasErrors());
    EXPECT_TRUE(row->errorSign()->toolTip().isEmpty());
}

TEST(TreeRows, AnEffectThatReflectsAnotherShowsItsSourceOnASecondLine)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    const fs::path source = f.addEffect(project, "source");
    const fs::path folder = f.addFolder(project, "copies");
    project.reflectSystemToFolder(source, folder);
    f.update(project);
    tree.itemOf(folder)->setExpanded(true);
    ASSERT_EQ(tree.itemOf(folder)->childCount(), 1);
    // The project chooses the name of the reflecting effect, so the path is read from the folder's
    // single child and not assumed.
    const fs::path* reflecting = tree.pathOf(tree.itemOf(folder)->child(0));
    ASSERT_TRUE(reflecting);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetSystem*>(rowOf(tree, *reflecting));
    ASSERT_TRUE(row);
    const fs::path reference = project.projectModel()->findHandler(*reflecting)->referencePath(0);
    // The label shows the reference without its extension: "dir/source.cved" reads "> dir/source".
    EXPECT_EQ(row->sourceLabel()->text(),
              "> " + QString::fromStdString((reference.parent_path() / reference.stem()).string()));
    EXPECT_TRUE(row->sourceLabel()->isVisibleTo(row));
    // refresh tells whether it changed anything. Right after an update it has nothing to do; with
    // the label hidden by hand it must notice the difference, put the label back and return true.
    EXPECT_FALSE(row->refresh());
    row->sourceLabel()->hide();
    EXPECT_TRUE(row->refresh());
    EXPECT_TRUE(row->sourceLabel()->isVisibleTo(row));

    project.separateResources({*reflecting});
    f.update(project);
    // A separated effect has no source any more, so the second line goes while the row itself
    // stays.
    EXPECT_FALSE(row->sourceLabel()->isVisibleTo(row));

    // A row out of sight (its folder collapsed) shows what changed meanwhile once it is shown.
    tree.itemOf(folder)->setExpanded(false);
    const fs::path again = f.addEffect(project, "again");
    project.reflectSystemToFolder(again, folder);
    f.update(project);
    ASSERT_EQ(tree.itemOf(folder)->childCount(), 2);
    const fs::path* second = tree.pathOf(tree.itemOf(folder)->child(0));
    auto* hidden = qobject_cast<Ple::Pw::TreeWidgetSystem*>(rowOf(tree, *second));
    project.separateResources({*second});
    f.update(project);
    tree.itemOf(folder)->setExpanded(true);
    // No update pass runs between expanding the folder and this check, so showing the row has to
    // be enough to bring it up to date.
    EXPECT_FALSE(hidden->sourceLabel()->isVisibleTo(hidden));
}

// These rows differ from effect rows in two ways: both buttons stay visible although nothing is
// modified, and no state is published as a property. The block and the emitter are checked in one
// loop through their common row class.
TEST(TreeRows, StandAloneEmitterAndBlockRowsKeepBothButtonsAndPublishNoState)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Plm::Project& model = *project.projectModel();
    // addNewResource takes a reference to a pointer to the base class, so the resource needs a
    // named variable of exactly that type.
    std::unique_ptr<Plm::ProjectResource> block =
        std::make_unique<Plm::ProjectResourceBlock>(std::make_unique<PlmTest::TestFunc>());
    std::unique_ptr<Plm::ProjectResource> emitter =
        std::make_unique<Plm::ProjectResourceEmitter>(std::make_unique<Plm::Emitter>("e"));
    const fs::path blockPath = model.rootFolder().addNewResource("blk", block)->path();
    const fs::path emitterPath = model.rootFolder().addNewResource("emi", emitter)->path();
    // The resources went directly into the folder and not through the model, which is told here
    // before the tree is updated.
    model.afterTreeChange();
    f.update(project);
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    ASSERT_TRUE(qobject_cast<Ple::Pw::TreeWidgetBlock*>(rowOf(tree, blockPath)));
    ASSERT_TRUE(qobject_cast<Ple::Pw::TreeWidgetEmitter*>(rowOf(tree, emitterPath)));
    for (const fs::path& path : {blockPath, emitterPath}) {
        auto* row = qobject_cast<Ple::Pw::TreeWidgetPlainResource*>(rowOf(tree, path));
        EXPECT_EQ(row->nameLabel()->text(), QString::fromStdString(path.stem().string()));
        EXPECT_TRUE(shown(row->saveButton(), row));
        EXPECT_TRUE(shown(row->exportButton(), row));
        // An invalid property was not set at all, which is more than being false: a row that
        // published "loaded" as false would fail here.
        EXPECT_FALSE(row->property("loaded").isValid());
        EXPECT_FALSE(row->property("activated").isValid());
        EXPECT_FALSE(row->property("editing").isValid());
        EXPECT_FALSE(row->propsEditor());
    }
    // Sound behaviour: their name editor renames the file.
    auto* row = qobject_cast<Ple::Pw::TreeWidgetPlainResource*>(rowOf(tree, blockPath));
    row->startRename();
    typeName(row->nameLabel(), "renamed");
    f.update(project);
    EXPECT_TRUE(fs::exists(TreeFixture::resources(project) / "renamed.cved"));
    EXPECT_FALSE(fs::exists(blockPath));
}

// Sound behaviour: a row deleted while its name editor is open gives the disk watch back and frees
// the tree's keys.
TEST(TreeRows, ARowDeletedWhileItsNameEditorIsOpenResumesTheWatchAndFreesTheTree)
{
    TreeFixture f;
    Ple::Project& project = f.openProject("proj");
    Ple::Pw::Tree& tree = TreeFixture::tree(project);
    const fs::path fx = f.addEffect(project, "fx");
    f.update(project);
    Ple::AutoRefreshHandler& watch = *project.autoRefreshHandler();

    // The pointer turns null by itself when the row is deleted, so the test can wait for the
    // deletion without touching a dead widget.
    QPointer<Ple::Pw::TreeWidgetBase> row = rowOf(tree, fx);
    row->startRename();
    EXPECT_TRUE(tree.isEditing());
    EXPECT_TRUE(watch.isSuspended());
    fs::remove(fx);
    project.projectModel()->rescan();
    f.update(project);
    // The row may outlive the update pass by some turns of the event loop, and what it gives back
    // is checked after it is really gone.
    EXPECT_TRUE(DocumentsTesting::processEventsUntil([&row] { return row.isNull(); }));
    processEvents();
    DocumentsTesting::fireResumeTimers(watch);
    EXPECT_FALSE(watch.isSuspended());
    EXPECT_FALSE(tree.isEditing());
    // The editor was open over a file that no longer exists; closing it with the row must not
    // bring the file back.
    EXPECT_FALSE(fs::exists(TreeFixture::resources(project) / "fx.cved"));
}

} // namespace TreeRowsTests

// ---- Project window ----
// The project window: the model attached on first use, the progress bar, the active resource.

namespace ProjectWndTests {

namespace fs = boost::filesystem;
using namespace DocumentsTesting;
using ProjectWindowTesting::WndFixture;

TEST(ProjectWnd, ATreeIsBuiltOnlyWhenTheWindowIsShownOrAskedForIt)
{
    WndFixture f;
    f.fixture.addEffect("fx");
    // Reading or closing the active resource needs no tree.
    EXPECT_FALSE(f.wnd->activeResource());
    // With no active resource this returns at once: it sends no signal and, as the next check
    // shows, does not attach the model.
    f.wnd->closeAllResources();
    EXPECT_FALSE(f.wnd->isModelAttached());
    EXPECT_EQ(f.wnd->tree()->topLevelItemCount(), 0);

    // Started before the window is shown, so that the marks of showEvent belong to this run.
    StartupTimer::instance().start();
    f.wnd->show();
    EXPECT_TRUE(f.wnd->isModelAttached());
    std::vector<std::string> marks;
    for (const auto& mark : StartupTimer::instance().marks()) {
        marks.push_back(mark.name);
    }
    // The four leading spaces are part of the mark's name, so the text must match the one in
    // showEvent exactly.
    EXPECT_NE(std::find(marks.begin(), marks.end(), "    ProjectWnd::showEvent start"), marks.end());
    EXPECT_NE(std::find(marks.begin(), marks.end(), "    ProjectWnd::showEvent done"), marks.end());
    EXPECT_TRUE(processEventsUntil([&f] { return !f.wnd->tree()->isLoading(); }));
    EXPECT_EQ(f.wnd->tree()->resourceRows().size(), 1u);

    // Detached, the next operation builds the tree anew.
    f.wnd->detachModel();
    EXPECT_FALSE(f.wnd->isModelAttached());
    EXPECT_EQ(f.wnd->tree()->topLevelItemCount(), 0);
    // The path need not have a row. What counts is that the call attaches the model first,
    // whatever it then finds to scroll to.
    f.wnd->scrollToResource(f.fixture.root);
    EXPECT_TRUE(f.wnd->isModelAttached());
    // Read without running the event loop: the first pass of the build runs inside the attaching
    // call and already makes the root row.
    EXPECT_EQ(f.wnd->tree()->topLevelItemCount(), 1);
}

TEST(ProjectWnd, TheActiveResourceIsAnnouncedOnceAndOnlyForEffectsAndEmitters)
{
    WndFixture f;
    const fs::path fx = f.fixture.addEffect("fx");
    const fs::path other = f.fixture.addEffect("other");

    // The window was not shown, so it is this call that attaches the model, as checked below.
    f.wnd->activateResource(fx);
    EXPECT_EQ(f.activated, std::vector<fs::path>{fx});
    EXPECT_TRUE(f.wnd->isActiveResource(fx));
    EXPECT_TRUE(f.wnd->isModelAttached());
    // The active path again, and a path without a handler: nothing.
    f.wnd->activateResource(fx);
    f.wnd->activateResource(f.fixture.root / "nowhere.cved");
    EXPECT_EQ(f.activated.size(), 1u);
    // An unknown path is ignored as a whole: it neither takes over as the active resource nor
    // clears the one there is.
    EXPECT_EQ(f.wnd->activeResource(), fx);

    f.wnd->activateResource(other);
    // Changing from one effect to another sends a second activation but no closing signal in
    // between, which the count of 1 after closeAllResources confirms.
    EXPECT_EQ(f.activated, (std::vector<fs::path>{fx, other}));
    f.wnd->closeAllResources();
    EXPECT_EQ(f.closed, 1);
    EXPECT_FALSE(f.wnd->activeResource());
    f.wnd->closeAllResources();
    // The second call finds nothing active and stays silent, so the project hears of one closing
    // once.
    EXPECT_EQ(f.closed, 1);

    // Detaching never announces.
    f.wnd->activateResource(fx);
    f.wnd->detachModel();
    EXPECT_FALSE(f.wnd->activeResource());
    // The count stays at 1 although fx was active when the model was detached.
    EXPECT_EQ(f.closed, 1);
}

TEST(ProjectWnd, AStandAloneBlockBecomesActiveSilentlyAndAVanishedOneIsDropped)
{
    WndFixture f;
    Plm::Project& model = *f.fixture.project->projectModel();
    std::unique_ptr<Plm::ProjectResource> resource =
        std::make_unique<Plm::ProjectResourceBlock>(std::make_unique<PlmTest::TestFunc>());
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource("blk", resource);
    ASSERT_TRUE(handler);
    model.afterTreeChange();
    const fs::path block = handler->path();

    f.wnd->activateResource(block);
    EXPECT_TRUE(f.activated.empty());
    EXPECT_EQ(f.wnd->activeResource(), block);
    f.wnd->closeAllResources();
    // Closing announces even for a block, whose activation was silent, so the project can hear of
    // a closing without having heard of an opening.
    EXPECT_EQ(f.closed, 1);

    const fs::path fx = f.fixture.addEffect("fx");
    f.wnd->activateResource(fx);
    fs::remove(fx);
    model.rescan();
    f.wnd->refresh();
    EXPECT_FALSE(f.wnd->activeResource());
    // The vanished effect was dropped without a signal: the count is still the 1 from closing the
    // block.
    EXPECT_EQ(f.closed, 1);
    // Checked straight after refresh with no turn of the event loop, because rows that have to go
    // are removed within the call itself.
    EXPECT_FALSE(f.wnd->tree()->rowWidget(fx));
}

TEST(ProjectWnd, TheProgressBarShowsWhileTheTreeIsBuiltAndIgnoresAnEmptyTotal)
{
    WndFixture f;
    for (int i = 0; i < 6; ++i) {
        f.fixture.addEffect("fx" + std::to_string(i));
    }
    std::vector<float> shown;
    // Connected after the window's own slot, and Qt calls slots in the order of connection, so the
    // bar already holds the new value when it is read here.
    QObject::connect(f.wnd->tree(), &Ple::Pw::Tree::progressiveLoadingProgress, [&f, &shown](size_t, size_t) {
        shown.push_back(f.wnd->progressBar()->progress());
    });
    f.wnd->show();
    EXPECT_TRUE(f.wnd->progressBar()->isVisible());
    // Six effects and the root make 7 rows, and the first pass has built 2 of them by the time
    // show returns.
    EXPECT_FLOAT_EQ(f.wnd->progressBar()->progress(), 2.0f / 7.0f);
    EXPECT_TRUE(processEventsUntil([&f] { return !f.wnd->tree()->isLoading(); }));
    EXPECT_FALSE(f.wnd->progressBar()->isVisible());
    // One value for each pass: 2, 4, 6 and 7 of 7. The last is a full bar, although only one row
    // was left for it.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_FLOAT_EQ(shown.back(), 1.0f);

    // Sent by hand, as a build counts at least the root. The bar must keep its last value of 1 and
    // not take the result of a division by zero.
    Q_EMIT f.wnd->tree()->progressiveLoadingProgress(0, 0);
    EXPECT_FLOAT_EQ(f.wnd->progressBar()->progress(), 1.0f);
}

} // namespace ProjectWndTests

} // namespace
