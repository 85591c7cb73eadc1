// The pictures by keys in the editor a user starts: a block moved and a link removed in the
// Emitter Scheme, the Preview zoomed and panned, and a path key selected, added and moved in the
// path editor, each change heard on the accessibility bus; Alt+4 puts the focus in the view while a
// path is edited. Screenshots go to <build>/screenshots/canvas_road/.
//
// Sections and their suites:
//   1. Pictures by keys  CanvasRoad

#include "common/scheme/block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/scheme_accessible.h"
#include "common/scheme/emitter.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/widgets/testing/accessible_walk.h"
#include "preview/editors/path_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "road_fixture.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ---- Pictures by keys ----
// The scheme, the preview and the path editor driven by keys sent to the widget that has the
// focus, the bus read through the recorder of the accessible test kit.

namespace CanvasRoadTests {

using EditorTesting::Road;
using ShellTesting::processEvents;

class CanvasRoad : public Road {
protected:
    QString shotFolder() const override { return QStringLiteral(CORVANE_SCREENSHOT_DIR "/canvas_road"); }

    void SetUp() override
    {
        Road::SetUp();
        startWithNewEffect();
        wnd->activateWindow();
        QApplication::setActiveWindow(wnd.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get(), utils::testing::HangGuardMs));
        processEvents();
    }

    // The key on the widget that has the focus, as the keyboard sends it.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the focus for key " << key;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        processEvents();
    }

    // A dock's key, Alt with its digit: the focus goes into the dock.
    void showDock(Ple::DockId dock) { press(Ple::toolDock(dock).key, Qt::AltModifier); }

    Ple::Preview::Layout2Wnd& layout() const { return *preview()->layoutWnd()->asLayout2Wnd(); }
};

// Alt+3 puts the focus in the scheme; the arrows move the block that gives the quads their size
// (each an undo step, its place heard); Page Down chooses its link (heard by its ends), Delete
// takes the link off and the block is heard again; Ctrl+Z brings each back.
TEST_F(CanvasRoad, ABlockIsMovedAndALinkRemovedInTheSchemeByKeysEachHeard)
{
    const boost::uuids::uuid size = sizeBlockId();
    ASSERT_NE(emitter().findBlock(size), nullptr);
    showDock(Ple::DockId::EmitterScheme);
    ASSERT_EQ(QApplication::focusWidget(), scheme()) << "Alt+3 puts the focus in the scheme";
    // The view looks at the block; with nothing selected an arrow selects the block in the middle.
    Ple::EditableEmitter& editable = *scheme()->editableEmitter();
    editable.clearSelection();
    editable.scene()->setViewPoint(editable.scene()->findBlock(size)->bodyRect().center());
    scheme()->centerOnViewPoint();
    press(Qt::Key_Down);
    ASSERT_EQ(editable.selection(), std::vector<boost::uuids::uuid>{size});
    const QString name = Ple::blockAccessibleName(*editable.scene()->findBlock(size));

    const glm::vec2 start = emitter().findBlock(size)->asFunc()->position();
    const bool pinned = emitter().findBlock(size)->asFunc()->pinned();
    WidgetTesting::BusRecorder bus;
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(emitter().findBlock(size)->asFunc()->position(),
              start + glm::vec2(Ple::EditableEmitter::KeyGridStep, 0.0f));
    EXPECT_TRUE(handler()->isModified());
    ASSERT_FALSE(bus.events().empty());
    EXPECT_EQ(bus.events().back().type, QAccessible::DescriptionChanged);
    EXPECT_EQ(bus.events().back().name, name);
    EXPECT_TRUE(bus.events().back().description.startsWith("At x ")) << bus.dump().toStdString();
    shot("01_block_moved");
    EXPECT_TRUE(emitter().findBlock(size)->asFunc()->pinned()) << "pinned where the keys put it";
    press(Qt::Key_Z, Qt::ControlModifier);
    // One undo step: a floating block floats again from where the effect last kept it.
    if (pinned) {
        EXPECT_EQ(emitter().findBlock(size)->asFunc()->position(), start);
    } else {
        EXPECT_FALSE(emitter().findBlock(size)->asFunc()->pinned());
    }

    // The undo made the scene anew: the block is chosen again by keys.
    Ple::EditableEmitter& again = *scheme()->editableEmitter();
    if (again.selection() != std::vector<boost::uuids::uuid>{size}) {
        again.clearSelection();
        press(Qt::Key_Down);
    }
    ASSERT_EQ(again.selection(), std::vector<boost::uuids::uuid>{size});
    const uint32_t links = emitter().numLinks();
    bus.clear();
    press(Qt::Key_PageDown);
    ASSERT_TRUE(again.chosenLink().has_value());
    EXPECT_TRUE(bus.lastFocusName().startsWith("Link from " + name)) << bus.dump().toStdString();
    EXPECT_EQ(WidgetTesting::focusedName(), bus.lastFocusName());
    shot("02_link_chosen");
    const Plm::Link chosen = *again.chosenLink();
    bus.clear();
    press(Qt::Key_Delete);
    EXPECT_FALSE(emitter().findLink(chosen).has_value()) << "Delete took the link off";
    EXPECT_EQ(emitter().numLinks(), links - 1);
    EXPECT_NE(emitter().findBlock(size), nullptr) << "and left the block";
    EXPECT_EQ(bus.lastFocusName(), name);
    shot("03_link_removed");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(emitter().findLink(chosen).has_value()) << "one undo step";
}

