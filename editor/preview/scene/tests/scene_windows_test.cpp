// The "Preview Scene" list in the real preview, then the property editors of the scene's objects
// reached through its rows.
//
// Sections and their suites:
//   1. "Preview Scene" list    SceneTreeTest
//   2. Scene objects' editors  SceneObjectEditorsTest

#include "common/documents/project.h"
#include "common/properties/object_props_editor.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/editor_project.h"
#include "common/properties/testing/modal_answers.h"
#include "common/scheme/edit/drag_data.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/path_list.h"
#include "preview/editors/scene_object_editors.h"
#include "preview/editors/view_part_ed.h"
#include "preview/editors/view_pic_ed.h"
#include "preview/scene/scene_object_ids.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/scene/tree_widget_rows.h"
#include "preview/testing/test_effects.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/testing/window_testing.h"
#include "preview/window/view/view2_wnd.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/scene_object.h"

#include "utils/testing/fifo_guard.h"
#include "utils/testing/hang_guard.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QFileDialog>
#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// ---- "Preview Scene" list ----
// The "Preview Scene" list in the real preview: rows follow the scene's draw order, the header's
// and the rows' buttons, the context menu, row reordering and effects dropped from the project.

namespace SceneTreeTests {

using Ple::Preview::Tree2Wnd;

// Each test starts with one open effect, whose scene already holds a single current-effect object,
// shown in a real Tree2Wnd. The helpers read the model through order() and the view through
// rowOrder(); comparing the two after an action shows whether the tree followed the scene.
class SceneTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
        // Clicks and drops aim at row rectangles, so the width is pinned rather than left to the
        // window's layout.
        tree().setFixedWidth(320);
    }

    // The cast holds because the project member is built with Tree2Wnd::make; with another tree
    // factory it would give null and the dereference would fail.
    Tree2Wnd& tree() { return *dynamic_cast<Tree2Wnd*>(project.layout().sceneTree()); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }
    // Returned by value, so a test can keep the ids from before an action and compare them with
    // the order afterwards.
    std::vector<boost::uuids::uuid> order() { return scene().order().ids(); }

    // The object ids of the header's children, top to bottom.
    std::vector<boost::uuids::uuid> rowOrder()
    {
        std::vector<boost::uuids::uuid> ids;
        QTreeWidgetItem* header = tree().headerRowItem();
        for (int i = 0; i < header->childCount(); ++i) {
            const Tree2Wnd::ObjectRow* row = tree().findRow(header->child(i));
            // An item without a registered row becomes a nil id instead of being skipped, so a
            // stray item makes the comparison with order() fail.
            ids.push_back(row ? row->objectId : boost::uuids::uuid{});
        }
        return ids;
    }

    // Looks the row up on each call and gives null for an id without one. Tests ask again after an
    // action that may refresh the tree instead of keeping the earlier pointer.
    Ple::Preview::TreeWidgetBase* rowWidget(const boost::uuids::uuid& id)
    {
        const Tree2Wnd::ObjectRow* row = tree().findRow(id);
        return row ? row->widget : nullptr;
    }

    // A missing row, or one whose widget is no TreeWidgetObject, reads "<no row>", so a comparison
    // fails with a readable text rather than on a null pointer.
    QString rowText(const boost::uuids::uuid& id)
    {
        auto* row = dynamic_cast<Ple::Preview::TreeWidgetObject*>(rowWidget(id));
        return row ? row->textLabel()->text() : QString("<no row>");
    }

    std::vector<QString> menuTexts()
    {
        std::vector<QString> texts;
        for (QAction* action : tree().contextMenuActions()) {
            // A null entry in the action list marks a separator; it is kept as "-" so that its
            // place in the menu is compared too.
            texts.push_back(action ? action->text() : QString("-"));
        }
        return texts;
    }

    // The id must have a row. This changes the selection alone: unlike a mouse click it sends no
    // event and does not activate the row's editor.
    void select(const boost::uuids::uuid& id)
    {
        tree().clearSelection();
        tree().findRow(id)->item->setSelected(true);
    }

    // Sends a drag over and a drop of the data at the position; whether the drag was accepted.
    bool drop(QMimeData& data, const QPoint& pos)
    {
        // Events go straight to the viewport, so no platform drag is needed. The enter event has
        // to come first, because Qt passes the later drag events to the widget that accepted it.
        QWidget* viewport = tree().viewport();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // The answer is taken from the move, not the enter, since whether a drag is welcome can
        // depend on the row under the position.
        const bool accepted = move.isAccepted();
        if (accepted) {
            // Sent only after an accepted move, as in a real drag. A false result therefore also
            // means that no drop event was sent.
            QDropEvent dropEvent(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &dropEvent);
        }
        return accepted;
    }

    // The rectangle is in viewport coordinates, which is what drop() and the mouse clicks sent to
    // the viewport expect.
    QPoint rowCentre(const boost::uuids::uuid& id) { return tree().visualItemRect(tree().findRow(id)->item).center(); }

    WindowTesting::PreviewProject project{WindowTesting::PreviewProject::Compile::No, &Tree2Wnd::make};
    // A new medium's row opens its file picker.
    PropertiesTesting::ModalAnswers answers;
    // The path is the key by which the project finds the open effect's scene.
    boost::filesystem::path effect;
};

TEST_F(SceneTreeTest, ANewEffectListsTheHeaderAndItsCurrentEffectRow)
{
    ASSERT_NE(tree().headerWidget(), nullptr);
    EXPECT_EQ(tree().objectName(), "SceneTree");
    EXPECT_EQ(tree().headerWidget()->titleLabel()->text(), "Preview Scene");
    // Stops the test on a mismatch, because the lines below index the first id.
    ASSERT_EQ(order().size(), 1u);
    EXPECT_EQ(rowOrder(), order());
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetCurrentParticles*>(rowWidget(order()[0])));
    EXPECT_EQ(rowText(order()[0]), "CURRENT EFFECT");

    tree().clearSelection();
    // The menu depends on the selection: the header offers the adding entries, while an object row
    // offers visibility and deletion.
    tree().headerRowItem()->setSelected(true);
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Add picture", "Add video", "Add image sequence",
                                                 "Add particles from project", "Add current particles"}));
    // Delete with the header selected removes nothing.
    tree().deleteAction()->trigger();
    EXPECT_EQ(order().size(), 1u);
    EXPECT_EQ(tree().deleteAction()->shortcut(), QKeySequence(QKeySequence::Delete));
}

