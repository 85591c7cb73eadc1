// Records of the parameter, global parameter, generator and 2D transform kinds: written by the
// model, compared with the runtime test kit's bytes for the same effect, and run by the runtime.

#include "particle_layout_model/blocks/func/block_func_transform.h"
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
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "particle_layout_model/testing/effect_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Plm;
using namespace PlmTest;
using SlTest::Bytes;

namespace {

Bytes described(System& effect)
{
    const auto writer = PSBin::SystemExportWriter::create(effect);
    EXPECT_TRUE(writer->canExport());
    for (const std::string& message : writer->errorMessages()) {
        ADD_FAILURE() << message;
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    return saver.bytes();
}

template <typename T>
T& addBlock(Emitter& emitter, std::unique_ptr<T> block)
{
    T& result = *block;
    emitter.addBlock(std::move(block));
    return result;
}

template <typename T>
T& addBlock(Emitter& emitter)
{
    return addBlock(emitter, T::create());
}

BlockGenPeriodic& addPeriodic(Emitter& emitter, float rate)
{
    auto& g = addBlock<BlockGenPeriodic>(emitter);
    g.fixedRateProp().setExternal(false);
    g.setFixedRate(rate);
    g.setBurst(1u);
    g.setFixedTimeEnabled(false);
    g.setFixedShotsEnabled(false);
    g.setStartDelay(0.0f);
    g.setStartPhase(0.0f);
    return g;
}

void addPositioner(Emitter& emitter)
{
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(false);
    positioner->setPosition(glm::vec3(0.0f));
    emitter.addBlock(std::move(positioner));
}

// A bare emitter of the capacity with a fixed sorting and no blending propagation.
Emitter& addEmitter(EffectBuilder& builder, uint32_t capacity, const std::string& name = "e")
{
    Emitter& e = builder.addEmitter(true, name);
    e.setMaxNumParticles(capacity);
    e.setPropagateBlending(false);
    return e;
}

// The runtime test kit's system with the effect-level values the model writes by default.
PsTest::System expectedSystem(const System& fx, uint32_t renderCalls)
{
    PsTest::System sys;
    sys.materials = {0};
    sys.renderCalls = renderCalls;
    if (fx.isFixedFps()) {
        sys.fps = fx.fps();
    }
    if (fx.seedType() == Ps::EnumSystemSeedType::Fixed) {
        sys.fixedSeed = fx.fixedSeed();
    } else {
        sys.fixedSeed.reset();
    }
    sys.presimTime = fx.presimTime();
    sys.presimFps = fx.presimFps();
    sys.globalDepthSort = fx.sorting() == SystemSorting::DepthCorrect;
    return sys;
}

constexpr std::initializer_list<int> InitChains = {PsTest::InitChain, PsTest::InitBurstChain};
constexpr std::initializer_list<int> EveryParamChain = {PsTest::InitChain, PsTest::InitBurstChain,
                                                       PsTest::UpdateChain};

uint8_t addPositionUpdater(PsTest::Emitter& e)
{
    return e.add(PsTest::op::positionUpdater(glm::vec3(0.0f)), EveryParamChain);
}

// Loads the description, steps it for a second while moving, and builds its geometry.
std::unique_ptr<PsTest::Running> run(const Bytes& bytes)
{
    auto running = std::make_unique<PsTest::Running>(PsTest::load(bytes));
    for (int i = 0; i < 10; ++i) {
        running->step(0.1f, glm::vec3(0.0f, 0.5f * static_cast<float>(i + 1), 0.0f));
    }
    running->inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    return running;
}

struct GeneratorCase {
    const char* name;
    std::function<void(Emitter&)> addGenerator;
    PsTest::Op expected;
    // Particles alive after a second of moving half a unit per step.
    uint32_t minAlive;
};

} // namespace

TEST(PSBinKinds, GeneratorRecordsAreTheRuntimeTestKitsBytesAndEmit)
{
    constexpr uint32_t capacity = 40;
    const std::vector<GeneratorCase> cases = {
        {"distance generator",
         [](Emitter& e) {
             auto& g = addBlock<BlockGenDistance>(e);
             g.distanceProp().setExternal(false);
             g.setDistance(0.5f);
             g.setStartPhase(0.25f);
             g.setBurst(3u);
         },
         PsTest::op::distance().distance(0.5f).startPhase(0.25f).burst(3), 10},
        {"approximate-rate generator",
         [](Emitter& e) {
             auto& g = addBlock<BlockGenApproxRate>(e);
             g.fixedRateProp().setExternal(false);
             g.setFixedRate(50.0f);
             g.setFixedTimeEnabled(true);
             g.setFixedTime(2.0f);
         },
         PsTest::op::approxRate().fixedTime(2.0f).rate(50.0f).capacity(capacity), 10},
        {"approximate-distance generator",
         [](Emitter& e) {
             auto& g = addBlock<BlockGenApproxDistance>(e);
             g.distanceProp().setExternal(false);
             g.setDistance(2.0f);
         },
         PsTest::op::approxDistance().distance(2.0f).capacity(capacity), 1},
        {"manual generator",
         [](Emitter& e) {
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
    for (const GeneratorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectBuilder builder;
        Emitter& e = addEmitter(builder, capacity);
        c.addGenerator(e);
        addPositioner(e);
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        PsTest::Emitter& expected = sys.addEmitter(capacity);
        expected.generator(c.expected);
        addPositionUpdater(expected);
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

        const auto running = run(bytes);
        EXPECT_GE(running->root(0).aliveCount(), c.minAlive);
    }
}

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
    position.setApplyRot(true);
    auto& velocity = addBlock<BlockParamVelocity>(e);
    velocity.initProp().setExternal(false);
    velocity.setInit(glm::vec3(0.0f, 4.0f, 0.0f));
    velocity.setAddVel(true);
    velocity.setApplyRot(false);
    auto& user = addBlock<BlockParamUserTyped<float>>(e);
    user.setInitExternal(false);
    user.setInit(7.5f);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    expected.generator(PsTest::op::periodic().rate(20.0f));
    // The age is kept by the update chain alone.
    expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    expected.add(PsTest::op::positionIniter(glm::vec3(1.0f, 2.0f, 3.0f), true), InitChains);
    expected.add(PsTest::op::velocityIniter(glm::vec3(0.0f, 4.0f, 0.0f), true, false), InitChains);
    expected.add(PsTest::op::parameter<float>(7.5f), InitChains);
    addPositionUpdater(expected);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        EXPECT_EQ(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 4)), 7.5f);
    }
}

