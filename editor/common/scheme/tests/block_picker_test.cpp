// The block picker: its place and size, the filter, the arrow keys by tile position, Enter
// inserting at the scene point it was opened for, tile drags and damaged entries.
#include "common/block_editors/testing/editor_window.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/block_picker_popup.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The palette's "a + b" and "a * b" expressions.
constexpr size_t APlusB = 16;
// Both numbers index the palette's entries. With an empty filter the tiles stand in that same
// order, so 17 is also the tile's place in items() and the count of Right presses that reaches it;
// a palette entry added ahead of them shifts both.
constexpr size_t ATimesB = 17;

// Gives each test a fresh window, so block and step counts start anew. The picker deletes itself
// once it closes, so a reference from open() must not be used after Enter, Escape or a drag; tests
// that look at its end hold a QPointer instead.
class BlockPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<SchemeTest::SchemeWindow>(true);
        window->useTestEditors();
        window->renderPalette();
        window->showScheme();
    }

    // Opens the picker with the cursor over the viewport point.
    Ple::BlockPickerPopup& open(const QPoint& at = QPoint(120, 100))
    {
        const QPoint global = window->viewport().mapToGlobal(at);
        QCursor::setPos(global);
        // showBlockPicker() takes no point, so the cursor's place is the only way to hand it one.
        // The platform may move the cursor late, and a picker opened too early would record
        // another scene point.
        if (!QTest::qWaitFor([&] { return QCursor::pos() == global; }, 2000)) {
            // An exception and not ASSERT, because gtest's fatal checks work only in functions
            // returning void; gtest reports the throw as a failure of the test.
            throw std::runtime_error("the cursor did not move");
        }
        window->view().showBlockPicker();
        auto* picker = qobject_cast<Ple::BlockPickerPopup*>(window->view().blockPicker());
        if (!picker) {
            throw std::runtime_error("no picker opened");
        }
        // The popup may be shown a little after the call, and the tests send keys and read
        // geometry as soon as they have the reference.
        if (!QTest::qWaitFor([&] { return picker->isVisible(); }, 2000)) {
            throw std::runtime_error("the picker is not shown");
        }
        return *picker;
    }

    // Keys go to the filter field and not to the picker, because the field has the focus while the
    // user types; arrows, Enter and Escape must work from there.
    void key(Ple::BlockPickerPopup& picker, Qt::Key k) { QTest::keyClick(picker.filterField(), k); }
    // Selects the tile of the entry in the unfiltered picker with the Right key.
    void select(Ple::BlockPickerPopup& picker, size_t entry)
    {
        // Expects the selection at tile 0, as it is just after opening. Each press moves one tile
        // on, across row ends too, so 16 presses reach entry 16.
        for (size_t i = 0; i < entry; ++i) {
            key(picker, Qt::Key_Right);
        }
        // selected() counts the shown tiles, while shownEntries() turns that place into a palette
        // index; the two agree only while the filter is empty.
        ASSERT_EQ(picker.shownEntries()[static_cast<size_t>(picker.selected())], entry);
    }

    // The event loop's passes and the deletions they left pending.
    static void settle()
    {
        BeTest::processEvents();
        // Qt holds back deleteLater() deletions while no event loop is running, so they are sent
        // by hand; the null receiver means every object. This comes after the event passes, since
        // closing the picker may be what posts the deletion. Without it the QPointer checks would
        // still find the picker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Refers to the palette's own list and not a copy, which the damaged-entry test needs when it
    // changes bytes in place.
    const std::vector<Ple::PaletteWnd::Entry>& entries() const { return window->palette().entries(); }

    std::unique_ptr<SchemeTest::SchemeWindow> window;
};

