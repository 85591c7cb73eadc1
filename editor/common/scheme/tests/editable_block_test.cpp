// The pop-ups of the scheme's blocks: their buttons, where they sit, when they show and what they do.
#include "common/documents/project.h"
#include "common/scheme/block.h"
#include "common/scheme/connector_label.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/graphics_item_empty.h"
#include "common/scheme/testing/scheme_window.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/graph/refl_source.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;
using UserParam = Plm::BlockParamUserTyped<float>;
using Ple::EditableBlock;

// The buttons of a pop-up by their strips, in order.
std::vector<std::string> buttonsOf(const EditableBlock& popup)
{
    // A slot is recognised by comparing its button with the pop-up's four accessors, so a button
    // of a new sort needs its own branch here. Without one its slot adds no name, and the names
    // after it no longer stand at the index of their slot.
    std::vector<std::string> names;
    for (const EditableBlock::ButtonSlot& slot : popup.buttons()) {
        if (slot.button == popup.deleteButton()) {
            names.push_back("delete");
        } else if (slot.button == popup.updaterButton()) {
            names.push_back("updater");
        } else if (slot.button == popup.pinButton()) {
            names.push_back("pin");
        } else if (slot.button == popup.separateButton()) {
            names.push_back("separate");
        }
    }
    return names;
}

// Pairs the name at index i with the slot at index i of the same pop-up, so it relies on buttonsOf
// having named each slot. Slot order is kept and the buttons not visible are left out: a hovered
// function block without a source has three slots but gives delete and pin.
std::vector<std::string> visibleOf(const EditableBlock& popup)
{
    std::vector<std::string> names = buttonsOf(popup);
    std::vector<std::string> visible;
    for (size_t i = 0; i < names.size(); ++i) {
        if (popup.buttons()[i].button->isVisible()) {
            visible.push_back(names[i]);
        }
    }
    return visible;
}

// The centre is in scene coordinates. A test that wants the cursor there has to pass it through
// window.toView first, while the position checks compare it as it is.
QPointF buttonCentre(const Ple::GraphicsButton& button)
{
    return button.sceneBoundingRect().center();
}

// GoogleTest makes a new fixture object for each test, so the window, its log and its model start
// afresh. Tests add blocks first and call showScheme afterwards, and pop-ups can be looked up from
// then on.
class PopupTest : public ::testing::Test {
protected:
    // Shows the pop-up's buttons by moving the cursor onto the block.
    void hover(const Plm::Block& block) { window.move(window.centreOf(block)); }

    SchemeTest::SchemeWindow window;
};