// Media go in at the front and current-effect objects at the end. Adding picture, video and
// sequence to a new scene therefore gives sequence, video, picture, current effect, and the
// indexes below rely on that.
TEST_F(SceneTreeTest, AddedMediaGoFirstWithTheirSizesAndRowKinds)
{
    // Each new row is activated and opens the picker of its file, as a user adds one at a time.
    const std::pair<Ple::GraphicsButtonWidget*, QString> adds[] = {
        {tree().headerWidget()->pictureButton(), "Select image"},
        {tree().headerWidget()->videoButton(), "Select video"},
        {tree().headerWidget()->sequenceButton(), "Select image from sequence"},
    };
    for (const auto& [button, title] : adds) {
        // Taken before the click, so the wait below looks for one more dialog than there was,
        // whatever earlier turns of the loop left in the list.
        const size_t seen = answers.seen.size();
        // Queued before the click: the picker is modal and opens while the wait runs the event
        // loop, so its answer has to be there already.
        answers.push(PropertiesTesting::ModalAnswers::reject());
        button->clicked();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.seen.size() > seen; }, utils::testing::HangGuardMs))
            << title.toStdString();
        EXPECT_EQ(answers.seen.back().title, title);
        // The wait ends as soon as the dialog has been seen; this lets the work that follows its
        // closing run before the editor is checked.
        QApplication::processEvents();
        const boost::uuids::uuid added = order()[0];
        EXPECT_EQ(project.editor().mainWnd().currentObjectPropsEditor(), rowWidget(added)->propsEditor());
    }
    const std::vector<boost::uuids::uuid> ids = order();
    EXPECT_TRUE(rowWidget(ids[0])->property("editing").toBool());
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(rowOrder(), ids);
    Plm::Preview2::SceneSequence* sequence = scene().findObject(ids[0])->asSequence();
    Plm::Preview2::SceneVideo* video = scene().findObject(ids[1])->asVideo();
    Plm::Preview2::ScenePicture* picture = scene().findObject(ids[2])->asPicture();
    ASSERT_TRUE(sequence && video && picture);
    // Every picker was rejected, so no file had a say and these are the sizes and the rate that a
    // new object starts with.
    EXPECT_EQ(sequence->size(), glm::vec2(256.0f, 256.0f));
    EXPECT_EQ(sequence->fps(), 30.0f);
    EXPECT_EQ(video->size(), glm::vec2(256.0f, 256.0f));
    EXPECT_EQ(picture->size(), glm::vec2(128.0f, 128.0f));
    EXPECT_FALSE(picture->isRectOnly());
    EXPECT_TRUE(scene().findObject(ids[3])->asCurrentParticles());
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetSequence*>(rowWidget(ids[0])));
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetVideo*>(rowWidget(ids[1])));
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetPicture*>(rowWidget(ids[2])));

    // The path shows once set, at the next refresh.
    EXPECT_EQ(rowText(ids[2]), "");
    // Written straight to the model, which does not touch the row; the text changes only with the
    // syncScene call that follows.
    picture->setPath("pics/a.png");
    project.layout().syncScene();
    EXPECT_EQ(rowText(ids[2]), "pics/a.png");

    // "Add current particles" twice: two current-effect rows at the end.
    tree().headerWidget()->currentParticlesButton()->clicked();
    tree().headerWidget()->currentParticlesButton()->clicked();
    // Three media, the original current-effect object and two more make six; the new ones take
    // indexes 4 and 5, behind the original at 3.
    ASSERT_EQ(order().size(), 6u);
    EXPECT_EQ(rowOrder(), order());
    EXPECT_TRUE(scene().findObject(order()[4])->asCurrentParticles());
    EXPECT_TRUE(scene().findObject(order()[5])->asCurrentParticles());

    tree().resize(320, 240);
    // The image is only saved for viewing; nothing is compared with it.
    WindowTesting::saveScreenshot(tree().grab().toImage(), CORVANE_SCREENSHOT_DIR, "scene_tree");
}

// A new object's row is the edited one: it carries the selection as well as the editing frame,
// however it was added, also while another row was selected.
TEST_F(SceneTreeTest, ANewRowIsSelectedWhereItsEditingFrameIs)
{
    // Added to the project but not opened, so that it can be dragged into the scene of the open
    // effect.
    const boost::filesystem::path other = project.addEffect("other");
    const boost::filesystem::path projectPath = project.editor().project().projectModel()->path();
    // Runs the action and returns the id that was not in the order before. Comparing whole lists
    // matters because the new object's place differs: a picture goes first, current particles
    // last, a dropped effect after its target. A nil id means that nothing was added.
    const auto added = [&](const std::function<void()>& add) {
        const std::vector<boost::uuids::uuid> before = order();
        add();
        QApplication::processEvents();
        for (const boost::uuids::uuid& id : order()) {
            if (std::find(before.begin(), before.end(), id) == before.end()) {
                return id;
            }
        }
        return boost::uuids::uuid{};
    };
    struct Case {
        const char* way;
        std::function<void()> add;
    };
    // The actions are stored as functions and run inside the loop, so each one sees the order left
    // by the case before it.
    const Case cases[] = {
        {"picture button",
         [&] {
             // The picture's row opens a file picker, so this way of adding needs an answer; the
             // other two queue none.
             answers.push(PropertiesTesting::ModalAnswers::reject());
             tree().headerWidget()->pictureButton()->clicked();
             // An ASSERT inside a lambda leaves only the lambda. After a failure the test goes on
             // and reports again at the checks below.
             ASSERT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, utils::testing::HangGuardMs));
         }},
        {"current particles button", [&] { tree().headerWidget()->currentParticlesButton()->clicked(); }},
        {"effect dropped",
         [&] {
             QMimeData effects;
             // The project's own path goes into the payload, since effects from another project
             // are refused.
             effects.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath, {other}));
             ASSERT_TRUE(drop(effects, rowCentre(order()[0])));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // The user had clicked the first row.
        const boost::uuids::uuid clicked = order()[0];
        // A real click, unlike select(), also makes the row current and edited. That gives the new
        // row something to take over.
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, rowCentre(clicked));
        ASSERT_EQ(tree().selectedItems(), QList<QTreeWidgetItem*>{tree().findRow(clicked)->item});

        const boost::uuids::uuid id = added(c.add);
        // Catches the nil id from added() before the row is used.
        ASSERT_NE(tree().findRow(id), nullptr);
        EXPECT_EQ(project.editor().mainWnd().currentObjectPropsEditor(), rowWidget(id)->propsEditor());
        EXPECT_TRUE(rowWidget(id)->property("editing").toBool());
        // Editing has to move, not spread: the clicked row gives up its frame when the new one
        // gets it.
        EXPECT_FALSE(rowWidget(clicked)->property("editing").toBool());
        EXPECT_EQ(tree().selectedItems(), QList<QTreeWidgetItem*>{tree().findRow(id)->item});
        // Selection and current item are separate states in Qt, and the keyboard starts from the
        // current item, so both are checked.
        EXPECT_EQ(tree().currentItem(), tree().findRow(id)->item);
    }
}

