// The "Preview Scene" list in the real preview: rows follow the scene's draw order, the header's
// and the rows' buttons, the context menu, row reordering and effects dropped from the project.
#include "preview/scene/scene_object_ids.h"
#include "preview/scene/tree2_wnd.h"
#include "preview/scene/tree_widget_rows.h"

#include "common/documents/project.h"
#include "common/properties/object_props_editor.h"
#include "common/properties/testing/editor_project.h"
#include "common/properties/testing/modal_answers.h"
#include "common/shell/main_wnd.h"
#include "common/scheme/edit/drag_data.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/path_list.h"
#include "preview/window/layout2_wnd.h"
#include "window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/scene_object.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

using Ple::Preview::Tree2Wnd;

namespace {

// Constructing one makes Layout2Wnd build its scene tree with Tree2Wnd::make; the struct itself
// holds no state.
struct RegisterTree {
    RegisterTree() { Ple::Preview::Layout2Wnd::setSceneTreeMaker(&Tree2Wnd::make); }
};

// Each test gets a project with one open effect. The helpers fetch the tree, scene and rows anew
// on every call, so they stay right after an edit has rebuilt rows.
class SceneTreeTest : public ::testing::Test {
protected:
    // The effect path must be set before scene() or order() is used, since both look the scene up
    // by it. The fixed width keeps the row rectangles that the mouse and drop positions come from
    // independent of the window's layout.
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
        tree().setFixedWidth(320);
    }

    // The cast relies on the maker set by the registered member: the layout's scene tree has to be
    // a Tree2Wnd.
    Tree2Wnd& tree() { return *dynamic_cast<Tree2Wnd*>(project.layout().sceneTree()); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }
    // Returns a copy, so a test can keep it as a snapshot and compare it with the order after an
    // edit.
    std::vector<boost::uuids::uuid> order() { return scene().order().ids(); }

    // The object ids of the header's children, top to bottom.
    std::vector<boost::uuids::uuid> rowOrder()
    {
        std::vector<boost::uuids::uuid> ids;
        QTreeWidgetItem* header = tree().headerRowItem();
        for (int i = 0; i < header->childCount(); ++i) {
            // A child without a row entry adds a nil id instead of being skipped, so a comparison
            // with order() fails at that place rather than on a shorter list.
            const Tree2Wnd::ObjectRow* row = tree().findRow(header->child(i));
            ids.push_back(row ? row->objectId : boost::uuids::uuid{});
        }
        return ids;
    }

    // Don't keep the pointer over a reorder: syncWithScene gives a moved row a new widget.
    Ple::Preview::TreeWidgetBase* rowWidget(const boost::uuids::uuid& id)
    {
        const Tree2Wnd::ObjectRow* row = tree().findRow(id);
        return row ? row->widget : nullptr;
    }

    // The text for a missing row differs from the empty text that a picture without a path shows.
    QString rowText(const boost::uuids::uuid& id)
    {
        auto* row = dynamic_cast<Ple::Preview::TreeWidgetObject*>(rowWidget(id));
        return row ? row->textLabel()->text() : QString("<no row>");
    }

    // contextMenuActions marks a separator with a null entry, which appears here as a dash.
    std::vector<QString> menuTexts()
    {
        std::vector<QString> texts;
        for (QAction* action : tree().contextMenuActions()) {
            texts.push_back(action ? action->text() : QString("-"));
        }
        return texts;
    }

    // Selects without clicking: itemClicked is not emitted, so the row is not activated and the
    // current properties editor stays. The object must have a row.
    void select(const boost::uuids::uuid& id)
    {
        tree().clearSelection();
        tree().findRow(id)->item->setSelected(true);
    }

    // Sends a drag over and a drop of the data at the position; whether the drag was accepted.
    bool drop(QMimeData& data, const QPoint& pos)
    {
        // The events go to the viewport, whose coordinates the positions are in. Qt hands moves
        // and drops to the widget that accepted the enter event, so the enter has to come first.
        QWidget* viewport = tree().viewport();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // The move event carries the answer of Tree2Wnd::dragMoveEvent. As in a real drag, the
        // drop is sent only if that answer was yes.
        const bool accepted = move.isAccepted();
        if (accepted) {
            QDropEvent dropEvent(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &dropEvent);
        }
        return accepted;
    }

