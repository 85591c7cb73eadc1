// The emitter rows of the effect tree: the preview's visibility buttons, the attached-effect lines,
// the bold name of a stand-alone emitter, the error sign with its red band and message box, the
// grey pattern over reflected emitters and renaming through the name label.
#include "resource_wnd_fixture.h"

#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"
#include "common/resource_window/tree_widget_emitter.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/graphics_button_widget.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using DocumentsTesting::ModalAnswers;
using RwTest::processEvents;
using RwTest::ResourceWndTest;
using RwTest::Uuid;

// Export results in which the emitters of the map fail with their messages.
class FailingCompiler : public Plm::SystemExportCompiler {
public:
    // compile() runs in the constructor's body because createEmitterCompiler is virtual and reads
    // failing_. By then the member is filled and the call reaches this class's override; from the
    // base class's constructor it would do neither.
    FailingCompiler(Plm::System& effect, std::map<Uuid, std::vector<std::string>> failing)
        : SystemExportCompiler(effect)
        , failing_(std::move(failing))
    {
        compile();
    }

    // Each emitter gets a test compiler, and those found in the map also get one error per
    // message, in the order of the list. An emitter missing from the map has no errors, so an
    // empty map gives a result without messages.
    std::shared_ptr<Plm::EmitterExportCompilerBase> createEmitterCompiler(Plm::Emitter& emitter) override
    {
        auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*this, emitter);
        const auto found = failing_.find(emitter.id());
        if (found != failing_.end()) {
            for (const std::string& message : found->second) {
                Plm::ExportError error;
                error.target = "Test";
                error.message = message;
                // Ties the message to its emitter, so that it can be matched to that emitter's
                // row.
                error.emitterId = emitter.id();
                compiler->addEmitterError(error);
            }
        }
        return compiler;
    }

private:
    // Messages by emitter id. An emitter can have several, and their order is the one the tool tip
    // is expected to keep.
    std::map<Uuid, std::vector<std::string>> failing_;
};

// Pixels of the picture in the area whose colour passes the test.
int countPixels(const QImage& picture, const QRect& area, const std::function<bool(const QColor&)>& test)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=.
    // For QRect(0, 0, 200, 40) the loops run over y 0 to 39 and x 0 to 199. The area must lie
    // within the picture.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += test(picture.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Red has to lead both other channels by more than 60, so greys never pass and neither does a pale
// tint: (200, 100, 100) counts, (255, 200, 200) does not.
bool isRed(const QColor& c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

// An exact match, so pixels where this grey is blended with another colour are not counted.
bool isPatternGrey(const QColor& c)
{
    return c.red() == 0xC0 && c.green() == 0xC0 && c.blue() == 0xC0;
}

class EmitterRows : public ResourceWndTest {
protected:
    // Looks the row up anew on each call and throws if there is none, so a missing row ends the
    // test with a failure instead of a null dereference in the middle of an expression.
    Ple::Sw::TreeWidgetEmitter& row(const Uuid& id) const
    {
        Ple::Sw::TreeWidgetEmitter* widget = tree().rowWidget(id);
        if (!widget) {
            throw std::runtime_error("no row");
        }
        return *widget;
    }
    // The visibility buttons the row shows, in their order.
    static std::string shownButtons(Ple::Sw::TreeWidgetEmitter& row)
    {
        // The order of this array is the order of the names in the result, which the tests compare
        // as one string.
        const std::pair<QWidget*, const char*> buttons[] = {
            {row.geometryVisibleButton(), "geometry visible"},
            {row.geometryInvisibleButton(), "geometry invisible"},
            {row.wireframeVisibleButton(), "wireframe visible"},
            {row.wireframeInvisibleButton(), "wireframe invisible"},
        };
        std::string shown;
        for (const auto& [button, name] : buttons) {
            // isVisibleTo asks whether the button would show if the row did, so the result does
            // not depend on the window being on screen.
            if (button->isVisibleTo(&row)) {
                // The separator goes in only between names: two shown buttons give "geometry
                // visible|wireframe visible", none gives an empty string.
                shown += shown.empty() ? name : std::string("|") + name;
            }
        }
        return shown;
    }
    // The row as it is painted, at a fixed size.
    static QImage picture(Ple::Sw::TreeWidgetEmitter& row)
    {
        // The areas the tests count pixels in are written for this size. The row keeps the fixed
        // size after the call.
        row.setFixedSize(200, 40);
        // grab() paints the widget into a pixmap, so nothing has to be read back from the screen.
        return row.grab().toImage();
    }
};

TEST_F(EmitterRows, VisibilityButtonsShowTheEmittersPreviewFlags)
{
    // `geometry` says whether the emitter's construct blocks are exportable. `geometryVisible` and
    // `wireframeVisible` are the preview's flags, and `shown` is the expected result of
    // shownButtons.
    struct Case {
        const char* what;
        bool enabled;
        bool geometry;
        bool geometryVisible;
        bool wireframeVisible;
        const char* shown;
    };
    // Two cases show that the flags alone do not decide. Without generated geometry the geometry
    // pair is gone although its flag is true, and a disabled emitter shows no buttons although
    // both flags are true.
    const Case cases[] = {
        {"both drawn", true, true, true, true, "geometry visible|wireframe visible"},
        {"both hidden", true, true, false, false, "geometry invisible|wireframe invisible"},
        {"mixed", true, true, false, true, "geometry invisible|wireframe visible"},
        {"no geometry generated", true, false, true, false, "wireframe invisible"},
        {"disabled", false, true, true, true, ""},
    };
    const auto path = env->addEffect("fx", 1);
    {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(env->emitterIds(path)[0]);
        // The cases switch the generated geometry on and off through this block's exportable flag,
        // so the emitter needs one.
        emitter.addBlock(std::make_unique<Plm::BlockConstructQuads>());
    }
    env->open(path);
    const Uuid id = env->emitterIds(path)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        emitter.setEnabled(c.enabled);
        // Any construct block left exportable could still generate geometry, so the flag is set on
        // all of them. The cast is asserted because it gives null for a block of another type.
        for (Plm::BlockConstruct& construct : emitter.constructBlocks()) {
            auto* quads = dynamic_cast<Plm::BlockConstructQuads*>(&construct);
            ASSERT_NE(quads, nullptr);
            quads->setExportable(c.geometry);
        }
        emitter.setGeometryVisible(c.geometryVisible);
        emitter.setWireframeVisible(c.wireframeVisible);
        // The flags were set directly on the model, so the windows are told to update before the
        // row is compared with them.
        env->mainWnd().updateAllWindows();
        EXPECT_EQ(shownButtons(row(id)), c.shown);
        EXPECT_EQ(row(id).checkBox()->isChecked(), c.enabled);
    }
}

