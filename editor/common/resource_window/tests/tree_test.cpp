// The effect tree under the user's hand: its context menu for each selection, drags of emitters
// onto it (moves and reflections) and the drags it refuses, the rows' "selected" marks and the
// selection over a change of the keyboard focus.
#include "resource_wnd_fixture.h"

#include "common/documents/project.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/resource_window/tree_widget_emitter.h"
#include "common/scheme/edit/drag_data.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/path_list.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/emitter/emitter.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QIODevice>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace {

using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

using RwTest::effectName;

// Drives the tree through its selection, its menu and its mime data. The tests then compare what
// the tree shows with the emitters of the document, so a change that reaches just one of the two
// is caught.
class EffectTree : public ResourceWndTest {
protected:
    // The entries of the context menu for the current selection.
    std::string menuEntries() const
    {
        // The menu is filled but not popped up, so no focus change can disturb the selection being
        // tested. In the expected strings "|" joins the entries and "-" stands for a separator.
        QMenu menu;
        tree().fillContextMenu(menu);
        return RwTest::entries(menu).join(QLatin1Char('|')).toStdString();
    }
    void selectItems(const std::vector<QTreeWidgetItem*>& items) const
    {
        // setSelected(true) adds to what is selected, so the old selection has to go first for
        // exactly the given items to remain.
        tree().clearSelection();
        for (QTreeWidgetItem* item : items) {
            item->setSelected(true);
        }
        // The tree announces a lone row from a zero timer, so the events must run before a test
        // reads the opened emitter. With two rows, the first leaves a pending id, the second
        // clears it, and the timer finds nothing to announce.
        processEvents();
    }
    // Copies the emitter to the clipboard with the tree's "Copy".
    void copyToClipboard(const Uuid& id) const
    {
        select(id);
        tree().copyAction()->trigger();
        // The menu makes the same call to decide on "Paste", so a failed copy shows here and not
        // as a wrong menu later. A fatal assertion leaves just this helper; the calling test goes
        // on.
        ASSERT_TRUE(tree().pasteFromText(QApplication::clipboard()->text(), true));
    }
    QPoint centreOf(const QTreeWidgetItem* item) const { return tree().visualItemRect(item).center(); }
    static std::unique_ptr<QMimeData> idList(const std::vector<Uuid>& ids)
    {
        auto data = std::make_unique<QMimeData>();
        // The payload keeps the order of the ids, and a drop of several emitters inserts them in
        // that order.
        data->setData(QString::fromLatin1(Ple::SchemeDrag::IdListMime), Ple::SchemeDrag::writeIdList(ids));
        return data;
    }
};

TEST_F(EffectTree, TheContextMenuOffersWhatTheSelectionAllows)
{
    const auto path = env->addEffect("fx", 3);
    {
        // The fourth emitter reflects the first one.
        Plm::System& effect = env->effect(path);
        ASSERT_NE(effect.addEmitterReflection(*effect.findEmitter(effect.emitters().at(0))), nullptr);
    }
    const auto empty = env->addEffect("empty", 0);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 4u);
    const auto item = [this, &ids](int i) { return tree().itemOf(ids[static_cast<size_t>(i)]); };
    // Copied emitters left on the clipboard by an earlier test would add "Paste" to the expected
    // entries below.
    QApplication::clipboard()->clear();

    struct Case {
        const char* what;
        std::vector<QTreeWidgetItem*> selection;
        const char* entries;
    };
    // The row entries need every selected item to be an emitter, which is why the footer beside an
    // emitter leaves just "Add new emitter". "Separate" needs each selected row to be a
    // reflection, so it goes once the source is selected too, and "Rename" needs a single row.
    const Case cases[] = {
        {"nothing", {}, "Add new emitter"},
        {"the footer", {tree().footerItem()}, "Add new emitter"},
        {"one emitter", {item(0)}, "Reflect|Rename|Copy|-|Add new emitter|-|Delete"},
        {"two emitters", {item(0), item(1)}, "Reflect|Copy|-|Add new emitter|-|Delete"},
        {"a reflection", {item(3)}, "Reflect|Separate|Rename|Copy|-|Add new emitter|-|Delete"},
        {"a reflection and its source", {item(3), item(0)}, "Reflect|Copy|-|Add new emitter|-|Delete"},
        {"an emitter and the footer", {item(1), tree().footerItem()}, "Add new emitter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectItems(c.selection);
        EXPECT_EQ(menuEntries(), c.entries);
    }

    // Copied emitters on the clipboard: "Paste" too.
    copyToClipboard(ids[1]);
    selectItems({});
    // "Paste" depends on the clipboard and not on the selection: it is there with no row selected.
    EXPECT_EQ(menuEntries(), "Add new emitter|Paste");
    selectItems({item(2)});
    EXPECT_EQ(menuEntries(), "Reflect|Rename|Copy|-|Add new emitter|Paste|-|Delete");

    // An effect without emitters: the footer alone.
    env->open(empty);
    // The clipboard outlives the change of the opened effect, so emitters copied in "fx" can be
    // offered for pasting here.
    EXPECT_EQ(menuEntries(), "Add new emitter|Paste");
    QApplication::clipboard()->clear();
    EXPECT_EQ(menuEntries(), "Add new emitter");
}