TEST_F(PopupTest, EachKindHasItsButtons)
{
    // The buttons listed are the slots a kind owns, whether or not they can be used at the moment.
    // That is why separate stands in each row although none of these blocks has a reflection
    // source.
    struct Case {
        const char* name;
        const Plm::Block* block;
        std::vector<std::string> buttons;
    };
    const Plm::Block& user = window.add(UserParam::create());
    const Plm::Block& lifetime = window.add(Plm::BlockParamLifetime::create());
    const Plm::Block& func = window.add(std::make_unique<Lerp>());
    const Plm::Block& glob = window.add(Plm::BlockGlobTime::create());
    const Plm::Block& generator = window.add(Plm::BlockGenPeriodic::create());
    const Plm::Block& terminator = window.add(Plm::BlockTermLess::create());
    const Plm::Block& positioner = window.add(Plm::BlockPositioner::create());
    const Plm::Block& constructor = window.add(Plm::BlockConstructQuads::create());
    window.showScheme();
    const Case cases[] = {
        {"user parameter", &user, {"delete", "updater", "separate"}},
        {"other parameter", &lifetime, {"delete", "separate"}},
        {"function", &func, {"delete", "pin", "separate"}},
        {"global", &glob, {"delete", "separate"}},
        {"generator", &generator, {"delete", "separate"}},
        {"terminator", &terminator, {"delete", "separate"}},
        {"positioner", &positioner, {"delete", "separate"}},
        {"constructor", &constructor, {"delete", "separate"}},
    };
    // Eight blocks were added and eight cases are listed, so this also shows that nothing else in
    // the scheme got a pop-up.
    EXPECT_EQ(window.editable().editableBlocks().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditableBlock& popup = window.popupOf(*c.block);
        EXPECT_EQ(buttonsOf(popup), c.buttons);
        // The cursor has not been on a block yet: the slots exist already, but not one button is
        // visible.
        EXPECT_FALSE(popup.isShown());
        EXPECT_TRUE(visibleOf(popup).empty());
        EXPECT_EQ(popup.buttonGroup()->scene(), window.scene().get());
        // The group is a top-level item of the scene and no child of the block's item, so Qt does
        // not move it along with the block. The pop-up has to copy the block's position itself,
        // which the tests of the positions rely on.
        EXPECT_EQ(popup.buttonGroup()->parentItem(), nullptr);
    }
    EXPECT_EQ(window.popupOf(func).deleteButton()->toolTip(), "Delete block.");
    EXPECT_EQ(window.popupOf(func).separateButton()->toolTip(), "Separate block from it's reflection source.");
    EXPECT_TRUE(window.popupOf(func).pinButton()->toolTip().startsWith("Pin/unpin the block."));
    EXPECT_TRUE(window.popupOf(user).updaterButton()->toolTip().startsWith("Create updater for the block."));
    // The positioner is never deleted: its pop-up shows no delete button.
    hover(positioner);
    // Both slots of the positioner stay hidden: delete because of its kind, and separate because
    // it has no reflection source.
    EXPECT_EQ(visibleOf(window.popupOf(positioner)), std::vector<std::string>{});
    hover(func);
    // Separate is missing here for want of a reflection source, while the kind does own that slot,
    // as the table above shows.
    EXPECT_EQ(visibleOf(window.popupOf(func)), (std::vector<std::string>{"delete", "pin"}));
}

// Two blocks in a reflecting emitter are compared: one that the sync brought over from the source
// emitter, and one that belongs to the emitter itself but names a source.
TEST_F(PopupTest, ReflectionsHideWhatCannotBeDone)
{
    Plm::Emitter& source = window.emitter();
    Lerp& original = window.add(std::make_unique<Lerp>());
    auto owned = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    // The reference is taken before the pointer is moved into the effect. The emitter stays at the
    // same place on the heap and only its owner changes, so the reference remains good for the
    // rest of the test.
    Plm::Emitter& reflecting = *owned;
    window.effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    // The sync creates the reflected block. Before it the reflecting emitter has nothing to look
    // up, so the order of creating, adding and syncing matters.
    reflecting.syncReflection(nullptr, &source, Plm::ResourceMap{});
    ASSERT_EQ(reflecting.allBlocks().size(), 1u);
    const Plm::Block& reflected = reflecting.allBlocks().get(0);
    ASSERT_TRUE(reflected.isReflected());
    auto own = std::make_unique<Lerp>();
    // Set apart from the reflected block, so that hovering the centre of one does not land on the
    // other.
    own->setPosition({200, 0});
    own->setReflSource(Plm::ReflSource{boost::none, original.id()});
    const Plm::Block& withSource = *own;
    reflecting.addBlock(std::move(own));
    window.showScheme(reflecting);

    // A reflected block keeps only its pin, in its place after the empty delete slot.
    const EditableBlock& reflectedPopup = window.popupOf(reflected);
    hover(reflected);
    EXPECT_EQ(visibleOf(reflectedPopup), std::vector<std::string>{"pin"});
    // The slots are delete, pin and separate at 0, 1 and 2. Hiding marks a slot but does not take
    // it out of the list, so the indices stay the same for a reflected block.
    EXPECT_TRUE(reflectedPopup.buttons()[0].hidden);
    EXPECT_TRUE(reflectedPopup.buttons()[2].hidden);
    const QPointF pin = buttonCentre(*reflectedPopup.pinButton());
    const QPointF slot0 = buttonCentre(*reflectedPopup.deleteButton());
    // The buttons of a function block run to the left, so the pin at slot 1 is one step left of
    // slot 0. Were hidden slots skipped in the layout, the pin would stand at slot 0 itself.
    EXPECT_EQ(pin, slot0 - QPointF(EditableBlock::ButtonStep, 0));

    // An own block with a reflection source can be separated.
    hover(withSource);
    EXPECT_EQ(visibleOf(window.popupOf(withSource)), (std::vector<std::string>{"delete", "pin", "separate"}));
}