    // Given in viewport coordinates, as itemAt in the tree's drop handling expects.
    QPoint rowCentre(const boost::uuids::uuid& id) { return tree().visualItemRect(tree().findRow(id)->item).center(); }

    // Has to stay above project: members are constructed in declaration order, and the maker must
    // be set before a layout is built.
    RegisterTree registered;
    WindowTesting::PreviewProject project;
    // A new medium's row opens its file picker.
    PropertiesTesting::ModalAnswers answers;
    boost::filesystem::path effect;
};

// A fresh effect's scene already holds one object, the current effect, and the tree shows it
// without any edit.
TEST_F(SceneTreeTest, ANewEffectListsTheHeaderAndItsCurrentEffectRow)
{
    ASSERT_NE(tree().headerWidget(), nullptr);
    EXPECT_EQ(tree().objectName(), "SceneTree");
    EXPECT_EQ(tree().headerWidget()->titleLabel()->text(), "Preview Scene");
    // Asserted, not just expected, because the lines below read element 0.
    ASSERT_EQ(order().size(), 1u);
    EXPECT_EQ(rowOrder(), order());
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetCurrentParticles*>(rowWidget(order()[0])));
    EXPECT_EQ(rowText(order()[0]), "CURRENT EFFECT");

    tree().clearSelection();
    // With only the header selected, the menu holds the add actions alone. Visibility and Delete
    // need an object row, and the header has none.
    tree().headerRowItem()->setSelected(true);
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Add picture", "Add video", "Add image sequence",
                                                 "Add particles from project", "Add current particles"}));
    // Delete with the header selected removes nothing.
    tree().deleteAction()->trigger();
    // actionDelete looks each selected item up with findRow, which knows no header, so nothing is
    // removed.
    EXPECT_EQ(order().size(), 1u);
    EXPECT_EQ(tree().deleteAction()->shortcut(), QKeySequence(QKeySequence::Delete));
}

// Follows three media from the header's buttons to their objects and rows, then adds
// current-effect rows, which go to the other end of the list.
TEST_F(SceneTreeTest, AddedMediaGoFirstWithTheirSizesAndRowKinds)
{
    // Each new row is activated and opens the picker of its file, as a user adds one at a time.
    const std::pair<Ple::GraphicsButtonWidget*, QString> adds[] = {
        {tree().headerWidget()->pictureButton(), "Select image"},
        {tree().headerWidget()->videoButton(), "Select video"},
        {tree().headerWidget()->sequenceButton(), "Select image from sequence"},
    };
    for (const auto& [button, title] : adds) {
        // The count before the click tells a newly opened picker from those of earlier passes.
        const size_t seen = answers.seen.size();
        // The answer is queued before the click because the picker is modal: once it is open, the
        // test cannot go on until it is closed.
        answers.push(PropertiesTesting::ModalAnswers::reject());
        button->clicked();
        // The click only schedules the activation with a zero timer, so the event loop has to run
        // before the picker appears.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.seen.size() > seen; }, 5000)) << title.toStdString();
        EXPECT_EQ(answers.seen.back().title, title);
        QApplication::processEvents();
        // addMediaObject moves each new object to the front, so the latest one is at index 0.
        const boost::uuids::uuid added = order()[0];
        EXPECT_EQ(project.editor().mainWnd().currentObjectPropsEditor(), rowWidget(added)->propsEditor());
    }
    // Each addition went first, so the order is the reverse of the clicks: sequence, video,
    // picture, then the current effect that was there from the start.
    const std::vector<boost::uuids::uuid> ids = order();
    EXPECT_TRUE(rowWidget(ids[0])->property("editing").toBool());
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(rowOrder(), ids);
    Plm::Preview2::SceneSequence* sequence = scene().findObject(ids[0])->asSequence();
    Plm::Preview2::SceneVideo* video = scene().findObject(ids[1])->asVideo();
    Plm::Preview2::ScenePicture* picture = scene().findObject(ids[2])->asPicture();
    ASSERT_TRUE(sequence && video && picture);
    EXPECT_EQ(sequence->size(), glm::vec2(256.0f, 256.0f));
    EXPECT_EQ(sequence->fps(), 30.0f);
    EXPECT_EQ(video->size(), glm::vec2(256.0f, 256.0f));
    // Pictures start at 128 by 128, while video and sequence start at 256 by 256.
    EXPECT_EQ(picture->size(), glm::vec2(128.0f, 128.0f));
    EXPECT_FALSE(picture->isRectOnly());
    EXPECT_TRUE(scene().findObject(ids[3])->asCurrentParticles());
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetSequence*>(rowWidget(ids[0])));
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetVideo*>(rowWidget(ids[1])));
    EXPECT_TRUE(dynamic_cast<Ple::Preview::TreeWidgetPicture*>(rowWidget(ids[2])));

    // The path shows once set, at the next refresh.
    EXPECT_EQ(rowText(ids[2]), "");
    picture->setPath("pics/a.png");
    project.layout().syncScene();
    EXPECT_EQ(rowText(ids[2]), "pics/a.png");

    // "Add current particles" twice: two current-effect rows at the end.
    tree().headerWidget()->currentParticlesButton()->clicked();
    // addCurrentParticles leaves the object where addObject puts it, at the end. Four objects plus
    // two make six, with the new ones at indexes 4 and 5.
    tree().headerWidget()->currentParticlesButton()->clicked();
    ASSERT_EQ(order().size(), 6u);
    EXPECT_EQ(rowOrder(), order());
    EXPECT_TRUE(scene().findObject(order()[4])->asCurrentParticles());
    EXPECT_TRUE(scene().findObject(order()[5])->asCurrentParticles());

    tree().resize(320, 240);
    // Saves an image for people to look at; nothing is compared with it.
    WindowTesting::saveScreenshot(tree().grab().toImage(), "scene_tree");
}