// A path block's editor in the preview: Alt+4 puts the focus in the view, + zooms and Ctrl+0 goes
// back to the whole view, an arrow pans while no key is selected; Home selects a key, Insert adds
// one after it, Shift+Right moves it, each heard as the view's description.
TEST_F(CanvasRoad, ThePreviewIsZoomedAndPannedAndAPathKeyAddedAndMovedByKeysEachHeard)
{
    ASSERT_TRUE(scheme()->insertBlock(Plm::BlockFuncPath::create(), {0.0f, 0.0f}));
    Ple::Preview::PathEd* pathEd = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pathEd = qobject_cast<Ple::Preview::PathEd*>(layout().editor());
            return pathEd != nullptr;
        },
        utils::testing::HangGuardMs));
    showDock(Ple::DockId::Preview);
    ASSERT_EQ(QApplication::focusWidget(), view()) << "Alt+4 puts the focus in the view";
    QAccessibleInterface* onBus = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(onBus, nullptr);
    const auto heard = [onBus] { return onBus->text(QAccessible::Description); };

    WidgetTesting::BusRecorder bus;
    press(Qt::Key_Plus);
    EXPECT_FLOAT_EQ(layout().viewScale(), 0.8333333f);
    EXPECT_TRUE(heard().contains("Zoom 120%")) << heard().toStdString();
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view"));
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(layout().viewScale(), 1.0f);
    EXPECT_EQ(layout().viewCenter(), glm::vec2(0.0f, 0.0f));
    press(Qt::Key_Right);
    EXPECT_GT(layout().viewCenter().x, 0.0f) << "with no key selected Right pans";
    EXPECT_TRUE(heard().contains("Zoom 100%, centred at x ")) << heard().toStdString();
    press(Qt::Key_0, Qt::ControlModifier);

    const size_t keys = pathEd->path().numKeys();
    bus.clear();
    press(Qt::Key_Home);
    EXPECT_TRUE(heard().startsWith(QStringLiteral("Key 1 of %1 selected at x ").arg(keys))) << heard().toStdString();
    EXPECT_TRUE(bus.told(QAccessible::DescriptionChanged, "Preview view"));
    press(Qt::Key_Insert);
    ASSERT_EQ(pathEd->path().numKeys(), keys + 1);
    EXPECT_TRUE(heard().startsWith(QStringLiteral("Key 2 of %1 added at x ").arg(keys + 1))) << heard().toStdString();
    const glm::vec2 added = pathEd->path().key(1).value;
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(pathEd->path().key(1).value, added + glm::vec2(pathEd->gridStep(), 0.0f));
    EXPECT_TRUE(heard().startsWith(QStringLiteral("Key 2 of %1 moved to x ").arg(keys + 1))) << heard().toStdString();
    EXPECT_TRUE(handler()->isModified());
    shot("04_path_key_moved");
}

// While a path is edited, Alt+4 puts the focus in the view, however the focus last left the
// dock: from each button of its tool bars (the path editor's among them), by the dock's key from
// the scheme and by the same key where it is.
TEST_F(CanvasRoad, AltFourPutsTheFocusInTheViewWhileAPathIsEdited)
{
    ASSERT_TRUE(scheme()->insertBlock(Plm::BlockFuncPath::create(), {0.0f, 0.0f}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<Ple::Preview::PathEd*>(layout().editor()) != nullptr; },
                                utils::testing::HangGuardMs));
    showDock(Ple::DockId::Preview);
    ASSERT_EQ(QApplication::focusWidget(), view());
    QStringList buttons;
    for (QToolButton* button : preview()->findChildren<QToolButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || !(button->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        const QString name = button->defaultAction() ? button->defaultAction()->text() : button->accessibleName();
        buttons << name;
        for (const Ple::DockId from : {Ple::DockId::EmitterScheme, Ple::DockId::Preview}) {
            SCOPED_TRACE(name.toStdString() + (from == Ple::DockId::Preview ? ", Alt+4 there" : ""));
            button->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), button);
            if (from != Ple::DockId::Preview) {
                showDock(from);
            }
            showDock(Ple::DockId::Preview);
            EXPECT_EQ(QApplication::focusWidget(), view()) << WidgetTesting::focusedName().toStdString();
        }
    }
    EXPECT_TRUE(buttons.contains("Path Editor help")) << buttons.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains("View Editor help")) << buttons.join(", ").toStdString();
}

} // namespace CanvasRoadTests

} // namespace
