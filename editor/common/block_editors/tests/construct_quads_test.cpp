// The quads constructor's editor: its rows and the mode rows they rebuild, and the origin picker
// with its texture view, snapping, zoom, frames, debounce and undo, opened from the origin row.
#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/construct/construct_quads2d.h"
#include "common/block_editors/construct/origin_picker_dialog.h"
#include "common/block_editors/create_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/documents/project.h"
#include "common/properties/property_browser.h"
#include "common/properties/testing/properties_testing.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"
#include "utils/testing/fifo_guard.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Quads = Plm::BlockConstructQuads;

// Keeps the order of the rows, so comparing the result with a list checks their order as well as
// their names.
std::vector<std::string> namesOf(const std::vector<QtProperty*>& rows)
{
    std::vector<std::string> names;
    for (const QtProperty* row : rows) {
        names.push_back(row->propertyName().toStdString());
    }
    return names;
}

// Runs the quads editor in a whole window. The block belongs to the window's emitter, the accessor
// finds it by id, and changes made through the browser's managers take the same path as a user's
// edit. The window's log tells commits from updates, so tests clear it or count in it around the
// step they check.
class QuadsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quads = &window.add(Quads::create());
        accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), quads->id());
        // The factory returns the base editor type. The cast gives null for another editor class,
        // which the assertion below turns into a stop before anything uses it.
        editor.reset(dynamic_cast<Ple::Be::ConstructQuads2d*>(
            Ple::Be::createEditor(nullptr, &window.mainWnd(), &window.project(), accessor)));
        ASSERT_NE(editor, nullptr) << "the factory's row makes the quads editor";
        ASSERT_TRUE(editor->startEdit());
        // Drops what opening the editor logged, so that tests count from zero.
        window.log.clear();
    }

    // The block as the project holds it now.
    Quads* block() const { return dynamic_cast<Quads*>(accessor->block()); }
    Ple::PropertyBrowser& browser() const { return window.browser(); }
    QtProperty* row(const char* path) const { return PropertiesTesting::propertyNamed(browser(), path); }
    // The index is the position in the row's list of names: for the rotation row, 0 is "Faced" and
    // 1 is "Free".
    void chooseMode(QtProperty* modeRow, int index) const { browser().enumManager()->setValue(modeRow, index); }

    // Clicks the origin row's action; while the dialog runs, act is called with it once shown.
    void pickOrigin(const std::function<void(Ple::OriginPickerDialog&)>& act)
    {
        bool ran = false;
        // The timer has to be queued before the click. The click does not return while the modal
        // dialog runs, so the callback gets its turn inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Ple::OriginPickerDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Set once the dialog was found. If the timer found no dialog, the check at the end of
            // this method fails.
            ran = true;
            act(*dialog);
            if (QPointer<Ple::OriginPickerDialog>(dialog)) {
                // Ends the modal loop. Without it the emit below would not return and the test
                // would hang.
                dialog->accept();
            }
        });
        // Blocks until the dialog has closed, so whatever the caller checks after pickOrigin sees
        // the state after the dialog.
        Q_EMIT browser().propertyActionIconClicked(editor->originRow());
        EXPECT_TRUE(ran);
    }

    // Declared first and so destroyed last: the editor and the accessor work on this window's
    // project and must go before it.
    BeTest::EditorWindow window;
    Quads* quads = nullptr;
    std::shared_ptr<Ple::BlockAccessor> accessor;
    std::unique_ptr<Ple::Be::ConstructQuads2d> editor;
};

TEST_F(QuadsEditorTest, ShowsItsEightRowsWithDescriptions)
{
    std::vector<std::string> names;
    for (QtProperty* top : browser().properties()) {
        names.push_back(top->propertyName().toStdString());
        EXPECT_FALSE(top->descriptionToolTip().isEmpty()) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Generate geometry", "Texture", "Quad origin", "Rotation type",
                                               "Size type", "Color", "Alpha", "Texture mapping"}));
    // The order of these names matters to the other tests, which choose modes by index.
    EXPECT_EQ(browser().enumManager()->enumNames(editor->rotationTypeRow()), (QStringList{"Faced", "Free"}));
    EXPECT_EQ(browser().enumManager()->enumNames(editor->sizeTypeRow()), (QStringList{"Quad", "Rect"}));
    EXPECT_EQ(browser().enumManager()->enumNames(editor->texMappingRow()), (QStringList{"Whole texture", "Grid"}));
}

