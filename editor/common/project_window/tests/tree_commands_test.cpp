// The project tree's context menu, keys, clipboard, drag and drop, activation and clicks.
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/testing/project_window_testing.h"
#include "common/project_window/tree.h"
#include "common/project_window/tree_widget_resource.h"
#include "common/project_window/tree_widget_system.h"
#include "common/properties/object_props_editor.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/path_list.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "utils/testing/hang_guard.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>

namespace fs = boost::filesystem;
using namespace ProjectWindowTesting;
using DocumentsTesting::ModalAnswers;

namespace {

// One project with a folder "sub" holding "inner" and the effect "deep", and the effects "fx" and
// "other" in the resources folder.
struct OneProject {
    OneProject()
        : project(f.openProject("proj"))
        , tree(TreeFixture::tree(project))
        , res(TreeFixture::resources(project))
    {
        sub = f.addFolder(project, "sub");
        inner = f.addFolder(project, "inner", sub);
        deep = f.addEffect(project, "deep", sub);
        fx = f.addEffect(project, "fx");
        other = f.addEffect(project, "other");
        f.update(project);
        expandAll(tree);
        processEvents();
    }

    void modify(const fs::path& effect)
    {
        project.holdResource(effect);
        project.projectModel()->findHandler(effect)->resource()->asSystemResource()->system().setFpsOverride(12.0f);
        f.update(project);
    }

    // The menu at the path opened while the clipboard holds no path list (emptied first), or
    // (copied) the path list of `copied`: read again until the clipboard held that throughout, as
    // another program on the X server may take the clipboard meanwhile.
    QStringList menuWithClipboard(const fs::path& path, const std::vector<fs::path>& copied = {})
    {
        QStringList menu;
        const auto holdsPathList = [] {
            const QMimeData* data = QApplication::clipboard()->mimeData();
            return data && data->hasFormat("application/corvane.path.list");
        };
        // The selection is set again each time: a focus taken away clears it.
        const QList<QTreeWidgetItem*> selection = tree.selectedItems();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (copied.empty()) {
                    QApplication::clipboard()->clear();
                } else {
                    select(tree, copied);
                    tree.copySelection();
                }
                tree.clearSelection();
                for (QTreeWidgetItem* item : selection) {
                    item->setSelected(true);
                }
                menu = menuAt(path);
                return holdsPathList() == !copied.empty();
            },
            utils::testing::HangGuardMs));
        return menu;
    }

    QStringList menuAt(const fs::path& path)
    {
        QMenu* menu = openContextMenu(tree, path.empty() ? QPoint(5, tree.viewport()->height() - 5) : centreOf(tree, path));
        EXPECT_TRUE(menu);
        if (!menu) {
            return {};
        }
        const QStringList result = entries(*menu);
        menu->hide();
        processEvents();
        return result;
    }

    TreeFixture f;
    Ple::Project& project;
    Ple::Pw::Tree& tree;
    fs::path res;
    fs::path sub;
    fs::path inner;
    fs::path deep;
    fs::path fx;
    fs::path other;
};

