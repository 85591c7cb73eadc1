// The scheme view: what the program's dock holds, zoom, drops, the emitter it shows and its UI state.
#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/documents/project.h"
#include "common/documents/testing/documents_fixture.h"
#include "common/scheme/block.h"
#include "common/scheme/edit/drag_data.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/dock_manager.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using Uuid = boost::uuids::uuid;
using Log = std::vector<std::string>;

// Puts the block's serialized bytes under the scheme's block format. The QByteArray copies them,
// so the local vector may go when the function returns. The caller owns the result; the fixture's
// helpers take it over.
QMimeData* blockData(const Plm::Block& block)
{
    auto* data = new QMimeData();
    const std::vector<uint8_t> bytes = Plm::blockToBytes(block);
    data->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    return data;
}

// The payload goes in as given, without a check, so a test can send an empty list or a string that
// is no id.
QMimeData* idData(const QByteArray& payload)
{
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(Ple::SchemeDrag::IdListMime), payload);
    return data;
}

// Each test gets a window of its own. The helpers build Qt events by hand and send them to the
// viewport, where a scroll area receives wheel and drag input. sendEvent returns after the
// handlers have run, so a test can check the state on the next line without an event loop.
class SchemeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.useTestEditors();
    }

    Ple::EmitterWnd& view() const { return window.view(); }
    void wheel(int dx, int dy) const
    {
        // The turn goes in as the angle delta, where 120 is one notch of a usual mouse wheel; the
        // pixel delta stays empty.
        QWheelEvent event(QPointF(50, 50), view().viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(dx, dy),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &event);
    }
    // A drop at the view point with the data and the action.
    bool drop(QMimeData* data, const QPoint& at, Qt::DropActions actions = Qt::CopyAction) const
    {
        // Declared before the events, so the data outlives both and is freed on return. A caller
        // passes a fresh pointer and must not use it afterwards.
        std::unique_ptr<QMimeData> owned(data);
        {
            // A real drag enters before it drops, so the view gets the enter first. Its answer is
            // not looked at here: the drop is sent even when the enter was refused.
            QDragEnterEvent entered(at, actions, data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view().viewport(), &entered);
        }
        QDropEvent event(QPointF(at), actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
        // Qt creates drop events in the ignored state, so true means that a handler accepted this
        // one.
        return event.isAccepted();
    }
    bool enter(QMimeData* data) const
    {
        std::unique_ptr<QMimeData> owned(data);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
        return event.isAccepted();
    }
    // Whether a move of the data is accepted, and with which action.
    std::pair<bool, Qt::DropAction> dragMove(QMimeData* data, Qt::DropActions actions) const
    {
        std::unique_ptr<QMimeData> owned(data);
        QDragMoveEvent event(QPoint(10, 10), actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &event);
        // Both values are read after the handlers have run, so the action is the one the view
        // settled on, not merely the one offered.
        return {event.isAccepted(), event.dropAction()};
    }
    SlTest::Bytes saved() const
    {
        return SlTest::bytesOf([this](Sl::Saver& saver) { view().saveUiState(saver); }, SlTest::Tags::On);
    }
    void load(const SlTest::Bytes& bytes) const
    {
        SlTest::readAll(bytes, [this](Sl::Loader& loader) { view().loadUiState(loader); });
    }

    SchemeTest::SchemeWindow window;
};