TEST_F(QuadsEditorTest, ModeRowsRebuildTheirChildren)
{
    // Faced rotation has its angle; free rotation none.
    quads->setRotationType(Ps::EnumConstructorQuadsRotationOp::Faced);
    // The setter changed the model behind the editor's back. The rows catch up when the windows
    // are updated.
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(namesOf(editor->rotationRows()), std::vector<std::string>{"Angle"});
    EXPECT_EQ(editor->rotationTypeRow()->subProperties().size(), 1);
    chooseMode(editor->rotationTypeRow(), 1);
    // Reads through the accessor and not through the pointer kept from SetUp, so the check holds
    // for the object the project has now.
    EXPECT_EQ(block()->rotationType(), Ps::EnumConstructorQuadsRotationOp::Free);
    EXPECT_TRUE(editor->rotationRows().empty());
    EXPECT_TRUE(editor->rotationTypeRow()->subProperties().isEmpty());

    // The size as one number or as a vector.
    chooseMode(editor->sizeTypeRow(), 0);
    ASSERT_EQ(editor->sizeRows().size(), 1u);
    QtProperty* size = editor->sizeRows()[0];
    EXPECT_EQ(size->propertyName(), "Size");
    // A size given as one number is a row of the double manager, which is what lets the next line
    // set it.
    ASSERT_EQ(size->propertyManager(), browser().doubleManager());
    browser().doubleManager()->setValue(size, 2.5);
    EXPECT_FLOAT_EQ(block()->size(), 2.5f);
    chooseMode(editor->sizeTypeRow(), 1);
    ASSERT_EQ(editor->sizeRows().size(), 1u);
    // Fetched again, because the mode change rebuilt the rows and the pointer taken above may no
    // longer point to a row.
    EXPECT_EQ(editor->sizeRows()[0]->propertyName(), "Size");
    // Both modes call their row "Size", so the name cannot tell them apart. The manager and the
    // two sub-rows can.
    EXPECT_NE(editor->sizeRows()[0]->propertyManager(), browser().doubleManager());
    EXPECT_EQ(editor->sizeRows()[0]->subProperties().size(), 2) << "width and height";

    // A grid has its columns and rows, 1 to 255.
    chooseMode(editor->texMappingRow(), 1);
    ASSERT_EQ(namesOf(editor->gridRows()), (std::vector<std::string>{"Columns", "Rows"}));
    for (QtProperty* grid : editor->gridRows()) {
        // The lower limit keeps the grid from having no columns or no rows.
        EXPECT_EQ(browser().intManager()->minimum(grid), 1);
        EXPECT_EQ(browser().intManager()->maximum(grid), 255);
    }
    browser().intManager()->setValue(editor->gridRows()[0], 4);
    EXPECT_EQ(block()->texOpGridCols(), 4u);
    chooseMode(editor->texMappingRow(), 0);
    EXPECT_TRUE(editor->gridRows().empty());
    // The exact number is left open, as this test makes several edits and is about the rows.
    EXPECT_GT(window.count("commit"), 0u) << "each row edit commits";
}

TEST_F(QuadsEditorTest, AModeChangedElsewhereRebuildsItsRowsOnTheNextUpdate)
{
    // Written straight to the block, as a change from outside the editor would be, so no row of
    // this editor takes part.
    quads->setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
    window.mainWnd().updateAllWindows();
    EXPECT_EQ(namesOf(editor->gridRows()), (std::vector<std::string>{"Columns", "Rows"}));
    quads->setTexOp(Ps::EnumConstructorQuadsTexOp::WholeTexture);
    window.mainWnd().updateAllWindows();
    EXPECT_TRUE(editor->gridRows().empty());
}