// Checks the positions without hovering: the slots are laid out as soon as the scheme is shown,
// hidden ones included. Each kind has a starting point and a fixed step from one slot to the next.
TEST_F(PopupTest, ButtonsRunFromTheBlockByItsKind)
{
    const Plm::Block& user = window.add(UserParam::create());
    auto func = std::make_unique<Lerp>();
    func->setPosition({300, 200});
    const Plm::Block& f = window.add(std::move(func));
    const Plm::Block& glob = window.add(Plm::BlockGlobTime::create());
    const Plm::Block& generator = window.add(Plm::BlockGenPeriodic::create());
    const Plm::Block& terminator = window.add(Plm::BlockTermLess::create());
    window.showScheme();

    struct Case {
        const char* name;
        const Plm::Block* block;
        // The first button's centre, from the body rectangle in scene coordinates; the step.
        std::function<QPointF(const QRectF& body, const QPointF& item)> first;
        // Added once per slot. With the body's top right corner at (400, 200), a function's
        // buttons are centred on (385, 185), (363, 185) and (341, 185), while a global's start on
        // the corner itself and go on to (422, 178).
        QPointF step;
    };
    const Case cases[] = {
        {"parameter", &user, [](const QRectF& body, const QPointF& item) { return QPointF(item.x() - 15, body.center().y()); },
         {-22, 0}},
        {"function", &f, [](const QRectF& body, const QPointF&) { return body.topRight() - QPointF(15, 15); }, {-22, 0}},
        {"global", &glob, [](const QRectF& body, const QPointF&) { return body.topRight(); }, {22, -22}},
        {"generator", &generator, [](const QRectF& body, const QPointF& item) { return QPointF(body.center().x(), item.y() - 15); },
         {0, -22}},
        {"terminator", &terminator, [](const QRectF& body, const QPointF&) { return QPointF(body.center().x(), body.bottom() + 15); },
         {0, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ple::Es::Block& item = *window.scene()->findBlock(c.block->id());
        const EditableBlock& popup = window.popupOf(*c.block);
        // The group's origin has to be the block's scene position, since its children are placed
        // relative to it.
        EXPECT_EQ(popup.buttonGroup()->pos(), item.scenePos());
        QPointF expected = c.first(item.bodyRect(), item.scenePos());
        for (const EditableBlock::ButtonSlot& slot : popup.buttons()) {
            const QPointF centre = buttonCentre(*slot.button);
            EXPECT_NEAR(centre.x(), expected.x(), 1e-3);
            EXPECT_NEAR(centre.y(), expected.y(), 1e-3);
            // Advances for hidden slots too, so a gap left by a hidden button is part of the
            // expected layout.
            expected += c.step;
        }
    }
}

TEST_F(PopupTest, HoverShowsTheButtonsAndHighlightsTheLabels)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    auto other = std::make_unique<Lerp>();
    other->setPosition({400, 0});
    Lerp& b = window.add(std::move(other));
    // The link gives block a something to label; the check below that labels exist guards the
    // lambda, which dereferences the first of them.
    window.emitter().connectBlocks(a, Lerp::OutputKey, b, Lerp::FromKey);
    window.showScheme();
    EditableBlock& popup = window.popupOf(a);
    const Ple::Es::Block& item = *window.scene()->findBlock(a.id());
    ASSERT_FALSE(item.labels().empty());
    // A lambda instead of a stored value, because the state is read again after each move of the
    // cursor.
    const auto highlighted = [&item] { return item.labels().begin()->second->isHighlighted(); };
    EXPECT_FALSE(highlighted());

    window.move(window.centreOf(a));
    EXPECT_TRUE(popup.isShown());
    EXPECT_TRUE(highlighted());
    // From the picture onto a button: they stay.
    window.move(window.toView(buttonCentre(*popup.deleteButton())));
    EXPECT_TRUE(popup.isShown());
    EXPECT_TRUE(popup.deleteButton()->isHovered());
    // Away from both: gone, labels back to normal.
    window.move(window.toView(item.bodyRect().bottomLeft() + QPointF(-60, 60)));
    // The cursor went 60 to the left of and 60 below the body. Block b lies 400 to the right, so
    // no other block is entered on the way out.
    EXPECT_FALSE(popup.isShown());
    EXPECT_FALSE(highlighted());
    EXPECT_TRUE(visibleOf(popup).empty());
}

TEST_F(PopupTest, TheButtonsFollowABlockThatMovedWithoutAChange)
{
    Lerp& a = window.add(std::make_unique<Lerp>());
    window.showScheme();
    EditableBlock& popup = window.popupOf(a);
    const QPointF before = buttonCentre(*popup.deleteButton());
    const auto revision = a.revision();
    // Moves the graphics item alone and leaves the model as it is. A refresh that compared nothing
    // but the revision would see no change and leave the buttons behind, so the position has to be
    // compared as well.
    window.scene()->findBlock(a.id())->moveBy(30, 40);
    popup.refresh();
    EXPECT_EQ(a.revision(), revision);
    EXPECT_EQ(buttonCentre(*popup.deleteButton()), before + QPointF(30, 40));
}

TEST_F(PopupTest, TheButtonsEditTheModelAndEachEditIsOneStep)
{
    Lerp& func = window.add(std::make_unique<Lerp>());
    UserParam& user = window.add(UserParam::create());
    window.showScheme();
    // Copied now, because deleting the block below ends the object that func refers to. The later
    // checks go by this id.
    const boost::uuids::uuid funcId = func.id();

    // Pin: one commit of the main window, then one update pass.
    hover(func);
    window.click(window.toView(buttonCentre(*window.popupOf(func).pinButton())));
    EXPECT_TRUE(func.pinned());
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(window.state(), "Idle") << "the press never reached the scheme";

    // Updater: added, committed, and placed in the parameter column at once.
    window.log.clear();
    hover(user);
    window.click(window.toView(buttonCentre(*window.popupOf(user).updaterButton())));
    // The parameter and its new updater. The updater was appended, so it is found at index 1.
    ASSERT_EQ(window.emitter().paramBlocks().size(), 2u);
    const Plm::Block& updater = window.emitter().paramBlocks().get(1);
    ASSERT_NE(updater.asParamUserUpdater(), nullptr);
    EXPECT_EQ(updater.asParamUserUpdater()->paramId(), user.id());
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
    // No tick was run in between: the update pass that follows the commit has already given the
    // updater its item.
    EXPECT_NE(window.scene()->tryFindBlock(updater.id()), nullptr);

    // Delete: the project records it: one update pass, one undo step. The pop-up whose button ran
    // it goes in that pass. (The main window's commits reach the undo history with the resource
    // window; here the state before the delete is stored by hand.)
    window.project().pushHistoryState(window.effectPath());
    window.log.clear();
    hover(func);
    window.click(window.toView(buttonCentre(*window.popupOf(func).deleteButton())));
    // Looked up by id, since func must not be used from here on.
    EXPECT_EQ(window.emitter().findBlock(funcId), nullptr);
    EXPECT_FALSE(window.editable().hasEditableBlock(funcId));
    // No commit here, unlike the pin and the updater: the deletion goes through the project, which
    // gives the update and the undo step.
    EXPECT_EQ(window.log, (std::vector<std::string>{"update", "step"}));
    window.project().undo(window.effectPath());
    EXPECT_NE(window.emitter().findBlock(funcId), nullptr);
}

// The block belongs to the emitter itself and merely names the original as its source, so its
// separate button is shown and can be clicked.
TEST_F(PopupTest, SeparateClearsTheSource)
{
    Lerp& original = window.add(std::make_unique<Lerp>());
    auto copy = std::make_unique<Lerp>();
    copy->setPosition({300, 0});
    copy->setReflSource(Plm::ReflSource{boost::none, original.id()});
    Lerp& reflection = window.add(std::move(copy));
    window.showScheme();
    window.move(window.centreOf(reflection));
    window.click(window.toView(buttonCentre(*window.popupOf(reflection).separateButton())));
    // Separating clears the source and leaves the block in the emitter under the same id. It is
    // logged like a deletion, as one update and one step.
    EXPECT_FALSE(window.emitter().findBlock(reflection.id())->reflSource());
    EXPECT_EQ(window.log, (std::vector<std::string>{"update", "step"}));
}

} // namespace
