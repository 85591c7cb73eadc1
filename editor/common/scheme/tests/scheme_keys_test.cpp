// The scheme without a mouse: arrows, the Menu key, the link dialog, palette entries by keys, and
// what a screen reader finds of the scheme on the accessibility bus.
#include "common/documents/testing/documents_fixture.h"
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/link_connectors_dialog.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "qt_ext/accessible_events.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_entry_widgets.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/scene_block.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <algorithm>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using Uuid = boost::uuids::uuid;

// recordFocus is a plain function with nowhere to keep state, so the events it sees go into this
// function static. The list outlives a single test, so a test must clear it before installing the
// watcher. The pointers are not owned and serve for comparison by address.
std::vector<QObject*>& focusedObjects()
{
    static std::vector<QObject*> objects;
    return objects;
}

void recordFocus(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus) {
        focusedObjects().push_back(event->object());
    }
}

// Three pinned function blocks: b to the right of a, c below it.
class SchemeKeys : public ::testing::Test {
protected:
    // The 10-unit offsets keep neighbours from lining up exactly, so the arrow search has to cope
    // with blocks that lie slightly off the axis.
    void SetUp() override
    {
        window.useTestEditors();
        a = &place(0, 0);
        b = &place(220, 10);
        c = &place(10, 160);
        window.showScheme();
    }

    // Ownership moves into the window and the returned reference borrows from it. Once a test
    // deletes the block the reference dangles, which is why the tests copy the id before a
    // deletion and look the block up by that id.
    Lerp& place(float x, float y)
    {
        Lerp& block = window.add(std::make_unique<Lerp>());
        block.setPinned(true);
        block.setPosition(glm::vec2(x, y));
        return block;
    }

    Ple::EmitterWnd& view() const { return window.view(); }
    // Clearing comes first because addToSelection extends the selection. This goes to the editable
    // emitter directly, so the starting point of a test does not depend on the key handling under
    // test.
    void select(const Plm::Block& block) const
    {
        window.editable().clearSelection();
        window.editable().addToSelection(block.id());
    }
    // QTest delivers the press and release straight to the view, so the keys arrive even when the
    // window does not have the focus.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(&view(), Qt::Key(k), modifiers);
    }
    // Gives an id just when a single block is selected. Comparing the result with a block's id
    // therefore also proves that the previously selected block was dropped.
    Uuid selected() const
    {
        const std::vector<Uuid>& s = window.editable().selection();
        return s.size() == 1 ? s.front() : Uuid{};
    }
    // Takes the first output in the order of connectorsOf. A missing output is recorded with
    // ADD_FAILURE, since the ASSERT macros cannot be used in a function that returns a value, and
    // the test goes on with a default reference.
    Plm::ConnectorRef outputOf(const Plm::Block& block) const
    {
        for (const Ple::LinkEnd& end : Ple::connectorsOf(*window.scene()->findBlock(block.id()))) {
            if (end.ref.connector.isOutput()) {
                return end.ref;
            }
        }
        ADD_FAILURE() << "no output";
        return {};
    }

    SchemeTest::SchemeWindow window;
    // Borrowed pointers, filled by SetUp.
    Lerp* a = nullptr;
    Lerp* b = nullptr;
    Lerp* c = nullptr;
};

TEST_F(SchemeKeys, TheViewIsReachedByTabAndArrowsSelectTheNearestBlockInTheirDirection)
{
    EXPECT_EQ(view().focusPolicy(), Qt::StrongFocus);
    struct Case {
        const char* what;
        const Lerp* from;
        int key;
        const Lerp* to;
    };
    // Being nearest is not enough. From a at (0, 0), c at (10, 160) is about 160 away and slightly
    // to the right, while b at (220, 10) is about 220 away, yet Right must choose b. From c, both
    // a and b lie above, and a wins with 10 sideways against 210. The last row expects the
    // selection to stay put when nothing lies that way.
    const std::vector<Case> cases{
        {"right of a", a, Qt::Key_Right, b},       {"below a", a, Qt::Key_Down, c},
        {"left of b", b, Qt::Key_Left, a},         {"above c", c, Qt::Key_Up, a},
        {"nothing left of a", a, Qt::Key_Left, a},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // Each row sets its own start, so one failing row does not upset the next.
        select(*t.from);
        key(t.key);
        EXPECT_EQ(selected(), t.to->id());
    }
    // The selected block's editor is the panel's, as after a click.
    select(*a);
    key(Qt::Key_Right);
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{b->id()});
    // Without a selection an arrow picks a block.
    window.editable().clearSelection();
    key(Qt::Key_Down);
    // Which block gets picked is left open; the test asks just for a single one.
    EXPECT_EQ(window.editable().selectionSize(), 1u);
}

