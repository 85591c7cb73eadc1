// Records of the parameter, global parameter, generator, 2D transform, function and comparison
// terminator kinds: written by the model, compared with the runtime test kit's bytes for the same
// effect, and run by the runtime.

#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "particle_layout_model/testing/effect_builder.h"

#include "psbin_test_support.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/func/func_rotation_axis.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

namespace {

// Records that act at a particle's birth are expected in both of these chains, in the same order.
// A record added to only one of them would make the byte comparison fail.
constexpr std::initializer_list<int> InitChains = {PsTest::InitChain, PsTest::InitBurstChain};

// One generator described twice: addGenerator sets it up on the model's emitter and expected holds
// the record written by hand for the same values. The two must be changed together, because the
// test compares the complete serialized effect and not just the generator.
struct GeneratorCase {
    const char* name;
    // Runs on an emitter that has no other blocks yet. The test adds the positioner afterwards,
    // which matches the expected side, where the generator record comes before the position
    // updater.
    std::function<void(Emitter&)> addGenerator;
    // Compared with the model's output field by field through the bytes, so a value the block
    // writes by default must also be a default of the test kit's record, or be spelled out here.
    PsTest::Op expected;
    // Particles alive after a second of moving half a unit per step.
    uint32_t minAlive;
};

} // namespace

// Each case passes through three steps: the model serializes its effect, the test kit builds the
// same effect from records, and the runtime plays the model's bytes. Equal bytes prove the layout,
// and the alive count proves that the record really emits.
TEST(PSBinKinds, GeneratorRecordsAreTheRuntimeTestKitsBytesAndEmit)
{
    // Three of the four expected records carry this number although no block is given it: the
    // model takes it from the emitter. It also caps how many particles can be alive, so every
    // minAlive has to stay below 40.
    constexpr uint32_t capacity = 40;
    const std::vector<GeneratorCase> cases = {
        {"distance generator",
         [](Emitter& e) {
             // The emitter moves half a unit per step, so a spacing of 0.5 is crossed once per
             // step, and each crossing asks for a burst of 3. The expected minimum of 10 is a
             // loose floor that does not depend on the exact step count or on the start phase.
             auto& g = addBlock<BlockGenDistance>(e);
             // Makes the distance a constant of the block. While it is external the value is meant
             // to come from a link, and this emitter has nothing to link.
             g.distanceProp().setExternal(false);
             g.setDistance(0.5f);
             g.setStartPhase(0.25f);
             g.setBurst(3u);
         },
         PsTest::op::distance().distance(0.5f).startPhase(0.25f).burst(3), 10},
        {"approximate-rate generator",
         [](Emitter& e) {
             // The fixed time has a switch of its own besides its value, so both are set here. The
             // expected record shows only the value, 2, next to the rate of 50.
             auto& g = addBlock<BlockGenApproxRate>(e);
             g.fixedRateProp().setExternal(false);
             g.setFixedRate(50.0f);
             g.setFixedTimeEnabled(true);
             g.setFixedTime(2.0f);
         },
         PsTest::op::approxRate().fixedTime(2.0f).rate(50.0f).capacity(capacity), 10},
        {"approximate-distance generator",
         [](Emitter& e) {
             // At half a unit per step a spacing of 2 takes four steps to cover, far slower than
             // the first case, so just one living particle is required.
             auto& g = addBlock<BlockGenApproxDistance>(e);
             g.distanceProp().setExternal(false);
             g.setDistance(2.0f);
         },
         PsTest::op::approxDistance().distance(2.0f).capacity(capacity), 1},
        {"manual generator",
         [](Emitter& e) {
             // Two keys, 10 at time 0 and 20 at time 0.25, both inside the period of 0.5. The key
             // count is set before the keys are filled in by index, and the expected record lists
             // them in the same rising order of time.
             auto& g = addBlock<BlockGenApproxManual>(e);
             g.setStartTime(0.0f);
             g.setPeriodLength(0.5f);
             g.setPeriodsInterval(0.25f);
             g.setLooped(true);
             g.setNumKeys(2u);
             g.setKeyTime(0, 0.0f);
             g.setKeyValue(0, 10.0f);
             g.setKeyTime(1, 0.25f);
             g.setKeyValue(1, 20.0f);
         },
         PsTest::op::approxManual()
             .startTime(0.0f)
             .periodLength(0.5f)
             .periodsInterval(0.25f)
             .looped(true)
             .capacity(capacity)
             .key(0.0f, 10.0f)
             .key(0.25f, 20.0f),
         1},
    };
    // Every case gets a new builder, so no block or emitter is carried over from the case before
    // it.
    for (const GeneratorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectBuilder builder;
        Emitter& e = addEmitter(builder, capacity);
        c.addGenerator(e);
        addPositioner(e);
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        // The reference points into sys, so whatever is added through it appears in the next call
        // of sys.bytes(). Records are numbered in the order in which they are added, which makes
        // the order of these calls part of the expectation.
        PsTest::Emitter& expected = sys.addEmitter(capacity);
        expected.generator(c.expected);
        addPositionUpdater(expected);
        // Comparing hex text makes a mismatch readable in the failure message. It is an EXPECT and
        // not an ASSERT, so the runtime check below still reports its own result when the bytes
        // differ.
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

        // The runtime is given the model's bytes, not the test kit's, so this checks what an
        // exported effect really does.
        const auto running = run(bytes);
        EXPECT_GE(running->root(0).aliveCount(), c.minAlive);
    }
}