// By keys: the list is a Tab stop; the arrows select a row and make its editor the current one as
// a click does, Ctrl+Up and Ctrl+Down move the object in the draw order, Delete deletes it, and the
// keyboard's context menu offers the selected row's entries.
TEST_F(SceneTreeTest, TheArrowsSelectRowsCtrlArrowsMoveThemAndDeleteDeletes)
{
    EXPECT_EQ(tree().focusPolicy(), Qt::StrongFocus);
    tree().headerWidget()->currentParticlesButton()->clicked();
    tree().headerWidget()->currentParticlesButton()->clicked();
    const std::vector<boost::uuids::uuid> ids = order();
    ASSERT_EQ(ids.size(), 3u);
    QWidget* window = tree().window();
    // A widget has focus only while its window is the active one. setActiveWindow sets that inside
    // the application even where no window manager answers activateWindow.
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    tree().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tree().hasFocus());
    // Starts on the header, so the first Down lands on the first object's row and the second Down
    // on ids[1], the row moved below.
    tree().setCurrentItem(tree().headerRowItem());

    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(tree().currentItem(), tree().findRow(ids[0])->item);
    EXPECT_EQ(project.editor().mainWnd().currentObjectPropsEditor(), rowWidget(ids[0])->propsEditor());
    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(project.editor().mainWnd().currentObjectPropsEditor(), rowWidget(ids[1])->propsEditor());

    // Each entry starts from the order left by the one before. The object ids[1] goes from place 1
    // to 2, stays there, returns to 1, goes to 0 and stays, so both ends are tried once without
    // room to move.
    const struct {
        Qt::Key key;
        std::vector<boost::uuids::uuid> order;
    } moves[] = {
        {Qt::Key_Down, {ids[0], ids[2], ids[1]}},
        {Qt::Key_Down, {ids[0], ids[2], ids[1]}}, // already last
        {Qt::Key_Up, {ids[0], ids[1], ids[2]}},
        {Qt::Key_Up, {ids[1], ids[0], ids[2]}},
        {Qt::Key_Up, {ids[1], ids[0], ids[2]}}, // already first
    };
    for (const auto& move : moves) {
        QTest::keyClick(&tree(), move.key, Qt::ControlModifier);
        EXPECT_EQ(order(), move.order) << move.key;
        EXPECT_EQ(rowOrder(), order());
        EXPECT_EQ(tree().currentItem(), tree().findRow(ids[1])->item) << "the moved row stays selected";
    }

    // The keyboard's context menu of the selected row.
    QStringList offered;
    // A menu may run its own event loop and hold up the sendEvent call below. The timer fires in
    // whichever loop is running, so it can read the popup and close it from within.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&offered, &poll] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Stopped before the entries are read, so a further tick cannot append them a second
            // time.
            poll.stop();
            for (QAction* action : menu->actions()) {
                offered << action->text();
            }
            menu->close();
        }
    });
    poll.start();
    const QRect current = tree().visualItemRect(tree().currentItem());
    // Takes the position in the viewport and the same point on the screen, where a menu is placed.
    // The keyboard reason tells the tree that no mouse asked for it.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, current.center(), tree().viewport()->mapToGlobal(current.center()));
    QApplication::sendEvent(&tree(), &menuKey);
    ASSERT_TRUE(QTest::qWaitFor([&offered] { return !offered.isEmpty(); }, utils::testing::HangGuardMs));
    // The empty string is the text of the separator action in the real menu; menuTexts() writes
    // "-" for the same place.
    EXPECT_EQ(offered, (QStringList{"Make invisible", "", "Delete"}));

    // A desktop gives the window back its focus once the menu is gone.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(tree().hasFocus());
    QTest::keyClick(&tree(), Qt::Key_Delete);
    // The moves left ids[1] first, so deleting it leaves ids[0] and ids[2] in their original
    // order.
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[0], ids[2]}));
}

TEST_F(SceneTreeTest, HidingAnObjectSwitchesItsButtonsAndMenuEntry)
{
    // No answer is queued for the new row's picker, because nothing in this test runs the event
    // loop from which it would open.
    tree().addPicture();
    const boost::uuids::uuid id = order()[0];
    Ple::Preview::TreeWidgetBase* row = rowWidget(id);
    ASSERT_TRUE(row);
    select(id);
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Make invisible", "-", "Delete"}));
    EXPECT_TRUE(row->invisibleButton()->isHidden());

    // The button names follow the state they show: clicking the visible button hides the object,
    // and clicking the invisible one brings it back.
    row->visibleButton()->clicked();
    EXPECT_FALSE(scene().findObject(id)->isVisible());
    row = rowWidget(id);
    EXPECT_FALSE(row->invisibleButton()->isHidden()) << "shown without hovering";
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Make visible", "-", "Delete"}));

    row->invisibleButton()->clicked();
    EXPECT_TRUE(scene().findObject(id)->isVisible());
    EXPECT_TRUE(rowWidget(id)->invisibleButton()->isHidden());

    // The menu's actions work on the selection.
    tree().actionList()[2]->trigger();
    // Index 2 of actionList() is the visibility switch, so a change in the order of that list has
    // to be carried over here. The object was visible again, and one trigger hides it.
    EXPECT_FALSE(scene().findObject(id)->isVisible());
    tree().deleteAction()->trigger();
    // The object must leave the scene as well as the tree; either one alone would leave a row
    // without an object or the reverse.
    EXPECT_EQ(scene().findObject(id), nullptr);
    EXPECT_EQ(tree().findRow(id), nullptr);
    EXPECT_EQ(rowOrder(), order());
}

TEST_F(SceneTreeTest, DraggedRowsLandAfterTheTargetFirstOnTheHeaderAndLastBelowTheRows)
{
    tree().addPicture();
    tree().addPicture();
    tree().addPicture();
    const std::vector<boost::uuids::uuid> ids = order(); // p3 p2 p1 current
    ASSERT_EQ(ids.size(), 4u);

    const auto dragData = [](const std::vector<boost::uuids::uuid>& dragged) {
        auto data = std::make_unique<QMimeData>();
        // Writes the list with the function behind encodeSceneObjectIds. The returned pointer owns
        // the data, which has to live until drop() has sent its last event.
        data->setData(Tree2Wnd::SceneIdsMimeType, Ple::SchemeDrag::writeIdList(dragged));
        return data;
    };
    // The last row onto the header: first.
    auto data = dragData({ids[3]});
    // A drop on the header means "before every row": from p3 p2 p1 current, dragging the last
    // gives current p3 p2 p1.
    ASSERT_TRUE(drop(*data, tree().visualItemRect(tree().headerRowItem()).center()));
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[3], ids[0], ids[1], ids[2]}));
    EXPECT_EQ(rowOrder(), order());

    // The first row below the rows: last.
    data = dragData({ids[3]});
    // Two pixels above the viewport's lower edge. This has to be empty space below the last row;
    // with a list long enough to fill the viewport it would hit a row instead.
    ASSERT_TRUE(drop(*data, QPoint(10, tree().viewport()->height() - 2)));
    EXPECT_EQ(order(), ids);
    EXPECT_EQ(rowOrder(), order());

    // Two rows onto another: directly after it in their dragged order; onto itself: no change.
    data = dragData({ids[0], ids[1]});
    ASSERT_TRUE(drop(*data, rowCentre(ids[2])));
    // Dragging p3 and p2 onto p1 gives p1 p3 p2 current: the pair keeps its own order and lands
    // between the target and the row that followed it.
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[2], ids[0], ids[1], ids[3]}));
    EXPECT_EQ(rowOrder(), order());
    data = dragData({ids[0]});
    ASSERT_TRUE(drop(*data, rowCentre(ids[0])));
    // A row dropped on itself is accepted as a drag, yet the order must come out as it went in.
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[2], ids[0], ids[1], ids[3]}));

    // Each row's widget is the one made for its place, and its text is the object's.
    for (const boost::uuids::uuid& id : order()) {
        // An item taken out of a QTreeWidget loses the widget set on it, so reordering rows can
        // leave them blank. Each item must show exactly the widget that the tree's own record
        // names.
        EXPECT_EQ(tree().itemWidget(tree().findRow(id)->item, 0), rowWidget(id));
    }
}