TEST(PSBinKinds, GlobalParametersFeedUserParametersTheirUpdatersAndTheTransform)
{
    constexpr uint32_t capacity = 10;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& globFloat = addBlock<BlockGlobParamTyped<float>>(e);
    globFloat.setDefaultValue(2.0f);
    auto& globVec2 = addBlock<BlockGlobParamTyped<glm::vec2>>(e);
    globVec2.setDefaultValue(glm::vec2(1.0f, 0.0f));
    auto& globVec3 = addBlock<BlockGlobParamTyped<glm::vec3>>(e);
    globVec3.setDefaultValue(glm::vec3(1.0f, 2.0f, 3.0f));
    auto& globQuat = addBlock<BlockGlobParamTyped<glm::quat>>(e);
    globQuat.setDefaultValue(glm::quat(0.0f, 1.0f, 0.0f, 0.0f));
    addPeriodic(e, 10.0f);

    auto& userFloat = addBlock<BlockParamUserTyped<float>>(e);
    auto& userVec2 = addBlock<BlockParamUserTyped<glm::vec2>>(e);
    auto& userVec3 = addBlock<BlockParamUserTyped<glm::vec3>>(e);
    auto& userQuat = addBlock<BlockParamUserTyped<glm::quat>>(e);
    for (BlockParamUser* user : std::initializer_list<BlockParamUser*>{&userFloat, &userVec2, &userVec3, &userQuat}) {
        user->setInitExternal(true);
    }
    auto& transform = addBlock(e, BlockFuncTransform::create(false));
    transform.setPosition(glm::vec2(1.0f, 2.0f));
    transform.setRotation(90.0f);
    transform.setScale(2.0f);
    e.connectBlocks(globFloat, BlockGlobParam::OutputKey, userFloat, BlockParamUser::InitKey);
    e.connectBlocks(globVec2, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
    e.connectBlocks(transform, BlockFuncTransform::OutputKey, userVec2, BlockParamUser::InitKey);
    e.connectBlocks(globVec3, BlockGlobParam::OutputKey, userVec3, BlockParamUser::InitKey);
    e.connectBlocks(globQuat, BlockGlobParam::OutputKey, userQuat, BlockParamUser::InitKey);
    // The float parameter is written every step from the global time.
    auto& time = addBlock<BlockGlobTime>(e);
    auto& updater = addBlock(e, std::make_unique<BlockParamUserUpdater>(userFloat));
    e.connectBlocks(time, 0, updater, BlockParamUserUpdater::InputKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    const uint8_t gFloat = expected.add(PsTest::op::globParam(2.0f));
    const uint8_t gVec2 = expected.add(PsTest::op::globParam(glm::vec2(1.0f, 0.0f)));
    const uint8_t gVec3 = expected.add(PsTest::op::globParam(glm::vec3(1.0f, 2.0f, 3.0f)));
    const uint8_t gQuat = expected.add(PsTest::op::globParam(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)));
    const uint8_t gTime = expected.add(PsTest::op::global(PsTest::EmitterTime));
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t pFloat = expected.add(PsTest::op::parameter<float>(PsTest::Link{gFloat}));
    const uint8_t xform = expected.add(PsTest::op::transform(PsTest::Link{gVec2}, transform.matrix()));
    const uint8_t pVec2 = expected.add(PsTest::op::parameter<glm::vec2>(PsTest::Link{xform}));
    const uint8_t pVec3 = expected.add(PsTest::op::parameter<glm::vec3>(PsTest::Link{gVec3}));
    const uint8_t pQuat = expected.add(PsTest::op::parameter<glm::quat>(PsTest::Link{gQuat}));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    const uint8_t update = expected.add(PsTest::op::parameterUpdater<float>(pFloat, PsTest::Link{gTime}));
    // The chains evaluate the globals that the parameters read before them.
    const std::vector<uint8_t> init = {gFloat, pFloat, gVec2, xform, pVec2, gVec3, pVec3, gQuat, pQuat, positioner};
    expected.chains[PsTest::InitChain] = init;
    expected.chains[PsTest::InitBurstChain] = init;
    expected.chains[PsTest::UpdateChain] = {gTime, update, positioner};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        // The transform turns (1, 0) a quarter, doubles it and moves it by (1, 2).
        const glm::vec2 moved = PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, pFloat + 2));
        EXPECT_NEAR(moved.x, 1.0f, 1e-5f);
        EXPECT_NEAR(moved.y, 4.0f, 1e-5f);
        // The updater overwrote the global default with the emitter's time.
        EXPECT_NE(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, pFloat)), 2.0f);
    }
}

