// Records of the curves, area, noise and 3D transform chain kinds: written by the model, compared
// with the runtime test kit's bytes for the same effect, and run by the runtime.

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"

#include "psbin_test_support.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/particle.h"

#include "utils/curves/plot_key.h"
#include "particle_layout_model/testing/plots.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

namespace {

// An emitter whose particles sit where the function block puts them: the block's input is the
// particle's age, its vec3 output the position. Returns the block.
template <typename T>
T& addAgeDrivenEmitter(EffectBuilder& builder, uint32_t capacity, std::unique_ptr<T> function, int32_t inputKey,
                       int32_t outputKey)
{
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    // Operations are numbered from 0 in the order they are written. With the age added right after
    // the emission it becomes operation 1, the record that agesAndPositions reads.
    auto& age = addBlock<BlockParamLifetime>(e);
    T& block = addBlock(e, std::move(function));
    e.connectBlocks(age, BlockParamLifetime::OutputKey, block, inputKey);
    auto positioner = BlockPositioner::create();
    // External means that the position comes from the connection made below and not from a value
    // stored in the positioner.
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(block, outputKey, placed, BlockPositioner::PositionKey);
    return block;
}

// Each alive particle's age (the record of operation 1) and position.
std::vector<std::pair<float, glm::vec3>> agesAndPositions(const Ps::EmitterInst& root)
{
    std::vector<std::pair<float, glm::vec3>> result;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        result.emplace_back(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 1)),
                            root.particle(slot)->position);
    }
    return result;
}

PsTest::op::Curve sampledLine(float a, float b)
{
    // One piece from time 0 to time 1 with a sample at each end, which is enough for a straight
    // line.
    return {{{0.0f, 1.0f, {a, b}}}};
}

} // namespace