// Covers parameters whose start values are constants. The built-in ones differ from each other in
// which chains they join and in the flags they carry, so each is expected with its chains spelled
// out.
TEST(PSBinKinds, ParticleParameterRecordsAreTheRuntimeTestKitsBytesAndRun)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    addBlock<BlockParamLifetime>(e);
    auto& position = addBlock<BlockParamPosition>(e);
    position.initProp().setExternal(false);
    position.setInit(glm::vec3(1.0f, 2.0f, 3.0f));
    // Has to agree with the second argument of positionIniter below. The position's rotation flag
    // is on while the velocity's is off, so the two blocks cannot be mistaken for each other in
    // the bytes.
    position.setApplyRot(true);
    auto& velocity = addBlock<BlockParamVelocity>(e);
    velocity.initProp().setExternal(false);
    velocity.setInit(glm::vec3(0.0f, 4.0f, 0.0f));
    // The two velocity flags are given opposite values on purpose of the comparison:
    // velocityIniter takes them as true, false, and writing them in swapped order would change the
    // bytes.
    velocity.setAddVel(true);
    velocity.setApplyRot(false);
    auto& user = addBlock<BlockParamUserTyped<float>>(e);
    // With the start not external, the expected record holds the constant 7.5 itself instead of a
    // link to another record.
    user.setInitExternal(false);
    user.setInit(7.5f);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    expected.generator(PsTest::op::periodic().rate(20.0f));
    // The age is kept by the update chain alone.
    expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // The start position only matters at birth, so the record is expected in the two init chains
    // and not in the update chain.
    expected.add(PsTest::op::positionIniter(glm::vec3(1.0f, 2.0f, 3.0f), true), InitChains);
    expected.add(PsTest::op::velocityIniter(glm::vec3(0.0f, 4.0f, 0.0f), true, false), InitChains);
    expected.add(PsTest::op::parameter<float>(7.5f), InitChains);
    addPositionUpdater(expected);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Record 4 is the user parameter: the generator takes index 0, then come lifetime 1, position
    // 2, velocity 3 and user 4. A block added before it would shift this number. Exact equality is
    // fine because 7.5 is stored without any arithmetic.
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        EXPECT_EQ(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 4)), 7.5f);
    }
}

// Follows values along links: global to parameter, global through a transform to parameter, and
// global time through an updater into a parameter that already has a start value. The record order
// and the chain order are both checked, and they are not the same order.
TEST(PSBinKinds, GlobalParametersFeedUserParametersTheirUpdatersAndTheTransform)
{
    constexpr uint32_t capacity = 10;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& globFloat = addBlock<BlockGlobParamTyped<float>>(e);
    // This default is what the float parameter starts with, and the last check below expects it to
    // be gone. The run lasts about a second, so the emitter's time does not reach 2 and cannot be
    // confused with it.
    globFloat.setDefaultValue(2.0f);
    auto& globVec2 = addBlock<BlockGlobParamTyped<glm::vec2>>(e);
    globVec2.setDefaultValue(glm::vec2(1.0f, 0.0f));
    auto& globVec3 = addBlock<BlockGlobParamTyped<glm::vec3>>(e);
    globVec3.setDefaultValue(glm::vec3(1.0f, 2.0f, 3.0f));
    auto& globQuat = addBlock<BlockGlobParamTyped<glm::quat>>(e);
    // glm's constructor takes w first, so this is a half turn about x, while the identity would be
    // (1, 0, 0, 0). Reading the components in another order would give a different rotation and
    // different bytes.
    globQuat.setDefaultValue(glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
    addPeriodic(e, 10.0f);

    auto& userFloat = addBlock<BlockParamUserTyped<float>>(e);
    auto& userVec2 = addBlock<BlockParamUserTyped<glm::vec2>>(e);
    auto& userVec3 = addBlock<BlockParamUserTyped<glm::vec3>>(e);
    auto& userQuat = addBlock<BlockParamUserTyped<glm::quat>>(e);
    // All four parameters take their start from a link. They are marked external before
    // connectBlocks joins anything to InitKey, and the expected records then hold links in place
    // of constants.
    for (BlockParamUser* user : std::initializer_list<BlockParamUser*>{&userFloat, &userVec2, &userVec3, &userQuat}) {
        user->setInitExternal(true);
    }
    // The argument selects the plain transform; passing true selects the inverted one, which has a
    // test of its own below.
    auto& transform = addBlock(e, BlockFuncTransform::create(false));
    transform.setPosition(glm::vec2(1.0f, 2.0f));
    transform.setRotation(90.0f);
    transform.setScale(2.0f);
    // Blocks are linked by connector here, while the expected side links by record index. The
    // writer has to turn the first into the second, which is what the byte comparison checks.
    e.connectBlocks(globFloat, BlockGlobParam::OutputKey, userFloat, BlockParamUser::InitKey);
    e.connectBlocks(globVec2, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
    e.connectBlocks(transform, BlockFuncTransform::OutputKey, userVec2, BlockParamUser::InitKey);
    e.connectBlocks(globVec3, BlockGlobParam::OutputKey, userVec3, BlockParamUser::InitKey);
    e.connectBlocks(globQuat, BlockGlobParam::OutputKey, userQuat, BlockParamUser::InitKey);
    // The float parameter is written every step from the global time.
    auto& time = addBlock<BlockGlobTime>(e);
    // The updater is tied to its target by the constructor and the link supplies only the value to
    // write. The expected record shows the same split: pFloat is a plain index and gTime is a
    // link.
    auto& updater = addBlock(e, std::make_unique<BlockParamUserUpdater>(userFloat));
    e.connectBlocks(time, 0, updater, BlockParamUserUpdater::InputKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    // Globals come first in the record order, ahead of the generator. That includes the time,
    // although its block was added after the parameters and the transform. The returned indices
    // are kept because links and chains refer to records by number.
    const uint8_t gFloat = expected.add(PsTest::op::globParam(2.0f));
    const uint8_t gVec2 = expected.add(PsTest::op::globParam(glm::vec2(1.0f, 0.0f)));
    const uint8_t gVec3 = expected.add(PsTest::op::globParam(glm::vec3(1.0f, 2.0f, 3.0f)));
    const uint8_t gQuat = expected.add(PsTest::op::globParam(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)));
    const uint8_t gTime = expected.add(PsTest::op::global(PsTest::EmitterTime));
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t pFloat = expected.add(PsTest::op::parameter<float>(PsTest::Link{gFloat}));
    // The transform's block was added after all four user parameters, yet its record stands
    // directly before pVec2, the parameter that reads it. The matrix is taken from the block
    // itself, so the bytes check where it is written and the run below checks what it does.
    const uint8_t xform = expected.add(PsTest::op::transform(PsTest::Link{gVec2}, transform.matrix()));
    const uint8_t pVec2 = expected.add(PsTest::op::parameter<glm::vec2>(PsTest::Link{xform}));
    const uint8_t pVec3 = expected.add(PsTest::op::parameter<glm::vec3>(PsTest::Link{gVec3}));
    const uint8_t pQuat = expected.add(PsTest::op::parameter<glm::quat>(PsTest::Link{gQuat}));
    // Written out instead of using addPositionUpdater, because its index is needed for the chains
    // that this test fills in by hand.
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    // The updater's record comes last, after the positioner, even though the model added the
    // positioner after it. Record order thus says nothing about evaluation order, which the chains
    // set separately.
    const uint8_t update = expected.add(PsTest::op::parameterUpdater<float>(pFloat, PsTest::Link{gTime}));
    // The chains evaluate the globals that the parameters read before them.
    const std::vector<uint8_t> init = {gFloat, pFloat, gVec2, xform, pVec2, gVec3, pVec3, gQuat, pQuat, positioner};
    expected.chains[PsTest::InitChain] = init;
    expected.chains[PsTest::InitBurstChain] = init;
    // The time has to be evaluated before the updater that copies it. The other globals are left
    // out, since they only feed start values and those are not read again after birth.
    expected.chains[PsTest::UpdateChain] = {gTime, update, positioner};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    // Playing the effect shows that the links resolve to the right records, which equal bytes
    // alone would not show if both sides shared a mistaken idea of the chain order.
    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        // The transform turns (1, 0) a quarter, doubles it and moves it by (1, 2).
        const glm::vec2 moved = PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, pFloat + 2));
        // Step by step, (1, 0) turns into (0, 1), doubles to (0, 2) and moves to (1, 4). Scaling
        // after the move would give (2, 6) instead, so the check also fixes the order of
        // operations. The tolerance allows for rounding in the rotation.
        EXPECT_NEAR(moved.x, 1.0f, 1e-5f);
        EXPECT_NEAR(moved.y, 4.0f, 1e-5f);
        // The updater overwrote the global default with the emitter's time.
        EXPECT_NE(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, pFloat)), 2.0f);
    }
}