TEST_F(EmitterRows, AVisibilityButtonSwitchesTheFlagWithoutACommitAndTheBoxCommits)
{
    const auto path = env->addEffect("fx", 1);
    const Uuid id = env->emitterIds(path)[0];
    {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        emitter.addBlock(std::make_unique<Plm::BlockConstructQuads>());
        // Starts disabled with both preview flags on, so that enabling the emitter brings up both
        // "visible" buttons at once.
        emitter.setEnabled(false);
        emitter.setGeometryVisible(true);
        emitter.setWireframeVisible(true);
    }
    env->open(path);
    // Used below to save the effect, and after the clicks to ask whether it counts as modified.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = env->project().projectModel()->findHandler(path);
    int commits = 0;
    int geometry = 0;
    int wireframe = 0;
    // Connected after the effect is opened, so the counters cover what the clicks below cause.
    QObject::connect(&env->mainWnd(), &Ple::MainWnd::currentResourceCommitted, [&commits] { ++commits; });
    QObject::connect(&wnd(), &Ple::ResourceWnd::emittersVisibilityChanged, [&geometry] { ++geometry; });
    QObject::connect(&wnd(), &Ple::ResourceWnd::emittersWireframeVisibilityChanged, [&wireframe] { ++wireframe; });

    // Disabled: no buttons. The box enables the emitter as an edit.
    EXPECT_EQ(shownButtons(row(id)), "");
    row(id).checkBox()->click();
    processEvents();
    EXPECT_TRUE(env->effect(path).findEmitter(id)->enabled());
    EXPECT_EQ(commits, 1);
    ASSERT_TRUE(wnd().undoAction()->isEnabled());
    EXPECT_EQ(shownButtons(row(id)), "geometry visible|wireframe visible");

    // Each click shows the other button of its pair and changes the preview's flag only.
    ASSERT_TRUE(handler->save());
    // Taken after the box's edit and right after saving. Any difference from here on, or a
    // modified state, would come from the visibility clicks.
    const Uuid revision = env->effect(path).revision();
    const Uuid deepRevision = env->effect(path).deepRevision();
    // Drops the commit of the box. The other two counters are not reset: the first click expects a
    // total of 1 for geometry, so the box must not have raised them.
    commits = 0;
    using Button = Ple::GraphicsButtonWidget* (Ple::Sw::TreeWidgetEmitter::*)() const;
    // The button is kept as a pointer to the row's getter rather than as a widget, so each click
    // asks the current row for it. The two counters are running totals over all clicks.
    struct Click {
        Button button;
        const char* shown;
        bool geometryVisible;
        bool wireframeVisible;
        int geometry;
        int wireframe;
    };
    // Each click starts from the state the previous one left, so the order matters. Geometry goes
    // off and on again while its total climbs to 2, then wireframe does the same with geometry's
    // total staying at 2.
    const Click clicks[] = {
        {&Ple::Sw::TreeWidgetEmitter::geometryVisibleButton, "geometry invisible|wireframe visible", false, true, 1, 0},
        {&Ple::Sw::TreeWidgetEmitter::geometryInvisibleButton, "geometry visible|wireframe visible", true, true, 2, 0},
        {&Ple::Sw::TreeWidgetEmitter::wireframeVisibleButton, "geometry visible|wireframe invisible", true, false, 2, 1},
        {&Ple::Sw::TreeWidgetEmitter::wireframeInvisibleButton, "geometry visible|wireframe visible", true, true, 2, 2},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.shown);
        // Each listed button is the one its pair shows at that moment. Had the previous click not
        // swapped the pair, this one would go to a hidden button.
        QTest::mouseClick((row(id).*c.button)(), Qt::LeftButton);
        processEvents();
        EXPECT_EQ(shownButtons(row(id)), c.shown);
        const Plm::Emitter& emitter = *env->effect(path).findEmitter(id);
        EXPECT_EQ(emitter.geometryVisible(), c.geometryVisible);
        EXPECT_EQ(emitter.wireframeVisible(), c.wireframeVisible);
        EXPECT_EQ(geometry, c.geometry);
        EXPECT_EQ(wireframe, c.wireframe);
    }
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(env->effect(path).revision(), revision);
    EXPECT_EQ(env->effect(path).deepRevision(), deepRevision);
    EXPECT_FALSE(handler->isModified());
    // The box's step is the only one.
    wnd().undoAction()->trigger();
    processEvents();
    // One undo leads straight back to the disabled emitter and leaves nothing more to undo, so the
    // four visibility clicks added no steps of their own.
    EXPECT_FALSE(env->effect(path).findEmitter(id)->enabled());
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