TEST_F(SchemeView, IsTheSchemeDocksWindow)
{
    EXPECT_EQ(window.mainWnd().dock("emitter_scheme")->contentWidget(), &view());
    EXPECT_EQ(view().objectName(), "EmitterWnd");
    EXPECT_EQ(view().mainWnd(), &window.mainWnd());
    // With mouse tracking, moves arrive while no button is held; without it Qt reports them only
    // during a press.
    EXPECT_TRUE(view().testAttribute(Qt::WA_MouseTracking));
    EXPECT_TRUE(view().acceptDrops());
    EXPECT_FALSE(view().autoFillBackground());
    EXPECT_EQ(view().focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(view().renderHints(),
              QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    EXPECT_EQ(view().editableEmitter(), nullptr);
    EXPECT_EQ(view().palette().color(view().backgroundRole()), QColor(0x19, 0x23, 0x2D));
    // Without an emitter the update pass passes it by.
    window.updateAll();
    EXPECT_EQ(view().editableEmitter(), nullptr);
}

TEST_F(SchemeView, ShowsTheSceneAroundItsViewPointWithANewEditingLayerEachTime)
{
    window.add(std::make_unique<Lerp>());
    window.showScheme();
    Ple::EditableEmitter* first = view().editableEmitter();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view().scene(), window.scene().get());
    // The scene rect is a 20 by 20 square centred on the view point: a point of (100, 50) would
    // give x from 90 to 110 and y from 40 to 60.
    const QPointF point = window.scene()->viewPoint();
    EXPECT_EQ(view().sceneRect(), QRectF(point - QPointF(10, 10), QSizeF(20, 20)));

    // The layer let go leaves no mark or button on show.
    const Plm::Block& block = window.emitter().allBlocks().get(0);
    // Brings up the block's popup by hovering and marks the block as selected, so that the checks
    // after the switch have something that must disappear.
    window.move(window.centreOf(block));
    first->addToSelection(block.id());
    ASSERT_TRUE(window.popupOf(block).isShown());
    Ple::EditableBlock& oldPopup = window.popupOf(block);
    // A QPointer turns null when its object is deleted, so the old layer can be followed past its
    // end. The plain pointer serves for comparing addresses after the switch.
    QPointer<Ple::EditableEmitter> old(first);
    // The same scene is set again, and even that replaces the editing layer.
    view().setEmitter(window.scene().get());
    EXPECT_TRUE(old->isDetached());
    EXPECT_FALSE(oldPopup.isShown());
    EXPECT_FALSE(window.scene()->findBlock(block.id())->isSelected());
    // Compared before the deferred deletion runs: while the old layer still exists, the new one
    // cannot have been given its address.
    EXPECT_NE(view().editableEmitter(), first);
    // The old layer is let go at once but deleted later, through a posted event. No event loop
    // runs here, so the event has to be delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    view().setEmitter(nullptr);
    EXPECT_EQ(view().editableEmitter(), nullptr);
    EXPECT_EQ(view().scene(), nullptr);
    EXPECT_EQ(view().shownGuide(), nullptr);
}

TEST_F(SchemeView, FollowsTheGuideOfTheShownEmitter)
{
    SchemeTest::RecordingGuide& panel = window.guidePanel();
    Plm::Emitter& withGuide = window.effect().emitters().get(0);
    ASSERT_NE(withGuide.guide(), nullptr) << "a new effect's emitter comes with its guide";
    window.showScheme(withGuide);
    EXPECT_EQ(view().shownGuide(), withGuide.guide());
    EXPECT_EQ(panel.shown, withGuide.guide().get());
    // The count so far is the base for the next check, so it does not matter how many hand-overs
    // it took to show the emitter.
    const int handOvers = panel.handOvers;

    // The same guide is not handed again; the panel re-reads it on every update pass.
    window.updateAll();
    EXPECT_EQ(panel.handOvers, handOvers);
    // One refresh for the one update pass: showing the emitter did not count as a refresh.
    EXPECT_EQ(panel.refreshes, 1);

    auto next = std::make_shared<Plm::EmitterGuide>(withGuide);
    // The emitter's guide is exchanged behind the view's back; the update pass that follows is
    // where the view is expected to notice.
    withGuide.setGuide(next);
    window.updateAll();
    EXPECT_EQ(view().shownGuide(), next);
    EXPECT_EQ(panel.shown, next.get());
    withGuide.setGuide(nullptr);
    // The test gives up its own reference too, so neither it nor the emitter keeps the guide alive
    // when the pass runs.
    next.reset();
    window.updateAll();
    EXPECT_EQ(view().shownGuide(), nullptr);
    EXPECT_EQ(panel.shown, nullptr) << "a guide that went is let go";

    // An emitter without a guide, and none.
    window.showScheme();
    EXPECT_EQ(panel.shown, nullptr);
    // A guide is put back and shown first, so that the null emitter afterwards has something to
    // clear from the panel.
    withGuide.setGuide(std::make_shared<Plm::EmitterGuide>(withGuide));
    window.showScheme(withGuide);
    EXPECT_EQ(panel.shown, withGuide.guide().get());
    view().setEmitter(nullptr);
    EXPECT_EQ(panel.shown, nullptr);
}

// Counts the key presses that reach the scene.
class KeyCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
        }
        // False lets the event travel on to the scene, so counting does not change how the key is
        // handled.
        return false;
    }
    int presses = 0;
};

