// Edits of the rows through the panel reach the block's setters as one commit each; rows that
// follow a list, a switch or a mode of the block follow changes made elsewhere.

#include "editors_fixture.h"

#include "common/block_editors/param/param_emitter.h"
#include "common/properties/property_browser.h"
#include "common/documents/project.h"

#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtproperty.h"

#include <QFileInfo>

#include <functional>
#include <limits>

namespace {

using BeTest::EditorsTest;
using BeTest::Lines;
using BeTest::OneCommit;
using glm::vec3;

// The finite limit used in place of infinity: a typed life of 0 stores it as the rate, and a rate
// of 0 shows it as the life.
constexpr float MaxFloat = std::numeric_limits<float>::max();

// Adds a row filter to the shared fixture. The tests put a block in the panel, drive its rows by
// paths such as "Num. forces/force #0/x", then compare the block's getters with window.log. Calls
// made straight on the block play the part of another window and reach the rows through
// updateAllWindows().
class RowEdits : public EditorsTest {
protected:
    // Paths of the rows whose path starts with prefix.
    Lines rowsUnder(const std::string& prefix) const
    {
        Lines rows;
        for (const std::string& line : panel.rowTable()) {
            // A row line reads "path: kind ...", so the path ends at the first ": ". "Input
            // 0/Name: text" gives "Input 0/Name". A line without the separator is kept whole,
            // since substr then gets npos.
            const std::string path = line.substr(0, line.find(": "));
            // rfind at position 0 tests just the start of the string. With the prefix "Input " the
            // path "Input 0" passes and "Inputs number" does not, as its sixth character is "s"
            // and not a space.
            if (path.rfind(prefix, 0) == 0) {
                rows.push_back(path);
            }
        }
        return rows;
    }
};

// One edit of a row by the user's hand, and what the block must hold after it.
struct EditCase {
    const char* name;
    // A factory and not a block, since the table is const and show() is handed a unique_ptr.
    std::function<std::unique_ptr<Plm::Block>()> make;
    std::function<void(BeTest::EditorPanel&)> edit;
    // Takes the base type so that cases for different block classes fit in one table; check()
    // brings the class back.
    std::function<bool(Plm::Block&)> holds;
};

// Turns a test on a concrete block class into a test on the base. T has to be written out at the
// call, as it cannot be deduced from a lambda.
template <typename T>
std::function<bool(Plm::Block&)> check(std::function<bool(T&)> test)
{
    // The cast is not checked at run time, so T must be the class that make() of the same case
    // builds. The test is captured by copy because the returned function outlives the parameter.
    return [test](Plm::Block& block) { return test(static_cast<T&>(block)); };
}

// Choice indexes count from 0, so index 1 of [Linear, Cubic] is Cubic. Typed numbers such as 2.5,
// -9.5 and 0.25 are exact in binary, which lets the checks use == on floats. The toggle cases
// depend on the defaults: "Looped" starts on and "Shared burst" starts off. The paths with "force
// #0" and "Amount #0" need a new block that already has one force or one shot.
const EditCase Edits[] = {
    {"random start", [] { return std::make_unique<Plm::BlockFuncRandom>(); },
     [](BeTest::EditorPanel& p) { p.type("Start", "2.5"); },
     check<Plm::BlockFuncRandom>([](auto& b) { return b.start() == 2.5f; })},
    {"air resistance", [] { return std::make_unique<Plm::BlockFuncForceMove<vec3>>(); },
     [](BeTest::EditorPanel& p) { p.type("Air resistance", "3"); },
     check<Plm::BlockFuncForceMove<vec3>>([](auto& b) { return b.drag() == 3.0f; })},
    {"force component", [] { return std::make_unique<Plm::BlockFuncForceMove<vec3>>(); },
     [](BeTest::EditorPanel& p) { p.type("Num. forces/force #0/y", "-9.5"); },
     check<Plm::BlockFuncForceMove<vec3>>([](auto& b) { return b.force(0).y == -9.5f; })},
    {"global parameter name", [] { return std::make_unique<Plm::BlockGlobParamTyped<float>>(); },
     [](BeTest::EditorPanel& p) { p.type("Name", "wind"); },
     check<Plm::BlockGlobParamTyped<float>>([](auto& b) { return b.name() == "wind"; })},
    {"shared burst", [] { return std::make_unique<Plm::BlockParamUserTyped<vec3>>(); },
     [](BeTest::EditorPanel& p) { p.toggle("Shared burst"); },
     check<Plm::BlockParamUserTyped<vec3>>([](auto& b) { return b.sharedBurst(); })},
    {"noise type", [] { return std::make_unique<Plm::BlockFuncNoise>(); },
     [](BeTest::EditorPanel& p) { p.choose("Type", 1); },
     check<Plm::BlockFuncNoise>([](auto& b) { return b.type() == Plm::EnumFuncNoise3Type::Cubic; })},
    {"looped", [] { return std::make_unique<Plm::BlockGenApproxManual>(); },
     [](BeTest::EditorPanel& p) { p.toggle("Looped"); },
     check<Plm::BlockGenApproxManual>([](auto& b) { return !b.looped(); })},
    {"shot amount", [] { return std::make_unique<Plm::BlockGenApproxManual>(); },
     [](BeTest::EditorPanel& p) { p.type("Shots/Amount #0 (%)(const)", "40"); },
     check<Plm::BlockGenApproxManual>([](auto& b) { return b.keyValue(0) == 40.0f; })},
    {"less value", [] { return std::make_unique<Plm::BlockTermLess>(); },
     [](BeTest::EditorPanel& p) { p.type("Great. value", "0.25"); },
     check<Plm::BlockTermLess>([](auto& b) { return b.greater() == 0.25f; })},
    {"strip size", [] { return std::make_unique<Plm::BlockConstructStrip>(); },
     [](BeTest::EditorPanel& p) { p.type("Size", "4"); },
     check<Plm::BlockConstructStrip>([](auto& b) { return b.size() == 4.0f; })},
    {"periodic burst", [] { return std::make_unique<Plm::BlockGenPeriodic>(); },
     [](BeTest::EditorPanel& p) { p.type("Burst", "7"); },
     check<Plm::BlockGenPeriodic>([](auto& b) { return b.burst() == 7u; })},
};

TEST_F(RowEdits, EachEditReachesTheBlockAsOneCommit)
{
    for (const EditCase& test : Edits) {
        // Names the failing case, as they all share one test body.
        SCOPED_TRACE(test.name);
        Plm::Block& block = show(test.make());
        test.edit(panel);
        EXPECT_TRUE(test.holds(block));
        // The loop does not clear the log, so this also relies on show() leaving it empty after
        // the commit of the case before.
        EXPECT_EQ(window.log, OneCommit);
    }
}

TEST_F(RowEdits, ForceAndWindRowsFollowTheCountsAtTheTail)
{
    auto& block = show(std::make_unique<Plm::BlockFuncForceMove<vec3>>());
    // Marks the first force so that later checks can tell a kept row from one with default values.
    // It commits too, hence the clear that follows.
    panel.type("Num. forces/force #0/x", "5");
    window.log.clear();
    // From 1 to 3: force #0 stays, two rows are added after it, and the whole resize is one
    // commit.
    panel.type("Num. forces", "3");
    EXPECT_EQ(block.numForces(), 3u);
    EXPECT_EQ(window.log, OneCommit);
    panel.type("Num. winds", "2");
    // Resizing the winds must leave the force rows as they were. A new block has no winds, so both
    // wind rows are new.
    EXPECT_EQ(panel.childrenOf("Num. forces"), Lines({"force #0", "force #1", "force #2"}));
    EXPECT_EQ(panel.childrenOf("Num. winds"), Lines({"wind #0", "wind #1"}));
    // The kept row still shows and edits its force.
    EXPECT_EQ(panel.shownNumber("Num. forces/force #0/x"), 5.0);
    // Typing into an added row shows that it is bound to the force of its own index and not to the
    // first one.
    panel.type("Num. forces/force #2/z", "1.5");
    EXPECT_EQ(block.force(2).z, 1.5f);

    // Another window shrinks the lists: the rows follow before the re-read, nothing freed is read.
    block.setNumForces(1u);
    // Both lists shrink before the single refresh, so force #1, force #2 and the two wind rows all
    // go in one pass.
    block.setNumVels(0u);
    updateAllWindows();
    EXPECT_EQ(panel.childrenOf("Num. forces"), Lines({"force #0"}));
    EXPECT_TRUE(panel.childrenOf("Num. winds").empty());
    // The list is cut from its end, so force #0 still holds the 5 typed at the start.
    EXPECT_EQ(panel.shownNumber("Num. forces/force #0/x"), 5.0);
    // 0 is within the row's range of 0..255, so the list can be emptied by hand as well.
    panel.type("Num. forces", "0");
    EXPECT_TRUE(panel.childrenOf("Num. forces").empty());
}

TEST_F(RowEdits, ExpressionInputGroupsGrowAndShrinkAtTheEnd)
{
    auto& block = show(std::make_unique<Plm::BlockFuncExpression>());
    // A new expression has two inputs, so Input 1 exists before the resize and its name shows
    // whether the group survived it.
    panel.type("Input 1/Name", "speed");
    window.log.clear();
    panel.type("Inputs number", "4");
    EXPECT_EQ(block.numInputs(), 4u);
    EXPECT_EQ(window.log, OneCommit);
    // Both levels are compared: a group is followed by its own Name and Type rows, and new groups
    // come after the old ones.
    EXPECT_EQ(rowsUnder("Input "),
              Lines({"Input 0", "Input 0/Name", "Input 0/Type", "Input 1", "Input 1/Name", "Input 1/Type", "Input 2",
                     "Input 2/Name", "Input 2/Type", "Input 3", "Input 3/Name", "Input 3/Type"}));
    EXPECT_EQ(panel.shownText("Input 1/Name"), "speed");
    // Index 2 of [Float, Vector2, Vector3, Rotation], chosen in a group that the resize added.
    panel.choose("Input 3/Type", 2);
    EXPECT_EQ(block.inputType(3), Plm::EnumConnectorType::Vec3);

    // 1 is the least that the count row accepts (1..20), so Input 0 is what remains of the four.
    block.setNumInputs(1u);
    updateAllWindows();
    EXPECT_EQ(rowsUnder("Input "), Lines({"Input 0", "Input 0/Name", "Input 0/Type"}));
}

TEST_F(RowEdits, TransformOperationsFollowCountAndType)
{
    using Op = Plm::BlockFuncTransform3::EnumOperType;
    auto& block = show(std::make_unique<Plm::BlockFuncTransform3>());
    // A new block has one operation, so this adds Operation1 and Operation2.
    panel.type("Num. operations", "3");
    EXPECT_EQ(block.numOpers(), 3u);
    EXPECT_EQ(window.log, OneCommit);
    // Operations are top-level rows placed after their count, unlike forces, which are children of
    // theirs.
    EXPECT_EQ(panel.childrenOf(""),
              Lines({"Start position", "Start rotation", "Num. operations", "Operation0", "Operation1", "Operation2"}));
    // The child row depends on the type: index 0 of [Shift, Rotation] leaves the Shift vector as
    // the sole child.
    panel.choose("Operation1", 0);
    EXPECT_EQ(block.operType(1), Op::Shift);
    EXPECT_EQ(panel.childrenOf("Operation1"), Lines({"Shift"}));
    panel.type("Operation1/Shift/z", "2");
    EXPECT_EQ(block.operShift(1).z, 2.0f);

    // Elsewhere: a type changes and the list shrinks.
    block.setOperType(0, Op::Shift);
    // A type change and a removal arrive in the same refresh: Operation0 has to swap its child for
    // Shift while Operation2 goes.
    block.setNumOpers(2u);
    updateAllWindows();
    EXPECT_EQ(panel.childrenOf("Operation0"), Lines({"Shift"}));
    EXPECT_EQ(panel.childrenOf(""),
              Lines({"Start position", "Start rotation", "Num. operations", "Operation0", "Operation1"}));
}

TEST_F(RowEdits, ManualShotsFollowTheCount)
{
    auto& block = show(std::make_unique<Plm::BlockGenApproxManual>());
    panel.type("Shots", "3");
    EXPECT_EQ(block.numKeys(), 3u);
    EXPECT_EQ(window.log, OneCommit);
    // A shot is a Time and Amount pair, so three shots make six rows, with the pairs kept together
    // in shot order.
    EXPECT_EQ(panel.childrenOf("Shots"), Lines({"Time #0 (const)", "Amount #0 (%)(const)", "Time #1 (const)",
                                                "Amount #1 (%)(const)", "Time #2 (const)", "Amount #2 (%)(const)"}));
    panel.type("Shots/Time #2 (const)", "0.5");
    EXPECT_EQ(block.keyTime(2), 0.5f);

    // Shots may drop to zero, unlike expression inputs and transform operations, whose count rows
    // start at 1.
    block.setNumKeys(0u);
    updateAllWindows();
    EXPECT_TRUE(panel.childrenOf("Shots").empty());
}

TEST_F(RowEdits, TwoAxesRowsAreRelabelledByType)
{
    auto& block = show(std::make_unique<Plm::BlockFuncRotationFromAxes>());
    // The type starts as X + Y, so the row "Y" is the second axis and this sets its x.
    panel.type("Y/x", "1");
    window.log.clear();
    // Index 3 of [X + Y, X + Z, Y + X, Y + Z, Z + X, Z + Y] is Y + Z, so the first row becomes "Y
    // (fixed)" and the second "Z".
    panel.choose("Type", 3);
    EXPECT_EQ(window.log, OneCommit);
    EXPECT_EQ(panel.childrenOf(""), Lines({"Type", "Y (fixed)", "Z"}));
    // The same properties under new labels.
    EXPECT_EQ(panel.shownNumber("Z/x"), 1.0);
    // The second row writes secondAxis() whichever letter it is labelled with.
    panel.type("Z/y", "2");
    EXPECT_EQ(block.secondAxis().y, 2.0f);
}

// A life row under a rate: rate = factor / life either way, never a division by zero.
struct LifeCase {
    const char* name;
    std::function<std::unique_ptr<Plm::Block>()> make;
    // Reads the rate from the block itself; the life is checked through its row.
    std::function<float(Plm::Block&)> rate;
    const char* rateRow;
    const char* lifeRow;
    // Text, as the user would type it. shownLife is the factor divided by this rate, and
    // storedRate is the factor divided by typedLife.
    const char* typedRate;
    double shownLife;
    const char* typedLife;
    float storedRate;
};

// The factor is 100 in the first case: 100 / 20 = 5 and 100 / 4 = 25. It is 98 in the second: 98 /
// 196 = 0.5 and 98 / 4 = 24.5.
const LifeCase Lives[] = {
    {"approximate rate", [] { return std::make_unique<Plm::BlockGenApproxRate>(); },
     [](Plm::Block& b) { return static_cast<Plm::BlockGenApproxRate&>(b).fixedRate(); }, "Rate per second (%)",
     "Rate per second (%)/Particle average life (sec.)", "20", 5.0, "4", 25.0f},
    {"even periodic", [] { return std::make_unique<Plm::BlockGenEvenPeriodic>(); },
     [](Plm::Block& b) { return static_cast<Plm::BlockGenEvenPeriodic&>(b).fixedRate(); },
     "Generating rate (per sec.) (%)", "Generating rate (per sec.) (%)/Particle max. life (sec.)", "196", 0.5, "4",
     24.5f},
};

TEST_F(RowEdits, LifeRowsConvertRateAndLifeWithoutDividingByZero)
{
    for (const LifeCase& test : Lives) {
        SCOPED_TRACE(test.name);
        Plm::Block& block = show(test.make());
        panel.type(test.rateRow, test.typedRate);
        EXPECT_EQ(window.log, OneCommit);
        EXPECT_DOUBLE_EQ(panel.shownNumber(test.lifeRow), test.shownLife);

        // Cleared so that the life edit is counted by itself. It has to be one commit although two
        // rows change.
        window.log.clear();
        panel.type(test.lifeRow, test.typedLife);
        EXPECT_FLOAT_EQ(test.rate(block), test.storedRate);
        EXPECT_EQ(window.log, OneCommit);
        // The panel gives a double; it is narrowed so that the tolerance is that of a float.
        EXPECT_FLOAT_EQ(static_cast<float>(panel.shownNumber(test.rateRow)), test.storedRate);

        panel.type(test.lifeRow, "0");
        // Compared exactly, since this is a fixed limit and not the outcome of a division.
        EXPECT_EQ(test.rate(block), MaxFloat);
        // The rate goes from the largest float to 0, which is stored as it is. Now it is the life
        // row that has to show the limit.
        panel.type(test.rateRow, "0");
        EXPECT_EQ(test.rate(block), 0.0f);
        EXPECT_EQ(panel.shownNumber(test.lifeRow), static_cast<double>(MaxFloat));
    }
}

TEST_F(RowEdits, LimitRowsFollowTheirSwitchesAndKeepTheStoredLimit)
{
    // add() and not show(), so that a limit can be stored before the panel builds its rows.
    auto& block = add(std::make_unique<Plm::BlockGenPeriodic>());
    // Stored while the switch is off, the limit must not bring up its row, yet must be the value
    // shown once the switch is on.
    block.setFixedTime(7.0f);
    panel.show(block);
    EXPECT_TRUE(panel.childrenOf("Fixed time").empty());
    panel.toggle("Fixed time");
    EXPECT_TRUE(block.fixedTimeEnabled());
    EXPECT_EQ(window.log, OneCommit);
    EXPECT_EQ(panel.childrenOf("Fixed time"), Lines({"Time limit"}));
    EXPECT_EQ(panel.shownNumber("Fixed time/Time limit"), 7.0);
    panel.type("Fixed time/Time limit", "3");
    EXPECT_EQ(block.fixedTime(), 3.0f);

    // Off and on again: the row is removed and built anew, and 3 comes back because the switch
    // leaves the stored limit alone.
    panel.toggle("Fixed time");
    EXPECT_TRUE(panel.childrenOf("Fixed time").empty());
    panel.toggle("Fixed time");
    EXPECT_EQ(panel.shownNumber("Fixed time/Time limit"), 3.0);

    // Switched off and on elsewhere.
    block.setFixedTimeEnabled(false);
    // One limit is turned off and the other on before a single refresh, so one child row goes and
    // another comes in the same pass.
    block.setFixedShotsEnabled(true);
    updateAllWindows();
    EXPECT_TRUE(panel.childrenOf("Fixed time").empty());
    EXPECT_EQ(panel.childrenOf("Fixed shots"), Lines({"Shots limit"}));
}

TEST_F(RowEdits, EmitterParameterOffersOnlyEmittersItMayAttach)
{
    Plm::Emitter& own = window.emitter();
    const Plm::Emitter* other = nullptr;
    for (const Plm::Emitter& e : window.effect().emitterList()) {
        if (&e != &own) {
            other = &e;
        }
    }
    // Ends the test when there is no second emitter, as other is dereferenced below.
    ASSERT_NE(other, nullptr);
    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    EXPECT_EQ(Ple::Be::ParamEmitter::offeredEmitters(block), std::vector<boost::uuids::uuid>({other->id()}));
    // Index 0 is None, so the offered emitters start at index 1.
    panel.choose("Connected emitter", 1);
    EXPECT_TRUE(block.emitterId() == other->id());
    EXPECT_EQ(window.log, OneCommit);
    panel.choose("Connected emitter", 0);
    EXPECT_FALSE(block.emitterId());

    // The other emitter attaching this one: it is offered no more.
    block.setEmitterId(boost::optional<boost::uuids::uuid>(other->id()));
    // Looked up again by id, because other points to a const emitter and a block has to be added
    // to it.
    Plm::Emitter& otherEmitter = *window.effect().findEmitter(other->id());
    auto attaching = std::make_unique<Plm::BlockParamEmitter>();
    attaching->setEmitterId(boost::optional<boost::uuids::uuid>(own.id()));
    otherEmitter.addBlock(std::move(attaching));
    // The block's own connection is cleared, so the empty list below comes from the other
    // emitter's attachment. Offering that emitter would let the two attach each other.
    block.setEmitterId(boost::optional<boost::uuids::uuid>());
    EXPECT_TRUE(Ple::Be::ParamEmitter::offeredEmitters(block).empty());
}

TEST_F(RowEdits, EmitterParameterLeavesOutEmittersOnAChainOfReflectionsWithItsEmitter)
{
    Plm::System& effect = window.effect();
    Plm::Emitter& own = window.emitter();
    const Plm::Emitter* other = nullptr;
    for (const Plm::Emitter& e : effect.emitterList()) {
        other = &e != &own ? &e : other;
    }
    ASSERT_NE(other, nullptr);
    // A reflection of the block's emitter, and a reflection of that reflection.
    Plm::Emitter* reflection = effect.addEmitterReflection(own);
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(effect.addEmitterReflection(*reflection), nullptr);
    // Two emitters at the start plus the two reflections just added.
    ASSERT_EQ(effect.emitterList().size(), 4u);

    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    // Of the four, the block's emitter and both reflections are left out. The second reflection is
    // tied to that emitter only through the first, so the chain has to be followed beyond one
    // step.
    EXPECT_EQ(Ple::Be::ParamEmitter::offeredEmitters(block), std::vector<boost::uuids::uuid>({other->id()}));
    EXPECT_EQ(panel.rowTable().front(), "Connected emitter: choice [None, " + other->name() + "]");

    // The block's emitter reflecting the other one: that one is left out as well.
    Plm::ReflSource source;
    source.id = other->id();
    // Now the link runs the other way, from the block's emitter to its source, and it has to be
    // followed in that direction too.
    own.setReflectionSource(source);
    // Shown again so that the choices are read with the new link in place.
    panel.show(block);
    EXPECT_TRUE(Ple::Be::ParamEmitter::offeredEmitters(block).empty());
    EXPECT_EQ(panel.rowTable().front(), "Connected emitter: choice [None]");
}

TEST_F(RowEdits, EmitterParameterInAnEmitterWithoutAnEffectOffersOnlyNone)
{
    Plm::Project& model = *window.project().projectModel();
    std::unique_ptr<Plm::ProjectResource> resource =
        std::make_unique<Plm::ProjectResourceEmitter>(Plm::createEmitter("Solo", model.settings().rendererType()));
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.rootFolder().addNewResource("solo", resource);
    ASSERT_TRUE(handler);
    model.afterTreeChange();
    window.project().holdResource(handler->path());
    Plm::Emitter& solo = *handler->resource()->asEmitterResource()->emitter();
    // Guards the premise of the test: within an effect, the list could be empty for other reasons.
    ASSERT_EQ(solo.system(), nullptr);
    auto block = std::make_unique<Plm::BlockParamEmitter>();
    // Taken before the pointer is moved into the emitter, after which block is null.
    Plm::BlockParamEmitter& added = *block;
    solo.addBlock(std::move(block));

    ASSERT_NE(panel.show(added), nullptr);
    // Without an effect there are no candidates, yet the row still offers None.
    EXPECT_TRUE(Ple::Be::ParamEmitter::offeredEmitters(added).empty());
    EXPECT_EQ(panel.rowTable().front(), "Connected emitter: choice [None]");
    EXPECT_EQ(panel.shownText("Connected emitter"), "None");
}

TEST_F(RowEdits, ChoosingNoneKeepsAnOverrideWithoutAnEmitterAndRevertDropsIt)
{
    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    // A new block has no override, which is a different state from an override that says None.
    ASSERT_FALSE(block.emitterIdProp().hasOverride());
    panel.choose("Connected emitter", 1);
    ASSERT_TRUE(block.emitterId());
    window.log.clear();

    panel.choose("Connected emitter", 0);
    // The setter takes an optional within an optional: the outer one tells whether there is an
    // override, the inner one whether it names an emitter. emitterId() is empty in both states, so
    // hasOverride() is what tells them apart.
    EXPECT_TRUE(block.emitterIdProp().hasOverride()) << "\"None\" is a value of its own";
    EXPECT_FALSE(block.emitterId());
    EXPECT_EQ(panel.shownText("Connected emitter"), "None");
    EXPECT_EQ(window.log, OneCommit);
    window.log.clear();

    // The row reads "None" before and after, so the revert can be seen only in the override flag
    // and the log.
    panel.revert("Connected emitter");
    EXPECT_FALSE(block.emitterIdProp().hasOverride());
    EXPECT_FALSE(block.emitterId());
    EXPECT_EQ(panel.shownText("Connected emitter"), "None");
    EXPECT_EQ(window.log, OneCommit);
}

TEST_F(RowEdits, EmitterChangerIgnoresAnIndexBeyondItsList)
{
    auto& block = add(std::make_unique<Plm::BlockParamEmitter>());
    const boost::uuids::uuid id = (*window.effect().emitterList().begin()).id();
    // The changer translates between a choice index and an emitter id: 0 is None, and i is entry i
    // - 1 of the list in the second argument. With one id in the list, the valid indexes are 0 and
    // 1.
    Ple::Be::ParamEmitter::EmitterChanger changer(
        Plm::makePropChanger(
            block.emitterIdProp(),
            [&block](const boost::optional<boost::optional<boost::uuids::uuid>>& value) { block.setEmitterId(value); }),
        {id});
    changer.setOverride(1);
    EXPECT_EQ(*changer.value(), 1);
    // 2 is the first index past the list and 100 is far past it. Both must leave the id set by
    // index 1 in place.
    changer.setOverride(2);
    changer.setOverride(100);
    EXPECT_TRUE(block.emitterId() == id);
    changer.setOverride(0);
    // None reads back as index 0 and not as an absent value, which could not be dereferenced.
    EXPECT_EQ(*changer.value(), 0);
}

TEST_F(RowEdits, DrawOrderFollowsThePreviewRenderer)
{
    auto& block = show(std::make_unique<Plm::BlockParamEmitter>());
    EXPECT_TRUE(panel.property("Draw order")->isEnabled());
    panel.choose("Draw order", 1);
    EXPECT_EQ(block.drawOrder(), Plm::BlockParamEmitter::EnumDrawOrder::BeforeParent);
    EXPECT_EQ(window.log, OneCommit);

    constexpr int Gpu33Renderer = 1;
    window.project().projectModel()->settings().setRendererType(Gpu33Renderer);
    // Another block is shown in between, so the panel leaves the first one and comes back to it
    // under the new renderer type.
    show(std::make_unique<Plm::BlockParamEmitter>());
    panel.show(block);
    // "Before parent" stays editable so that it can be changed back.
    EXPECT_TRUE(panel.property("Draw order")->isEnabled());
    EXPECT_TRUE(panel.description("Draw order").contains("\"Before parent\" is not supported"));
    // Back at "After parent" there is nothing left to undo, so the edit that stores the value also
    // disables the row and changes its description.
    panel.choose("Draw order", 0);
    EXPECT_EQ(block.drawOrder(), Plm::BlockParamEmitter::EnumDrawOrder::AfterParent);
    EXPECT_FALSE(panel.property("Draw order")->isEnabled());
    EXPECT_TRUE(panel.description("Draw order").contains("Draw order is not supported"));
}

// Vector rows are groups of the sheet's own; the editor's groups (expression inputs, the noise's
// output range) go with it too.
TEST_F(RowEdits, GroupRowsAreDeletedWhenTheEditorStops)
{
    const Ple::PropertyBrowser& browser = window.browser();
    // The baseline, taken before this test shows an editor; the later counts are compared with it.
    const auto groups = browser.groupManager()->properties().size();
    show(std::make_unique<Plm::BlockFuncExpression>());
    panel.type("Inputs number", "5");
    // Five inputs make five groups; the count, Expression, Name and Type rows add none.
    EXPECT_EQ(browser.groupManager()->properties().size(), groups + 5);
    show(std::make_unique<Plm::BlockFuncRandom>());
    // The two float rows of this block need no group, so the baseline returns only if the
    // expression's five groups were deleted.
    EXPECT_EQ(browser.groupManager()->properties().size(), groups);
    show(std::make_unique<Plm::BlockFuncNoise>());
    // The exact number is left open, because the noise's vector rows are groups as well as its
    // output range.
    EXPECT_GT(browser.groupManager()->properties().size(), groups);
    panel.hide();
    EXPECT_EQ(browser.groupManager()->properties().size(), groups);
}

// A picture of the panel per family, kept for review.
struct FamilyCase {
    // Becomes part of the picture's name, as in "block_editor_gen".
    const char* family;
    std::function<std::unique_ptr<Plm::Block>()> make;
};

const FamilyCase Families[] = {
    {"param", [] { return std::make_unique<Plm::BlockParamEmitter>(); }},
    {"func", [] { return std::make_unique<Plm::BlockFuncNoise>(); }},
    {"glob", [] { return std::make_unique<Plm::BlockGlobParamTyped<vec3>>(); }},
    {"gen", [] { return std::make_unique<Plm::BlockGenEvenPeriodic>(); }},
    {"term", [] { return std::make_unique<Plm::BlockTermLess>(); }},
    {"construct", [] { return std::make_unique<Plm::BlockConstructStrip>(); }},
};

TEST_F(RowEdits, PanelPicturePerFamily)
{
    for (const FamilyCase& test : Families) {
        SCOPED_TRACE(test.family);
        show(test.make());
        const QString path = panel.screenshot(QStringLiteral("block_editor_") + QString::fromLatin1(test.family));
        // QFileInfo gives a size of 0 for a file that does not exist, so this covers both a
        // picture that was not written and an empty one. What the picture shows is not compared.
        EXPECT_TRUE(QFileInfo(path).size() > 0);
    }
}

} // namespace