TEST_F(EmitterRows, AttachedEffectLinesFollowTheEmitterParameterBlocksInOrder)
{
    const auto path = env->addEffect("fx", 3);
    const std::vector<Uuid> ids = env->emitterIds(path);
    Plm::BlockParamEmitter* first = nullptr;
    {
        Plm::Emitter& emitter = *env->effect(path).findEmitter(ids[0]);
        // Keeps the address of the added block, to check later that the model still holds the same
        // object.
        first = &PlmTest::add(emitter, std::make_unique<Plm::BlockParamEmitter>());
        // Points to the third emitter, while the last block points to the second. The expected
        // lines "e2", "e1" therefore follow the order of the blocks and not that of the emitters.
        first->setEmitterId(boost::optional<Uuid>(ids[2]));
        // A block that attaches nothing has no line.
        PlmTest::add(emitter, std::make_unique<Plm::BlockParamEmitter>());
        PlmTest::add(emitter, std::make_unique<Plm::BlockParamEmitter>()).setEmitterId(boost::optional<Uuid>(ids[1]));
    }
    env->open(path);
    // Collects the texts of the row's attached lines in order and checks on the way that each
    // label is shown.
    const auto names = [this](const Uuid& id) {
        std::vector<std::string> shown;
        for (const Ple::Sw::TreeWidgetEmitter::AttachedLine& line : row(id).attachedLines()) {
            EXPECT_TRUE(line.name->isVisibleTo(&row(id)));
            shown.push_back(line.name->text().toStdString());
        }
        return shown;
    };
    EXPECT_EQ(names(ids[0]), (std::vector<std::string>{"e2", "e1"}));
    EXPECT_TRUE(names(ids[1]).empty());
    // A QPointer becomes null when its object is destroyed, so these two can tell a reused label
    // from a deleted one after the update.
    const QPointer<QLabel> kept = row(ids[0]).attachedLines()[0].name;
    const QPointer<QLabel> dropped = row(ids[0]).attachedLines()[1].name;

    // The first block lets go: the last line goes and the first shows the name left.
    Plm::BlockParamEmitter& attaching = *env->effect(path).findEmitter(ids[0])->paramEmitterBlocks().begin();
    // The change must reach the block that produced the first line. If the effect held a different
    // object here, the expectations below would be about another block.
    ASSERT_EQ(&attaching, first);
    attaching.setEmitterId(boost::optional<Uuid>());
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(names(ids[0]), std::vector<std::string>{"e1"});
    // Two lines become one by reusing labels in place: the first label survives and changes its
    // text from "e2" to "e1", while the second is destroyed and not merely hidden.
    EXPECT_FALSE(kept.isNull());
    EXPECT_TRUE(dropped.isNull());
}