TEST_F(SchemeKeys, TheMenuKeyShiftF10AndAKeyboardMenuEventOpenTheSelectedBlocksMenu)
{
    key(Qt::Key_Menu);
    // The counter runs on through the whole test, so each way of opening the menu is expected to
    // raise it by one: 0 without a selection, then 1, 2 and 3.
    EXPECT_EQ(window.menus, 0) << "no block selected, no menu";
    select(*b);
    key(Qt::Key_Menu);
    EXPECT_EQ(window.menus, 1);
    EXPECT_NE(std::find(window.menuEntries.begin(), window.menuEntries.end(), "Delete"), window.menuEntries.end());
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(window.menus, 2);
    // The Keyboard reason tells this request apart from a right click. Both points name the same
    // spot, first in view coordinates and then in global ones.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), view().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&view(), &event);
    EXPECT_EQ(window.menus, 3);
    // The menu acts on the block: Delete removes it.
    const Uuid deleted = b->id();
    // Must be set before the key press, because the choice is made while the menu is being
    // handled.
    window.menuChoice = "Delete";
    key(Qt::Key_Menu);
    EXPECT_EQ(window.emitter().findBlock(deleted), nullptr);
}

TEST_F(SchemeKeys, LinkConnectorsListsOnlyCompatibleConnectorsAndLinksTheChosenOnes)
{
    EXPECT_EQ(view().linkAction()->text(), "Link connectors...");
    EXPECT_EQ(view().linkAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(view().linkAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);

    // From a's output: the inputs of b and c, none of a's own.
    const std::vector<Ple::LinkEnd> targets = Ple::compatibleConnectors(*window.scene(), outputOf(*a));
    // Three inputs on each of the two other blocks make 6. This is an ASSERT because front() and
    // targets[1] are read further down.
    ASSERT_EQ(targets.size(), 6u);
    for (const Ple::LinkEnd& end : targets) {
        EXPECT_TRUE(end.ref.connector.isInput());
        EXPECT_NE(end.ref.blockId, a->id());
        EXPECT_TRUE(end.text.startsWith("Function")) << end.text.toStdString();
    }
    // From an input: the outputs of the other blocks.
    const std::vector<Ple::LinkEnd> sources = Ple::compatibleConnectors(*window.scene(), targets.front().ref);
    // One output from each of the two blocks that do not own the input.
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[0].ref.connector.isOutput());

    // Without one selected block the dialog is not offered and the user is told so.
    DocumentsTesting::ModalAnswers answers;
    // Queued before the trigger, since the message box opens and waits for its answer inside that
    // call.
    answers.push(QMessageBox::Ok);
    view().linkAction()->trigger();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Link connectors");

    select(*a);
    Plm::Link chosen;
    // The runner stands in for showing the dialog, and its return value is taken as the dialog's
    // result. It writes to chosen by reference while trigger() is running.
    view().setDialogRunner([&](QDialog& dialog) {
        // A cast to a reference throws if another kind of dialog arrives, which fails the test.
        auto& links = dynamic_cast<Ple::LinkConnectorsDialog&>(dialog);
        EXPECT_EQ(links.windowTitle(), "Link connectors");
        EXPECT_EQ(links.fromBox()->accessibleName(), "From connector");
        EXPECT_EQ(links.toList()->accessibleName(), "To connector");
        // a's output chosen; the targets follow the chosen connector.
        for (int i = 0; i < links.fromBox()->count(); ++i) {
            if (links.fromBox()->itemText(i).endsWith("output)")) {
                links.fromBox()->setCurrentIndex(i);
            }
        }
        // Checked after the From box has changed, so it shows that the target list was refilled
        // for a's output with the same 6 connectors as above.
        EXPECT_EQ(links.toList()->count(), 6);
        // Row 1 instead of row 0, so a link that ignored the chosen row would be noticed. The
        // comparison with targets[1] below also ties the list's order to that of
        // compatibleConnectors.
        links.toList()->setCurrentRow(1);
        chosen = *links.chosenLink();
        return static_cast<int>(QDialog::Accepted);
    });
    // Counted just before the action, so commits made by the setup do not matter and the link must
    // add exactly one.
    const size_t commits = window.count("commit");
    view().linkAction()->trigger();
    EXPECT_EQ(chosen.output, outputOf(*a));
    EXPECT_EQ(chosen.input, targets[1].ref);
    EXPECT_TRUE(window.emitter().findLink(chosen).has_value());
    EXPECT_EQ(window.count("commit"), commits + 1);

    // Cancelled, nothing changes.
    view().setDialogRunner([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    const uint32_t links = window.emitter().numLinks();
    view().linkAction()->trigger();
    EXPECT_EQ(window.emitter().numLinks(), links);
}

TEST_F(SchemeKeys, EachBlockIsOnTheBusByKindAndTitleWithItsConnectorsLinksAndButtons)
{
    Plm::ConnectorRef inputOfB;
    for (const Ple::LinkEnd& end : Ple::connectorsOf(*window.scene()->findBlock(b->id()))) {
        if (end.ref.connector.isInput()) {
            inputOfB = end.ref;
            break;
        }
    }
    window.emitter().addLink(Plm::Link{outputOf(*a), inputOfB});
    // The link went straight into the emitter, bypassing the view, so the window is updated before
    // the accessibility tree is read.
    window.updateAll();
    QAccessibleInterface* scheme = QAccessible::queryAccessibleInterface(&view());
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->role(), QAccessible::List);
    EXPECT_EQ(scheme->text(QAccessible::Name), "Emitter Scheme");
    ASSERT_EQ(scheme->childCount(), 3);
    for (int i = 0; i < scheme->childCount(); ++i) {
        QAccessibleInterface* block = scheme->child(i);
        ASSERT_NE(block, nullptr);
        // child() and indexOfChild() must be inverses, and parent() must lead back, since a screen
        // reader walks the tree in both directions.
        EXPECT_EQ(scheme->indexOfChild(block), i);
        EXPECT_EQ(block->parent(), scheme);
        EXPECT_EQ(block->role(), QAccessible::ListItem);
        const QString name = block->text(QAccessible::Name);
        EXPECT_TRUE(name.startsWith("Function: ")) << name.toStdString();
        EXPECT_GT(name.size(), QString("Function: ").size());
        EXPECT_TRUE(block->state().focusable);
        EXPECT_TRUE(block->text(QAccessible::Description).contains("Inputs: "));
    }

    // a's children: its connectors, then its pop-up buttons, each named.
    Ple::Es::Block* itemA = window.scene()->findBlock(a->id());
    QAccessibleInterface* blockA = QAccessible::queryAccessibleInterface(itemA);
    // Splits the child indices: those below this count are connectors, and the rest are buttons.
    const int connectors = static_cast<int>(itemA->sceneBlock()->numConnectorItems());
    ASSERT_GT(blockA->childCount(), connectors);
    QAccessibleInterface* output = nullptr;
    for (int i = 0; i < connectors; ++i) {
        QAccessibleInterface* connector = blockA->child(i);
        ASSERT_NE(connector, nullptr);
        // Asking twice must give the same pointer; the check of the reverse relation below
        // compares interfaces by address.
        EXPECT_EQ(blockA->child(i), connector) << "one interface per connector";
        EXPECT_EQ(connector->parent(), blockA);
        const QString name = connector->text(QAccessible::Name);
        EXPECT_TRUE(name.endsWith("(float input)") || name.endsWith("(float output)")) << name.toStdString();
        if (name.endsWith("output)")) {
            output = connector;
        }
    }
    ASSERT_NE(output, nullptr);
    // The link: a relation to the input it feeds, and words in the description.
    const auto related = output->relations(QAccessible::Controlled);
    ASSERT_EQ(related.size(), 1);
    // The related interface is a connector, so its parent is the block that carries it.
    EXPECT_EQ(related[0].first->parent()->object(), window.scene()->findBlock(b->id()));
    EXPECT_TRUE(output->text(QAccessible::Description).startsWith("Linked to Function: "));
    const auto back = related[0].first->relations(QAccessible::Controller);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].first, output);

    QStringList buttons;
    QAccessibleInterface* deleteButton = nullptr;
    for (int i = connectors; i < blockA->childCount(); ++i) {
        QAccessibleInterface* button = blockA->child(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->parent(), blockA);
        buttons << button->text(QAccessible::Name);
        if (button->text(QAccessible::Name) == "Delete block.") {
            deleteButton = button;
        }
    }
    EXPECT_TRUE(buttons.contains("Pin/unpin the block.")) << buttons.join('|').toStdString();
    ASSERT_NE(deleteButton, nullptr);
    ASSERT_NE(deleteButton->actionInterface(), nullptr);
    EXPECT_EQ(deleteButton->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    // The focus follows the selection made by keys.
    window.mainWnd().show();
    window.mainWnd().activateWindow();
    // A widget gets the keyboard focus only in the active window, and a test run cannot count on
    // the window system to activate it.
    QApplication::setActiveWindow(&window.mainWnd());
    view().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(view().hasFocus());
    select(*a);
    // Cleared after setFocus and select, so focus events they may raise are not mistaken for the
    // key's.
    focusedObjects().clear();
    // What the scheme hands the bus, seen whether a screen reader listens or not.
    const QtExt::AccessibleEventWatcher previous = QtExt::setAccessibleEventWatcher(&recordFocus);
    key(Qt::Key_Right);
    // Restored right after the key press, before any check, so the recorder does not stay
    // installed for later tests.
    QtExt::setAccessibleEventWatcher(previous);
    Ple::Es::Block* itemB = window.scene()->findBlock(b->id());
    EXPECT_NE(std::find(focusedObjects().begin(), focusedObjects().end(), itemB), focusedObjects().end());
    EXPECT_EQ(scheme->focusChild(), QAccessible::queryAccessibleInterface(itemB));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(itemB)->state().selected);

    // Pressing the delete button through the bus deletes the block.
    const Uuid deleted = a->id();
    // The block goes away within this call, so a and the interfaces obtained from it must not be
    // used afterwards.
    deleteButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window.emitter().findBlock(deleted), nullptr);
}