TEST_F(BlockPickerTest, OpensFramelessAtItsSizeCentredOnTheMainWindowWithEveryEntry)
{
    // Larger than the 400 by 350 picker on both axes, and processed before opening so that
    // centring works with the final geometry.
    window->mainWnd().resize(1000, 700);
    BeTest::processEvents();
    Ple::BlockPickerPopup& picker = open();
    EXPECT_EQ(picker.size(), QSize(400, 350));
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(picker.filterField()->placeholderText(), "Type to filter blocks...");
    EXPECT_TRUE(picker.filterField()->hasFocus());
    const QRect area = window->mainWnd().screen()->availableGeometry();
    const QPoint centre = window->mainWnd().geometry().center();
    // One pixel of slack covers integer rounding: QRect::center() of a 400 pixel wide rectangle
    // starting at 0 is 199, not 200.
    EXPECT_LE(std::abs(picker.geometry().center().x() - centre.x()), 1);
    EXPECT_LE(std::abs(picker.geometry().center().y() - centre.y()), 1);
    EXPECT_TRUE(area.contains(picker.geometry()));
    EXPECT_EQ(picker.shownEntries().size(), entries().size());
    EXPECT_EQ(picker.selected(), 0);
    EXPECT_TRUE(picker.items()[0]->isSelected());
    // The popup is centred on the window, yet position() must be the scene point under the cursor,
    // because that is where Enter inserts.
    const QPointF scene = window->toScene(QPoint(120, 100));
    EXPECT_EQ(picker.position(), glm::vec2(scene.x(), scene.y()));
}

TEST_F(BlockPickerTest, TheFilterListsCaptionMatchesFirstThenHelpTextMatches)
{
    Ple::BlockPickerPopup& picker = open();
    // A word of many help texts and a few captions.
    for (const QString& text : {QStringLiteral("curve"), QStringLiteral("EMITTER"), QStringLiteral("particle")}) {
        SCOPED_TRACE(text.toStdString());
        // Without this the next word would be appended to the last one, giving "curveEMITTER".
        picker.filterField()->clear();
        QTest::keyClicks(picker.filterField(), text);
        std::vector<size_t> captions;
        std::vector<size_t> helps;
        for (size_t i = 0; i < entries().size(); ++i) {
            // The help text is looked at only when the caption does not match, so an entry
            // matching in both is listed once, among the captions.
            if (entries()[i].caption.contains(text, Qt::CaseInsensitive)) {
                captions.push_back(i);
            } else if (entries()[i].helpText.contains(text, Qt::CaseInsensitive)) {
                helps.push_back(i);
            }
        }
        // Each group keeps the palette's order: captions {3, 9} and helps {1} give {3, 9, 1}.
        std::vector<size_t> expected = captions;
        expected.insert(expected.end(), helps.begin(), helps.end());
        EXPECT_EQ(picker.shownEntries(), expected);
        EXPECT_EQ(picker.items().size(), expected.size());
        EXPECT_EQ(picker.selected(), 0);
    }
    picker.filterField()->clear();
    QTest::keyClicks(picker.filterField(), "no block has this");
    EXPECT_TRUE(picker.items().empty());
    // With no tiles there is no selection to move or insert, and both keys must leave the scheme
    // as it was.
    key(picker, Qt::Key_Down);
    key(picker, Qt::Key_Return);
    EXPECT_EQ(window->emitter().funcBlocks().size(), 0u) << "nothing to insert";
}