// Two rules meet here. An effect that has a source itself offers "Separate" for none of its rows,
// and the emitters that came with the source offer neither "Copy" nor "Delete", while the emitters
// added to the effect keep both.
TEST_F(EffectTree, TheContextMenuOfAReflectedEffectOffersNeitherSeparateNorCopyForItsReflectedEmitters)
{
    const auto source = env->addEffect("fx", 2);
    const auto path = env->addReflection(source);
    env->open(path);
    // An emitter of its own, and a reflection of that one.
    select(env->emitterIds(path)[0]);
    tree().createAction()->trigger();
    processEvents();
    // The new emitter goes to the end of the list, behind the two that came from the source.
    const Uuid own = env->emitterIds(path).back();
    select(own);
    tree().reflectAction()->trigger();
    processEvents();
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 4u);
    // The effect starts with emitters 0 and 1 from its source, and the new one is created at 2.
    // Its reflection is put directly above it, so the reflection takes 2 and pushes the emitter to
    // 3.
    const Uuid reflection = ids[2];
    ASSERT_EQ(ids[3], own);
    ASSERT_TRUE(env->effect(path).findEmitter(reflection)->reflectionSource());
    QApplication::clipboard()->clear();

    select(ids[0]);
    // "Copy" and "Delete" hang on the same condition in the menu, so they are missing together.
    EXPECT_EQ(menuEntries(), "Reflect|Rename|-|Add new emitter");
    select(reflection);
    EXPECT_EQ(menuEntries(), "Reflect|Rename|Copy|-|Add new emitter|-|Delete") << "the effect has a source";
    select(own);
    EXPECT_EQ(menuEntries(), "Reflect|Rename|Copy|-|Add new emitter|-|Delete");
}

TEST_F(EffectTree, AContextMenuOpensAtTheClickAndKeepsTheSelection)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    QApplication::clipboard()->clear();
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[1])});
    // The tree must hold the focus first: without it the popup would take no focus away, and the
    // test would pass without exercising the guard on the selection.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());

    QMenu* menu = RwTest::openContextMenu(tree(), centreOf(tree().itemOf(ids[1])));
    ASSERT_NE(menu, nullptr);
    processEvents();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(RwTest::entries(*menu).join(QLatin1Char('|')).toStdString(),
              "Reflect|Copy|-|Add new emitter|-|Delete");
    EXPECT_EQ(tree().selectedItems().size(), 2) << "the menu took the focus";
    // Hiding ends the guard that kept the selection and schedules the menu's deletion, so the menu
    // is not used past this point.
    menu->hide();
    processEvents();
    EXPECT_EQ(tree().selectedItems().size(), 2);
}

TEST_F(EffectTree, TheSelectionGoesWhenTheFocusLeavesButNotForARename)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[2])});
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());

    // The rename's line editor takes the focus.
    select(ids[1]);
    // The editor is a descendant of the tree, and the action holds the selection while it starts
    // the rename, so the row stays selected although the list itself has lost the focus.
    tree().renameAction()->trigger();
    processEvents();
    Ple::EditableLabel* name = tree().rowWidget(ids[1])->nameLabel();
    ASSERT_TRUE(name->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(name->editor()));
    EXPECT_EQ(tree().selectedItems(), QList<QTreeWidgetItem*>{tree().itemOf(ids[1])});
    name->cancelEditing();
    processEvents();

    // Another window takes it: the selection goes, the opened effect keeps its emitter.
    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[2])});
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    env->schemeView().setFocus(Qt::MouseFocusReason);
    processEvents();
    ASSERT_FALSE(tree().hasFocus());
    EXPECT_TRUE(tree().selectedItems().isEmpty());
    // The last emitter announced was ids[1]. Selecting two rows announces nothing, and neither
    // does the clearing when the focus leaves, so the opened effect still has that one.
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);
}