TEST_F(SchemeView, SpaceIsTheBlockPickersKey)
{
    window.showScheme();
    KeyCounter counter;
    window.scene()->installEventFilter(&counter);
    const auto press = [this](Qt::KeyboardModifiers modifiers, bool autoRepeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, modifiers, QStringLiteral(" "), autoRepeat);
        return QApplication::sendEvent(&view(), &event);
    };
    EXPECT_TRUE(press(Qt::NoModifier, false));
    EXPECT_TRUE(press(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false));
    EXPECT_EQ(counter.presses, 0) << "the view takes Space whatever the modifiers";
    // The standard QGraphicsView handling passes key presses on to the scene, which is where the
    // filter sees this one. The presses above were consumed before that.
    press(Qt::NoModifier, true);
    EXPECT_EQ(counter.presses, 1) << "an auto-repeat goes on to the standard handling";
}

TEST_F(SchemeView, TheWheelZooms)
{
    window.showScheme();
    EXPECT_EQ(view().zoom(), 1.0f);
    wheel(0, 120);
    // The factor is 1.2 to the power of the turn divided by 100, so 120 gives 1.2^1.2, about
    // 1.245. Turns add up in the exponent: three of them give 1.2^3.6, about 1.93.
    EXPECT_FLOAT_EQ(view().zoom(), std::pow(1.2f, 1.2f));
    EXPECT_NEAR(view().zoom(), 1.245, 1e-3);
    EXPECT_EQ(view().transform(), QTransform::fromScale(view().zoom(), view().zoom()));
    wheel(0, -120);
    EXPECT_EQ(view().zoom(), 1.0f) << "back within 0.05 of 1: exactly 1";
    for (int i = 0; i < 3; ++i) {
        wheel(0, 120);
    }
    EXPECT_NEAR(view().zoom(), std::pow(1.2f, 3.6f), 1e-4);
    wheel(120, 0);
    EXPECT_NEAR(view().zoom(), std::pow(1.2f, 3.6f), 1e-4) << "a horizontal turn leaves it";
    // A small turn near 1 snaps to 1.
    wheel(0, -360);
    // 1.2^-0.22 is about 0.961, which is 0.039 away from 1 and so within the 0.05 that snaps. A
    // turn of -30 would give about 0.947 and stay there.
    wheel(0, -22);
    EXPECT_EQ(view().zoom(), 1.0f);

    // Kept between 1e-3 and 1e3.
    for (int i = 0; i < 30; ++i) {
        // Each turn multiplies by 1.2^12, about 8.9, so from 1 the fourth passes 1000. The zoom
        // must then equal the limit exactly: a step that overshoots is cut to it, not dropped. On
        // the way down seven turns are enough; the rest show that the limit holds.
        wheel(0, 1200);
    }
    EXPECT_EQ(view().zoom(), Ple::EmitterWnd::MaxZoom);
    for (int i = 0; i < 60; ++i) {
        wheel(0, -1200);
    }
    EXPECT_EQ(view().zoom(), Ple::EmitterWnd::MinZoom);

    view().setEmitter(nullptr);
    wheel(0, 120);
    EXPECT_EQ(view().zoom(), Ple::EmitterWnd::MinZoom) << "nothing without an emitter";
}

TEST_F(SchemeView, ASecondGeneratorOrConstructorIsRefused)
{
    window.add(Plm::BlockGenPeriodic::create());
    window.add(Plm::BlockConstructQuads::create());
    window.showScheme();
    DocumentsTesting::ModalAnswers answers;
    // One answer for each of the two message boxes that the refused drops bring up.
    answers.push({QMessageBox::Ok, QMessageBox::Ok});
    const auto generator = Plm::BlockGenPeriodic::create();
    const auto constructor = Plm::BlockConstructQuads::create();
    EXPECT_FALSE(drop(blockData(*generator), QPoint(40, 40)));
    EXPECT_FALSE(drop(blockData(*constructor), QPoint(40, 40)));
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].title, "Generator error");
    EXPECT_EQ(answers.seen[0].text, "Only one generator allowed.");
    EXPECT_EQ(answers.seen[1].title, "Constructor error");
    EXPECT_EQ(answers.seen[1].text, "Only one constructor allowed.");
    EXPECT_EQ(window.emitter().allBlocks().size(), 2u);
    // A refused drop leaves neither the "update" nor the "step" that a successful one logs.
    EXPECT_TRUE(window.log.empty());
}