TEST_F(BlockPickerTest, ArrowKeysMoveByTheTilesPlaces)
{
    Ple::BlockPickerPopup& picker = open();
    // Lets the layout place the tiles, since pos() is compared below.
    BeTest::processEvents();
    const auto& items = picker.items();
    ASSERT_GT(items.size(), 10u);
    key(picker, Qt::Key_Right);
    key(picker, Qt::Key_Right);
    EXPECT_EQ(picker.selected(), 2);
    key(picker, Qt::Key_Left);
    EXPECT_EQ(picker.selected(), 1);
    key(picker, Qt::Key_Left);
    key(picker, Qt::Key_Left);
    EXPECT_EQ(picker.selected(), 0) << "stops at the first tile";

    const QPoint first = items[0]->pos();
    key(picker, Qt::Key_Down);
    const int below = picker.selected();
    // Down from tile 0 must land on the first tile of the next row, so this index equals the
    // length of the first row. With five tiles in a row it would be 5, and the loop would find
    // tiles 0 to 4 all at the first tile's height.
    ASSERT_GT(below, 0);
    const QPoint down = items[static_cast<size_t>(below)]->pos();
    EXPECT_GT(down.y(), first.y());
    for (int i = 0; i < below; ++i) {
        EXPECT_EQ(items[static_cast<size_t>(i)]->pos().y(), first.y()) << "the next row starts at the tile below";
    }
    EXPECT_TRUE(items[static_cast<size_t>(below)]->isSelected());
    EXPECT_FALSE(items[0]->isSelected());
    key(picker, Qt::Key_Up);
    EXPECT_EQ(picker.selected(), 0);
    key(picker, Qt::Key_Up);
    EXPECT_EQ(picker.selected(), 0) << "no row above the first";

    // One press more than the way from tile 0 to the last one, so this also checks that Right
    // stops at the end and does not wrap.
    for (size_t i = 0; i < items.size(); ++i) {
        key(picker, Qt::Key_Right);
    }
    EXPECT_EQ(picker.selected(), static_cast<int>(items.size()) - 1);
    key(picker, Qt::Key_Down);
    EXPECT_EQ(picker.selected(), static_cast<int>(items.size()) - 1);
}

TEST_F(BlockPickerTest, EnterInsertsTheSelectedBlockAtTheScenePointAndClosesThePicker)
{
    Ple::BlockPickerPopup& picker = open(QPoint(150, 90));
    // Copied now, because the picker is gone by the time the block's position is compared.
    const glm::vec2 position = picker.position();
    select(picker, APlusB);
    const size_t entry = APlusB;
    const QPointer<Ple::BlockPickerPopup> guard(&picker);
    const size_t steps = window->count("step");
    key(picker, Qt::Key_Return);
    settle();
    EXPECT_FALSE(guard) << "the picker deletes itself";
    EXPECT_EQ(window->view().blockPicker(), nullptr);
    ASSERT_EQ(window->emitter().funcBlocks().size(), 1u);
    const Plm::Block& block = window->emitter().funcBlocks().get(0);
    EXPECT_EQ(block.asFunc()->position(), position);
    EXPECT_TRUE(block.asFunc()->pinned());
    EXPECT_EQ(window->count("step"), steps + 1);
    // Loading the entry's bytes yields the ids stored in the palette. An insertion that kept them
    // would give every copy of the entry the same id.
    const std::unique_ptr<Plm::Block> palettes = Plm::loadBlockFromBytes(entries()[entry].serializedBlock);
    EXPECT_NE(block.id(), palettes->id()) << "an insertion has ids of its own";
    EXPECT_EQ(window->editable().selection(), std::vector<boost::uuids::uuid>{block.id()});

    // The same entry again: a second block.
    Ple::BlockPickerPopup& again = open(QPoint(60, 60));
    select(again, APlusB);
    key(again, Qt::Key_Return);
    BeTest::processEvents();
    ASSERT_EQ(window->emitter().funcBlocks().size(), 2u);
    // Both blocks come from the same bytes, so this fails unless new ids are made for each
    // insertion.
    EXPECT_NE(window->emitter().funcBlocks().get(1).id(), block.id());
}

TEST_F(BlockPickerTest, ASecondGeneratorOrConstructorIsRefused)
{
    struct Case {
        const char* factory;
        const char* title;
    };
    for (const Case c : {Case{"gen_periodic", "Generator error"}, Case{"construct_quads", "Constructor error"}}) {
        SCOPED_TRACE(c.factory);
        // The list's size stands for "not found", which the ASSERT_LT after the search catches.
        size_t entry = entries().size();
        for (size_t i = 0; i < entries().size(); ++i) {
            if (Plm::loadBlockFromBytes(entries()[i].serializedBlock)->factoryName().text() == c.factory) {
                entry = i;
                break;
            }
        }
        ASSERT_LT(entry, entries().size());
        // Opens a new picker each time, since Enter closes the one before.
        const auto insert = [&] {
            Ple::BlockPickerPopup& picker = open();
            select(picker, entry);
            key(picker, Qt::Key_Return);
            BeTest::processEvents();
        };
        DocumentsTesting::ModalAnswers answers;
        // One answer for two insertions: the first must raise no message and the second exactly
        // one.
        answers.push(QMessageBox::Ok);
        insert();
        insert();
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].title, c.title);
    }
    // Both cases share one window, so one block of each kind remains: the first of each pair went
    // in, the second did not.
    EXPECT_EQ(window->emitter().generatorBlocks().size(), 1u);
    EXPECT_EQ(window->emitter().constructBlocks().size(), 1u);
}