// A new object's row is the edited one: it carries the selection as well as the editing frame,
// however it was added, also while another row was selected.
TEST_F(SceneTreeTest, ANewRowIsSelectedWhereItsEditingFrameIs)
{
    const boost::filesystem::path other = project.addEffect("other");
    const boost::filesystem::path projectPath = project.editor().project().projectModel()->path();
    // Runs one way of adding and returns the id that was not in the order before. If nothing was
    // added it returns a nil id, which has no row and so stops the case at the findRow assertion.
    const auto added = [&](const std::function<void()>& add) {
        const std::vector<boost::uuids::uuid> before = order();
        add();
        // Lets the zero timer of addMediaObject fire, since the new row is activated only then.
        QApplication::processEvents();
        for (const boost::uuids::uuid& id : order()) {
            if (std::find(before.begin(), before.end(), id) == before.end()) {
                return id;
            }
        }
        return boost::uuids::uuid{};
    };
    // The functions return void because ASSERT macros require it; a failed one leaves only its own
    // lambda, and the checks in the loop still run.
    struct Case {
        const char* way;
        std::function<void()> add;
    };
    const Case cases[] = {
        {"picture button",
         [&] {
             answers.push(PropertiesTesting::ModalAnswers::reject());
             tree().headerWidget()->pictureButton()->clicked();
             // Waits until the queued rejection has been used up, which shows that the picker was
             // opened and answered.
             ASSERT_TRUE(QTest::qWaitFor([&] { return answers.pending() == 0; }, 5000));
         }},
        {"current particles button", [&] { tree().headerWidget()->currentParticlesButton()->clicked(); }},
        {"effect dropped",
         [&] {
             QMimeData effects;
             effects.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath, {other}));
             // The target is the first row, so the effect lands at index 1 and not at the front
             // like the picture.
             ASSERT_TRUE(drop(effects, rowCentre(order()[0])));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // The user had clicked the first row.
        const boost::uuids::uuid clicked = order()[0];
        // A real click goes through itemClicked and activates the row. The case therefore starts
        // with the editing frame on another row, which the new one has to take over.
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, rowCentre(clicked));
        ASSERT_EQ(tree().selectedItems(), QList<QTreeWidgetItem*>{tree().findRow(clicked)->item});

        const boost::uuids::uuid id = added(c.add);
        ASSERT_NE(tree().findRow(id), nullptr);
        EXPECT_EQ(project.editor().mainWnd().currentObjectPropsEditor(), rowWidget(id)->propsEditor());
        EXPECT_TRUE(rowWidget(id)->property("editing").toBool());
        // Only one row may carry the frame, so the clicked one must have lost it.
        EXPECT_FALSE(rowWidget(clicked)->property("editing").toBool());
        EXPECT_EQ(tree().selectedItems(), QList<QTreeWidgetItem*>{tree().findRow(id)->item});
        // Selection and current item are separate in Qt and both have to move, as the arrow keys
        // start from the current item.
        EXPECT_EQ(tree().currentItem(), tree().findRow(id)->item);
    }
}