TEST(PSBinKinds, AnEmitterParameterSetsTheAttachedEmittersGlobalParameter)
{
    EffectBuilder builder;
    Emitter& child = addEmitter(builder, 8, "child");
    child.setStandalone(false);
    auto& speed = addBlock<BlockGlobParamTyped<float>>(child);
    speed.setDefaultValue(1.0f);
    BlockGenPeriodic& childRate = addPeriodic(child, 1.0f);
    childRate.fixedRateProp().setExternal(true);
    child.connectBlocks(speed, BlockGlobParam::OutputKey, childRate, BlockGenPeriodic::FixedRateKey);
    addPositioner(child);

    Emitter& parent = addEmitter(builder, 4, "parent");
    addPeriodic(parent, 10.0f);
    addPositioner(parent);
    // Each particle's attached emitter emits at the particle's own rate.
    auto& rate = addBlock<BlockParamUserTyped<float>>(parent);
    rate.setInitExternal(false);
    rate.setInit(50.0f);
    auto& attach = addBlock<BlockParamEmitter>(parent);
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    attach.setOnTerminate(false);
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);
    ASSERT_EQ(attach.numConnectors(), 1u);
    parent.connectBlocks(rate, BlockParamUser::OutputKey, attach, attach.connectorAt(0).index);

    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport()) << testing::PrintToString(writer->errorMessages());
    ASSERT_EQ(writer->numEmitters(), 2u);
    EXPECT_EQ(writer->emitterIndex(&child), 0u);
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const Bytes bytes = saver.bytes();

    PsTest::System sys = expectedSystem(builder.effect(), 4 + 4 * 8);
    PsTest::Emitter& expectedChild = sys.addEmitter(8);
    expectedChild.standalone = false;
    const uint8_t childSpeed = expectedChild.add(PsTest::op::globParam(1.0f));
    expectedChild.generator(PsTest::op::periodic().rate(PsTest::Link{childSpeed}));
    expectedChild.chains[PsTest::GeneratorChain] = {childSpeed};
    addPositionUpdater(expectedChild);
    PsTest::Emitter& expected = sys.addEmitter(4);
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t particleRate = expected.add(PsTest::op::parameter<float>(50.0f));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    const uint8_t initer = expected.add(PsTest::op::attachedEmitterIniter(0, false));
    const uint8_t setSpeed = expected.add(PsTest::op::emitterParam<float>(PsTest::Link{particleRate}, 0, childSpeed, 0));
    const uint8_t mover = expected.add(PsTest::op::attachedEmitter(0, false));
    expected.chains[PsTest::InitChain] = {particleRate, positioner, initer, setSpeed};
    expected.chains[PsTest::InitBurstChain] = expected.chains[PsTest::InitChain];
    expected.chains[PsTest::UpdateChain] = {positioner, setSpeed, mover};
    expected.connected = {{0, true}};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::AfterParent);
    expected.connected = {{0, false}};
    EXPECT_EQ(SlTest::toHex(described(builder.effect())), SlTest::toHex(sys.bytes()));
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);

    const auto running = run(bytes);
    ASSERT_EQ(running->inst().rootCount(), 1u);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Every particle carries an instance of the attached emitter, which emits.
    uint32_t attachedAlive = 0;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        const Ps::EmitterInst* attached = root.child(slot, 0);
        ASSERT_NE(attached, nullptr);
        attachedAlive += attached->aliveCount();
    }
    EXPECT_GT(attachedAlive, 0u);
}