// Does without the SchemeKeys fixture, whose three function blocks would spoil the counts of 1 and
// 2 expected here.
TEST(SchemeKeysPalette, EnterOnAPaletteEntryPutsItsBlockInTheMiddleOfTheScheme)
{
    SchemeTest::SchemeWindow window(true);
    window.useTestEditors();
    window.renderPalette();
    window.showScheme();
    Ple::PaletteWnd& palette = window.palette();
    Ple::Pal::BlockWidget* entry = nullptr;
    for (auto* w : palette.findChildren<Ple::Pal::BlockWidget*>()) {
        // A widget without this property yields 0 and is passed over. The entry chosen has to be
        // one that makes a function block, as the checks read funcBlocks().
        if (w->property("blockEntryIndex").toULongLong() == 16) {
            entry = w;
        }
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->focusPolicy(), Qt::StrongFocus);
    // A box would say the scheme was not found; answered, it cannot hang the test.
    DocumentsTesting::ModalAnswers answers;
    // The pointer is far from the view: the block lands in the view's middle.
    QCursor::setPos(window.view().mapToGlobal(QPoint(-4000, -4000)));
    QTest::keyClick(entry, Qt::Key_Return);
    const Plm::Emitter& emitter = window.emitter();
    ASSERT_EQ(emitter.funcBlocks().size(), 1u);
    const Plm::Block& added = emitter.funcBlocks().get(0);
    const QPointF middle = window.toScene(window.view().viewport()->rect().center());
    // An exact comparison works because the doubles of the middle are narrowed to float first. The
    // middle is read after the insertion, so the view must not scroll when a block is added.
    EXPECT_EQ(added.asFunc()->position(), glm::vec2(middle.x(), middle.y()));
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{added.id()});
    // Space does the same; the entries keep their blocks.
    QTest::keyClick(entry, Qt::Key_Space);
    EXPECT_EQ(emitter.funcBlocks().size(), 2u);
    // A different id shows that the second press made a new block instead of placing the first one
    // again.
    EXPECT_NE(emitter.funcBlocks().get(1).id(), added.id());
    EXPECT_TRUE(answers.seen.empty());
}

TEST(SchemeKeysPalette, WithoutAShownEmitterEnterSaysWhy)
{
    // Unlike the test above, showScheme() is left out, so the entry has no scheme to put its block
    // into.
    SchemeTest::SchemeWindow window(true);
    window.renderPalette();
    auto* entry = window.palette().findChild<Ple::Pal::BlockWidget*>();
    ASSERT_NE(entry, nullptr);
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Add block");
}

} // namespace