TEST_F(SceneTreeTest, HidingAnObjectSwitchesItsButtonsAndMenuEntry)
{
    // The object is in the scene as soon as this returns; only its activation, with the file
    // picker, waits for the event loop.
    tree().addPicture();
    const boost::uuids::uuid id = order()[0];
    Ple::Preview::TreeWidgetBase* row = rowWidget(id);
    ASSERT_TRUE(row);
    select(id);
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Make invisible", "-", "Delete"}));
    // A visible object's row keeps this button hidden; it turns up once the object is hidden.
    EXPECT_TRUE(row->invisibleButton()->isHidden());

    row->visibleButton()->clicked();
    EXPECT_FALSE(scene().findObject(id)->isVisible());
    // Looked up again because the commit syncs the tree, and a sync may replace a row's widget.
    row = rowWidget(id);
    EXPECT_FALSE(row->invisibleButton()->isHidden()) << "shown without hovering";
    EXPECT_EQ(menuTexts(), (std::vector<QString>{"Make visible", "-", "Delete"}));

    row->invisibleButton()->clicked();
    EXPECT_TRUE(scene().findObject(id)->isVisible());
    EXPECT_TRUE(rowWidget(id)->invisibleButton()->isHidden());

    // The menu's actions work on the selection.
    tree().actionList()[2]->trigger();
    // Entry 2 of the constructor's action table is "Make invisible". It reaches this object
    // because the selection has survived the two commits before.
    EXPECT_FALSE(scene().findObject(id)->isVisible());
    tree().deleteAction()->trigger();
    EXPECT_EQ(scene().findObject(id), nullptr);
    EXPECT_EQ(tree().findRow(id), nullptr);
    // Deleting has to take the item out of the header too, not just the entry out of the row list.
    EXPECT_EQ(rowOrder(), order());
}

// Covers the three kinds of target in dropEvent: the header, the empty space below the rows, and a
// row, including the dragged row itself.
TEST_F(SceneTreeTest, DraggedRowsLandAfterTheTargetFirstOnTheHeaderAndLastBelowTheRows)
{
    tree().addPicture();
    tree().addPicture();
    tree().addPicture();
    const std::vector<boost::uuids::uuid> ids = order(); // p3 p2 p1 current
    ASSERT_EQ(ids.size(), 4u);

    // The payload is written with the scheme editor's id list writer, so this also shows that the
    // tree reads that form. The caller keeps the data alive during the drop.
    const auto dragData = [](const std::vector<boost::uuids::uuid>& dragged) {
        auto data = std::make_unique<QMimeData>();
        data->setData(Tree2Wnd::SceneIdsMimeType, Ple::SchemeDrag::writeIdList(dragged));
        return data;
    };
    // The last row onto the header: first.
    auto data = dragData({ids[3]});
    // The header is an item without an object row, so there is no anchor and the object goes
    // first: 0 1 2 3 becomes 3 0 1 2.
    ASSERT_TRUE(drop(*data, tree().visualItemRect(tree().headerRowItem()).center()));
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[3], ids[0], ids[1], ids[2]}));
    EXPECT_EQ(rowOrder(), order());

    // The first row below the rows: last.
    data = dragData({ids[3]});
    // No item lies at this point near the bottom edge, so the last object, ids[2], becomes the
    // anchor and the original order returns. The viewport has to be taller than its rows for this.
    ASSERT_TRUE(drop(*data, QPoint(10, tree().viewport()->height() - 2)));
    EXPECT_EQ(order(), ids);
    EXPECT_EQ(rowOrder(), order());

    // Two rows onto another: directly after it in their dragged order; onto itself: no change.
    data = dragData({ids[0], ids[1]});
    // The payload is placed from its end. From 0 1 2 3, moving 1 after 2 gives 0 2 1 3, and moving
    // 0 after 2 gives 2 0 1 3.
    ASSERT_TRUE(drop(*data, rowCentre(ids[2])));
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[2], ids[0], ids[1], ids[3]}));
    EXPECT_EQ(rowOrder(), order());
    data = dragData({ids[0]});
    ASSERT_TRUE(drop(*data, rowCentre(ids[0])));
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[2], ids[0], ids[1], ids[3]}));

    // Each row's widget is the one made for its place, and its text is the object's.
    for (const boost::uuids::uuid& id : order()) {
        // A moved row loses its widget in the view and gets a new one, so the recorded widget must
        // be the one the view shows.
        EXPECT_EQ(tree().itemWidget(tree().findRow(id)->item, 0), rowWidget(id));
    }
}