TEST_F(BlockPickerTest, ADamagedEntryIsRefusedWithAMessage)
{
    Ple::BlockPickerPopup& picker = open();
    // Damage the first entry's bytes in place, as a broken copy would be.
    auto& bytes = const_cast<std::vector<uint8_t>&>(entries()[0].serializedBlock);
    bytes.resize(bytes.size() / 2);
    DocumentsTesting::ModalAnswers answers;
    // Queued before the key press, because the message is modal and needs its answer while Enter
    // is still being handled.
    answers.push(QMessageBox::Ok);
    const size_t steps = window->count("step");
    key(picker, Qt::Key_Return);
    BeTest::processEvents();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Block error");
    EXPECT_EQ(window->count("step"), steps);
    EXPECT_EQ(window->emitter().funcBlocks().size() + window->emitter().paramBlocks().size(), 0u);
}

TEST_F(BlockPickerTest, ATileDragsItsBlockIntoTheSchemeAndSurvivesARenderTick)
{
    Ple::BlockPickerPopup& picker = open();
    ASSERT_GT(picker.items().size(), ATimesB);
    Ple::BlockPickerPopup::BlockItem* tile = picker.items()[ATimesB];
    const QPointer<Ple::BlockPickerPopup> guard(&picker);
    bool accepted = false;
    int drags = 0;
    // Takes the place of running the drag, which would block in the platform's own loop. The drop
    // is made inside the callback, while the drag and its mime data still exist.
    window->palette().setDragRunner([&](QDrag& drag) {
        ++drags;
        // Either state will do here: the picker hidden and awaiting deletion, or already deleted.
        EXPECT_FALSE(guard && guard->isVisible()) << "the picker closes before the drag runs";
        // A palette picture rendered during the drag rebuilds no tiles.
        const std::vector<Ple::BlockPickerPopup::BlockItem*> before = guard ? guard->items() : decltype(before){};
        Q_EMIT window->palette().blockEntryRendered();
        if (guard) {
            EXPECT_EQ(guard->items(), before);
        }
        accepted = window->dropAt(*drag.mimeData(), QPoint(90, 70));
    });
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The move goes from (5, 5) to (40, 40), a Manhattan length of 70, far over Qt's default drag
    // distance of 10. A move names no changed button, but must list the left one as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), tile->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
    settle();
    EXPECT_EQ(drags, 1);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(guard);
    ASSERT_EQ(window->emitter().funcBlocks().size(), 1u);
    // The cast to a reference throws when the block has another type, which fails the test too.
    EXPECT_EQ(dynamic_cast<const Plm::BlockFuncExpression&>(window->emitter().funcBlocks().get(0)).expression(),
              "a * b");
}

TEST_F(BlockPickerTest, EscapeClosesItWithoutInserting)
{
    Ple::BlockPickerPopup& picker = open();
    const QPointer<Ple::BlockPickerPopup> guard(&picker);
    key(picker, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(guard);
    // Compared with zero and not with an earlier count, as nothing in this test's window has made
    // a step before.
    EXPECT_EQ(window->count("step"), 0u);
}

TEST_F(BlockPickerTest, Screenshot)
{
    Ple::BlockPickerPopup& picker = open();
    QTest::keyClicks(picker.filterField(), "vec");
    BeTest::processEvents();
    const QString path = WidgetTesting::saveScreenshot(&picker, "block_picker");
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // The size must hold although the filter leaves fewer tiles. The equality needs one image
    // pixel for each logical pixel.
    EXPECT_EQ(image.size(), QSize(400, 350));
}

} // namespace