TEST_F(QuadsEditorTest, TheOriginPickerSetsTheOriginLiveAndOneCommitFollowsTheDialog)
{
    // Differs from both targets below, so the first pick is a real change.
    quads->setOrigin(glm::vec2(0.5f, 0.5f));
    std::vector<glm::vec2> seen;
    pickOrigin([&](Ple::OriginPickerDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select Quad Origin");
        EXPECT_EQ(dialog.frameLabel(), nullptr) << "no grid";
        dialog.resize(500, 500);
        // Lets the resize reach the layout. The texture widget needs its final size before
        // widgetPoint can turn an origin into a pixel.
        QApplication::processEvents();
        Ple::OriginTextureWidget* texture = dialog.textureWidget();
        ASSERT_FALSE(texture->imageRect().isEmpty());
        // Two picks, each a press and a release: both reach the block at once.
        for (const glm::vec2 target : {glm::vec2(0.25f, 0.75f), glm::vec2(0.8f, 0.1f)}) {
            // Taken anew before each click, so each of the two picks has to cause an update of its
            // own.
            const size_t updates = window.count("update");
            QTest::mouseClick(texture, Qt::LeftButton, Qt::NoModifier, texture->widgetPoint(target));
            seen.push_back(block()->origin());
            // A click lands on a whole pixel, so the origin read back can miss the target by a
            // fraction. The tolerance covers that rounding.
            EXPECT_NEAR(seen.back().x, target.x, 0.02f);
            EXPECT_NEAR(seen.back().y, target.y, 0.02f);
            EXPECT_GT(window.count("update"), updates) << "the preview follows";
        }
        EXPECT_EQ(window.count("commit"), 0u) << "no commit while the dialog is open";
    });
    // Two picks went live and still make one commit, so a single undo step can cover the whole
    // visit to the dialog.
    EXPECT_EQ(window.count("commit"), 1u);
    EXPECT_EQ(block()->origin(), seen.back());

    // Picks that end at the origin the dialog started with: no commit.
    window.log.clear();
    const glm::vec2 start = block()->origin();
    pickOrigin([&](Ple::OriginPickerDialog& dialog) {
        dialog.resize(500, 500);
        QApplication::processEvents();
        QTest::mouseClick(dialog.textureWidget(), Qt::LeftButton, Qt::NoModifier,
                          dialog.textureWidget()->widgetPoint(glm::vec2(0.3f, 0.3f)));
        // Takes the pick back. The origin returns as the stored value and is not worked out from a
        // pixel, so the next check can ask for exact equality.
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(block()->origin(), start);
    });
    // The dialog was accepted here too. What counts is whether the origin differs at the end from
    // the one at the start, not how the dialog closed or how many picks were made.
    EXPECT_EQ(window.count("commit"), 0u);
}

TEST_F(QuadsEditorTest, ABlockOrEditorThatGoesDuringTheDialogIsSkipped)
{
    // The block goes: the emitter loses it while the dialog is open.
    pickOrigin([&](Ple::OriginPickerDialog& dialog) {
        // The emitter owned the block, so the quads pointer must not be used from here on. The
        // accessor's lookup by id is what notices the loss.
        window.emitter().removeBlock(quads->id());
        dialog.resize(400, 400);
        QApplication::processEvents();
        QTest::mouseClick(dialog.textureWidget(), Qt::LeftButton, Qt::NoModifier,
                          dialog.textureWidget()->widgetPoint(glm::vec2(0.1f, 0.1f)));
    });
    EXPECT_EQ(window.count("commit"), 0u);

    // The editor goes.
    Quads& other = window.add(Quads::create());
    accessor = std::make_shared<Ple::BlockAccessorFromHandler>(window.handler(), other.id());
    // The new editor is made before reset destroys the old one, so for a moment both exist.
    editor.reset(dynamic_cast<Ple::Be::ConstructQuads2d*>(
        Ple::Be::createEditor(nullptr, &window.mainWnd(), &window.project(), accessor)));
    ASSERT_TRUE(editor->startEdit());
    window.log.clear();
    const glm::vec2 before = other.origin();
    QtProperty* originRow = editor->originRow();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Ple::OriginPickerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Destroys the editor while its own click handler is still waiting for the dialog to
        // return. The handler must therefore not touch the editor afterwards, and the dialog must
        // be able to live on without it.
        editor.reset();
        dialog->resize(400, 400);
        QApplication::processEvents();
        // The dialog still takes the pick, but nobody is left to pass it on to the block.
        QTest::mouseClick(dialog->textureWidget(), Qt::LeftButton, Qt::NoModifier,
                          dialog->textureWidget()->widgetPoint(glm::vec2(0.9f, 0.9f)));
        dialog->accept();
    });
    Q_EMIT browser().propertyActionIconClicked(originRow);
    EXPECT_EQ(window.count("commit"), 0u);
    EXPECT_EQ(other.origin(), before) << "nothing writes through an editor that went";
}