// A child emitter has a global parameter that sets its rate, and every parent particle carries an
// instance of that child and writes its own value into the parameter. This spans two emitters, so
// some indices in the parent's records refer to the child's.
TEST(PSBinKinds, AnEmitterParameterSetsTheAttachedEmittersGlobalParameter)
{
    EffectBuilder builder;
    // Added before the parent, which gives it emitter index 0. The expected records refer to the
    // child by that number, and the emitterIndex check below guards it.
    Emitter& child = addEmitter(builder, 8, "child");
    // Keeps the child from running as a root of its own. The rootCount check at the end depends on
    // this.
    child.setStandalone(false);
    auto& speed = addBlock<BlockGlobParamTyped<float>>(child);
    speed.setDefaultValue(1.0f);
    BlockGenPeriodic& childRate = addPeriodic(child, 1.0f);
    // The child's rate is no longer a constant but follows the speed parameter, so writing that
    // parameter from outside changes how fast the child emits. Without this link the parent's
    // value would have no visible effect.
    childRate.fixedRateProp().setExternal(true);
    child.connectBlocks(speed, BlockGlobParam::OutputKey, childRate, BlockGenPeriodic::FixedRateKey);
    addPositioner(child);

    Emitter& parent = addEmitter(builder, 4, "parent");
    addPeriodic(parent, 10.0f);
    addPositioner(parent);
    // Each particle's attached emitter emits at the particle's own rate.
    auto& rate = addBlock<BlockParamUserTyped<float>>(parent);
    rate.setInitExternal(false);
    // Far above the child's default of 1 per second, so the attached instances have time to emit
    // during the short run.
    rate.setInit(50.0f);
    auto& attach = addBlock<BlockParamEmitter>(parent);
    // The emitter has to be chosen before the connector is looked up: the attach block offers an
    // input for the child's global parameter, and the child has exactly one.
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    attach.setOnTerminate(false);
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);
    // An ASSERT, because the line below fetches connector 0 and the test cannot go on sensibly
    // without it. Adding another global parameter to the child would change this count.
    ASSERT_EQ(attach.numConnectors(), 1u);
    parent.connectBlocks(rate, BlockParamUser::OutputKey, attach, attach.connectorAt(0).index);

    // The writer is used directly here so that its emitter count and numbering can be checked
    // along with the bytes.
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    // Stops before anything is written when the effect is refused, and prints the writer's own
    // messages as the reason.
    ASSERT_TRUE(writer->canExport()) << testing::PrintToString(writer->errorMessages());
    ASSERT_EQ(writer->numEmitters(), 2u);
    EXPECT_EQ(writer->emitterIndex(&child), 0u);
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const Bytes bytes = saver.bytes();

    // The system's particle total counts every attached instance: 4 parent particles plus a child
    // of 8 for each of them, 4 + 4 * 8 = 36. Changing either emitter's capacity means changing
    // this sum.
    PsTest::System sys = expectedSystem(builder.effect(), 4 + 4 * 8);
    PsTest::Emitter& expectedChild = sys.addEmitter(8);
    expectedChild.standalone = false;
    const uint8_t childSpeed = expectedChild.add(PsTest::op::globParam(1.0f));
    expectedChild.generator(PsTest::op::periodic().rate(PsTest::Link{childSpeed}));
    // The child's generator reads the speed, so the speed is evaluated in the generator chain. No
    // particle of the child reads it, which keeps it out of the init and update chains.
    expectedChild.chains[PsTest::GeneratorChain] = {childSpeed};
    addPositionUpdater(expectedChild);
    PsTest::Emitter& expected = sys.addEmitter(4);
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t particleRate = expected.add(PsTest::op::parameter<float>(50.0f));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    const uint8_t initer = expected.add(PsTest::op::attachedEmitterIniter(0, false));
    // Mixes indices of two emitters: particleRate numbers a record of the parent, while childSpeed
    // numbers one of the child.
    const uint8_t setSpeed = expected.add(PsTest::op::emitterParam<float>(PsTest::Link{particleRate}, 0, childSpeed, 0));
    const uint8_t mover = expected.add(PsTest::op::attachedEmitter(0, false));
    // The attached emitter is initialised before its parameter is set, and the parameter is set
    // after particleRate, the value it copies, has been written.
    expected.chains[PsTest::InitChain] = {particleRate, positioner, initer, setSpeed};
    expected.chains[PsTest::InitBurstChain] = expected.chains[PsTest::InitChain];
    // The parameter is set again on each update, ahead of the record that moves the attached
    // emitter, so the child works with the particle's current value. The initialising record has
    // no place here.
    expected.chains[PsTest::UpdateChain] = {positioner, setSpeed, mover};
    expected.connected = {{0, true}};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
    // Only the flag beside the child's index depends on the draw order: true when it is drawn
    // before the parent, false when after. The rest of the expected system is reused, since
    // expected refers into sys.
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::AfterParent);
    expected.connected = {{0, false}};
    EXPECT_EQ(SlTest::toHex(described(builder.effect())), SlTest::toHex(sys.bytes()));
    // Puts the effect back to the state from which bytes was written. The run below uses those
    // earlier bytes and not the ones with the other draw order.
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);

    const auto running = run(bytes);
    // Two emitters were written but only the parent starts by itself; the child exists solely as
    // instances attached to particles.
    ASSERT_EQ(running->inst().rootCount(), 1u);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Every particle carries an instance of the attached emitter, which emits.
    uint32_t attachedAlive = 0;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        // Checked with an ASSERT before use, since the pointer is dereferenced on the next line.
        const Ps::EmitterInst* attached = root.child(slot, 0);
        ASSERT_NE(attached, nullptr);
        attachedAlive += attached->aliveCount();
    }
    // The sum over all instances is tested and not each one, because a particle born near the end
    // of the run may carry a child that has not emitted yet.
    EXPECT_GT(attachedAlive, 0u);
}