TEST_F(EffectTree, SelectedMarksFollowTheViewsSelectionAndTwoRowsSelectNoEmitter)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // One character for each emitter in the order of the document, "+" for a marked row. It reads
    // the property of the row's widget, not the selection of the view, since the two are kept in
    // step by code of the tree.
    const auto marks = [this, &ids] {
        std::string text;
        for (const Uuid& id : ids) {
            text += tree().rowWidget(id)->property("selected").toBool() ? '+' : '-';
        }
        return text;
    };
    select(ids[1]);
    EXPECT_EQ(marks(), "-+-");
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);

    selectItems({tree().itemOf(ids[0]), tree().itemOf(ids[2])});
    EXPECT_EQ(marks(), "+-+");
    EXPECT_EQ(system().selectedEmitterId(), ids[1]) << "two rows select no emitter";

    // A single item is selected here, but the footer names no emitter: the marks go and the opened
    // effect keeps ids[1].
    selectItems({tree().footerItem()});
    EXPECT_EQ(marks(), "---");
    EXPECT_EQ(system().selectedEmitterId(), ids[1]);

    select(ids[2]);
    EXPECT_EQ(marks(), "--+");
    EXPECT_EQ(system().selectedEmitterId(), ids[2]);
}

TEST_F(EffectTree, DraggedEmittersMoveBeforeTheRowTheyAreDroppedOn)
{
    // The two special targets are negative, so that any value from 0 up is the index of a row.
    constexpr int Footer = -1;
    constexpr int Below = -2;
    struct Case {
        const char* what;
        std::vector<int> dragged;
        int target;
        std::vector<int> order;
    };
    // Each order lists the old indices in their new places. Dragging {3, 0} onto row 2 takes both
    // out, leaving 1 and 2, and puts them before 2 as they were dragged: 1, 3, 0, 2.
    const Case cases[] = {
        {"onto another", {0}, 2, {1, 0, 2, 3}},
        {"onto the footer", {0}, Footer, {1, 2, 3, 0}},
        {"below the last row", {1}, Below, {0, 2, 3, 1}},
        {"two keep their order", {3, 0}, 2, {1, 3, 0, 2}},
        {"onto itself", {1}, 1, {0, 1, 2, 3}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new effect for each case, so that the indices refer to an untouched order and not to
        // the result of the case before.
        const auto path = env->addEffect(effectName(n++), 4);
        env->open(path);
        const std::vector<Uuid> ids = env->emitterIds(path);
        std::vector<Uuid> dragged;
        for (const int i : c.dragged) {
            dragged.push_back(ids[static_cast<size_t>(i)]);
        }
        // Starts as a point just above the bottom edge of the viewport, which serves the "below"
        // case; the other targets replace it.
        QPoint at(10, tree().viewport()->height() - 3);
        if (c.target == Footer) {
            at = centreOf(tree().footerItem());
        } else if (c.target >= 0) {
            at = centreOf(tree().itemOf(ids[static_cast<size_t>(c.target)]));
        }
        // The point must miss the items in the "below" case and hit one in the others. A viewport
        // too short for the rows fails here and not as a puzzling order.
        ASSERT_EQ(c.target == Below, tree().itemAt(at) == nullptr);
        const std::unique_ptr<QMimeData> data = idList(dragged);

        EXPECT_TRUE(RwTest::dragOver(tree(), *data, at, Qt::CopyAction));
        RwTest::drop(tree(), *data, at, Qt::CopyAction);

        std::vector<Uuid> expected;
        for (const int i : c.order) {
            expected.push_back(ids[static_cast<size_t>(i)]);
        }
        // The document and the rows are compared separately: a move that changes the effect but
        // leaves the view behind fails on the second check.
        EXPECT_EQ(env->emitterIds(path), expected);
        EXPECT_EQ(rowIds(), expected);
    }
}

TEST_F(EffectTree, ALinkDropMakesAReflectionBeforeTheTargetAndOpensItsName)
{
    const auto path = env->addEffect("fx", 3);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // The action alone tells the two kinds of drop apart: the same id list moves the emitter with
    // CopyAction and reflects it with LinkAction.
    const std::unique_ptr<QMimeData> data = idList({ids[0]});
    const QPoint at = centreOf(tree().itemOf(ids[2]));

    EXPECT_TRUE(RwTest::dragOver(tree(), *data, at, Qt::LinkAction));
    RwTest::drop(tree(), *data, at, Qt::LinkAction);

    // Emitter 0 dropped on row 2 stays where it was, and its reflection goes in before the target:
    // 0, 1, the new one, 2.
    const std::vector<Uuid> after = env->emitterIds(path);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], ids[0]);
    EXPECT_EQ(after[1], ids[1]);
    EXPECT_EQ(after[3], ids[2]);
    const Plm::Emitter* reflection = env->effect(path).findEmitter(after[2]);
    ASSERT_TRUE(reflection->reflectionSource());
    EXPECT_EQ(reflection->reflectionSource()->id, ids[0]);
    EXPECT_EQ(system().selectedEmitterId(), after[2]);
    EXPECT_TRUE(tree().rowWidget(after[2])->nameLabel()->isEditing());
    EXPECT_TRUE(wnd().undoAction()->isEnabled());
}