TEST(TreeCommands, TheContextMenuOffersWhatTheSelectionAllowsInItsOrder)
{
    OneProject p;
    QApplication::clipboard()->clear();
    p.modify(p.fx);
    TreeFixture::wnd(p.project).activateResource(p.fx);

    struct Case {
        const char* what;
        std::vector<fs::path> selection;
        QStringList menu;
    };
    const std::vector<Case> cases{
        {"an opened, modified effect",
         {p.fx},
         {"Undo (disabled)", "Redo (disabled)", "-", "Save", "-", "Copy", "Paste (disabled)", "Duplicate", "Rename",
          "Discard changes", "Reveal in file manager", "Close", "-", "Create &effect", "Create fo&lder", "-",
          "Delete"}},
        {"an effect that is not loaded",
         {p.other},
         {"Copy", "Paste (disabled)", "Duplicate", "Rename", "Reveal in file manager", "-", "Create &effect",
          "Create fo&lder", "-", "Delete"}},
        {"the root alone", {p.res}, {"Copy", "Paste (disabled)", "-", "Create &effect", "Create fo&lder"}},
        {"a folder",
         {p.sub},
         {"Copy", "Paste (disabled)", "Rename", "Reveal in file manager", "-", "Create &effect", "Create fo&lder", "-",
          "Delete"}},
        {"nothing", {}, {"Paste (disabled)", "-", "Create &effect", "Create fo&lder"}},
        {"several resources",
         {p.other, p.deep},
         {"Copy", "Paste (disabled)", "-", "Create &effect", "Create fo&lder", "-", "Delete"}},
        {"resources and the root",
         {p.res, p.other},
         {"Copy", "Paste (disabled)", "-", "Create &effect", "Create fo&lder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(p.tree, c.selection);
        EXPECT_EQ(p.menuWithClipboard(c.selection.empty() ? fs::path() : c.selection.front()), c.menu);
    }

    // Every selected resource loaded and modified, or the root with unsaved settings: Discard changes.
    p.modify(p.other);
    select(p.tree, {p.fx, p.other});
    EXPECT_EQ(p.menuWithClipboard(p.fx), (QStringList{"Copy", "Paste (disabled)", "Discard changes", "-",
                                                      "Create &effect", "Create fo&lder", "-", "Delete"}));
    p.project.projectModel()->applySettings(p.project.projectModel()->settings());
    select(p.tree, {p.res});
    EXPECT_EQ(p.menuWithClipboard(p.res),
              (QStringList{"Copy", "Paste (disabled)", "Discard changes", "-", "Create &effect", "Create fo&lder"}));

    // With a path list on the clipboard, Paste aims at the root when nothing is selected.
    select(p.tree, {});
    EXPECT_EQ(p.menuWithClipboard({}, {p.other}), (QStringList{"Paste", "-", "Create &effect", "Create fo&lder"}));
}

TEST(TreeCommands, DiscardChangesRereadsTheResourcesAndTheProjectFile)
{
    OneProject p;
    p.modify(p.fx);
    Plm::Project& model = *p.project.projectModel();
    model.applySettings(model.settings());
    select(p.tree, {p.fx, p.res});
    p.tree.discardChangesAction()->trigger();
    processEvents();
    EXPECT_FALSE(model.findHandler(p.fx)->isModified());
    EXPECT_FALSE(model.isModified());
}

TEST(TreeCommands, CopyPutsThePathListOnTheClipboardAndTellsWhatItHolds)
{
    OneProject p;
    struct Case {
        std::vector<fs::path> selection;
        QString message;
    };
    const std::vector<Case> cases{
        {{p.fx, p.other, p.sub}, "2 effects and 1 folders copied to clipboard."},
        {{p.sub}, "1 folders copied to clipboard."},
        {{p.fx, p.other, p.deep}, "3 effects copied to clipboard."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const size_t told = p.f.notifier.entries.size();
        // Selected once the tree has the focus (the focus leaving it clears the selection), until
        // the clipboard holds the copy when it is read (another program on the X server may take
        // it meanwhile).
        const auto selected = [&] { select(p.tree, c.selection); };
        EXPECT_TRUE(WidgetTesting::pressUntil(p.tree, QKeySequence::Copy, [&] {
            const QMimeData* held = QApplication::clipboard()->mimeData();
            if (p.f.notifier.entries.size() == told || !held || !held->hasFormat("application/corvane.path.list")) {
                return false;
            }
            fs::path from;
            std::vector<fs::path> listed;
            Ple::decodePathList(held->data("application/corvane.path.list"), from, listed);
            return from == p.project.projectModel()->path();
        }, selected));
        ASSERT_FALSE(p.f.notifier.entries.empty());
        EXPECT_EQ(p.f.notifier.entries.back().text, c.message);
        EXPECT_EQ(p.f.notifier.entries.back().type, Ple::INotifier::Info);
        EXPECT_EQ(p.f.notifier.entries.back().duration, Ple::INotifier::Short);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_TRUE(data && data->hasFormat("application/corvane.path.list"));
        fs::path project;
        std::vector<fs::path> paths;
        Ple::decodePathList(data->data("application/corvane.path.list"), project, paths);
        EXPECT_EQ(project, p.project.projectModel()->path());
        std::sort(paths.begin(), paths.end());
        std::vector<fs::path> wanted = c.selection;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(paths, wanted);
    }
}

// With no row selected Ctrl+C copies nothing and says nothing, as Delete and Rename do nothing:
// the clipboard keeps what the user put there.
TEST(TreeCommands, CopyWithNothingSelectedLeavesTheClipboardAndSaysNothing)
{
    OneProject p;
    select(p.tree, {});
    const size_t told = p.f.notifier.entries.size();
    p.tree.copySelection();
    EXPECT_EQ(p.f.notifier.entries.size(), told);
    // Another program on the X server may take the clipboard meanwhile, but never with a list of
    // this project's paths.
    const QMimeData* held = QApplication::clipboard()->mimeData();
    if (held && held->hasFormat("application/corvane.path.list")) {
        fs::path from;
        std::vector<fs::path> listed;
        Ple::decodePathList(held->data("application/corvane.path.list"), from, listed);
        EXPECT_NE(from, p.project.projectModel()->path());
    }
}

TEST(TreeCommands, PasteCopiesIntoTheFolderOfTheOneSelectedRow)
{
    OneProject p;
    select(p.tree, {p.fx});
    p.tree.copySelection();

    // Two rows selected: no target.
    select(p.tree, {p.fx, p.other});
    EXPECT_FALSE(p.tree.canPaste());
    p.tree.pasteClipboard();
    EXPECT_FALSE(fs::exists(p.res / "fx (1).cved"));

    // A resource row: its folder. Copied and selected again once the tree has the focus before
    // each press: another program on the X server may have taken the clipboard or the focus
    // (which clears the selection) since.
    select(p.tree, {p.deep});
    EXPECT_TRUE(p.tree.canPaste());
    EXPECT_TRUE(WidgetTesting::pressUntil(
        p.tree, QKeySequence::Paste, [&] { return fs::exists(p.sub / "fx.cved"); },
        [&] {
            select(p.tree, {p.fx});
            p.tree.copySelection();
            select(p.tree, {p.deep});
        }));
    p.f.update(p.project);
    EXPECT_TRUE(fs::exists(p.sub / "fx.cved"));
    EXPECT_TRUE(p.tree.rowWidget(p.sub / "fx.cved"));
    // Also within one project a paste copies.
    EXPECT_TRUE(fs::exists(p.fx));
}

TEST(TreeCommands, DragsInsideAProjectMoveOnlyWhereSomethingChangesAndNothingIsReplaced)
{
    OneProject p;
    p.f.addEffect(p.project, "fx", p.inner);
    p.f.update(p.project);
    expandAll(p.tree);
    processEvents();

    struct Case {
        const char* what;
        std::vector<fs::path> dragged;
        fs::path target;
        bool accepted;
        Qt::DropAction action = Qt::CopyAction;
    };
    const std::vector<Case> cases{
        {"a folder onto itself", {p.sub}, p.sub, false},
        {"a folder onto its sub-folder", {p.sub}, p.inner, false},
        {"a folder onto its parent", {p.inner}, p.sub, false},
        {"a resource onto its folder", {p.deep}, p.sub, false},
        {"a resource onto a resource of its folder", {p.fx}, p.other, false},
        {"a resource onto a folder holding that name", {p.fx}, p.inner, false},
        {"a link", {p.other}, p.sub, false, Qt::LinkAction},
        {"a resource onto another folder", {p.other}, p.sub, true},
        {"a folder onto the root", {p.inner}, p.res, true},
        {"two effects onto a folder", {p.other, p.deep}, p.inner, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QMimeData> data = dragData(p.tree, c.dragged);
        EXPECT_EQ(dragOver(p.tree, *data, centreOf(p.tree, c.target), c.action), c.accepted);
    }

    // A drop moves the dragged rows into the target folder under their own names.
    const std::unique_ptr<QMimeData> data = dragData(p.tree, {p.other, p.deep});
    EXPECT_TRUE(drop(p.tree, *data, centreOf(p.tree, p.inner)));
    p.f.update(p.project);
    EXPECT_TRUE(fs::exists(p.inner / "other.cved"));
    EXPECT_TRUE(fs::exists(p.inner / "deep.cved"));
    EXPECT_FALSE(fs::exists(p.other));
    EXPECT_TRUE(p.tree.rowWidget(p.inner / "other.cved"));
    EXPECT_FALSE(p.tree.rowWidget(p.other));

    // Refused drops move nothing, also when the drag was not asked first.
    const std::unique_ptr<QMimeData> taken = dragData(p.tree, {p.fx});
    EXPECT_FALSE(drop(p.tree, *taken, centreOf(p.tree, p.inner)));
    EXPECT_TRUE(fs::exists(p.fx));
    EXPECT_TRUE(fs::exists(p.inner / "fx.cved"));
}

TEST(TreeCommands, RowsDraggedToAnotherProjectAreCopiedThereAndStayHere)
{
    TreeFixture f;
    Ple::Project& source = f.openProject("source");
    Ple::Project& target = f.openProject("target");
    const fs::path fx = f.addEffect(source, "fx");
    const fs::path spark = f.addEffect(source, "spark");
    f.update(source);
    const fs::path folder = f.addFolder(target, "incoming");
    f.addEffect(target, "last");
    f.update(target);
    Ple::Pw::Tree& from = TreeFixture::tree(source);
    Ple::Pw::Tree& to = TreeFixture::tree(target);

    const std::unique_ptr<QMimeData> data = dragData(from, {fx});
    EXPECT_TRUE(dragOver(to, *data, centreOf(to, folder)));
    EXPECT_TRUE(drop(to, *data, centreOf(to, folder)));
    f.update(target);
    EXPECT_TRUE(fs::exists(folder / "fx.cved"));
    EXPECT_TRUE(to.rowWidget(folder / "fx.cved"));
    EXPECT_TRUE(fs::exists(fx));
    EXPECT_TRUE(from.rowWidget(fx));

    // Below the last row the drop aims at the root folder.
    const std::unique_ptr<QMimeData> second = dragData(from, {spark});
    const QPoint below(10, to.viewport()->height() - 3);
    ASSERT_FALSE(to.itemAt(below));
    EXPECT_TRUE(drop(to, *second, below));
    f.update(target);
    EXPECT_TRUE(fs::exists(TreeFixture::resources(target) / "spark.cved"));
}

// A menu hides before its entry's command runs; a command that asks (Delete, the copy's questions)
// runs an event loop, which must not delete the menu under its own mouse release. The menu stays
// until the next one replaces it, so the tree holds one at most.
TEST(TreeCommands, TheContextMenuOutlivesItsHidingUntilTheNextOneOpens)
{
    OneProject p;
    QMenu* first = openContextMenu(p.tree, centreOf(p.tree, p.fx));
    ASSERT_TRUE(first);
    const QPointer<QMenu> kept(first);
    first->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept) << "deleted as it hid";

    QMenu* second = openContextMenu(p.tree, centreOf(p.tree, p.other));
    ASSERT_TRUE(second);
    second->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept) << "replaced by the next menu";
    EXPECT_EQ(p.tree.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(TreeCommands, DeleteAsksAndNeverDeletesTheRoot)
{
    OneProject p;
    ModalAnswers answers;
    select(p.tree, {p.res, p.fx});
    focus(p.tree);
    QTest::keyClick(&p.tree, Qt::Key_Delete);
    processEvents();
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(fs::exists(p.fx));

    answers.push(QMessageBox::Yes);
    EXPECT_TRUE(WidgetTesting::pressUntil(
        p.tree, QKeySequence(Qt::Key_Delete), [&] { return !answers.seen.empty(); },
        [&] { select(p.tree, {p.fx, p.sub}); }));
    p.f.update(p.project);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].text, "Do you really want to delete selected resources?");
    EXPECT_FALSE(fs::exists(p.fx));
    EXPECT_FALSE(fs::exists(p.sub));
    EXPECT_FALSE(p.tree.rowWidget(p.deep));
    EXPECT_TRUE(p.tree.rowWidget(p.other));
}

TEST(TreeCommands, DuplicateMakesTheCopyActiveWithItsNameEditorOpen)
{
    OneProject p;
    select(p.tree, {p.other});
    QMenu* menu = openContextMenu(p.tree, centreOf(p.tree, p.other));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(*menu, "Duplicate"));
    const fs::path copy = p.res / "other (1).cved";
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(TreeFixture::wnd(p.project).isActiveResource(copy));
    auto* row = qobject_cast<Ple::Pw::TreeWidgetSystem*>(p.tree.rowWidget(copy));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->nameLabel()->isEditing());
    EXPECT_TRUE(p.tree.isEditing());
    QTest::keyClick(row->nameLabel()->editor(), Qt::Key_Escape);
    processEvents();
}