TEST_F(EmitterRows, AStandAloneEmittersNameIsBold)
{
    const auto path = env->addEffect("fx", 2);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // Just one emitter is changed before opening. The other relies on being stand-alone from the
    // start, which the assertion after the opening confirms.
    env->effect(path).findEmitter(ids[1])->setStandalone(false);
    env->open(path);
    ASSERT_TRUE(env->effect(path).findEmitter(ids[0])->isStandalone());
    EXPECT_EQ(row(ids[0]).nameLabel()->font().weight(), QFont::Bold);
    EXPECT_EQ(row(ids[1]).nameLabel()->font().weight(), QFont::Normal);

    // Swapping both flags checks the two directions in one update: a bold name must turn normal
    // again as well as the reverse.
    env->effect(path).findEmitter(ids[0])->setStandalone(false);
    env->effect(path).findEmitter(ids[1])->setStandalone(true);
    env->mainWnd().updateAllWindows();
    EXPECT_EQ(row(ids[0]).nameLabel()->font().weight(), QFont::Normal);
    EXPECT_EQ(row(ids[1]).nameLabel()->font().weight(), QFont::Bold);
}

TEST_F(EmitterRows, ExportMessagesShowTheErrorSignTheRedBandAndTheValidationBox)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    Plm::System& effect = env->effect(path);
    // The areas below assume one picture pixel per widget unit. On a scaled display the grabbed
    // picture would be larger and they would cover the wrong parts, so the test stops here.
    ASSERT_EQ(picture(row(ids[1])).size(), QSize(200, 40));
    // A row without errors has no red at all, so red pixels found later come from the error band.
    EXPECT_EQ(countPixels(picture(row(ids[1])), QRect(0, 0, 200, 40), isRed), 0);

    // Three results for the same effect: two messages, none, one. The tool tip joins them in this
    // order with a blank line between messages, and the result without messages leaves no gap.
    tree().setExportCompilers({std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{
                                                                           {ids[1], {"First.", "Second."}}}),
                               std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{}),
                               std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{
                                                                           {ids[1], {"Third."}}})});
    // The reference is used until the end of the test, across the second setExportCompilers, so
    // the row's widget has to survive new export results.
    Ple::Sw::TreeWidgetEmitter& failed = row(ids[1]);
    EXPECT_TRUE(failed.errorSign()->isVisibleTo(&failed));
    EXPECT_EQ(failed.errorSign()->toolTip().toStdString(), "First.\n\nSecond.\n\nThird.");
    EXPECT_EQ(failed.property("hasEmitterError"), true);
    EXPECT_FALSE(row(ids[0]).errorSign()->isVisibleTo(&row(ids[0])));
    EXPECT_EQ(row(ids[0]).property("hasEmitterError"), false);

    // A hatched red band along the inside of the border; the middle and the outer line clear.
    const QImage band = picture(failed);
    // The picture is 200 by 40. These areas take rows 1 to 10, rows 29 to 38 and, between them,
    // columns 189 to 198 at the right. The hatching leaves gaps, so the limits are far below the
    // full areas: 100 of 1980 pixels for the top and bottom, 20 of 180 for the side.
    EXPECT_GT(countPixels(band, QRect(1, 1, 198, 10), isRed), 100);
    EXPECT_GT(countPixels(band, QRect(1, 29, 198, 10), isRed), 100);
    EXPECT_GT(countPixels(band, QRect(189, 11, 10, 18), isRed), 20);
    EXPECT_EQ(countPixels(band, QRect(60, 12, 100, 16), isRed), 0);
    EXPECT_EQ(countPixels(band, QRect(0, 0, 200, 1), isRed), 0);
    EXPECT_EQ(countPixels(band, QRect(0, 39, 200, 1), isRed), 0);
    EXPECT_EQ(countPixels(picture(row(ids[0])), QRect(0, 0, 200, 40), isRed), 0);

    // The answer is queued before the click, because the click opens a modal box that would
    // otherwise wait for a user.
    ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    QTest::mouseClick(failed.errorSign(), Qt::LeftButton);
    processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Validation error");
    EXPECT_EQ(answers.seen[0].text, failed.errorSign()->toolTip());
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Warning);

    // The messages gone: the sign and the band go.
    tree().setExportCompilers({std::make_shared<FailingCompiler>(effect, std::map<Uuid, std::vector<std::string>>{})});
    EXPECT_FALSE(failed.errorSign()->isVisibleTo(&failed));
    EXPECT_TRUE(failed.errorSign()->toolTip().isEmpty());
    EXPECT_EQ(failed.property("hasEmitterError"), false);
    EXPECT_EQ(countPixels(picture(failed), QRect(0, 0, 200, 40), isRed), 0);
}