TEST_F(SceneTreeTest, EffectsFromTheSameProjectDropInAfterTheTargetRelativeToTheEditedEffect)
{
    const boost::filesystem::path other1 = project.addEffect("other1");
    const boost::filesystem::path other2 = project.addEffect("other2");
    const boost::filesystem::path projectPath = project.editor().project().projectModel()->path();
    tree().addPicture();
    const std::vector<boost::uuids::uuid> ids = order(); // picture current
    ASSERT_EQ(ids.size(), 2u);

    // A folder among the effects refuses the whole drag; so does another project.
    QMimeData mixed;
    // The effect alone would be welcome; its parent folder in the same list makes the whole
    // payload refused, not just that entry.
    mixed.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath, {other1, other1.parent_path()}));
    EXPECT_FALSE(drop(mixed, rowCentre(ids[0])));
    QMimeData foreign;
    // The effect is the same acceptable one as before and only the project path differs, so the
    // refusal can come from nothing else.
    foreign.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath.parent_path() / "x.cvproj", {other1}));
    EXPECT_FALSE(drop(foreign, rowCentre(ids[0])));
    EXPECT_EQ(order(), ids);

    QMimeData effects;
    effects.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath, {other1, other2}));
    ASSERT_TRUE(drop(effects, rowCentre(ids[0])));
    // From picture, current and a drop on the picture, the expected order is picture, other1,
    // other2, current: the effects follow the target in the order of the payload.
    ASSERT_EQ(order().size(), 4u);
    EXPECT_EQ(order()[0], ids[0]);
    EXPECT_EQ(order()[3], ids[1]);
    Plm::Preview2::SceneParticles* first = scene().findObject(order()[1])->asParticles();
    Plm::Preview2::SceneParticles* second = scene().findObject(order()[2])->asParticles();
    ASSERT_TRUE(first && second);
    // The path is stored relative to the edited effect, whose folder holds the dropped one, so the
    // file name is all that remains.
    EXPECT_EQ(first->path(), other1.filename());
    EXPECT_EQ(second->path(), other2.filename());
    EXPECT_EQ(rowOrder(), order());
    EXPECT_EQ(rowText(order()[1]), QString::fromStdString(other1.filename().string()));
}

TEST_F(SceneTreeTest, StaleRowsGoAndTheOtherRowsKeepTheirItemsInOrder)
{
    for (int i = 0; i < 4; ++i) {
        tree().addPicture();
    }
    const std::vector<boost::uuids::uuid> ids = order(); // p4 p3 p2 p1 current
    ASSERT_EQ(ids.size(), 5u);
    // The rows are copied, not pointed to, because the tree's own records change during the
    // refresh. The copies are used only to compare pointers later.
    std::map<boost::uuids::uuid, Tree2Wnd::ObjectRow> before;
    for (const boost::uuids::uuid& id : ids) {
        before.emplace(id, *tree().findRow(id));
    }

    // The scene changes behind the tree's back: two objects go, one comes.
    scene().removeObject(ids[1]);
    scene().removeObject(ids[3]);
    auto picture = std::make_unique<Plm::Preview2::ScenePicture>("new.png", glm::vec2(8.0f));
    // Read before the move below hands the picture over and leaves the pointer empty.
    const boost::uuids::uuid added = picture->id();
    scene().addObject(std::move(picture));
    // Does more than its name says: it drops the rows of the two removed objects and also makes
    // one for the new picture, so five rows become 5 - 2 + 1 = 4.
    tree().removeStaleItems();

    EXPECT_EQ(rowOrder(), order());
    EXPECT_EQ(tree().rows().size(), 4u);
    EXPECT_EQ(tree().headerRowItem()->childCount(), 4);
    EXPECT_EQ(tree().findRow(ids[1]), nullptr);
    EXPECT_EQ(tree().findRow(ids[3]), nullptr);
    for (const boost::uuids::uuid& kept : {ids[0], ids[2], ids[4]}) {
        const Tree2Wnd::ObjectRow* row = tree().findRow(kept);
        ASSERT_NE(row, nullptr);
        // Compared by pointer, because a rebuilt item could look the same while its selection and
        // widget had been lost.
        EXPECT_EQ(row->item, before.at(kept).item) << "kept, not made anew";
        EXPECT_EQ(row->widget, before.at(kept).widget);
        EXPECT_EQ(tree().itemWidget(row->item, 0), row->widget);
    }
    ASSERT_NE(tree().findRow(added), nullptr);
    EXPECT_NE(rowWidget(added), nullptr);
}

TEST_F(SceneTreeTest, TheVisibilityOfAnObjectNotInTheSceneChangesAndCommitsNothing)
{
    tree().addPicture();
    const boost::uuids::uuid id = order()[0];
    // Created after the picture was added, so a commit made by adding it is not counted.
    QSignalSpy commits(&project.editor().mainWnd(), &Ple::MainWnd::currentResourceCommitted);
    const boost::uuids::uuid revision = scene().revision();
    // A fresh random id matches no object in the scene.
    tree().setObjectVisible(boost::uuids::random_generator()(), false);
    EXPECT_EQ(commits.count(), 0);
    EXPECT_EQ(scene().revision(), revision);
    EXPECT_TRUE(scene().findObject(id)->isVisible());

    // The same call with a known id must commit exactly once, which shows that the spy does notice
    // commits and that the zero above means something.
    tree().setObjectVisible(id, false);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_FALSE(scene().findObject(id)->isVisible());
}

TEST_F(SceneTreeTest, RowsDraggedWithAPayloadThatDoesNotReadWholeMoveNothing)
{
    tree().addPicture();
    tree().addPicture();
    const std::vector<boost::uuids::uuid> ids = order(); // p2 p1 current
    ASSERT_EQ(ids.size(), 3u);
    QSignalSpy commits(&project.editor().mainWnd(), &Ple::MainWnd::currentResourceCommitted);
    // The ids are picked so that a successful move is visible: the last two objects in reverse,
    // brought to the front, change every place.
    const QByteArray good = Ple::Preview::encodeSceneObjectIds({ids[2], ids[1]});
    QByteArray cut = Ple::Preview::encodeSceneObjectIds({ids[2], ids[1]});
    // Ten bytes are five characters of the second id. The first id still reads whole, so a reader
    // that kept it would move ids[2].
    cut.chop(10);
    QByteArray withText;
    {
        QDataStream stream(&withText, QIODevice::WriteOnly);
        // The second string reads without a stream error and fails only as an id, unlike the cut
        // payload, where the stream itself fails.
        stream << QString::fromStdString(boost::uuids::to_string(ids[2])) << QString("not an id");
    }
    const struct {
        const char* what;
        QByteArray payload;
    } cases[] = {
        {"an element cut short after an id", cut},
        {"an id and a text that is none", withText},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setData(Tree2Wnd::SceneIdsMimeType, c.payload);
        const QPoint target = tree().visualItemRect(tree().headerRowItem()).center();
        // After a refused move, drop() sends no drop event, so up to here only enter and move have
        // run.
        EXPECT_FALSE(drop(data, target)) << c.what;
        // Dropped all the same.
        QDropEvent dropEvent(QPointF(target), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree().viewport(), &dropEvent);
        EXPECT_EQ(order(), ids) << c.what;
        EXPECT_EQ(commits.count(), 0) << c.what;
    }
    EXPECT_EQ(rowOrder(), order());

    // The whole list moves.
    QMimeData data;
    data.setData(Tree2Wnd::SceneIdsMimeType, good);
    ASSERT_TRUE(drop(data, tree().visualItemRect(tree().headerRowItem()).center()));
    // Dropping current and p1 on the header turns p2 p1 current into current p1 p2. Two rows moved
    // together make a single commit.
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[2], ids[1], ids[0]}));
    EXPECT_EQ(commits.count(), 1);
}

} // namespace SceneTreeTests