TEST(PSBinFuncKinds, CurvesRecordIsTheRuntimeTestKitsBytesAndEachTrackGivesAComponent)
{
    constexpr uint32_t capacity = 30;
    EffectBuilder builder;
    auto curves = BlockFuncCurves::create();
    curves->setNumTracks(3u);
    curves->setTrack(0, line(0.0f, 2.0f));
    // Track 1 is left unset on purpose for the check: the record must still hold it, as a flat
    // line at 0 between its neighbours, or the third curve would land in y.
    curves->setTrack(2, line(1.0f, -1.0f));
    addAgeDrivenEmitter(builder, capacity, std::move(curves), BlockFuncCurves::InputKey, BlockFuncCurves::OutputKey);
    const Bytes bytes = described(builder.effect());

    // The expected effect is built by hand with the kit. The whole byte streams are compared, so
    // operations have to be added in the order the writer emits them, and each add returns the
    // index that later links refer to.
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    // The age belongs to the update chain alone, while the operations that depend on it are listed
    // in every parameter chain. A different choice of chains changes the bytes.
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    const uint8_t position = expected.add(
        PsTest::op::curves(PsTest::Link{age}, {sampledLine(0.0f, 2.0f), sampledLine(0.0f, 0.0f), sampledLine(1.0f, -1.0f)}),
        EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    // Comparing hex text keeps a mismatch readable in the test output.
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const auto particles = agesAndPositions(running->root(0));
    // Without this check an effect that emits nothing would skip the loop and pass.
    ASSERT_FALSE(particles.empty());
    for (const auto& [particleAge, at] : particles) {
        // The tracks end at time 1 and hold their last value afterwards, while particles may grow
        // older. An age of 0.25 gives (0.5, 0, 0.5); an age of 1.4 counts as 1 and gives (2, 0,
        // -1).
        const float t = std::min(particleAge, 1.0f);
        EXPECT_NEAR(at.x, 2.0f * t, 1e-4f);
        EXPECT_NEAR(at.y, 0.0f, 1e-6f);
        EXPECT_NEAR(at.z, 1.0f - 2.0f * t, 1e-4f);
    }
}

TEST(PSBinFuncKinds, CurvesOfEveryTrackCountLoadAndRun)
{
    // A Bezier track; a count of 0 or 5 is a vec3 of three curves, missing tracks reading 0.
    Plot bent = line(0.0f, 1.0f);
    bent.setSegmentType(0, 1, glm::vec2(1.0f));
    for (unsigned int tracks : {1u, 2u, 3u, 0u, 5u}) {
        SCOPED_TRACE(tracks);
        EffectBuilder builder;
        Emitter& e = addEmitter(builder, 4);
        addPeriodic(e, 20.0f);
        auto& age = addBlock<BlockParamLifetime>(e);
        auto& curves = addBlock<BlockFuncCurves>(e);
        curves.setNumTracks(tracks);
        // With a count of 0 the block has no track to set, and all three written curves read 0.
        if (tracks > 0) {
            curves.setTrack(0, bent);
        }
        e.connectBlocks(age, BlockParamLifetime::OutputKey, curves, BlockFuncCurves::InputKey);
        // Something must read the output for the block to be compiled.
        std::unique_ptr<BlockParamUser> reader;
        // The reader's value type has to match the block's output: float for one track, vec2 for
        // two and vec3 for the rest, which includes the counts 0 and 5.
        if (tracks == 1) {
            reader = BlockParamUserTyped<float>::create();
        } else if (tracks == 2) {
            reader = BlockParamUserTyped<glm::vec2>::create();
        } else {
            reader = BlockParamUserTyped<glm::vec3>::create();
        }
        // The parameter takes its initial value from the connection below, and that is what makes
        // it a reader of the curves.
        reader->setInitExternal(true);
        BlockParamUser& param = addBlock(e, std::move(reader));
        e.connectBlocks(curves, BlockFuncCurves::OutputKey, param, BlockParamUser::InitKey);
        addPositioner(e);
        const auto running = run(described(builder.effect()));
        EXPECT_GT(running->root(0).aliveCount(), 0u);
    }
}

TEST(PSBinFuncKinds, CurveWhoseKeysShareOneTimeIsWrittenAsItsFirstValue)
{
    constexpr uint32_t capacity = 10;
    // Both keys lie at time 0.5, so the span between them has no length to sample over.
    Plot stacked;
    stacked.addKey(PlotKeySmooth(0.5f, 4.0f));
    stacked.addKey(PlotKeySmooth(0.5f, 6.0f));
    auto curves = BlockFuncCurves::create();
    curves->setNumTracks(3u);
    // Only the middle track is set, so the flat curve shows up in y and the other two components
    // stay at 0.
    curves->setTrack(1, stacked);
    EffectBuilder builder;
    addAgeDrivenEmitter(builder, capacity, std::move(curves), BlockFuncCurves::InputKey, BlockFuncCurves::OutputKey);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // The zero-length span is written as one piece from 0.5 to 1.5, with the first key's 4 as both
    // samples. The second key's 6 does not appear.
    const PsTest::op::Curve held{{{0.5f, 1.5f, {4.0f, 4.0f}}}};
    const uint8_t position = expected.add(
        PsTest::op::curves(PsTest::Link{age}, {sampledLine(0.0f, 0.0f), held, sampledLine(0.0f, 0.0f)}),
        EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
    const auto running = run(bytes);
    for (const auto& [particleAge, at] : agesAndPositions(running->root(0))) {
        // Exact equality holds at each age, before 0.5 as well as after 1.5, because both samples
        // are the same number.
        EXPECT_EQ(at.y, 4.0f);
    }
}

TEST(PSBinFuncKinds, NoiseRecordIsTheRuntimeTestKitsBytesAndStaysWithinItsRange)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    // This block goes in before the emission, so the emitter position is the first operation of
    // the record. The expected system below adds it first for the same reason.
    auto& where = addBlock<BlockGlobEmitterPos>(e);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& noise = addBlock<BlockFuncNoise>(e);
    noise.setSmoothness(2.0f);
    // The record carries this type as the number 1.
    noise.setType(EnumFuncNoise3Type::Cubic);
    noise.setOutputLow(glm::vec3(-1.0f, 0.0f, 2.0f));
    noise.setOutputHigh(glm::vec3(1.0f, 0.5f, 3.0f));
    noise.setAnimation(glm::vec3(0.0f, 1.0f, 0.0f));
    // External, so that the age connected below becomes the factor on the output range. The
    // expected record has it as a link in rangeScale, beside the unscaled low and high values.
    noise.outputScaleProp().setExternal(true);
    e.connectBlocks(where, 0, noise, BlockFuncNoise::InputKey);
    e.connectBlocks(age, BlockParamLifetime::OutputKey, noise, BlockFuncNoise::OutputScaleKey);
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(noise, BlockFuncNoise::OutputKey, placed, BlockPositioner::PositionKey);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    // Only the two init chains are named here. The operation also belongs in the update chain, but
    // add would append it there at once, ahead of the age, so it is pushed by hand after the age
    // has been added.
    const uint8_t pos = expected.add(PsTest::op::global(PsTest::EmitterPosition), {PsTest::InitChain, PsTest::InitBurstChain});
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t lifetime = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // The update chain reaches the age before the position.
    expected.chains[PsTest::UpdateChain].push_back(pos);
    // This links both earlier results: the emitter position as the input and the age as the scale.
    // It therefore has to follow them, and the position updater in turn follows it.
    const uint8_t turbulence = expected.add(PsTest::op::noise(PsTest::Link{pos})
                                                .smoothness(2.0f)
                                                .type(1)
                                                .rangeScale(PsTest::Link{lifetime})
                                                .range(glm::vec3(-1.0f, 0.0f, 2.0f), glm::vec3(1.0f, 0.5f, 3.0f))
                                                .animation(glm::vec3(0.0f, 1.0f, 0.0f)),
                                            EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{turbulence}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const auto particles = agesAndPositions(running->root(0));
    ASSERT_FALSE(particles.empty());
    for (const auto& [particleAge, at] : particles) {
        EXPECT_LE(std::abs(at.x), particleAge * 1.0f + 1e-4f);
        EXPECT_GE(at.z, particleAge * 2.0f - 1e-4f);
        EXPECT_LE(at.z, particleAge * 3.0f + 1e-4f);
    }
}

namespace {

// An emitter whose particles sit at the 3D transform's final position.
BlockFuncTransform3& addTransformedEmitter(EffectBuilder& builder, uint32_t capacity,
                                           std::unique_ptr<BlockFuncTransform3> transform)
{
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    // No age feeds this block. Its inputs are constants, so all particles of the emitter end up at
    // the same point, which is what expectEveryParticleAt relies on.
    BlockFuncTransform3& block = addBlock(e, std::move(transform));
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(block, BlockFuncTransform3::PositionKey, placed, BlockPositioner::PositionKey);
    return block;
}

void expectEveryParticleAt(const Ps::EmitterInst& root, const glm::vec3& where)
{
    // An emitter without particles would pass the loop unchecked. A failed ASSERT leaves only this
    // function, so the calling test carries on after it.
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        const glm::vec3 at = root.particle(slot)->position;
        EXPECT_NEAR(at.x, where.x, 1e-5f);
        EXPECT_NEAR(at.y, where.y, 1e-5f);
        EXPECT_NEAR(at.z, where.z, 1e-5f);
    }
}

} // namespace

TEST(PSBinFuncKinds, Transform3StepsReferToTheLatestEarlierStepOfEachType)
{
    using T3 = BlockFuncTransform3;
    constexpr uint32_t capacity = 10;
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    auto transform = T3::create();
    // Worked through: the start (1, 0, 0) shifted by (1, 0, 0) gives (2, 0, 0). The quarter turn
    // about z changes the orientation and not the position. The last shift runs along the turned x
    // axis, which is now +y, and ends at (2, 1, 0).
    transform->setStartPos(glm::vec3(1.0f, 0.0f, 0.0f));
    transform->setNumOpers(3u);
    transform->setOperType(0, T3::EnumOperType::Shift);
    transform->setOperType(1, T3::EnumOperType::Rotation);
    transform->setOperType(2, T3::EnumOperType::Shift);
    transform->setOperShift(0, glm::vec3(1.0f, 0.0f, 0.0f));
    transform->setOperRotation(1, quarter);
    transform->setOperShift(2, glm::vec3(1.0f, 0.0f, 0.0f));
    EffectBuilder builder;
    addTransformedEmitter(builder, capacity, std::move(transform));
    const Bytes bytes = described(builder.effect());

    // The glm constructor takes w first, so this is the rotation that changes nothing.
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    // No step comes before this one, so it holds the start position and the start rotation as
    // constants instead of links.
    const uint8_t first = expected.add(
        PsTest::op::transfer3(glm::vec3(1.0f, 0.0f, 0.0f), identity, glm::vec3(1.0f, 0.0f, 0.0f)), EveryParamChain);
    // The first rotation starts from the constant start rotation. It takes no position, so it has
    // no link to the shift before it.
    const uint8_t turn = expected.add(PsTest::op::rotate3(identity, quarter), EveryParamChain);
    // The two links skip across types: the position comes from the first shift, two steps back,
    // and the rotation from the turn directly before. Linking both to the previous step would hand
    // a rotation to the position input.
    const uint8_t last = expected.add(
        PsTest::op::transfer3(PsTest::Link{first}, PsTest::Link{turn}, glm::vec3(1.0f, 0.0f, 0.0f)), EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{last}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    // If the last shift ignored the turn, the particles would sit at (3, 0, 0) instead.
    expectEveryParticleAt(running->root(0), glm::vec3(2.0f, 1.0f, 0.0f));
}

TEST(PSBinFuncKinds, Transform3StoresTheStartValuesOfTypesWithoutSteps)
{
    using T3 = BlockFuncTransform3;
    constexpr uint32_t capacity = 10;
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        unsigned int steps;
        // The two records in the order they are written, with the stored start position first
        // because the position updater links to it.
        std::vector<PsTest::Op> records;
    };
    // A new block (one rotation) stores its start position; a block without steps stores both.
    const std::vector<Case> cases{
        {1, {PsTest::op::store<glm::vec3>(glm::vec3(0.0f, 3.0f, 0.0f)), PsTest::op::rotate3(identity, identity)}},
        {0, {PsTest::op::store<glm::vec3>(glm::vec3(0.0f, 3.0f, 0.0f)), PsTest::op::store<glm::quat>(identity)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        auto transform = T3::create();
        transform->setStartPos(glm::vec3(0.0f, 3.0f, 0.0f));
        // A count of 1 keeps the new block's single rotation, which is the identity; a count of 0
        // removes it, and the start rotation is then stored in its place.
        transform->setNumOpers(c.steps);
        EffectBuilder builder;
        addTransformedEmitter(builder, capacity, std::move(transform));
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        PsTest::Emitter& expected = sys.addEmitter(capacity);
        addExpectedPeriodic(expected, 20.0f);
        const uint8_t store = expected.add(c.records[0], EveryParamChain);
        // The rotation result is written in both cases although nothing in this effect links to
        // it.
        expected.add(c.records[1], EveryParamChain);
        expected.add(PsTest::op::positionUpdater(PsTest::Link{store}), EveryParamChain);
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

        const auto running = run(bytes);
        // Neither case has a shift, so the particles stay at the start position.
        expectEveryParticleAt(running->root(0), glm::vec3(0.0f, 3.0f, 0.0f));
    }
}

namespace {

// An emitter whose particles sit at the area's point for their age, and whose float parameter
// holds the area's painted size.
BlockFuncArea& addAreaEmitter(EffectBuilder& builder, uint32_t capacity, unsigned int optPixSize)
{
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& area = addBlock<BlockFuncArea>(e);
    // The factor by which the mask is reduced before it is written; see the downsample call in the
    // test of the bytes.
    area.setOptPixSize(optPixSize);
    // With the emission as operation 0 and the age as 1, the area's size takes operation 2 as a
    // constant and this parameter becomes operation 3. The test of the records reads the painted
    // size there, so moving blocks around changes that index.
    auto& size = addBlock<BlockParamUserTyped<float>>(e);
    size.setInitExternal(true);
    auto& conv = addBlock<BlockFuncConv2to3>(e);
    // The area gives a 2D point while a position needs three components; z is fixed at 0, which
    // keeps the particles in the plane of the mask.
    conv.setZ(0.0f);
    e.connectBlocks(age, BlockParamLifetime::OutputKey, area, BlockFuncArea::InputKey);
    e.connectBlocks(area, BlockFuncArea::SizeKey, size, BlockParamUser::InitKey);
    e.connectBlocks(area, BlockFuncArea::PointKey, conv, BlockFuncConv2to3::InputKey);
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(conv, BlockFuncConv2to3::OutputKey, placed, BlockPositioner::PositionKey);
    return area;
}

} // namespace

TEST(PSBinFuncKinds, AreaRecordsAreTheRuntimeTestKitsBytesAndPlaceParticlesOnTheMask)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    addAreaEmitter(builder, capacity, 16);
    const Bytes bytes = described(builder.effect());

    Area reduced;
    // Fills the reduced mask and returns the painted size. The model's own reduction supplies both
    // expected values, so the comparison below is about how they are written and linked.
    const float painted = BlockFuncArea::defaultArea().downsample(reduced, 16);
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // The size is known at export, so it is written as a constant and not worked out for each
    // particle.
    const uint8_t size = expected.add(PsTest::op::constant(painted));
    expected.add(PsTest::op::parameter<float>(PsTest::Link{size}), {PsTest::InitChain, PsTest::InitBurstChain});
    // The mask is stretched over a square of 64 by 64 that starts at (-32, -32), so it is centred
    // on the origin whatever the reduced width and height are.
    const uint8_t point = expected.add(PsTest::op::area(PsTest::Link{age})
                                           .at(-32, -32)
                                           .size(64, 64)
                                           .mask(static_cast<uint16_t>(reduced.width),
                                                 static_cast<uint16_t>(reduced.height), reduced.pixels),
                                       EveryParamChain);
    const uint8_t conv = expected.add(PsTest::op::conv2to3(PsTest::Link{point}, 0.0f), EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{conv}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        const glm::vec3 at = root.particle(slot)->position;
        // The farthest points of that square are its corners at (32, 32) and its mirrors, about
        // 45.25 from the origin.
        EXPECT_LE(std::hypot(at.x, at.y), 32.0f * std::sqrt(2.0f));
        // Operation 3 is the float parameter. It copies the constant unchanged, so the comparison
        // can be exact.
        EXPECT_EQ(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 3)), painted);
    }
}