// Uses path list payloads, which carry the project's path and the paths of the dragged resources.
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
    mixed.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath, {other1, other1.parent_path()}));
    EXPECT_FALSE(drop(mixed, rowCentre(ids[0])));
    QMimeData foreign;
    // The effect itself exists in the open project; only the different project path makes the tree
    // refuse it.
    foreign.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath.parent_path() / "x.cvproj", {other1}));
    EXPECT_FALSE(drop(foreign, rowCentre(ids[0])));
    EXPECT_EQ(order(), ids);

    QMimeData effects;
    effects.setData(Ple::PathListMimeType, Ple::encodePathList(projectPath, {other1, other2}));
    ASSERT_TRUE(drop(effects, rowCentre(ids[0])));
    // Two objects plus two effects: they sit at indexes 1 and 2, and the current effect moves from
    // 1 to 3.
    ASSERT_EQ(order().size(), 4u);
    EXPECT_EQ(order()[0], ids[0]);
    EXPECT_EQ(order()[3], ids[1]);
    Plm::Preview2::SceneParticles* first = scene().findObject(order()[1])->asParticles();
    Plm::Preview2::SceneParticles* second = scene().findObject(order()[2])->asParticles();
    ASSERT_TRUE(first && second);
    // The stored path is relative to the scene's folder. It equals the bare file name here because
    // the effects lie in that folder.
    EXPECT_EQ(first->path(), other1.filename());
    EXPECT_EQ(second->path(), other2.filename());
    EXPECT_EQ(rowOrder(), order());
    EXPECT_EQ(rowText(order()[1]), QString::fromStdString(other1.filename().string()));
}

// Calls removeStaleItems directly after changing only the scene, so rows must be dropped, kept and
// added in a single pass.
TEST_F(SceneTreeTest, StaleRowsGoAndTheOtherRowsKeepTheirItemsInOrder)
{
    for (int i = 0; i < 4; ++i) {
        tree().addPicture();
    }
    const std::vector<boost::uuids::uuid> ids = order(); // p4 p3 p2 p1 current
    ASSERT_EQ(ids.size(), 5u);
    // Holds copies of the rows: findRow returns pointers into the tree's list, which do not
    // survive rows being erased or added.
    std::map<boost::uuids::uuid, Tree2Wnd::ObjectRow> before;
    for (const boost::uuids::uuid& id : ids) {
        before.emplace(id, *tree().findRow(id));
    }

    // The scene changes behind the tree's back: two objects go, one comes.
    scene().removeObject(ids[1]);
    scene().removeObject(ids[3]);
    auto picture = std::make_unique<Plm::Preview2::ScenePicture>("new.png", glm::vec2(8.0f));
    // The id is read first because the object is moved into the scene on the next line.
    const boost::uuids::uuid added = picture->id();
    scene().addObject(std::move(picture));
    tree().removeStaleItems();

    EXPECT_EQ(rowOrder(), order());
    // Five rows less two removed plus one added.
    EXPECT_EQ(tree().rows().size(), 4u);
    EXPECT_EQ(tree().headerRowItem()->childCount(), 4);
    EXPECT_EQ(tree().findRow(ids[1]), nullptr);
    EXPECT_EQ(tree().findRow(ids[3]), nullptr);
    for (const boost::uuids::uuid& kept : {ids[0], ids[2], ids[4]}) {
        const Tree2Wnd::ObjectRow* row = tree().findRow(kept);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->item, before.at(kept).item) << "kept, not made anew";
        // Once the stale items are gone, the kept ones already stand at their scene indexes, so
        // syncWithScene has no reason to move them and their widgets survive.
        EXPECT_EQ(row->widget, before.at(kept).widget);
        EXPECT_EQ(tree().itemWidget(row->item, 0), row->widget);
    }
    ASSERT_NE(tree().findRow(added), nullptr);
    EXPECT_NE(rowWidget(added), nullptr);
}