// ---- Scene objects' editors ----
// The property editors of the preview scene's objects, reached as a user reaches them: through the
// rows of the "Preview Scene" tree in the main window with the real preview and properties panel.

namespace SceneObjectEditorsTests {

namespace fs = boost::filesystem;
using Ple::Preview::Tree2Wnd;
using PropertiesTesting::ModalAnswers;

// The rows under a property (or the panel's top level for null) as "label" or "label(child,...)".
QStringList rowTree(const QList<QtProperty*>& rows)
{
    QStringList result;
    for (QtProperty* row : rows) {
        // Children are rendered first by the same function, so nesting of any depth ends up in
        // brackets. A "Center" row with x and y gives "Center(x,y)", and a row without children
        // keeps its bare label.
        const QStringList children = rowTree(row->subProperties());
        result << (children.isEmpty() ? row->propertyName()
                                      : row->propertyName() + "(" + children.join(",") + ")");
    }
    return result;
}

// Debug lines written while it lives.
class DebugLines {
public:
    DebugLines()
    {
        // Qt takes a plain function as its message handler, so the lambda cannot capture this and
        // reaches the list through a static pointer. The pointer is set before the handler is
        // installed, and only one object of this class may live at a time.
        lines_ = &lines;
        // Collects messages of every type and does not pass them on, so nothing reaches the
        // previous handler while the object lives.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            lines_->append(text);
        });
    }
    ~DebugLines()
    {
        // The handler goes first and the pointer after it; the other way round, a message in
        // between would be appended through null.
        qInstallMessageHandler(previous_);
        lines_ = nullptr;
    }
    // The prefix is used as a regular expression anchored at the start of the line, so callers
    // have to escape brackets and may use patterns for changing parts such as addresses.
    QStringList starting(const QString& prefix) const { return lines.filter(QRegularExpression("^" + prefix)); }

    QStringList lines;

private:
    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_;
};

// Drives the property rows through the panel's managers and compares them with the scene objects.
// A test usually adds an object, activates its row to get its editor, resets the commit counter
// and then changes either a row or the model.
class SceneObjectEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
        // The stand-in resource window stores nothing: each commit becomes an undo step here.
        resource()->commit();
        // The signal is both counted and answered with a commit on the resource. Without that
        // commit, undo() would have no step to return to.
        QObject::connect(&mainWnd(), &Ple::MainWnd::currentResourceCommitted, [this] {
            ++commits;
            resource()->commit();
        });
        tree().setFixedWidth(320);
        // What the main window tells the panel when the resource window opens the effect.
        browser().onCurrentResourceParentPathChanged(effect.parent_path());
    }

    Plm::ProjectResource* resource() { return project.editor().handler(effect)->resource(); }
    Ple::MainWnd& mainWnd() { return project.editor().mainWnd(); }
    Ple::PropertyBrowser& browser() { return project.editor().browser(); }
    Tree2Wnd& tree() { return *dynamic_cast<Tree2Wnd*>(project.layout().sceneTree()); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }
    // The id must be in the scene, since the result of the lookup is dereferenced.
    Plm::Preview2::SceneObject& object(const boost::uuids::uuid& id) { return *scene().findObject(id); }

    // Adds an object with the header button; its new row opens the file row's picker, which the
    // answer handles. The object's id.
    boost::uuids::uuid add(Ple::GraphicsButtonWidget* button,
                           std::vector<ModalAnswers::Answer> toPush = {ModalAnswers::reject()})
    {
        // Both counts are taken before the click, so the object and the dialog are recognised as
        // new whatever the test did earlier.
        const size_t before = scene().order().size();
        const size_t seen = answers.seen.size();
        for (ModalAnswers::Answer& answer : toPush) {
            answers.push(std::move(answer));
        }
        button->clicked();
        // An EXPECT, because an ASSERT needs a function that returns nothing and this one returns
        // the id.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.seen.size() > seen; }, utils::testing::HangGuardMs))
            << "no picker opened";
        // The wait ends with the first dialog. When a second answer was pushed, its dialog may
        // still be to come, and the caller has to wait for the final effect itself.
        QApplication::processEvents();
        EXPECT_EQ(scene().order().size(), before + 1);
        // Media objects go in at the front, so the first id is the new one.
        return scene().order().ids()[0];
    }
    boost::uuids::uuid addPicture() { return add(tree().headerWidget()->pictureButton()); }

    Ple::Preview::SceneObjectEditor* editorOf(const boost::uuids::uuid& id)
    {
        // Null for a row widget of another kind, but the row itself must exist.
        auto* row = dynamic_cast<Ple::Preview::TreeWidgetObject*>(tree().findRow(id)->widget);
        return row ? row->objectEditor() : nullptr;
    }
    // Activates the object's row and returns its editor as the kind asked for, checking that the
    // panel now shows that very editor. The reference lasts only as long as the row: deleting the
    // object destroys the editor as well.
    template <typename Editor>
    Editor& activate(const boost::uuids::uuid& id)
    {
        tree().activateRow(*tree().findRow(id));
        QApplication::processEvents();
        auto* editor = dynamic_cast<Editor*>(editorOf(id));
        EXPECT_NE(editor, nullptr);
        EXPECT_EQ(browser().object(), editor);
        return *editor;
    }

    // Setting a value through a manager sends the same change signals as typing in the panel, so
    // the editor reacts as it does to a user.
    QtDoublePropertyManager& doubles() { return *browser().doubleManager(); }
    // Goes through the project, not the resource, and then runs pending events so that the rows
    // and the view have caught up when the test reads them.
    void undo()
    {
        project.editor().project().undo(effect);
        QApplication::processEvents();
    }
    void redo()
    {
        project.editor().project().redo(effect);
        QApplication::processEvents();
    }

    WindowTesting::PreviewProject project{WindowTesting::PreviewProject::Compile::No, &Tree2Wnd::make};
    ModalAnswers answers;
    fs::path effect;
    // Counts commits since the last reset. Tests set it to 0 right before the step they measure,
    // because adding objects may commit too.
    int commits = 0;
};