namespace {

// A user parameter of T with a constant start, written every step from a global parameter of T.
template <typename T>
void expectUpdaterOfType(const T& start, const T& global)
{
    SCOPED_TRACE(typeid(T).name());
    constexpr uint32_t capacity = 6;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& glob = addBlock<BlockGlobParamTyped<T>>(e);
    glob.setDefaultValue(global);
    addPeriodic(e, 10.0f);
    auto& user = addBlock<BlockParamUserTyped<T>>(e);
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
    const uint8_t u = expected.add(PsTest::op::parameterUpdater<T>(p, PsTest::Link{g}));
    expected.chains[PsTest::InitChain] = {p, positioner};
    expected.chains[PsTest::InitBurstChain] = {p, positioner};
    expected.chains[PsTest::UpdateChain] = {g, u, positioner};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        EXPECT_EQ(PsTest::valueAt<T>(PsTest::particleRecord(root, slot, p)), global);
    }
}

} // namespace

TEST(PSBinKinds, UpdatersOfEveryValueTypeWriteTheirParameter)
{
    expectUpdaterOfType(1.0f, 5.0f);
    expectUpdaterOfType(glm::vec2(1.0f, 2.0f), glm::vec2(-3.0f, 4.0f));
    expectUpdaterOfType(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(0.5f, -0.5f, 2.0f));
    expectUpdaterOfType(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::quat(0.0f, 0.0f, 1.0f, 0.0f));
}

TEST(PSBinKinds, AnInvertedTransformWithoutScaleIsWrittenFinite)
{
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, 5);
    auto& glob = addBlock<BlockGlobParamTyped<glm::vec2>>(e);
    addPeriodic(e, 10.0f);
    auto& transform = addBlock(e, BlockFuncTransform::create(true));
    transform.setScale(0.0f);
    auto& user = addBlock<BlockParamUserTyped<glm::vec2>>(e);
    user.setInitExternal(true);
    e.connectBlocks(glob, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
    e.connectBlocks(transform, BlockFuncTransform::OutputKey, user, BlockParamUser::InitKey);
    addPositioner(e);
    const auto running = run(described(builder.effect()));
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        const glm::vec2 value = PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, 3));
        EXPECT_TRUE(std::isfinite(value.x) && std::isfinite(value.y));
    }
}