TEST_F(SchemeView, ADroppedFunctionArrivesPinnedAtTheDropPointAndSelected)
{
    const Lerp& present = window.add(std::make_unique<Lerp>());
    window.showScheme();
    const auto block = std::make_unique<Lerp>();
    const QPoint at(60, 70);
    EXPECT_TRUE(drop(blockData(*block), at));
    ASSERT_EQ(window.emitter().allBlocks().size(), 2u);
    // The dropped block is appended, so it stands at index 1, after the one already there.
    const Plm::Block* added = &window.emitter().allBlocks().get(1);
    ASSERT_NE(added->id(), present.id());
    EXPECT_NE(added->asFunc(), nullptr);
    EXPECT_TRUE(added->asFunc()->pinned());
    // The drop point is in view coordinates while a block's position is in scene coordinates, so
    // the expected value is converted first.
    const QPointF scenePoint = window.toScene(at);
    EXPECT_EQ(added->asFunc()->position(), glm::vec2(scenePoint.x(), scenePoint.y()));
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{added->id()});
    // Selecting the new block also makes its popup's property editor the main window's current
    // one.
    EXPECT_EQ(window.mainWnd().currentObjectPropsEditor(), window.popupOf(*added).propsEditor());
    // The whole drop counts as one change: a single update followed by a single step, in that
    // order.
    EXPECT_EQ(window.log, (Log{"update", "step"}));
}

TEST_F(SchemeView, AnUnreadableOrEmptyBlockIsRefused)
{
    window.showScheme();
    DocumentsTesting::ModalAnswers answers;
    answers.push(QMessageBox::Ok);
    auto* truncated = new QMimeData();
    const auto block = std::make_unique<Lerp>();
    const std::vector<uint8_t> bytes = Plm::blockToBytes(*block);
    // Half of a valid block: the format is offered as usual, but the data ends too early to be
    // read.
    truncated->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime),
                       QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size() / 2)));
    EXPECT_FALSE(drop(truncated, QPoint(40, 40)));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Block error");
    EXPECT_EQ(answers.seen[0].text, "The dropped block cannot be read.");

    // The format is present but holds no bytes. This is turned down without a message box, which
    // is why a single answer was queued.
    auto* empty = new QMimeData();
    empty->setData(QString::fromLatin1(Ple::SchemeDrag::SerializedBlockMime), QByteArray());
    EXPECT_FALSE(drop(empty, QPoint(40, 40)));
    EXPECT_EQ(answers.seen.size(), 1u) << "an empty payload is ignored";
    EXPECT_EQ(window.emitter().allBlocks().size(), 0u);
    EXPECT_TRUE(window.log.empty());
}

TEST_F(SchemeView, IdsDraggedInWithTheLinkActionBecomeReflections)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    auto second = std::make_unique<Lerp>();
    second->setPosition({200, 0});
    Lerp& b = window.add(std::move(second));
    EXPECT_FALSE(enter(idData(QByteArray()))) << "no emitter shown";
    window.showScheme();
    // On entering, the format decides and not the content: an empty id list is welcome as soon as
    // an emitter is shown.
    EXPECT_TRUE(enter(idData(QByteArray())));
    EXPECT_TRUE(enter(blockData(a)));
    auto* other = new QMimeData();
    other->setText("text");
    EXPECT_FALSE(enter(other));

    // The move is stricter than the enter: ids are accepted with the link action and refused with
    // copy, although the enter above offered copy too. Blocks do go with copy.
    EXPECT_EQ(dragMove(idData(QByteArray()), Qt::CopyAction).first, false);
    EXPECT_EQ(dragMove(idData(QByteArray()), Qt::LinkAction), std::make_pair(true, Qt::LinkAction));
    EXPECT_TRUE(dragMove(blockData(a), Qt::CopyAction).first);

    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        // Written by hand as a stream of strings. The first is no id and has to be skipped; b
        // comes before a, against their order in the emitter, to show that the payload's order
        // counts.
        stream << QString("no id") << QString::fromStdString(boost::uuids::to_string(b.id()))
               << QString::fromStdString(boost::uuids::to_string(a.id()));
    }
    drop(idData(payload), QPoint(100, 100), Qt::LinkAction);
    // Two blocks were there and two of the three strings are ids, which makes four.
    ASSERT_EQ(window.emitter().allBlocks().size(), 4u);
    const std::vector<Uuid> selected = window.editable().selection();
    ASSERT_EQ(selected.size(), 2u);
    // The reflections are selected in the payload's order, and each names the block it reflects as
    // its source.
    EXPECT_EQ(window.emitter().findBlock(selected[0])->reflSource()->id, b.id());
    EXPECT_EQ(window.emitter().findBlock(selected[1])->reflSource()->id, a.id());
    EXPECT_EQ(window.log, (Log{"update", "step"}));

    // Cleared so that the next check sees nothing but the second drop, whose format and action are
    // right but whose list is empty.
    window.log.clear();
    drop(idData(Ple::SchemeDrag::writeIdList({})), QPoint(100, 100), Qt::LinkAction);
    EXPECT_TRUE(window.log.empty()) << "no id, nothing done";
}