// The dialog on its own.

class OriginDialogTest : public ::testing::Test {
protected:
    // Opens the dialog without a project and with a texture that cannot be found, so the picture
    // is the placeholder with its known size. One column and one row mean no grid.
    void open(int columns, int rows, const glm::vec2& origin = glm::vec2(0.5f))
    {
        dialog = std::make_unique<Ple::OriginPickerDialog>(nullptr, nullptr, "missing.png", origin, columns, rows);
        dialog->resize(500, 520);
        dialog->show();
        // Gives the widgets their real geometry, on which the pixel positions in the tests depend.
        QApplication::processEvents();
        // Made after the dialog is shown, so the count starts at zero for the test's own steps.
        spy = std::make_unique<QSignalSpy>(dialog.get(), &Ple::OriginPickerDialog::originChanged);
    }
    Ple::OriginTextureWidget& texture() const { return *dialog->textureWidget(); }
    void click(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::mouseClick(&texture(), Qt::LeftButton, modifiers, at);
    }

    BeTest::EditorWindow window;
    std::unique_ptr<Ple::OriginPickerDialog> dialog;
    // Declared after the dialog, so it is destroyed before the object it listens to.
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(OriginDialogTest, AMissingTextureShowsThePlaceholder)
{
    open(1, 1);
    const QImage placeholder = Ple::OriginPickerDialog::placeholderImage();
    EXPECT_EQ(placeholder.size(), QSize(64, 64));
    EXPECT_EQ(texture().framePixmap().size(), QSize(64, 64));
    EXPECT_EQ(dialog->coordsLabel()->text(), "Origin: (0.50, 0.50)");
    // A zoom of 1 / 1.2 is about 0.83, so the picture leaves a margin in which an origin outside
    // the frame can be clicked.
    EXPECT_FLOAT_EQ(texture().zoom(), 1.0f / 1.2f) << "room around the frame for the origin";

    // Left of the frame: a negative x.
    const QRect r = texture().imageRect();
    // A quarter of the width to the left of the edge: with a picture 400 pixels wide, that is 100
    // pixels, and -100 / 400 gives x = -0.25.
    click(QPoint(r.left() - r.width() / 4, r.center().y()));
    EXPECT_NEAR(dialog->currentOrigin().x, -0.25f, 0.01f);
    // The y part is left open, since the rounded centre of the rectangle need not read exactly
    // 0.50.
    EXPECT_TRUE(dialog->coordsLabel()->text().startsWith("Origin: (-0.25, ")) << dialog->coordsLabel()->text().toStdString();
}

TEST_F(OriginDialogTest, ClickingTheCommittedSpotAnnouncesNothing)
{
    open(1, 1, glm::vec2(0.5f));
    click(texture().widgetPoint(glm::vec2(0.2f, 0.2f)));
    EXPECT_EQ(spy->count(), 1);
    // The same pixel gives the same origin, which is compared with the settled one. An unchanged
    // origin sends no signal and adds no undo step.
    click(texture().widgetPoint(glm::vec2(0.2f, 0.2f)));
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(dialog->undoStack().size(), 1u);
}

TEST_F(OriginDialogTest, ShiftSnapsToTheMarkedPointsWithinFifteenPixels)
{
    open(1, 1);
    const QRect r = texture().imageRect();
    // Neighbouring points lie half a picture apart, so more than 50 pixels here. Circles of 15
    // pixels around them cannot overlap, and each click has one candidate at most.
    ASSERT_GT(r.width(), 100);
    struct Case {
        QPoint offset; // from the point's widget place
        glm::vec2 point;
        bool snaps;
    };
    // The offsets that snap are about 12.8, 8.5, 12.7 and 10 pixels long. The last one, (20, 20),
    // is about 28.3 and falls outside the limit of 15.
    const Case cases[] = {
        {QPoint(10, -8), glm::vec2(0.0f, 0.0f), true},   {QPoint(-6, 6), glm::vec2(1.0f, 1.0f), true},
        {QPoint(9, 9), glm::vec2(0.5f, 0.5f), true},      {QPoint(-10, 0), glm::vec2(0.5f, 1.0f), true},
        {QPoint(20, 20), glm::vec2(0.5f, 0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        // The key goes to the dialog, not to the texture widget, yet the widget's snapping state
        // has to follow it.
        QTest::keyPress(dialog.get(), Qt::Key_Shift);
        EXPECT_TRUE(texture().isSnapping());
        click(texture().widgetPoint(c.point) + c.offset, Qt::ShiftModifier);
        QTest::keyRelease(dialog.get(), Qt::Key_Shift);
        EXPECT_FALSE(texture().isSnapping());
        if (c.snaps) {
            // Exact equality: snapping stores the point itself and not the origin of the clicked
            // pixel.
            EXPECT_EQ(dialog->currentOrigin(), c.point);
        } else {
            EXPECT_NE(dialog->currentOrigin(), c.point);
        }
    }
    // Without Shift nothing snaps.
    click(texture().widgetPoint(glm::vec2(0.0f)) + QPoint(5, -5));
    EXPECT_NE(dialog->currentOrigin(), glm::vec2(0.0f));
}

TEST_F(OriginDialogTest, TheWheelZoomsBetweenATenthAndTenfold)
{
    open(1, 1);
    // Until the zoom stops changing.
    const auto wheel = [&](int delta, int times) {
        // No zoom is negative, so the first event is sent whatever the zoom is.
        float last = -1.0f;
        // Stops as soon as an event leaves the zoom unchanged, which happens at a limit. The count
        // is a cap against an endless loop.
        for (int i = 0; i < times && last != texture().zoom(); ++i) {
            last = texture().zoom();
            // An angle delta of 120 is one notch of an ordinary wheel; its sign gives the
            // direction.
            QWheelEvent event(QPointF(50, 50), texture().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&texture(), &event);
        }
    };
    const float start = texture().zoom();
    wheel(120, 1);
    EXPECT_GT(texture().zoom(), start);
    wheel(120, 100);
    EXPECT_FLOAT_EQ(texture().zoom(), Ple::OriginTextureWidget::MaxZoom);
    EXPECT_FLOAT_EQ(Ple::OriginTextureWidget::MaxZoom, 10.0f);
    wheel(-120, 100);
    // Starts from the upper limit, so this run crosses the whole range down to the lower one.
    EXPECT_FLOAT_EQ(texture().zoom(), Ple::OriginTextureWidget::MinZoom);
    EXPECT_FLOAT_EQ(Ple::OriginTextureWidget::MinZoom, 0.1f);
}

TEST_F(OriginDialogTest, GridFramesStepWithTheButtons)
{
    open(4, 2);
    ASSERT_NE(dialog->frameLabel(), nullptr);
    EXPECT_EQ(dialog->frameLabel()->text(), "Frame 1 / 8");
    // The placeholder is 64 by 64, so four columns and two rows give cells of 64 / 4 = 16 by 64 /
    // 2 = 32.
    EXPECT_EQ(texture().framePixmap().size(), QSize(16, 32)) << "one cell of the placeholder";
    QTest::mouseClick(dialog->prevButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->currentFrame(), 0) << "no frame before the first";
    // Ten clicks are more than the seven steps from frame 0 to frame 7. The last three must change
    // nothing.
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    }
    EXPECT_EQ(dialog->currentFrame(), 7);
    EXPECT_EQ(dialog->frameLabel()->text(), "Frame 8 / 8");
    QTest::mouseClick(dialog->prevButton(), Qt::LeftButton);
    // The label counts from one and the index from zero: frame 6 reads "Frame 7 / 8".
    EXPECT_EQ(dialog->frameLabel()->text(), "Frame 7 / 8");
    EXPECT_EQ(texture().frame(), 6);
}

TEST_F(OriginDialogTest, ADragIsAnnouncedAfterItsRestAndAtTheRelease)
{
    open(1, 1);
    const QPoint a = texture().widgetPoint(glm::vec2(0.2f, 0.2f));
    const QPoint b = texture().widgetPoint(glm::vec2(0.7f, 0.6f));
    QTest::mousePress(&texture(), Qt::LeftButton, Qt::NoModifier, a);
    // Built by hand so that the left button counts as held. Qt reports a move with no button of
    // its own and the held ones in the button state.
    QMouseEvent move(QEvent::MouseMove, QPointF(b), texture().mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&texture(), &move);
    // No event loop has run since the move, so the timer cannot have fired yet however slow the
    // machine is.
    EXPECT_EQ(spy->count(), 0) << "nothing announced during the move";
    EXPECT_TRUE(dialog->debounceTimer().isActive());
    EXPECT_EQ(dialog->debounceTimer().interval(), Ple::OriginPickerDialog::DebounceMs);
    EXPECT_EQ(Ple::OriginPickerDialog::DebounceMs, 300);
    // Waiting runs the event loop, which lets the 300 ms timer fire. The limit of 2000 ms leaves
    // room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy->count() == 1; }, 2000));
    EXPECT_NEAR(spy->at(0).at(0).value<glm::vec2>().x, 0.7f, 0.02f);
    // The release at the rested point announces nothing new.
    QTest::mouseRelease(&texture(), Qt::LeftButton, Qt::NoModifier, b);
    // The release settles the origin at once, but it equals the one announced after the rest, so
    // no second signal follows.
    EXPECT_EQ(spy->count(), 1);
    EXPECT_FALSE(dialog->debounceTimer().isActive());
}

TEST_F(OriginDialogTest, CtrlZAndCtrlYStepThroughTheSettledOrigins)
{
    open(1, 1, glm::vec2(0.5f));
    click(texture().widgetPoint(glm::vec2(0.1f, 0.1f)));
    // Read back and not assumed to be (0.1, 0.1), because the click was rounded to a pixel. The
    // undo checks below need the exact value.
    const glm::vec2 first = dialog->currentOrigin();
    click(texture().widgetPoint(glm::vec2(0.9f, 0.9f)));
    const glm::vec2 second = dialog->currentOrigin();
    EXPECT_EQ(spy->count(), 2);
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), first);
    // An undo has to move the marker in the texture view as well as the dialog's own value.
    EXPECT_EQ(texture().origin(), first);
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), glm::vec2(0.5f));
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), glm::vec2(0.5f)) << "nothing left to undo";
    QTest::keyClick(dialog.get(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(dialog.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(dialog->currentOrigin(), second);
    // Two clicks, two undos and two redos make six. The third undo found nothing and sent no
    // signal.
    EXPECT_EQ(spy->count(), 6) << "each step announced, none past the ends";
    EXPECT_EQ(spy->last().at(0).value<glm::vec2>(), second);
    // A new pick clears what could be redone.
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    // The undo just before left one origin to redo. Without it the empty redo stack would prove
    // nothing.
    click(texture().widgetPoint(glm::vec2(0.3f, 0.6f)));
    EXPECT_TRUE(dialog->redoStack().empty());
}

// The texture is read as a regular file only: a FIFO (or its link) shows the placeholder and is
// never opened, where reading it would hold the dialog for good; a picture file shows itself.
TEST_F(OriginDialogTest, ATextureIsReadOnlyFromARegularFile)
{
    const boost::filesystem::path textures = window.project().projectModel()->settings().texturesDir();
    // The size of 8 by 6 differs from the placeholder's 64 by 64, so the size of the shown picture
    // tells which one was loaded.
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // The FIFO offers the bytes of a valid picture, so a dialog that read it would show 8 by 6 and
    // fail the size check.
    UtilsTesting::FifoGuard fifo(textures / "pipe.png", png.toStdString());
    // The link covers a check that looks at the link itself and not at what it leads to.
    boost::filesystem::create_symlink(textures / "pipe.png", textures / "pipe-link.png");
    ASSERT_TRUE(picture.save(QString::fromStdString((textures / "green.png").string()), "PNG"));
    struct Case {
        const char* texture;
        QSize shown;
    };
    for (const Case& c : {Case{"pipe.png", QSize(64, 64)}, Case{"pipe-link.png", QSize(64, 64)},
                          Case{"green.png", QSize(8, 6)}}) {
        SCOPED_TRACE(c.texture);
        // This dialog gets the project, so a bare file name can be found in the project's texture
        // directory.
        Ple::OriginPickerDialog picker(nullptr, &window.project(), c.texture, glm::vec2(0.5f), 1, 1);
        EXPECT_EQ(picker.textureWidget()->framePixmap().size(), c.shown);
    }
    // The size alone would not show an open that was given up again, so the opens are counted too.
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

TEST_F(OriginDialogTest, Screenshot)
{
    open(4, 2, glm::vec2(0.25f, 0.75f));
    // Moves off the first frame, so the picture shows a frame label and a cell from the middle of
    // the grid.
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    const QString path = WidgetTesting::saveScreenshot(dialog.get(), "origin_picker");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