// An id without an object must leave no trace, neither a new revision nor an undo step; the second
// half shows that the same call does commit for a known id.
TEST_F(SceneTreeTest, TheVisibilityOfAnObjectNotInTheSceneChangesAndCommitsNothing)
{
    tree().addPicture();
    const boost::uuids::uuid id = order()[0];
    QSignalSpy commits(&project.editor().mainWnd(), &Ple::MainWnd::currentResourceCommitted);
    const boost::uuids::uuid revision = scene().revision();
    tree().setObjectVisible(boost::uuids::random_generator()(), false);
    EXPECT_EQ(commits.count(), 0);
    EXPECT_EQ(scene().revision(), revision);
    EXPECT_TRUE(scene().findObject(id)->isVisible());

    tree().setObjectVisible(id, false);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_FALSE(scene().findObject(id)->isVisible());
}

// A payload is taken whole or not at all: one unreadable element must not let the readable ids
// before it move.
TEST_F(SceneTreeTest, RowsDraggedWithAPayloadThatDoesNotReadWholeMoveNothing)
{
    tree().addPicture();
    tree().addPicture();
    const std::vector<boost::uuids::uuid> ids = order(); // p2 p1 current
    ASSERT_EQ(ids.size(), 3u);
    QSignalSpy commits(&project.editor().mainWnd(), &Ple::MainWnd::currentResourceCommitted);
    const QByteArray good = Ple::Preview::encodeSceneObjectIds({ids[2], ids[1]});
    QByteArray cut = Ple::Preview::encodeSceneObjectIds({ids[2], ids[1]});
    // Cuts into the second id and leaves the first one readable.
    cut.chop(10);
    QByteArray withText;
    {
        // Written by hand in the payload's form: a text that is an id, followed by a well-formed
        // text that is not. The inner block ends the stream before the bytes are used.
        QDataStream stream(&withText, QIODevice::WriteOnly);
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
        // The header is a valid target, so a refusal can come only from the payload.
        const QPoint target = tree().visualItemRect(tree().headerRowItem()).center();
        EXPECT_FALSE(drop(data, target)) << c.what;
        // Dropped all the same.
        QDropEvent dropEvent(QPointF(target), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree().viewport(), &dropEvent);
        EXPECT_EQ(order(), ids) << c.what;
        // The spy counts over the whole test, so the final count of one also shows that these
        // payloads committed nothing.
        EXPECT_EQ(commits.count(), 0) << c.what;
    }
    EXPECT_EQ(rowOrder(), order());

    // The whole list moves.
    QMimeData data;
    data.setData(Tree2Wnd::SceneIdsMimeType, good);
    ASSERT_TRUE(drop(data, tree().visualItemRect(tree().headerRowItem()).center()));
    // Placed from the end, each at the front: 0 1 2 becomes 1 0 2, then 2 1 0. The two moves make
    // a single commit.
    EXPECT_EQ(order(), (std::vector<boost::uuids::uuid>{ids[2], ids[1], ids[0]}));
    EXPECT_EQ(commits.count(), 1);
}

} // namespace