TEST_F(SceneObjectEditorsTest, EachKindShowsItsRowsInOrderWithTheirToolTips)
{
    struct Case {
        const char* kind;
        std::function<boost::uuids::uuid()> add;
        QStringList rows;
        std::map<QString, QString> tips;
    };
    // Read before the loop adds media at the front, after which the first id would be another
    // object.
    const boost::uuids::uuid current = scene().order().ids()[0];
    // Row lists are in the form made by rowTree(). In "Frame type(Image path)" the path is a child
    // of the frame type. The add functions run only when their case comes up.
    const Case cases[] = {
        {"particles", [&] { return current; },
         {"Position(x,y,z)", "Rotation angle", "Path"},
         {{"Position", "Position of the effect."},
          {"Rotation angle", "Rotation angle around Z axis. In degrees."},
          {"Path", "Relative path to effect file."}}},
        {"picture", [&] { return addPicture(); },
         {"Center(x,y)", "Size(x,y)", "Rotation", "Frame type(Image path)"},
         {{"Center", "Picture center position."}, {"Size", "Picture size."}, {"Rotation", "Rotation angle in degrees."}}},
        {"sequence", [&] { return add(tree().headerWidget()->sequenceButton()); },
         {"Center(x,y)", "Size(x,y)", "Rotation", "FPS", "Loop", "Path"},
         {{"Center", "Sequence center position."},
          {"Size", "Sequence size."},
          {"Rotation", "Rotation angle in degrees."},
          {"Loop", "Loop sequence playback."},
          {"Path", "Path to sequence source. Select any image file from the sequence - other files with the same name "
                   "pattern (differing only by trailing number) will be detected automatically. You can also type a "
                   "folder path to use all images in that folder."}}},
        {"video", [&] { return add(tree().headerWidget()->videoButton()); },
         {"Center(x,y)", "Size(x,y)", "Rotation", "Loop", "Video path"},
         {{"Center", "Video center position."},
          {"Size", "Video size."},
          {"Rotation", "Rotation angle in degrees."},
          {"Loop", "Loop video playback."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const boost::uuids::uuid id = c.add();
        activate<Ple::Preview::SceneObjectEditor>(id);
        EXPECT_EQ(rowTree(browser().properties()), c.rows);
        for (QtProperty* row : browser().properties()) {
            const auto tip = c.tips.find(row->propertyName());
            // A row without an entry in the case's map must have an empty tool tip, so "FPS" and
            // "Frame type", for instance, are checked to have none.
            EXPECT_EQ(row->descriptionToolTip(), tip == c.tips.end() ? QString() : tip->second) << row->propertyName().toStdString();
        }
        EXPECT_EQ(mainWnd().currentObjectPropsEditor(), editorOf(id));
        EXPECT_TRUE(tree().findRow(id)->widget->property("editing").toBool());
    }
}

TEST_F(SceneObjectEditorsTest, ShowingAnObjectWritesAndCommitsNothing)
{
    const boost::uuids::uuid id = addPicture();
    // Taken after the picture is complete, so any later difference comes from showing it.
    const boost::uuids::uuid revision = object(id).revision();
    commits = 0;
    // Index 1 is the current-effect object behind the new picture. Going there and back makes the
    // picture's rows be built and filled again.
    activate<Ple::Preview::ParticlesEditor>(scene().order().ids()[1]);
    auto& editor = activate<Ple::Preview::PictureEditor>(id);
    // Filling rows sets their values, which raises the same change signals as an edit. The editor
    // must not take that for a user's change and write it back.
    editor.updatePropsFromModel();
    EXPECT_EQ(object(id).revision(), revision);
    EXPECT_EQ(commits, 0);
}

TEST_F(SceneObjectEditorsTest, AnEditedCenterMovesThePictureKeepsItsDepthAndIsOneUndoStep)
{
    const boost::uuids::uuid id = addPicture();
    // The picture's rows have only x and y for the centre, so a depth of 7 would be lost if the
    // editor built the position from its rows alone. The commit after it makes this state the one
    // that undo returns to.
    object(id).setPosition({0.0f, 0.0f, 7.0f});
    resource()->commit();
    auto& editor = activate<Ple::Preview::PictureEditor>(id);
    EXPECT_TRUE(dynamic_cast<Ple::Preview::ViewPicEd*>(project.layout().editor()));
    EXPECT_EQ(editor.sceneEditor(), project.layout().editor());

    // The picture, without its image, draws as red and grey checkers 128 units wide.
    const auto frame = [&] {
        // Asks for a redraw and runs one frame by hand before grabbing, so the image shows the
        // model as it is now and not an earlier frame.
        project.layout().requestRedraw();
        project.preview().frameTick();
        return project.view().grabFramebuffer();
    };
    const auto covered = [&](const QImage& image, float x, float y) {
        // Scene coordinates are mapped to a pixel, and a red value above 100 counts as the
        // picture's checkers rather than the background.
        return qRed(image.pixel(editor.sceneEditor()->mapFromScene(x, y).toPoint())) > 100;
    };
    QImage image = frame();
    // Centred on 0 with a width of 128, the picture spans x from -64 to 64, so -40 lies inside and
    // 90 outside. Moved to 40 it spans -24 to 104, and the two points change roles.
    ASSERT_TRUE(covered(image, -40.0f, 30.0f));
    ASSERT_FALSE(covered(image, 90.0f, 30.0f));

    commits = 0;
    doubles().setValue(editor.centerXRow(), 40.0);
    EXPECT_EQ(commits, 1);
    // Only x has changed; y and the depth without a row keep their values.
    EXPECT_EQ(object(id).position(), glm::vec3(40.0f, 0.0f, 7.0f));
    EXPECT_EQ(object(id).asPicture()->size(), glm::vec2(128.0f, 128.0f));
    image = frame();
    WindowTesting::saveScreenshot(image, CORVANE_SCREENSHOT_DIR, "picture_moved_by_its_row");
    EXPECT_FALSE(covered(image, -40.0f, 30.0f));
    EXPECT_TRUE(covered(image, 90.0f, 30.0f));

    // Undo and redo bring the picture and the rows along.
    undo();
    // One undo is enough to get from 40 back to 0, which shows that the edit made a single step.
    EXPECT_EQ(object(id).position().x, 0.0f);
    EXPECT_EQ(doubles().value(editor.centerXRow()), 0.0);
    EXPECT_TRUE(covered(frame(), -40.0f, 30.0f));
    redo();
    EXPECT_EQ(object(id).position().x, 40.0f);
    EXPECT_EQ(doubles().value(editor.centerXRow()), 40.0);
    EXPECT_TRUE(covered(frame(), 90.0f, 30.0f));
}

TEST_F(SceneObjectEditorsTest, AChangedRowWritesOnlyItsOwnValue)
{
    const boost::uuids::uuid picture = addPicture();
    auto& pictureEditor = activate<Ple::Preview::PictureEditor>(picture);
    // Values changed under the shown rows, which have not read them yet.
    object(picture).setPosition({5.0f, 6.0f, 0.0f});
    // The rows still show the old centre and 128 by 128. An editor that wrote all its rows on any
    // change would put those back over the values set here.
    object(picture).asPicture()->setSize({300.0f, 20.0f});
    commits = 0;
    doubles().setValue(pictureEditor.rotationRow(), 45.0);
    EXPECT_EQ(object(picture).rotation(), 45.0f);
    EXPECT_EQ(object(picture).position(), glm::vec3(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(object(picture).asPicture()->size(), glm::vec2(300.0f, 20.0f));
    EXPECT_EQ(commits, 1);
    // The edit's update pass shows them.
    EXPECT_EQ(doubles().value(pictureEditor.centerXRow()), 5.0);
    // The rows that were behind the model are filled from it after the edit, although none of them
    // was touched.
    EXPECT_EQ(doubles().value(pictureEditor.widthRow()), 300.0);

    const boost::uuids::uuid sequence = add(tree().headerWidget()->sequenceButton());
    auto& sequenceEditor = activate<Ple::Preview::SequenceEditor>(sequence);
    // The rate and the folder change under rows that still hold the old values; switching the loop
    // flag must leave both alone.
    object(sequence).asSequence()->setFps(24.0f);
    object(sequence).asSequence()->setDirPath("frames");
    browser().boolManager()->setValue(sequenceEditor.loopRow(), false);
    EXPECT_FALSE(object(sequence).asSequence()->flag());
    EXPECT_EQ(object(sequence).asSequence()->fps(), 24.0f);
    EXPECT_EQ(object(sequence).asSequence()->dirPath(), fs::path("frames"));
}

TEST_F(SceneObjectEditorsTest, RotationsAreStoredAndShownWithinAFullTurn)
{
    const boost::uuids::uuid picture = addPicture();
    const boost::uuids::uuid current = scene().order().ids()[1];
    auto& pictureEditor = activate<Ple::Preview::PictureEditor>(picture);
    doubles().setValue(pictureEditor.rotationRow(), -30.0);
    // A full turn is added or taken off: -30 + 360 = 330 here, and 400 - 360 = 40 below. The row
    // is corrected as well, so it shows the stored angle and not the one entered.
    EXPECT_EQ(object(picture).rotation(), 330.0f);
    EXPECT_EQ(doubles().value(pictureEditor.rotationRow()), 330.0);

    auto& particlesEditor = activate<Ple::Preview::ParticlesEditor>(current);
    doubles().setValue(particlesEditor.rotationRow(), 400.0);
    EXPECT_EQ(object(current).rotation(), 40.0f);
    EXPECT_EQ(doubles().value(particlesEditor.rotationRow()), 40.0);
}

TEST_F(SceneObjectEditorsTest, AParticlesObjectMovesInXAndYWithItsDepthAndPathReadOnly)
{
    const boost::uuids::uuid id = scene().order().ids()[0];
    // A depth other than zero, so the disabled z row can be seen to show the model's value and the
    // edits to leave it alone.
    object(id).setPosition({0.0f, 0.0f, 3.0f});
    auto& editor = activate<Ple::Preview::ParticlesEditor>(id);
    EXPECT_TRUE(dynamic_cast<Ple::Preview::ViewPartEd*>(project.layout().editor()));
    EXPECT_FALSE(editor.zRow()->isEnabled());
    EXPECT_FALSE(editor.pathRow()->isEnabled());
    EXPECT_EQ(doubles().value(editor.zRow()), 3.0);
    doubles().setValue(editor.xRow(), 12.5);
    doubles().setValue(editor.yRow(), -4.0);
    // Two edits, one per row: the second keeps the x written by the first.
    EXPECT_EQ(object(id).position(), glm::vec3(12.5f, -4.0f, 3.0f));
}

TEST_F(SceneObjectEditorsTest, AMoveInTheViewReachesTheRowsWithoutAnotherCommit)
{
    const boost::uuids::uuid particles = scene().order().ids()[0];
    auto& particlesEditor = activate<Ple::Preview::ParticlesEditor>(particles);
    auto* partEd = dynamic_cast<Ple::Preview::ViewPartEd*>(particlesEditor.sceneEditor());
    ASSERT_NE(partEd, nullptr);
    // What the view editor does on release: the object written and committed, then its signal.
    object(particles).setPosition({25.0f, -5.0f, 0.0f});
    // Reset after the model was written, since the view has made its own commit by the time it
    // sends the signal.
    commits = 0;
    // The editor must read the object again and stop there; committing once more would add a
    // second undo step for a single move.
    Q_EMIT partEd->contentChanged();
    EXPECT_EQ(doubles().value(particlesEditor.xRow()), 25.0);
    EXPECT_EQ(doubles().value(particlesEditor.yRow()), -5.0);
    EXPECT_EQ(commits, 0);

    const boost::uuids::uuid picture = addPicture();
    auto& pictureEditor = activate<Ple::Preview::PictureEditor>(picture);
    auto* picEd = dynamic_cast<Ple::Preview::ViewPicEd*>(pictureEditor.sceneEditor());
    ASSERT_NE(picEd, nullptr);
    EXPECT_EQ(project.layout().editor(), picEd);
    // The same path for a picture, this time through its size: the width and height rows must
    // follow the object, again without a commit.
    object(picture).asPicture()->setSize({300.0f, 20.0f});
    commits = 0;
    Q_EMIT picEd->contentChanged();
    EXPECT_EQ(doubles().value(pictureEditor.widthRow()), 300.0);
    EXPECT_EQ(doubles().value(pictureEditor.heightRow()), 20.0);
    EXPECT_EQ(commits, 0);
    // The particles editor's view editor went when its edit finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A view editor released with deleteLater goes only when its deferred deletion is delivered,
    // which the line above forces. After that the property editor must report null and not a
    // destroyed object.
    EXPECT_EQ(particlesEditor.sceneEditor(), nullptr);
}

TEST_F(SceneObjectEditorsTest, ARectOnlyPictureStaysRectOnlyWhenItsOtherRowsChange)
{
    const boost::uuids::uuid id = addPicture();
    // Set before the row is activated, because the rows are built for the mode that the picture
    // has at that moment.
    object(id).asPicture()->setRectOnly(true);
    auto& editor = activate<Ple::Preview::PictureEditor>(id);
    EXPECT_EQ(editor.imagePathRow(), nullptr);
    // No brackets follow the label: the frame type row has no "Image path" child, which matches
    // the null row above.
    EXPECT_EQ(rowTree(browser().properties()).last(), "Frame type");
    doubles().setValue(editor.widthRow(), 64.0);
    EXPECT_EQ(object(id).asPicture()->size().x, 64.0f);
    EXPECT_TRUE(object(id).asPicture()->isRectOnly());
    // Without a path row nothing opens.
    editor.focusProperty();
    // A picker would be an active modal widget; without a path row there must be none.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SceneObjectEditorsTest, AChosenImageSizesThePictureAndIsStoredRelativeToTheEffect)
{
    const fs::path image = effect.parent_path() / "wide.png";
    // Written before the object is added, because the picker has to find the file. Its size
    // differs from the default 128 by 128 in both directions.
    PreviewTesting::writeImage(image, Qt::red, 640, 480);
    // Two answers in the order of their dialogs: the file picker gets the image, and the message
    // box that comes after it gets Yes.
    const boost::uuids::uuid id = add(tree().headerWidget()->pictureButton(),
                                      {ModalAnswers::chooseFile(image), ModalAnswers::press(QMessageBox::Yes)});
    // The picker was the first thing the new picture's row offered.
    ASSERT_FALSE(answers.seen.empty());
    EXPECT_EQ(answers.seen.front().kind, "QFileDialog");
    // add() returns once the first dialog was seen, so the path may not be stored yet. If it never
    // is, the message lists the dialogs left without an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !object(id).asPicture()->path().empty(); }, utils::testing::HangGuardMs))
        << answers.unanswered.join(" | ").toStdString() << " seen " << answers.seen.size();
    EXPECT_EQ(object(id).asPicture()->path(), fs::path("wide.png"));
    EXPECT_EQ(object(id).asPicture()->size(), glm::vec2(640.0f, 480.0f));
    // No activation is needed: a new object's row is already the edited one. The cast is checked
    // because the editor's rows are used from here on.
    auto* editor = dynamic_cast<Ple::Preview::PictureEditor*>(editorOf(id));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(doubles().value(editor->widthRow()), 640.0);
    EXPECT_EQ(doubles().value(editor->heightRow()), 480.0);

    // A file the image reader cannot read keeps the size and still stores the path; so does what
    // is not a regular file, which is never read (a FIFO would hold the editor).
    QImage small(16, 8, QImage::Format_RGB32);
    // The FIFO gets the bytes of a valid PNG of 16 by 8. If the editor did read it, the size would
    // change from 640 by 480 and show the mistake.
    small.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buffer, "PNG"));
    UtilsTesting::FifoGuard fifo(effect.parent_path() / "pipe.png", png.toStdString());
    for (const char* unread : {"missing.png", "pipe.png"}) {
        SCOPED_TRACE(unread);
        // Sets the row directly, without a picker. The second name replaces the first, so each
        // turn checks a path that has really changed.
        browser().imagePathManager()->setValue(editor->imagePathRow(), unread);
        EXPECT_EQ(object(id).asPicture()->path(), fs::path(unread));
        EXPECT_EQ(object(id).asPicture()->size(), glm::vec2(640.0f, 480.0f));
    }
    // The size alone would not show an open that failed to decode, so the opens themselves are
    // counted.
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

TEST_F(SceneObjectEditorsTest, TheSequenceRateStaysWithinItsRangeAndItsRowsFollowTheModel)
{
    const boost::uuids::uuid id = add(tree().headerWidget()->sequenceButton());
    auto& editor = activate<Ple::Preview::SequenceEditor>(id);
    EXPECT_EQ(doubles().value(editor.fpsRow()), 30.0);
    doubles().setValue(editor.fpsRow(), 500.0);
    // The rate is held between 1 and 120: 500 becomes 120 here, and 0 becomes 1 below.
    EXPECT_EQ(object(id).asSequence()->fps(), 120.0f);
    doubles().setValue(editor.fpsRow(), 0.0);
    EXPECT_EQ(object(id).asSequence()->fps(), 1.0f);
    browser().boolManager()->setValue(editor.loopRow(), false);
    EXPECT_FALSE(object(id).asSequence()->flag());
    browser().directoryPathManager()->setValue(editor.pathRow(), "frames");
    EXPECT_EQ(object(id).asSequence()->dirPath(), fs::path("frames"));

    // A change made elsewhere reaches the rows with the next refresh (the object's revision).
    object(id).asSequence()->setFps(24.0f);
    // The model was changed without a commit or signal, so the row still shows the old rate until
    // this pass compares the object with what the editor last read.
    mainWnd().updateAllWindows();
    EXPECT_EQ(doubles().value(editor.fpsRow()), 24.0);
}

TEST_F(SceneObjectEditorsTest, TheVideoEditorOpensItsPickerAndWritesItsDebugLines)
{
    const boost::uuids::uuid id = add(tree().headerWidget()->videoButton());
    EXPECT_EQ(answers.seen.back().kind, "QFileDialog");
    auto* editor = dynamic_cast<Ple::Preview::VideoEditor*>(editorOf(id));
    ASSERT_NE(editor, nullptr);

    // Created after the video was added, so the lines from building its rows the first time are
    // not among those counted.
    DebugLines debug;
    browser().videoPathManager()->setValue(editor->pathRow(), "clip.mp4");
    EXPECT_EQ(object(id).asVideo()->path(), fs::path("clip.mp4"));
    EXPECT_EQ(debug.starting("\\[VideoEditor\\] onPropertyChanged: \"Video path\" disableChangeReaction_= false").size(),
              1);
    EXPECT_EQ(debug.starting("\\[VideoEditor\\] updateModelFromProps: path from props = \"clip.mp4\"").size(), 1);
    // At least one, not exactly one, because the rows may be filled more than once after an edit;
    // the two lines above belong to the edit itself and must appear once.
    EXPECT_GE(debug.starting("\\[VideoEditor\\] updatePropsFromModel: path from model = \"clip.mp4\"").size(), 1);

    // Showing another object drops the rows; showing the video again builds and connects them.
    activate<Ple::Preview::ParticlesEditor>(scene().order().ids()[1]);
    // Moving to another object takes the video's rows down exactly once. The editor itself stays
    // with its tree row, so the pointer can be used again below.
    EXPECT_EQ(debug.starting("\\[VideoEditor\\] deinitPropertiesImpl called, this= 0x").size(), 1);
    activate<Ple::Preview::VideoEditor>(id);
    // Exactly one line, which shows that the rows were connected once on return. The addresses
    // differ from run to run and are matched as hexadecimal digits; the closing $ allows nothing
    // after them.
    EXPECT_EQ(
        debug.starting("\\[VideoEditor\\] initPropertiesImpl: connect doubleMan= true videoPathMan= true "
                       "videoPathMan addr= 0x[0-9a-f]+ this= 0x[0-9a-f]+$")
            .size(),
        1);

    // focusProperty opens the "Video path" picker.
    const size_t seen = answers.seen.size();
    // Queued before focusProperty is called, since the picker it opens is modal and waits for an
    // answer.
    answers.push(ModalAnswers::reject());
    editor->focusProperty();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.seen.size() > seen; }, utils::testing::HangGuardMs));
    EXPECT_EQ(answers.seen.back().kind, "QFileDialog");
}

TEST_F(SceneObjectEditorsTest, AnEditorWhoseObjectIsGoneChangesNothing)
{
    const boost::uuids::uuid id = addPicture();
    auto& editor = activate<Ple::Preview::PictureEditor>(id);
    // A QPointer becomes null when its object is destroyed, so the end of the editor can be
    // checked without touching the reference, which no longer refers to anything after the
    // deletion.
    QPointer<Ple::Preview::PictureEditor> watched(&editor);
    tree().deleteObject(id);
    QApplication::processEvents();
    // Both passes are needed: the first runs the updates that follow the deletion, and this one
    // delivers deferred deletions, which processEvents does not reliably do outside a running
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The row and its editor went with the object; the panel is empty.
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(browser().object(), nullptr);
    // The main window must forget the editor as well as the panel; a pointer left in either would
    // refer to a destroyed object.
    EXPECT_EQ(mainWnd().currentObjectPropsEditor(), nullptr);
}

} // namespace SceneObjectEditorsTests

} // namespace