TEST(TreeCommands, CtrlNMakesAnEffectAndCtrlShiftNAFolderWhereTheSelectionIsInTheFocusedProjectOnly)
{
    OneProject p;
    Ple::Project& second = p.f.openProject("second");
    p.f.update(second);
    const fs::path secondRes = TreeFixture::resources(second);
    struct Case {
        const char* what;
        std::vector<fs::path> selection;
        Qt::KeyboardModifiers modifiers;
        fs::path created;
    };
    const std::vector<Case> cases{
        {"an effect in a selected folder", {p.sub}, Qt::ControlModifier, p.sub / "New System.cved"},
        {"an effect beside a selected effect", {p.deep}, Qt::ControlModifier, p.sub / "New System (1).cved"},
        {"an effect in the root", {p.res}, Qt::ControlModifier, p.res / "New System.cved"},
        {"a folder in a selected folder", {p.sub}, Qt::ControlModifier | Qt::ShiftModifier, p.sub / "Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(WidgetTesting::pressUntil(
            p.tree, QKeySequence(QKeyCombination(c.modifiers, Qt::Key_N)), [&] { return fs::exists(c.created); },
            [&] { select(p.tree, c.selection); }));
        processEvents();
        EXPECT_TRUE(fs::exists(c.created));
        // The new row's name editor is open; Escape keeps the name.
        Ple::Pw::TreeWidgetBase* row = p.tree.rowWidget(c.created);
        ASSERT_TRUE(row);
        auto* label = row->findChild<Ple::EditableLabel*>();
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->isEditing());
        QTest::keyClick(label->editor(), Qt::Key_Escape);
        processEvents();
    }
    // The other project's tree had no focus: it made nothing.
    EXPECT_FALSE(fs::exists(secondRes / "New System.cved"));
    EXPECT_FALSE(fs::exists(secondRes / "Folder"));
    // Its own tree focused, it answers the same keys.
    Ple::Pw::Tree& secondTree = TreeFixture::tree(second);
    EXPECT_TRUE(WidgetTesting::pressUntil(
        secondTree, QKeySequence(Qt::CTRL | Qt::Key_N), [&] { return fs::exists(secondRes / "New System.cved"); },
        [&] { select(secondTree, {}); }));
    processEvents();
    EXPECT_TRUE(fs::exists(secondRes / "New System.cved"));
    EXPECT_FALSE(fs::exists(p.res / "New System (1).cved"));
    // The context menu offers both where the row's folder is.
    select(p.tree, {p.inner});
    QMenu* menu = openContextMenu(p.tree, centreOf(p.tree, p.inner));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(*menu, "Create fo&lder"));
    processEvents();
    EXPECT_TRUE(fs::is_directory(p.inner / "Folder"));
}