TEST_F(EmitterRows, RowsOfReflectedEmittersAreCoveredByTheGreyDotPattern)
{
    const auto source = env->addEffect("fx", 1);
    const auto path = env->addReflection(source);
    env->open(path);
    // Adds an emitter of the effect's own next to the reflected one, so both kinds of row can be
    // compared in one tree.
    tree().createAction()->trigger();
    processEvents();
    const std::vector<Uuid> ids = env->emitterIds(path);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(env->effect(path).isReflectedResource(ids[0]));
    ASSERT_FALSE(env->effect(path).isReflectedResource(ids[1]));
    // Ends a name edit that may be open on the new row, so that the picture shows the row without
    // an editor.
    row(ids[1]).nameLabel()->cancelEditing();

    EXPECT_TRUE(row(ids[0]).isReflected());
    EXPECT_FALSE(row(ids[1]).isReflected());
    // The dots cover just a part of the row, so more than 300 of its 8000 pixels are enough, while
    // a row of the effect's own must have none.
    EXPECT_GT(countPixels(picture(row(ids[0])), QRect(0, 0, 200, 40), isPatternGrey), 300);
    EXPECT_EQ(countPixels(picture(row(ids[1])), QRect(0, 0, 200, 40), isPatternGrey), 0);

    // Separated from its source, the row is clear.
    env->project().separateResources({path});
    processEvents();
    // The same id still finds a row: separating keeps the emitter's id and takes away its
    // reflected state.
    EXPECT_FALSE(row(ids[0]).isReflected());
    EXPECT_EQ(countPixels(picture(row(ids[0])), QRect(0, 0, 200, 40), isPatternGrey), 0);
}

TEST_F(EmitterRows, TheNameIsRenamedThroughItsLabelOpenedByF2NotByADoubleClick)
{
    const auto path = env->addEffect("fx", 2);
    env->open(path);
    const std::vector<Uuid> ids = env->emitterIds(path);
    // F2 goes to the tree and not to a row, so the selection decides which name is opened.
    select(ids[1]);
    Ple::EditableLabel* name = row(ids[1]).nameLabel();

    QTest::mouseDClick(name, Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(name->isEditing());

    // The key events below are meant for the tree, so it needs the focus first. The assertion
    // keeps a focus problem from looking like a failed rename.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    QTest::keyClick(&tree(), Qt::Key_F2);
    ASSERT_TRUE(name->isEditing());
    // The editor opens with the whole old name selected, so typing would replace it.
    EXPECT_EQ(name->editor()->selectedText(), "e1");
    name->editor()->setText("Renamed");
    QTest::keyClick(name->editor(), Qt::Key_Return);
    processEvents();
    EXPECT_FALSE(name->isEditing());
    EXPECT_EQ(env->effect(path).findEmitter(ids[1])->name(), "Renamed");
    EXPECT_EQ(row(ids[1]).nameLabel()->text(), "Renamed");
    EXPECT_TRUE(wnd().undoAction()->isEnabled());

    // Escape ends an edit without renaming.
    RwTest::focus(tree());
    ASSERT_TRUE(tree().hasFocus());
    QTest::keyClick(&tree(), Qt::Key_F2);
    // Fetched again because the committed rename updates the tree, and the label from before need
    // not be the one in use.
    name = row(ids[1]).nameLabel();
    ASSERT_TRUE(name->isEditing());
    name->editor()->setText("Other");
    QTest::keyClick(name->editor(), Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(name->isEditing());
    EXPECT_EQ(env->effect(path).findEmitter(ids[1])->name(), "Renamed");
    EXPECT_EQ(row(ids[1]).nameLabel()->text(), "Renamed");

    // One rename, one step.
    wnd().undoAction()->trigger();
    processEvents();
    // The undo goes from "Renamed" directly to "e1" and leaves nothing to undo. A step recorded by
    // the edit that Escape ended would have needed a second undo.
    EXPECT_EQ(env->effect(path).findEmitter(ids[1])->name(), "e1");
    EXPECT_EQ(row(ids[1]).nameLabel()->text(), "e1");
    EXPECT_FALSE(wnd().undoAction()->isEnabled());
}

} // namespace