namespace {

// A user parameter of T with a constant start, written every step from a global parameter of T.
template <typename T>
void expectUpdaterOfType(const T& start, const T& global)
{
    // Names the value type in failure messages, as all types share this body. The start and the
    // global passed in must differ, or the final check could not tell an updated parameter from an
    // untouched one.
    SCOPED_TRACE(typeid(T).name());
    constexpr uint32_t capacity = 6;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& glob = addBlock<BlockGlobParamTyped<T>>(e);
    glob.setDefaultValue(global);
    addPeriodic(e, 10.0f);
    auto& user = addBlock<BlockParamUserTyped<T>>(e);
    // The start is a constant here, so the global is read by the updater alone. That is why it is
    // missing from the init chains below and opens the update chain.
    user.setInitExternal(false);
    user.setInit(start);
    auto& updater = addBlock(e, std::make_unique<BlockParamUserUpdater>(user));
    e.connectBlocks(glob, BlockGlobParam::OutputKey, updater, BlockParamUserUpdater::InputKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    const uint8_t g = expected.add(PsTest::op::globParam(global));
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t p = expected.add(PsTest::op::parameter<T>(start));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    // The updater names its target p by index and reads g through a link. Swapping the two would
    // still compile where both are plain numbers, but would write to the wrong record.
    const uint8_t u = expected.add(PsTest::op::parameterUpdater<T>(p, PsTest::Link{g}));
    expected.chains[PsTest::InitChain] = {p, positioner};
    expected.chains[PsTest::InitBurstChain] = {p, positioner};
    // The global is evaluated first, then copied into the parameter, then the positioner runs.
    // With the updater ahead of g it would read a value not yet evaluated in this pass.
    expected.chains[PsTest::UpdateChain] = {g, u, positioner};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        // Exact equality holds for every type because the value is copied and never calculated
        // with.
        EXPECT_EQ(PsTest::valueAt<T>(PsTest::particleRecord(root, slot, p)), global);
    }
}

} // namespace

TEST(PSBinKinds, UpdatersOfEveryValueTypeWriteTheirParameter)
{
    // The float and vector pairs differ in every component, so an updater that wrote only part of
    // the value would be caught.
    expectUpdaterOfType(1.0f, 5.0f);
    expectUpdaterOfType(glm::vec2(1.0f, 2.0f), glm::vec2(-3.0f, 4.0f));
    expectUpdaterOfType(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(0.5f, -0.5f, 2.0f));
    // With w first, this goes from the identity to a half turn about y. The two differ in w and y;
    // x and z are zero in both.
    expectUpdaterOfType(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::quat(0.0f, 0.0f, 1.0f, 0.0f));
}

// Inverting a transform includes dividing by its scale, and a scale of 0 has no inverse. Only
// finiteness is asked for, so the test leaves open which finite value stands in for it.
TEST(PSBinKinds, AnInvertedTransformWithoutScaleIsWrittenFinite)
{
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, 5);
    auto& glob = addBlock<BlockGlobParamTyped<glm::vec2>>(e);
    addPeriodic(e, 10.0f);
    auto& transform = addBlock(e, BlockFuncTransform::create(true));
    // Dividing by this would give infinity, and infinity times a zero coordinate would give NaN;
    // either one would fail the isfinite checks.
    transform.setScale(0.0f);
    auto& user = addBlock<BlockParamUserTyped<glm::vec2>>(e);
    user.setInitExternal(true);
    e.connectBlocks(glob, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
    e.connectBlocks(transform, BlockFuncTransform::OutputKey, user, BlockParamUser::InitKey);
    addPositioner(e);
    const auto running = run(described(builder.effect()));
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Record 3 is the user parameter: the global is 0, the generator 1, the transform 2.
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        const glm::vec2 value = PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, 3));
        EXPECT_TRUE(std::isfinite(value.x) && std::isfinite(value.y));
    }
}

