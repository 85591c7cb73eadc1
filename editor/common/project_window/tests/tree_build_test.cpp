// The tree's progressive build, its re-synchronisation with the model and the removal of rows.
#include "common/project_window/tree.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/testing/project_window_testing.h"
#include "common/project_window/tree_widget_base.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QLabel>

namespace fs = boost::filesystem;
using namespace ProjectWindowTesting;

namespace {

// What the tree reported while building, as text.
struct BuildLog {
    // The handlers capture this, so a log has to stay where it was made while the tree still
    // reports. It holds only what is reported after its construction: made before show() it
    // catches the first pass, made after a finished build it shows a later sync alone.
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
        // A row without a path becomes "?", so the comparison with the wanted names fails instead
        // of a null pointer being read.
        paths.push_back(path ? path->filename() : fs::path("?"));
    }
    return paths;
}

TEST(TreeBuild, AProjectWithTheRootAloneBuildsOneTopLevelExpandedRow)
{
    WndFixture f;
    BuildLog log(f.tree());
    f.wnd->show();
    f.build();
    // The root counts as a row of the build, hence a total of 1 for a project that holds nothing
    // else.
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "1/1", "finished"}));
    ASSERT_EQ(f.tree().topLevelItemCount(), 1);
    EXPECT_TRUE(f.tree().rootItem()->isExpanded());
    EXPECT_EQ(f.tree().folderRows().size(), 1u);
}

TEST(TreeBuild, RowsComeTwoPerPassFoldersFirstInTheModelsOrder)
{
    WndFixture f;
    // Folders and effects are added against their alphabetical order, b before a and zeta before
    // alpha, so the order checked below cannot come from the order of creation.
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
    // Seven rows are the root, a, b, inner, zeta, alpha and deep. At two per pass the count runs
    // 2, 4, 6, and the last pass adds the one left over.
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "2/7", "4/7", "6/7", "7/7", "finished"}));
    EXPECT_EQ(childrenOf(f.tree(), f.tree().rootItem()),
              (std::vector<fs::path>{"a", "b", "alpha.cved", "zeta.cved"}));
    QTreeWidgetItem* bItem = f.tree().itemOf(b);
    EXPECT_EQ(childrenOf(f.tree(), bItem), std::vector<fs::path>{"inner"});
    // The root came up expanded by itself in the test above; a folder below it stays closed even
    // though it has a child.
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
    f.tree().setProjectModel(f.fixture.project->projectModel());
    // The second call comes before the event loop turns, so the first build has made only its
    // first pass: 2 of 6, the root and five effects. The log shows "finished" for the abandoned
    // build before the next "started", which keeps the two signals paired.
    f.tree().setProjectModel(f.fixture.project->projectModel());
    f.build();
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "2/6", "finished", "started", "2/6", "4/6", "6/6",
                                                 "finished"}));
    // Five and not more: the row the abandoned build had already made is not left beside the new
    // ones.
    EXPECT_EQ(f.tree().resourceRows().size(), 5u);

    f.tree().setProjectModel(nullptr);
    EXPECT_EQ(f.tree().topLevelItemCount(), 0);
    EXPECT_TRUE(f.tree().resourceRows().empty());
    // A sync without a model has to leave the tree empty.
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
    // The widget's address is kept to show later that the sync left this row alone and did not
    // build it anew.
    Ple::Pw::TreeWidgetBase* kept = f.tree().rowWidget(c);

    BuildLog log(f.tree());
    f.tree().syncWithModel();
    EXPECT_TRUE(log.log.empty());

    fs::remove(a);
    const fs::path b = f.fixture.addEffect("b");
    f.fixture.project->projectModel()->rescan();
    f.tree().syncWithModel();
    f.build();
    // The total counts only the rows to add, here b, and not the root or c, which already have
    // theirs.
    EXPECT_EQ(log.log, (std::vector<std::string>{"started", "1/1", "finished"}));
    EXPECT_FALSE(f.tree().rowWidget(a));
    EXPECT_EQ(f.tree().rowWidget(c), kept);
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

    struct Case {
        const char* what;
        std::function<void()> remove;
    };
    // The lambdas refer to the locals above and run only inside the loop below, while those still
    // exist.
    const std::vector<Case> cases{
        {"vanished on disk", [&] {
             fs::remove_all(top);
             project.projectModel()->rescan();
         }},
        {"deleted", [&] {
             // The answer is queued before del() asks, and the object lives until the call has
             // returned.
             DocumentsTesting::ModalAnswers answers;
             answers.push(QMessageBox::Yes);
             project.del(top);
         }},
        {"moved", [&] { project.moveRename({{top, keep / "top"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case removes the whole branch, so every round first puts top, mid and low back on
        // disk and lets the model find them.
        fs::create_directories(low);
        project.projectModel()->rescan();
        if (!project.projectModel()->findHandler(low / "fx.cved")) {
            f.addEffect(project, "fx", low);
        }
        f.update(project);
        ASSERT_TRUE(tree.rowWidget(low));
        expandAll(tree);
        // The deepest row is selected so that its removal also has to clear it from the selection,
        // as checked at the end of the round.
        tree.itemOf(low / "fx.cved")->setSelected(true);

        c.remove();
        f.update(project);
        for (const fs::path& gone : {top, mid, low, low / "fx.cved"}) {
            EXPECT_FALSE(tree.itemOf(gone)) << gone;
        }
        // Looking up each remaining row's path through its item reaches an item that was deleted
        // while its entry stayed; an item without a path compares as an empty path and fails.
        for (const auto& rows : {tree.folderRows(), tree.resourceRows()}) {
            for (const auto& [path, row] : rows) {
                EXPECT_EQ(tree.pathOf(row.item) ? *tree.pathOf(row.item) : fs::path(), path);
            }
        }
        EXPECT_TRUE(tree.selectedItems().isEmpty());
        // Only the move leaves a folder here; after the other cases there is nothing to remove,
        // and the call does no harm.
        fs::remove_all(keep / "top");
        project.projectModel()->rescan();
        f.update(project);
    }
}

} // namespace