TEST_F(SchemeView, TheUiStateKeepsTheSelectionAndTheZoom)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    window.showScheme();
    window.editable().addToSelection(a.id());
    wheel(0, 120);
    const float zoom = view().zoom();
    const SlTest::Bytes withEmitter = saved();

    // Into a view without an emitter: the selection is passed over, the zoom restored.
    view().setEmitter(nullptr);
    wheel(0, 0);
    load(withEmitter);
    EXPECT_EQ(view().zoom(), zoom);

    // Without an emitter into a view with one: the selection stays.
    const SlTest::Bytes withoutEmitter = saved();
    window.showScheme();
    window.editable().addToSelection(a.id());
    load(withoutEmitter);
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{a.id()});

    // Cleared first, so that the selection seen after loading can only come from the stored state.
    window.editable().clearSelection();
    load(withEmitter);
    EXPECT_EQ(window.editable().selection(), std::vector<Uuid>{a.id()});
    // The loaded zoom has to reach the view's transform as well, not just the stored number.
    EXPECT_EQ(view().transform(), QTransform::fromScale(zoom, zoom));
}

TEST_F(SchemeView, AStoredZoomThatIsNoScaleLoadsAsOneAndAnOldGroupHasNone)
{
    window.showScheme();
    const auto stateWith = [](uint32_t version, float zoom) {
        return SlTest::bytesOf(
            [&](Sl::Saver& saver) {
                // The state is written by hand in the order the view reads it: the flag, then from
                // version 1 on the zoom. With the flag false no selection is written. The group
                // object lives until the lambda ends, so both values fall inside it.
                const Sl::SaverGroup group("emitter_wnd", saver, version);
                saver.writeBool("has_emitter", false);
                if (version >= 1) {
                    saver.writeFloat(nullptr, zoom);
                }
            },
            SlTest::Tags::On);
    };
    struct Case {
        uint32_t version;
        float stored;
        float loaded;
    };
    // A zoom that is not finite or not above zero loads as 1, while a finite positive one is
    // brought into range: 1e9 becomes the maximum and 1e-9 the minimum. In the version 0 case the
    // stored number is never written, so 1 is the default for a missing value.
    const Case cases[] = {
        {1, 2.5f, 2.5f},
        {1, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {1, std::numeric_limits<float>::infinity(), 1.0f},
        {1, -2.0f, 1.0f},
        {1, 0.0f, 1.0f},
        {1, 1e9f, Ple::EmitterWnd::MaxZoom},
        {1, 1e-9f, Ple::EmitterWnd::MinZoom},
        {0, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Moves the zoom away from 1 before the load, for example from 1 to about 1.93, so that a
        // case expecting 1 cannot pass on a leftover value.
        wheel(0, 360);
        load(stateWith(c.version, c.stored));
        EXPECT_EQ(view().zoom(), c.loaded);
    }
    // Version 1 is the newest the view reads; a higher one throws instead of being read in part.
    // Whoever raises the view's version has to raise this number too.
    const SlTest::Bytes newer = stateWith(2, 1.0f);
    EXPECT_THROW(SlTest::readAll(newer, [this](Sl::Loader& loader) { view().loadUiState(loader); }),
                 Sl::OldLoaderVersionException);
}

} // namespace