namespace {

// A function block whose output feeds a user parameter of R, optionally fed itself by a global
// parameter of S.
struct FuncCase {
    // Used as the trace label, since one loop runs many cases through the same checks.
    const char* name;
    // The global parameter's default, when the function reads one.
    std::optional<PsTest::Value> global;
    // Adds the function block, links the global (when given) into it; returns the block and the
    // output connector the parameter reads.
    std::function<std::pair<Block*, int32_t>(Emitter&, Block* global)> addFunction;
    // The record the test kit writes, given the global's operation index.
    std::function<PsTest::Op(uint8_t global)> expected;
    // Output of the record the parameter reads.
    uint8_t output;
    // Receives the raw record of the parameter, once for each living particle. Reading it as a
    // type other than the parameter's would misread the bytes, so the check has to match the R of
    // its list.
    std::function<void(const uint8_t* value)> check;
    // A constant standing alone is a root of the chain: it is never evaluated.
    bool evaluated = true;
};

// Builds global, generator, function, parameter and positioner in that order, both in the model
// and in the expected records, and lets the case supply only the function. R is the type of the
// parameter, so it must equal the type of the function output that is linked to it.
template <typename R>
void expectFunctionCase(const FuncCase& c, const R& parameterStart)
{
    SCOPED_TRACE(c.name);
    constexpr uint32_t capacity = 6;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    // Stays null for cases without a global. Their addFunction ignores the argument, so a case
    // that does use it has to set global as well.
    Block* global = nullptr;
    if (c.global) {
        // Turns the type held by the variant into a template argument. The decay is needed because
        // decltype of the const reference parameter is itself a const reference, which is no valid
        // value type for the block.
        global = std::visit(
            [&e](const auto& value) -> Block* {
                using T = std::decay_t<decltype(value)>;
                auto& g = addBlock<BlockGlobParamTyped<T>>(e);
                g.setDefaultValue(value);
                return &g;
            },
            *c.global);
    }
    addPeriodic(e, 10.0f);
    const auto [function, output] = c.addFunction(e, global);
    auto& user = addBlock<BlockParamUserTyped<R>>(e);
    // Serves as a marker: the cases pass -1 or an identity rotation, while the value read back
    // should come from the function. Since the start is external, this constant does not appear in
    // the expected record.
    user.setInit(parameterStart);
    user.setInitExternal(true);
    e.connectBlocks(*function, output, user, BlockParamUser::InitKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    // The 0 for a missing global is a filler that the case's expected function ignores. It is not
    // a usable index, because record 0 is then the generator.
    const uint8_t g = c.global ? expected.add(PsTest::op::globParam(*c.global)) : 0;
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t f = expected.add(c.expected(g));
    const uint8_t p = expected.add(PsTest::op::parameter<R>(PsTest::Link{f, c.output}));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    // With a global the records are g 0, generator 1, f 2, p 3 and positioner 4, giving the chain
    // 0, 2, 3, 4. A constant that is not evaluated, without a global, leaves only p 2 and
    // positioner 3.
    std::vector<uint8_t> init = {f, p, positioner};
    if (!c.evaluated) {
        // Relies on f being the first entry, so it has to happen before the global is inserted at
        // the front.
        init.erase(init.begin());
    }
    if (c.global) {
        init.insert(init.begin(), g);
    }
    expected.chains[PsTest::InitChain] = init;
    expected.chains[PsTest::InitBurstChain] = init;
    // The function feeds only the parameter's start, so neither it nor the global is evaluated
    // again after birth.
    expected.chains[PsTest::UpdateChain] = {positioner};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        c.check(PsTest::particleRecord(root, slot, p));
    }
}

// Makes a check for a float or a glm vector. The expected value is captured by copy because the
// cases are mostly built from temporaries that are gone by the time the check runs.
template <typename T>
std::function<void(const uint8_t*)> near(const T& expected)
{
    return [expected](const uint8_t* record) {
        const T value = PsTest::valueAt<T>(record);
        if constexpr (std::is_same_v<T, float>) {
            EXPECT_NEAR(value, expected, 1e-4f);
        } else {
            // glm vectors have a static length() and an index operator, which float lacks; the
            // constexpr branch keeps this loop from being compiled for float.
            for (int i = 0; i < T::length(); ++i) {
                EXPECT_NEAR(value[i], expected[i], 1e-4f) << "component " << i;
            }
        }
    };
}

// (0, 0) to (2, 0) to (2, 2), straight.
Path<glm::vec2> cornerPath()
{
    // Two segments of length 2 make a total of 4, so each covers half of the normalized range: 0
    // to 0.5 and 0.5 to 1. The path records and the length case below rest on these numbers.
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(0.0f, 0.0f)});
    path.pushBackLinear({false, glm::vec2(2.0f, 0.0f)});
    path.pushBackLinear({false, glm::vec2(2.0f, 2.0f)});
    return path;
}

// With no argument the block type is named explicitly and comes from its own create(). Blocks
// whose create() needs an argument are built by the caller and passed in, and B is then deduced
// from the pointer.
template <typename B>
B& addFunc(Emitter& e, std::unique_ptr<B> block = B::create())
{
    return addBlock(e, std::move(block));
}

} // namespace