TEST_F(EffectTree, ARefusedDragOrDropChangesAndCommitsNothing)
{
    const auto path = env->addEffect("fx", 3);
    const auto other = env->addEffect("other", 1);
    auto resource = std::make_unique<Plm::SystemResourceBlock>(std::make_unique<Plm::BlockFuncConv2to3>());
    // The id is read before the resource is moved into the effect, after which the pointer here is
    // empty.
    const Uuid blockResource = resource->id();
    ASSERT_TRUE(env->effect(path).addBlockResource(std::move(resource)));
    const Uuid otherEmitter = env->emitterIds(other)[0];
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    const Plm::Emitter& first = *env->effect(path).findEmitter(ids[0]);
    ASSERT_FALSE(first.allBlocks().empty());
    const Uuid schemeBlock = first.allBlocks().at(0);
    int commits = 0;
    // Connected after the setup, so that just the commits made by the drags and drops are counted.
    QObject::connect(&env->mainWnd(), &Ple::MainWnd::currentResourceCommitted, [&commits] { ++commits; });

    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
    };
    // A case owns its mime data through a unique_ptr and cannot be copied, so the list is filled
    // by push_back and not from an initializer list.
    std::vector<Case> cases;
    cases.push_back({"blocks dragged out of the scheme", idList({schemeBlock})});
    cases.push_back({"an emitter of another effect", idList({otherEmitter})});
    cases.push_back({"an empty id list", idList({})});
    {
        auto texts = std::make_unique<QMimeData>();
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        // Two ways to fail as an id: plain words, and a real emitter's id behind an opening brace
        // that is never closed.
        stream << QStringLiteral("not an id") << QStringLiteral("{") + QString::fromStdString(to_string(ids[0]));
        texts->setData(QString::fromLatin1(Ple::SchemeDrag::IdListMime), payload);
        cases.push_back({"entries that are no ids", std::move(texts)});
    }
    {
        auto paths = std::make_unique<QMimeData>();
        paths->setData(QString::fromLatin1(Ple::PathListMimeType),
                       Ple::encodePathList(env->project().path(), {path, other}));
        cases.push_back({"a path list of the project tree", std::move(paths)});
    }
    {
        auto block = std::make_unique<QMimeData>();
        block->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime), QByteArray("block"));
        cases.push_back({"a block of the palette", std::move(block)});
    }
    const QPoint at = centreOf(tree().itemOf(ids[1]));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
            EXPECT_FALSE(RwTest::dragOver(tree(), *c.data, at, action));
            // The drop is sent although the drag was refused, so the drop has to refuse the data
            // by itself too.
            RwTest::drop(tree(), *c.data, at, action);
        }
    }
    // A block resource of the effect is found over the tree, but its drop changes nothing.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        RwTest::drop(tree(), *idList({blockResource}), at, action);
    }

    EXPECT_EQ(env->emitterIds(path), ids);
    EXPECT_EQ(rowIds(), ids);
    EXPECT_EQ(env->emitterIds(other), std::vector<Uuid>{otherEmitter});
    EXPECT_TRUE(env->effect(path).blockResources().contains(blockResource));
    EXPECT_EQ(commits, 0);
    // Together with the count of commits: a refused drop leaves no step to undo either.
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

} // namespace