TEST(TreeCommands, ADoubleClickActivatesAResourceOnceTheSignalHasReturnedAndNotWhileEditing)
{
    OneProject p;
    std::vector<fs::path> activated;
    QObject::connect(&p.project, &Ple::IProject::resourceActivated, [&activated](const fs::path& path) {
        activated.push_back(path);
    });
    bool duringSignal = false;
    QObject::connect(&p.tree, &QTreeWidget::itemActivated, [&] { duringSignal = !activated.empty(); });

    doubleClick(p.tree, p.sub);
    processEvents();
    EXPECT_TRUE(activated.empty());

    doubleClick(p.tree, p.fx);
    EXPECT_TRUE(activated.empty());
    processEvents();
    EXPECT_EQ(activated, std::vector<fs::path>{p.fx});
    EXPECT_FALSE(duringSignal);
    EXPECT_EQ(qobject_cast<Ple::Pw::TreeWidgetResource*>(p.tree.rowWidget(p.fx))->property("activated"), true);

    // While an effect's name editor is open, activation and the tree's keys are ignored.
    auto* row = qobject_cast<Ple::Pw::TreeWidgetSystem*>(p.tree.rowWidget(p.other));
    row->startRename();
    p.tree.setCurrentItem(p.tree.itemOf(p.other));
    Q_EMIT p.tree.itemActivated(p.tree.itemOf(p.other), 0);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&p.tree, &up);
    processEvents();
    EXPECT_EQ(activated.size(), 1u);
    EXPECT_EQ(p.tree.currentItem(), p.tree.itemOf(p.other));
    QTest::keyClick(row->nameLabel()->editor(), Qt::Key_Escape);
    processEvents();
    QApplication::sendEvent(&p.tree, &up);
    EXPECT_NE(p.tree.currentItem(), p.tree.itemOf(p.other));
}