// Cases are grouped by the type of their result, because one list runs with one R. Each result is
// small enough to work out by hand, so the runtime's answer is checked against arithmetic and not
// against the model.
TEST(PSBinKinds, ConversionRecordsAreTheRuntimeTestKitsBytesAndComputeTheirResult)
{
    using Result = std::pair<Block*, int32_t>;
    const std::vector<FuncCase> vec3Cases = {
        {"2D to 3D of a global and a fixed z", PsTest::Value(glm::vec2(1.0f, 2.0f)),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncConv2to3>(e);
             b.setZ(3.0f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncConv2to3::InputKey);
             return Result{&b, BlockFuncConv2to3::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::conv2to3(PsTest::Link{g}, 3.0f); }, 0, near(glm::vec3(1.0f, 2.0f, 3.0f))},
        {"direction from a fixed point to a global", PsTest::Value(glm::vec3(0.0f, 3.0f, 4.0f)),
         [](Emitter& e, Block* g) {
             // From the origin to (0, 3, 4) is a distance of 5, so the unit direction is (0, 0.6,
             // 0.8), and a length of 10 stretches it to (0, 6, 8).
             auto& b = addFunc<BlockFuncDirection<glm::vec3>>(e);
             b.fromProp().setExternal(false);
             b.setFrom(glm::vec3(0.0f));
             b.setLength(10.0f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncDirection<glm::vec3>::ToKey);
             return Result{&b, BlockFuncDirection<glm::vec3>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::direction<glm::vec3>(glm::vec3(0.0f), PsTest::Link{g}, 10.0f); }, 0,
         near(glm::vec3(0.0f, 6.0f, 8.0f))},
        {"fixed distribution is a constant", std::nullopt,
         [](Emitter& e, Block*) {
             // With no component linked there is nothing to join when the effect runs, so the
             // expected record is one constant holding 1, 2 and 3.
             auto& b = addFunc<BlockFuncDistrib<glm::vec3>>(e);
             for (unsigned int i = 0; i < 3; ++i) {
                 b.setValue(i, static_cast<float>(i + 1));
             }
             return Result{&b, BlockFuncDistrib<glm::vec3>::OutputKey};
         },
         [](uint8_t) { return PsTest::op::constant(glm::vec3(1.0f, 2.0f, 3.0f)); }, 0, near(glm::vec3(1.0f, 2.0f, 3.0f))},
        {"distribution with only its y component linked", PsTest::Value(5.0f),
         [](Emitter& e, Block* g) {
             // Component 1 is linked at connector 2; inputs are numbered one above their
             // component. A single linked component is enough to turn the record into a join, with
             // the fixed 1 and 3 kept as constants around the link.
             auto& b = addFunc<BlockFuncDistrib<glm::vec3>>(e);
             b.setValue(0, 1.0f);
             b.setValue(2, 3.0f);
             b.component(1).setExternal(true);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 2);
             return Result{&b, BlockFuncDistrib<glm::vec3>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::joinVec({1.0f, PsTest::Link{g}, 3.0f}); }, 0,
         near(glm::vec3(1.0f, 5.0f, 3.0f))},
    };
    // None of the expected results has a component of -1, so a parameter that kept its start value
    // would fail.
    for (const FuncCase& c : vec3Cases) {
        expectFunctionCase(c, glm::vec3(-1.0f));
    }

    const std::vector<FuncCase> vec2Cases = {
        {"angle 180 of length 2 to a vector", std::nullopt,
         [](Emitter& e, Block*) {
             // The angle is in degrees: a half turn points along negative x, and the length scales
             // it to (-2, 0). The sine of the half turn is not exactly zero in floating point,
             // hence a comparison with tolerance.
             auto& b = addFunc<BlockFuncRot2Vec>(e);
             b.angleProp().setExternal(false);
             b.setAngle(180.0f);
             b.setLength(2.0f);
             return Result{&b, BlockFuncRot2Vec::OutputKey};
         },
         [](uint8_t) { return PsTest::op::rot2vec(180.0f, 2.0f); }, 0, near(glm::vec2(-2.0f, 0.0f))},
        {"lerp halfway from a global to a fixed point", PsTest::Value(glm::vec2(1.0f, 0.0f)),
         [](Emitter& e, Block* g) {
             // Halfway from (1, 0) to (3, 4) is (2, 2). The start is linked while the end and the
             // position are constants, so the record mixes both kinds of argument.
             auto& b = addFunc<BlockFuncLerp<glm::vec2>>(e);
             b.toProp().setExternal(false);
             b.setTo(glm::vec2(3.0f, 4.0f));
             b.interpProp().setExternal(false);
             b.setInterp(0.5f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncLerp<glm::vec2>::FromKey);
             return Result{&b, BlockFuncLerp<glm::vec2>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::lerp<glm::vec2>(PsTest::Link{g}, glm::vec2(3.0f, 4.0f), 0.5f); }, 0,
         near(glm::vec2(2.0f, 2.0f))},
        {"distribution with a linked component joins its components", PsTest::Value(5.0f),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncDistrib<glm::vec2>>(e);
             b.setValue(0, 2.0f);
             b.component(1).setExternal(true);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 2);
             return Result{&b, BlockFuncDistrib<glm::vec2>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::joinVec({2.0f, PsTest::Link{g}}); }, 0, near(glm::vec2(2.0f, 5.0f))},
        {"forces move a global point at a global velocity", PsTest::Value(glm::vec2(1.0f, 0.0f)),
         [](Emitter& e, Block* g) {
             using B = BlockFuncForceMove<glm::vec2>;
             // Position and velocity both read the one global (1, 0), so it is evaluated once and
             // linked twice. The force acts along y only.
             auto& b = addFunc<B>(e);
             b.setForce(0, glm::vec2(0.0f, 3.0f));
             b.setDrag(0.0f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::PositionKey);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::VelocityKey);
             return Result{&b, B::MovedPositionKey};
         },
         [](uint8_t g) {
             return PsTest::op::forceMove(2, PsTest::Link{g}, PsTest::Link{g}, {glm::vec2(0.0f, 3.0f)}, {}, 0.0f);
         },
         0,
         [](const uint8_t* record) {
             // How far the point moves depends on the time step, so no exact value is expected.
             // With a velocity of 1 along x, no drag and no force on that axis, x cannot fall
             // below its start of 1.
             const glm::vec2 value = PsTest::valueAt<glm::vec2>(record);
             EXPECT_TRUE(std::isfinite(value.x) && std::isfinite(value.y));
             EXPECT_GE(value.x, 1.0f);
         }},
        {"point three quarters along a path", PsTest::Value(0.75f),
         [](Emitter& e, Block* g) {
             // At 0.75 the position falls in the second segment, which spans 0.5 to 1, exactly
             // halfway along it. Halfway from (2, 0) to (2, 2) is (2, 1).
             auto& b = addFunc<BlockFuncPath>(e);
             b.setPath(cornerPath());
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncPath::PositionKey);
             return Result{&b, BlockFuncPath::PointKey};
         },
         [](uint8_t g) {
             return PsTest::op::path(PsTest::Link{g},
                                     {PsTest::op::PathSegment{0.0f, 0.5f, {glm::vec2(0.0f), glm::vec2(2.0f, 0.0f)}},
                                      PsTest::op::PathSegment{0.5f, 1.0f, {glm::vec2(2.0f, 0.0f), glm::vec2(2.0f)}}},
                                     4.0f);
         },
         0, near(glm::vec2(2.0f, 1.0f))},
        {"unit direction from a global to a fixed point", PsTest::Value(glm::vec2(1.0f, 1.0f)),
         [](Emitter& e, Block* g) {
             using B = BlockFuncDirection<glm::vec2>;
             // From (1, 1) to (4, 5) is (3, 4) with length 5, giving (0.6, 0.8). No length is set
             // on the block, so the 1.0 in the expected record also checks its default.
             auto& b = addFunc<B>(e);
             b.toProp().setExternal(false);
             b.setTo(glm::vec2(4.0f, 5.0f));
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::FromKey);
             return Result{&b, B::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::direction<glm::vec2>(PsTest::Link{g}, glm::vec2(4.0f, 5.0f), 1.0f); }, 0,
         near(glm::vec2(0.6f, 0.8f))},
    };
    for (const FuncCase& c : vec2Cases) {
        expectFunctionCase(c, glm::vec2(-1.0f));
    }

    // The default formula "a + b" over two floats, as the runtime's compiler makes it.
    const std::unique_ptr<Ps::CompiledExpression> sum = BlockFuncExpression::create()->compile();
    // Stops here because the next line reads the code through this pointer.
    ASSERT_TRUE(sum && sum->isValid());
    // A copy of the compiled code, which the case's lambda then copies again, so the expected
    // record does not depend on how long sum lives.
    const std::vector<uint8_t> sumCode(sum->code(), sum->code() + sum->codeSize());
    const std::vector<FuncCase> floatCases = {
        {"vector (0, -1) to an angle", std::nullopt,
         [](Emitter& e, Block*) {
             // The result is in degrees and signed: straight down is -90, not 270.
             auto& b = addFunc<BlockFuncVec2Rot>(e);
             b.inputProp().setExternal(false);
             b.setInput(glm::vec2(0.0f, -1.0f));
             return Result{&b, BlockFuncVec2Rot::OutputKey};
         },
         [](uint8_t) { return PsTest::op::vec2rot(glm::vec2(0.0f, -1.0f)); }, 0, near(-90.0f)},
        {"zero vector of a global to an angle", PsTest::Value(glm::vec2(0.0f)),
         [](Emitter& e, Block* g) {
             // A zero vector has no direction, so this pins the agreed answer of 0. A NaN would
             // fail too, since it is never within the tolerance.
             auto& b = addFunc<BlockFuncVec2Rot>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncVec2Rot::InputKey);
             return Result{&b, BlockFuncVec2Rot::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::vec2rot(PsTest::Link{g}); }, 0, near(0.0f)},
        {"second component of a split global", PsTest::Value(glm::vec3(1.0f, 2.0f, 3.0f)),
         [](Emitter& e, Block* g) {
             // The one case that reads an output other than the first: output 1 of the split (1,
             // 2, 3) is 2. It shows that the output number in the link is written and followed.
             auto& b = addFunc<BlockFuncSplitVec<glm::vec3>>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncSplitVec<glm::vec3>::InputKey);
             return Result{&b, BlockFuncSplitVec<glm::vec3>::FirstOutputKey + 1};
         },
         [](uint8_t g) { return PsTest::op::splitVec(3, PsTest::Link{g}); }, 1, near(2.0f)},
        {"random between fixed bounds", std::nullopt,
         [](Emitter& e, Block*) {
             // Each particle may draw a different number, so only the bounds are checked, both
             // ends included.
             auto& b = addFunc<BlockFuncRandom>(e);
             b.startProp().setExternal(false);
             b.endProp().setExternal(false);
             b.setStart(1.0f);
             b.setEnd(2.0f);
             return Result{&b, BlockFuncRandom::OutputKey};
         },
         [](uint8_t) { return PsTest::op::random(1.0f, 2.0f); }, 0,
         [](const uint8_t* record) {
             const float value = PsTest::valueAt<float>(record);
             EXPECT_GE(value, 1.0f);
             EXPECT_LE(value, 2.0f);
         }},
        {"move of a global at a fixed speed", PsTest::Value(1.0f),
         [](Emitter& e, Block* g) {
             // This create() needs the value type, so the block is passed in ready-made. The point
             // starts at 1 and moves at speed 2 for a time the check does not assume, so it only
             // has to be finite and not below 1.
             auto& b = addFunc(e, BlockFuncMove::create(EnumConnectorType::Float));
             b.setSpeedExternal(false);
             b.setSpeed(boost::optional<float>(2.0f));
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncMove::InputKey);
             return Result{&b, BlockFuncMove::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::move(1, PsTest::Link{g}, 2.0f); }, 0,
         [](const uint8_t* record) {
             const float value = PsTest::valueAt<float>(record);
             EXPECT_TRUE(std::isfinite(value));
             EXPECT_GE(value, 1.0f);
         }},
        {"expression over a global twice", PsTest::Value(2.0f),
         [](Emitter& e, Block* g) {
             // Inputs a and b sit at connectors 1 and 2 and both read the same global, so 2 + 2
             // gives 4. The global still appears only once in the init chain.
             auto& b = addFunc<BlockFuncExpression>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 1);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 2);
             return Result{&b, BlockFuncExpression::OutputKey};
         },
         [sumCode](uint8_t g) { return PsTest::op::expression(sumCode).input(PsTest::Link{g}).input(PsTest::Link{g}); },
         0, near(4.0f)},
        {"length of a path alone is a constant", std::nullopt,
         [](Emitter& e, Block*) {
             // Only the length is read and nothing feeds the position, so a constant of 2 + 2 = 4
             // is expected in place of a path record. The trailing false keeps that constant out
             // of the expected init chain.
             auto& b = addFunc<BlockFuncPath>(e);
             b.setPath(cornerPath());
             return Result{&b, BlockFuncPath::LengthKey};
         },
         [](uint8_t) { return PsTest::op::constant(4.0f); }, 0, near(4.0f), false},
        {"float distribution of a global is stored", PsTest::Value(7.0f),
         [](Emitter& e, Block* g) {
             // A single linked component leaves nothing to join, so the expected record is a plain
             // store of the global's value.
             auto& b = addFunc<BlockFuncDistrib<float>>(e);
             b.component(0).setExternal(true);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 1);
             return Result{&b, BlockFuncDistrib<float>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::store<float>(PsTest::Link{g}); }, 0, near(7.0f)},
        {"lerp of fixed bounds at a global position", PsTest::Value(0.25f),
         [](Emitter& e, Block* g) {
             using B = BlockFuncLerp<float>;
             // The reverse of the earlier lerp case: both ends are constants and the position is
             // linked. A quarter of the way from 0 to 10 is 2.5.
             auto& b = addFunc<B>(e);
             b.fromProp().setExternal(false);
             b.toProp().setExternal(false);
             b.setFrom(0.0f);
             b.setTo(10.0f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::InterpKey);
             return Result{&b, B::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::lerp<float>(0.0f, 10.0f, PsTest::Link{g}); }, 0, near(2.5f)},
    };
    for (const FuncCase& c : floatCases) {
        expectFunctionCase(c, -1.0f);
    }
}