TEST(PSBinFuncKinds, AreaOptimisedPixelSizeZeroWritesWithFactorOne)
{
    // The two effects differ in nothing but the pixel size, 0 against 1. Equal bytes show that 0
    // is written as 1, and one run then covers both.
    EffectBuilder zero;
    addAreaEmitter(zero, 10, 0);
    EffectBuilder one;
    addAreaEmitter(one, 10, 1);
    const Bytes bytes = described(zero.effect());
    EXPECT_EQ(bytes, described(one.effect()));
    const auto running = run(bytes);
    EXPECT_GT(running->root(0).aliveCount(), 0u);
}

TEST(PSBinFuncKinds, AnInvertedTransformWithoutScaleWritesTheZeroMatrix)
{
    constexpr uint32_t capacity = 5;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& glob = addBlock<BlockGlobParamTyped<glm::vec2>>(e);
    // A value other than zero, so that a zero result can only come from the matrix.
    glob.setDefaultValue(glm::vec2(3.0f, 4.0f));
    addPeriodic(e, 10.0f);
    // Created as inverted. With a scale of 0 the matrix has no inverse, and the export has to put
    // something definite in its place.
    auto& transform = addBlock(e, BlockFuncTransform::create(true));
    transform.setScale(0.0f);
    transform.setPosition(glm::vec2(1.0f, 1.0f));
    auto& user = addBlock<BlockParamUserTyped<glm::vec2>>(e);
    user.setInitExternal(true);
    e.connectBlocks(glob, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
    e.connectBlocks(transform, BlockFuncTransform::OutputKey, user, BlockParamUser::InitKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    const uint8_t global = expected.add(PsTest::op::globParam(glm::vec2(3.0f, 4.0f)), {PsTest::InitChain, PsTest::InitBurstChain});
    addExpectedPeriodic(expected, 10.0f);
    // The zero matrix stands in for the inverse that does not exist, and it drops the position (1,
    // 1) too. Only the parameter's initial value reads the result, so the operation runs in the
    // two init chains and not on update.
    const uint8_t zero = expected.add(PsTest::op::transform(PsTest::Link{global}, glm::mat3(0.0f)),
                                      {PsTest::InitChain, PsTest::InitBurstChain});
    expected.add(PsTest::op::parameter<glm::vec2>(PsTest::Link{zero}), {PsTest::InitChain, PsTest::InitBurstChain});
    addPositionUpdater(expected);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        // The global parameter is operation 0, the emission 1, the transform 2 and the parameter
        // 3. The input (3, 4) times the zero matrix is exactly (0, 0).
        EXPECT_EQ(PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, 3)), glm::vec2(0.0f));
    }
}