TEST(TreeCommands, AClickMakesTheResourcesEditorCurrentAndSelectionStylesResourceRows)
{
    OneProject p;
    p.project.holdResource(p.fx);
    p.f.update(p.project);
    auto* row = qobject_cast<Ple::Pw::TreeWidgetResource*>(p.tree.rowWidget(p.fx));
    click(p.tree, p.fx);
    EXPECT_EQ(p.f.mainWnd().currentObjectPropsEditor(), row->propsEditor());
    EXPECT_EQ(row->property("selected"), true);
    p.f.update(p.project);
    EXPECT_EQ(row->property("editing"), true);

    // A folder row: the editor stays, and folders take no "selected".
    click(p.tree, p.sub);
    EXPECT_EQ(p.f.mainWnd().currentObjectPropsEditor(), row->propsEditor());
    EXPECT_EQ(row->property("selected"), false);
    EXPECT_FALSE(p.tree.rowWidget(p.sub)->property("selected").isValid());

    // The focus leaving the tree clears the selection; a rename keeps it. The focus moves only in
    // the active window: the tree's window is made active (another program on the X server may
    // have taken the focus) and the tree focused before each move.
    focus(p.tree);
    ASSERT_TRUE(p.tree.hasFocus());
    select(p.tree, {p.other});
    p.tree.renameAction()->trigger();
    auto* other = qobject_cast<Ple::Pw::TreeWidgetSystem*>(p.tree.rowWidget(p.other));
    EXPECT_TRUE(other->nameLabel()->isEditing());
    EXPECT_TRUE(p.tree.itemOf(p.other)->isSelected());
    QTest::keyClick(other->nameLabel()->editor(), Qt::Key_Escape);
    processEvents();
    QLineEdit elsewhere(&p.f.mainWnd());
    elsewhere.show();
    focus(p.tree);
    ASSERT_TRUE(p.tree.hasFocus());
    ASSERT_TRUE(p.tree.itemOf(p.other)->isSelected());
    elsewhere.setFocus();
    EXPECT_TRUE(elsewhere.hasFocus());
    EXPECT_TRUE(p.tree.selectedItems().isEmpty());
}

TEST(TreeCommands, AProjectWithFoldersEffectsAndAnErrorAsTheProgramStylesIt)
{
    WidgetTesting::ensureTestApp();
    QFile sheet(CORVANE_STYLE_SHEET);
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    {
        OneProject p;
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = p.project.projectModel()->findHandler(p.deep);
        TestFiles::resize(p.deep, boost::filesystem::file_size(p.deep) / 2);
        EXPECT_FALSE(handler->load());
        p.modify(p.fx);
        TreeFixture::wnd(p.project).activateResource(p.fx);
        select(p.tree, {p.other});
        p.f.update(p.project);
        expandAll(p.tree);
        processEvents();
        TreeFixture::wnd(p.project).resize(320, 300);
        processEvents();
        EXPECT_FALSE(WidgetTesting::saveScreenshot(&TreeFixture::wnd(p.project), "project_window").isEmpty());
    }
    qApp->setStyleSheet(QString());
}

} // namespace