TEST(PSBinKinds, RotationRecordsAreTheRuntimeTestKitsBytesAndComputeTheirResult)
{
    using Result = std::pair<Block*, int32_t>;
    // Calculated with the runtime's own function, so the constant expected below has the same bits
    // as the exported one. A quaternion typed in by hand could differ in the last digit and fail
    // the byte comparison.
    const glm::quat quarter = Ps::FuncRotationAxis::apply(glm::vec3(0.0f, 0.0f, 1.0f), 90.0f);
    const auto nearQuat = [](const glm::quat& expected) {
        return [expected](const uint8_t* record) {
            const glm::quat value = PsTest::valueAt<glm::quat>(record);
            // q and -q are the same rotation, so the sign of the dot product is dropped. For unit
            // quaternions its absolute value is 1 only when both stand for the same rotation.
            EXPECT_NEAR(std::abs(glm::dot(value, expected)), 1.0f, 1e-4f);
        };
    };
    const std::vector<FuncCase> quatCases = {
        {"fixed axis and angle is a constant rotation", std::nullopt,
         [](Emitter& e, Block*) {
             // With both inputs fixed the rotation is known at export, so a constant is expected.
             // The next case links the angle and gets a real rotation record with the same result.
             auto& b = addFunc<BlockFuncRotationAxis>(e);
             b.setAxisExternal(false);
             b.setAngleExternal(false);
             b.setAxis(glm::vec3(0.0f, 0.0f, 1.0f));
             b.setAngle(90.0f);
             return Result{&b, BlockFuncRotationAxis::OutputKey};
         },
         [quarter](uint8_t) { return PsTest::op::constant(quarter); }, 0, nearQuat(quarter)},
        {"angle of a global about a fixed axis", PsTest::Value(90.0f),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncRotationAxis>(e);
             b.setAxisExternal(false);
             b.setAngleExternal(true);
             b.setAxis(glm::vec3(0.0f, 0.0f, 1.0f));
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncRotationAxis::AngleKey);
             return Result{&b, BlockFuncRotationAxis::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::rotationAxis(glm::vec3(0.0f, 0.0f, 1.0f), PsTest::Link{g}); }, 0,
         nearQuat(quarter)},
        {"rotation from a global y axis and a fixed x axis", PsTest::Value(glm::vec3(0.0f, 1.0f, 0.0f)),
         [](Emitter& e, Block* g) {
             using B = BlockFuncRotationFromAxes;
             // The first axis is y and the second x. The given axes (0, 1, 0) and (1, 0, 0)
             // already lie where an unrotated frame has them, so the result is the identity.
             auto& b = addFunc<B>(e);
             b.setType(B::EnumType::YX);
             b.setFirstAxisExternal(true);
             b.setSecondAxisExternal(false);
             b.setSecondAxis(glm::vec3(1.0f, 0.0f, 0.0f));
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::FirstAxisKey);
             return Result{&b, B::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::rotationFromAxes(2, PsTest::Link{g}, glm::vec3(1.0f, 0.0f, 0.0f)); }, 0,
         nearQuat(glm::quat(1.0f, 0.0f, 0.0f, 0.0f))},
    };
    // The rotation from axes is expected to give the identity, which is also the start value
    // passed here, so for that case it is the byte comparison that proves the link.
    for (const FuncCase& c : quatCases) {
        expectFunctionCase(c, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }

    const std::vector<FuncCase> vec3Cases = {
        {"first axis of a global rotation", PsTest::Value(quarter),
         [](Emitter& e, Block* g) {
             // Reads the first of the block's axis outputs. The expected vector is obtained by
             // turning the x axis with the same quaternion, so the check holds whatever rotation
             // quarter contains.
             auto& b = addFunc<BlockFuncAxisFromRotation>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncAxisFromRotation::InputKey);
             return Result{&b, BlockFuncAxisFromRotation::FirstOutputKey};
         },
         [](uint8_t g) { return PsTest::op::axisFromRotation(PsTest::Link{g}); }, 0,
         near(quarter * glm::vec3(1.0f, 0.0f, 0.0f))},
        {"random vector within a fixed radius", std::nullopt,
         [](Emitter& e, Block*) {
             // The direction and length are random, so only the radius is checked, with a small
             // allowance for rounding when the length is calculated.
             auto& b = addFunc(e, BlockFuncRandomVec::create(EnumVectorTypes::Vec3));
             b.setRadiusExternal(false);
             b.setRadius(2.0f);
             return Result{&b, BlockFuncRandomVec::OutputKey};
         },
         [](uint8_t) { return PsTest::op::randomVec(3, 2.0f); }, 0,
         [](const uint8_t* record) { EXPECT_LE(glm::length(PsTest::valueAt<glm::vec3>(record)), 2.0f + 1e-4f); }},
    };
    for (const FuncCase& c : vec3Cases) {
        expectFunctionCase(c, glm::vec3(-1.0f));
    }
}

// The same effect is run with two bounds: a small one that must remove particles, and one beyond
// the run's length that must not. The second run shows that the low count in the first comes from
// the terminator and not from a slow generator.
TEST(PSBinKinds, AComparisonTerminatorEndsParticlesOlderThanItsBound)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 10.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& term = addBlock<BlockTermLess>(e);
    // The constant side of the comparison; the particle's age is linked to the other side, so a
    // particle lives on while its age is below 0.25.
    term.setGreater(0.25f);
    // The test does not set this itself and relies on the block's default. Were the lesser side a
    // constant, the link below would have no input to feed.
    ASSERT_TRUE(term.isLesserExternal());
    e.connectBlocks(age, BlockParamLifetime::OutputKey, term, BlockTermLess::LesserKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    expected.generator(PsTest::op::periodic().rate(10.0f));
    // The terminator links to this index. The age must stay in the update chain, since a value
    // that is never advanced would never reach the bound.
    const uint8_t lifetime = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    addPositionUpdater(expected);
    // Terminators are found by their role; the age they read is kept by the update chain.
    expected.add(PsTest::op::terminatorLess(PsTest::Link{lifetime}, 0.25f));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    // Ten particles a second would be alive after a second; those older than a quarter end.
    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    // At ten births a second, a life of a quarter second leaves 2 or 3 particles alive. The limit
    // of 4 leaves room for one at the edge, and the lower check rules out a terminator that ends
    // everything at once.
    EXPECT_GT(root.aliveCount(), 0u);
    EXPECT_LE(root.aliveCount(), 4u);
    // A bound no particle reaches ends none.
    term.setGreater(100.0f);
    // The changed block takes effect only because the effect is serialized again; the earlier
    // bytes still hold the old bound. About ten particles are born, below the capacity of 20, and
    // the floor of 8 allows for timing at both ends of the run.
    EXPECT_GE(run(described(builder.effect()))->root(0).aliveCount(), 8u);
}
