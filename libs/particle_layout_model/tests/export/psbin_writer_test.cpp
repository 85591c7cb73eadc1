/*
 * Checks the binary description of an effect in three ways: against bytes assembled with the
 * runtime test kit, by loading it and counting live particles, and by asking which emitters the
 * writer refuses. The tests fill an EffectBuilder and export it, through described or through a
 * SystemExportWriter of their own; one drives the emitter compiler and writer directly. Byte
 * comparisons need both sides to agree on effect-level values too, so most of them start from
 * expectedSystem once the overrides are set. The storage round trip adds a reloaded copy of the
 * effect, which must export to the same bytes as the original.
 */
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/emitter_export_writer.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "psbin_test_support.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

namespace {

// Passes the effect through its stored form in memory. afterLoad runs once the whole record has
// been read and before the copy is used for anything else.
std::unique_ptr<System> storedAndLoaded(const System& effect)
{
    const Bytes bytes = SlTest::revisionBytesOf([&](Sl::RevisionSaver& saver) { effect.save(saver); });
    auto loader = SlTest::revisionLoaderOver(bytes);
    auto copy = System::createFromLoader(*loader);
    copy->afterLoad();
    return copy;
}

// With boost::none the position property stays as create() made it, for a caller that links the
// position to another block. With a value the property becomes a constant. The support header's
// one-argument overload is for tests that need neither the block nor another position.
BlockPositioner& addPositioner(Emitter& emitter, const boost::optional<glm::vec3>& fixed)
{
    auto block = BlockPositioner::create();
    BlockPositioner& positioner = *block;
    if (fixed) {
        positioner.positionProp().setExternal(false);
        positioner.setPosition(*fixed);
    }
    emitter.addBlock(std::move(block));
    return positioner;
}

} // namespace

TEST(PSBinWriter, WritesTheBytesOfTheRuntimeTestKitForTheSameEffect)
{
    EffectBuilder builder;
    System& effect = builder.effect();
    // The expected system below sets only materials, renderCalls and fps. For the rest, such as
    // the seed 1234 and the presimulation rate 30, the kit's own defaults have to agree with these
    // overrides.
    effect.setFixedFpsOverride(true);
    effect.setFpsOverride(60.0f);
    effect.setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    effect.setFixedSeedOverride(1234u);
    effect.setPresimTimeOverride(0.0f);
    effect.setPresimFpsOverride(30.0f);
    effect.setSortingOverride(SystemSorting::None);
    effect.setBlendingOverride(SystemBlending::Add);
    Emitter& emitter = builder.addEmitter(true);
    emitter.setMaxNumParticles(4u);
    emitter.setPropagateBlending(false);
    addPeriodic(emitter, 2.0f, 3);
    addPositioner(emitter, glm::vec3(0.0f));

    PsTest::System sys;
    // Blending overridden to Add goes with material 1 here, while expectedSystem uses 0 for the
    // effects that leave blending alone.
    sys.materials = {1};
    // For a single emitter this number equals its capacity, 4 here. The calls of expectedSystem in
    // the other tests pass the capacity in the same way.
    sys.renderCalls = 4;
    sys.fps = 60.0f;
    PsTest::Emitter& e = sys.addEmitter(4);
    e.generator(PsTest::op::periodic().rate(2.0f).burst(3));
    e.add(PsTest::op::positionUpdater(glm::vec3(0.0f)), {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});

    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));
}

namespace {

// One effect for the round trip test: build fills an empty builder, and name labels the failures
// of the case. checkAlive sees the first root alone, so a second emitter shows up in the runtime
// only through the number of roots.
struct EffectCase {
    const char* name;
    std::function<void(EffectBuilder&)> build;
    // Particles alive in the first root after one second.
    std::function<void(uint32_t)> checkAlive;
};

// A lower bound is enough here, as the exact count depends on when within a step the generator
// fires.
void atLeast(uint32_t expected, uint32_t alive)
{
    EXPECT_GE(alive, expected);
}

const std::vector<EffectCase>& effectCases()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the program.
    static const std::vector<EffectCase> cases = {
        {"constant periodic generator, fixed position",
         [](EffectBuilder& b) {
             Emitter& e = b.addEmitter(true);
             e.setMaxNumParticles(50u);
             addPeriodic(e, 10.0f, 2);
             addPositioner(e, glm::vec3(1.0f, 2.0f, 3.0f));
         },
         [](uint32_t alive) { atLeast(10, alive); }},
        {"even periodic generator at a share of the capacity",
         [](EffectBuilder& b) {
             Emitter& e = b.addEmitter(true);
             e.setMaxNumParticles(300u);
             auto& g = addBlock<BlockGenEvenPeriodic>(e);
             g.fixedRateProp().setExternal(false);
             // The rate is a percentage of the capacity: 50 at a capacity of 300 means 150 per
             // second, which leaves a margin over the 100 particles asked for after one second.
             g.setFixedRate(50.0f);
             g.setBurst(2.9f);
             addPositioner(e, glm::vec3(0.0f));
         },
         [](uint32_t alive) { atLeast(100, alive); }},
        {"rate and position fed by globals, every global present",
         [](EffectBuilder& b) {
             Emitter& e = b.addEmitter(true);
             e.setMaxNumParticles(100u);
             BlockGenPeriodic& g = addPeriodic(e, 1.0f, 1);
             // addPeriodic has just made the rate a constant, so this line has to come after it
             // for the link below to supply the rate.
             g.fixedRateProp().setExternal(true);
             auto& time = addBlock<BlockGlobSystemTime>(e);
             auto& origin = addBlock<BlockGlobEmitterPos>(e);
             // These globals are linked to nothing, yet an unlinked block still becomes an
             // operation, as the operation limit test shows with 255 of them. Each kind therefore
             // needs a record, or the emitter would be refused.
             addBlock<BlockGlobTime>(e);
             addBlock<BlockGlobEmitterDir>(e);
             addBlock<BlockGlobEmitterRot>(e);
             addBlock<BlockGlobNumParticles>(e);
             addBlock<BlockGlobCameraDir>(e);
             addBlock<BlockGlobEmitterTraveledDist>(e);
             BlockPositioner& p = addPositioner(e, boost::none);
             // The rate follows the system time from here on and changes with each step, so this
             // case accepts any particle count.
             e.connectBlocks(time, 0, g, BlockGenPeriodic::FixedRateKey);
             e.connectBlocks(origin, 0, p, BlockPositioner::PositionKey);
         },
         [](uint32_t) {}},
        {"two emitters, per-emitter sorting, random seed, variable step",
         [](EffectBuilder& b) {
             b.effect().setFixedFpsOverride(false);
             // Repeated writes have to match for a random seed as well, so the description must
             // not contain a freshly drawn number.
             b.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Random);
             b.effect().setSortingOverride(SystemSorting::PerEmitter);
             b.effect().setBlendingOverride(SystemBlending::PerEmitter);
             Emitter& first = b.addEmitter(true, "first");
             addPeriodic(first, 20.0f, 1);
             addPositioner(first, glm::vec3(0.0f));
             first.setSorting(ParticlesSorting::YoungerFirst);
             first.setMaterial(Ps::EnumMaterial::Multiply);
             Emitter& second = b.addEmitter(true, "second");
             addPeriodic(second, 5.0f, 1);
             addPositioner(second, glm::vec3(0.0f, 1.0f, 0.0f));
             second.setSorting(ParticlesSorting::OlderFirst);
         },
         [](uint32_t alive) { atLeast(10, alive); }},
        {"depth-sorted effect with presimulation",
         [](EffectBuilder& b) {
             b.effect().setSortingOverride(SystemSorting::DepthCorrect);
             b.effect().setPresimTimeOverride(0.5f);
             b.effect().setPresimFpsOverride(20.0f);
             Emitter& e = b.addEmitter(true);
             addPeriodic(e, 10.0f, 1);
             addPositioner(e, glm::vec3(0.0f));
         },
         [](uint32_t alive) { atLeast(5, alive); }},
    };
    return cases;
}

} // namespace

TEST(PSBinWriter, ModelEffectsRoundTripThroughStorageAndRunInTheRuntime)
{
    for (const EffectCase& c : effectCases()) {
        SCOPED_TRACE(c.name);
        EffectBuilder builder;
        c.build(builder);
        const Bytes bytes = described(builder.effect());

        // Writing twice, and writing the stored and reloaded effect, give the same description.
        EXPECT_EQ(described(builder.effect()), bytes);
        // The copy went through save, load and afterLoad, so a value lost or altered on that path
        // and used by the export shows up as a byte difference.
        const auto reloaded = storedAndLoaded(builder.effect());
        EXPECT_EQ(described(*reloaded), bytes);

        PsTest::Running running(PsTest::load(bytes));
        for (int i = 0; i < 10; ++i) {
            running.step(0.1f, glm::vec3(0.0f, 0.1f * static_cast<float>(i), 0.0f));
        }
        // canExport can stay true while one of several emitters is refused, so the number of roots
        // is compared with the model as well.
        EXPECT_EQ(running.inst().rootCount(), builder.effect().emitters().size());
        c.checkAlive(running.root(0).aliveCount());
    }
}

TEST(PSBinWriter, EmitterValuesFollowTheModel)
{
    EffectBuilder builder;
    System& effect = builder.effect();
    // PerEmitter makes expectedSystem leave globalDepthSort false, so the sorting compared below
    // is the emitter's own.
    effect.setSortingOverride(SystemSorting::PerEmitter);
    effect.setFixedFpsOverride(false);
    effect.setSeedTypeOverride(Ps::EnumSystemSeedType::Random);
    Emitter& e = builder.addEmitter(true);
    e.setMaxNumParticles(7u);
    e.setSorting(ParticlesSorting::OlderFirst);
    e.setPropagateBlending(true);
    addPeriodic(e, 4.0f, 1);
    addPositioner(e, glm::vec3(0.0f));

    PsTest::System sys = expectedSystem(effect, 7);
    // This reference points into sys, so each later change to expected appears in the next call of
    // sys.bytes().
    PsTest::Emitter& expected = sys.addEmitter(7);
    expected.generator(PsTest::op::periodic().rate(4.0f));
    expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)),
                 {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});
    expected.sorting = 0; // "Older first" is the list order
    expected.propagateBlending = true;
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));

    // Everything else stays as compared above, so the two comparisons that follow pin the stored
    // numbers: 1 for YoungerFirst and 2 for DepthCorrect.
    e.setSorting(ParticlesSorting::YoungerFirst);
    expected.sorting = 1;
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));
    e.setSorting(ParticlesSorting::DepthCorrect);
    expected.sorting = 2;
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));
}

TEST(PSBinWriter, EvenPeriodicRateIsAShareOfTheCapacityAndCountsAreTruncated)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    e.setMaxNumParticles(300u);
    e.setPropagateBlending(false);
    auto& g = addBlock<BlockGenEvenPeriodic>(e);
    g.fixedRateProp().setExternal(false);
    g.setFixedRate(50.0f);
    g.setBurst(2.9f);
    g.setStartDelay(0.0f);
    g.setStartPhase(0.25f);
    g.setFixedTimeEnabled(true);
    g.setFixedTime(2.0f);
    g.setFixedShotsEnabled(true);
    g.setFixedShots(7.8f);
    addPositioner(e, glm::vec3(0.0f));

    PsTest::System sys = expectedSystem(builder.effect(), 300);
    PsTest::Emitter& expected = sys.addEmitter(300);
    // The rate is 50 percent of 300, which is 150. The counts lose their fraction instead of being
    // rounded, so burst 2.9 becomes 2 and 7.8 shots become 7, while the phase 0.25 is kept. The
    // start delay of 0 is not named because it matches the kit's default.
    expected.generator(
        PsTest::op::periodic().rate(150.0f).burst(2).fixedTime(2.0f).fixedShots(7).startPhase(0.25f));
    expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)),
                 {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});
    EXPECT_EQ(SlTest::toHex(described(builder.effect())), SlTest::toHex(sys.bytes()));
}

// Every setting of the even periodic generator that can be linked is followed when linked: the
// linked value gives the particles its constant gives, and the block's own constant is not read.
TEST(PSBinWriter, EvenPeriodicFollowsEveryLinkedSetting)
{
    using B = BlockGenEvenPeriodic;
    // prop fetches the setting from a given block, since each run builds a block of its own; the
    // captureless lambdas below convert to this plain function pointer. linked and ownConstant
    // have to lead to different particle counts, or the case could not tell which of the two was
    // read.
    struct Case {
        const char* setting;
        int32_t key;
        PropBaseTyped<float>& (*prop)(B&);
        float linked;
        float ownConstant;
    };
    // The fractional shots and burst, 4.7 and 3.9, also make sure that a linked value and a
    // constant lose their fraction in the same way.
    const Case cases[] = {
        {"rate", B::FixedRateKey, [](B& b) -> PropBaseTyped<float>& { return b.fixedRateProp(); }, 17.0f, 49.0f},
        {"delay", B::StartDelayKey, [](B& b) -> PropBaseTyped<float>& { return b.startDelayProp(); }, 1.1f, 0.0f},
        {"phase", B::StartPhaseKey, [](B& b) -> PropBaseTyped<float>& { return b.startPhaseProp(); }, 0.1f, 1.0f},
        {"time", B::FixedTimeKey, [](B& b) -> PropBaseTyped<float>& { return b.fixedTimeProp(); }, 0.6f, 2.5f},
        {"shots", B::FixedShotsKey, [](B& b) -> PropBaseTyped<float>& { return b.fixedShotsProp(); }, 4.7f, 20.0f},
        {"burst", B::BurstKey, [](B& b) -> PropBaseTyped<float>& { return b.burstProp(); }, 3.9f, 1.0f},
    };
    // Particles alive after 3 s in steps of 0.25 s, with the setting linked to a parameter of the
    // value or set to it.
    const auto alive = [](const Case& c, bool link, float value) {
        EffectBuilder builder;
        Emitter& e = builder.addEmitter(true);
        e.setMaxNumParticles(100u);
        auto& g = addBlock<B>(e);
        // These limits are switched on but out of reach. The run covers 3 s of the 10 s, and 30
        // percent of a capacity of 100 is 30 per second, about 90 of the 500 shots. A case thus
        // changes the outcome through its one setting.
        g.setFixedRate(30.0f);
        g.setFixedTimeEnabled(true);
        g.setFixedTime(10.0f);
        g.setFixedShotsEnabled(true);
        g.setFixedShots(500.0f);
        addPositioner(e, glm::vec3(0.0f));
        PropBaseTyped<float>& prop = c.prop(g);
        // The constant is stored before the property becomes external, so a linked run still
        // carries ownConstant in the block, where a wrong read would find it.
        prop.edit(link ? c.ownConstant : value);
        if (link) {
            prop.setExternal(true);
            auto& param = addBlock<BlockGlobParamTyped<float>>(e);
            // The parameter has no other source in this effect, so its default is what arrives at
            // the linked setting.
            param.setDefaultValue(value);
            e.connectBlocks(param, BlockGlobParam::OutputKey, g, c.key);
        }
        const auto writer = PSBin::SystemExportWriter::create(builder.effect());
        EXPECT_TRUE(writer->canExport()) << c.setting;
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
        writer->write(saver, boost::none);
        PsTest::Running running(PsTest::load(saver.bytes()));
        for (int step = 0; step < 12; ++step) {
            running.step(0.25f);
        }
        return running.root(0).aliveCount();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const uint32_t linked = alive(c, true, c.linked);
        EXPECT_EQ(linked, alive(c, false, c.linked));
        // Guards the check above: if the block's own constant gave the same count, the equality
        // would hold even with the link ignored.
        EXPECT_NE(linked, alive(c, false, c.ownConstant));
    }
}

TEST(PSBinWriter, NonFiniteValuesAreWrittenAsZero)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    e.setPropagateBlending(false);
    const float inf = std::numeric_limits<float>::infinity();
    // The three non-finite kinds are spread over the rate, the phase and two position components,
    // so replacing them is checked for the generator and for the positioner.
    BlockGenPeriodic& g = addPeriodic(e, std::numeric_limits<float>::quiet_NaN(), 1);
    g.setStartPhase(inf);
    addPositioner(e, glm::vec3(inf, -inf, 1.0f));

    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    running.step(0.5f);
    // A rate written as 0 emits nothing, so the description is still loadable and simply stays
    // without particles.
    EXPECT_EQ(running.root(0).aliveCount(), 0u);

    // The capacity is read from the emitter because this test leaves it at the model's default.
    PsTest::System sys = expectedSystem(builder.effect(), e.maxNumParticles());
    PsTest::Emitter& expected = sys.addEmitter(e.maxNumParticles());
    expected.generator(PsTest::op::periodic().rate(0.0f));
    // Only the two infinite components turn into 0; the finite 1.0 beside them is kept, so
    // replacement works per component and not per vector.
    expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f, 0.0f, 1.0f)),
                 {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});
    EXPECT_EQ(SlTest::toHex(saver.bytes()), SlTest::toHex(sys.bytes()));
}

TEST(PSBinWriter, AGeneratorReadForItsBurstSizeIsWrittenOnce)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    BlockGenPeriodic& g = addPeriodic(e, 10.0f, 4);
    auto reader = std::make_unique<TestParam>();
    // Taken before the block is moved into the emitter, because the link and the checks below
    // still need it.
    const TestParam& param = *reader;
    e.addBlock(std::move(reader));
    addPositioner(e, glm::vec3(0.0f));
    // This link is what makes the generator's burst size a value that another block reads, and so
    // gives the generator its second place in the compiled list.
    e.connectBlocks(g, BlockGenPeriodic::BurstSizeKey, param, 0);

    auto systemCompiler = std::make_shared<TestSystemCompiler>(builder.effect());
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, e);
    compiler->compile();
    ASSERT_FALSE(compiler->hasErrors());
    // The compile lists the generator under both of its root keys...
    ASSERT_EQ(compiler->operations().size(), 4u);
    // The same block at the next position with key 1 is the second entry. The parameter and the
    // positioner make up the other two of the four.
    EXPECT_EQ(compiler->operations()[1], ExportOperation(&g, 1));

    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    PSBin::EmitterExportWriter writer(*systemCompiler, *compiler, saver);
    writer.write();
    // ...the description holds it once: three operations, one of them a generator.
    ASSERT_EQ(writer.operations().size(), 3u);
    // The written list keeps the compile order without the repeat: generator, parameter, then the
    // positioner as the third.
    EXPECT_EQ(writer.operations()[0].block, &g);
    EXPECT_EQ(writer.operations()[1].block, &param);
    const Bytes bytes = saver.bytes();
    // Has to be a fatal check, since the range below would run past the end of a shorter output.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), SlTest::hex("04 03 01 00 00"));
}

TEST(PSBinWriter, AnEmitterWithABlockThatHasNoRecordIsRefused)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    addPeriodic(e, 10.0f, 1);
    addPositioner(e, glm::vec3(0.0f));
    Emitter& other = builder.addEmitter(true, "other");
    addPeriodic(other, 10.0f, 1);
    addPositioner(other, glm::vec3(0.0f));
    // A constructor of the test kit writes no record.
    other.addBlock(std::make_unique<TestConstruct>(0, "smoke"));

    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    // One refused emitter does not stop the export. The first is still written, and numEmitters
    // counts only what remains, one of the two.
    EXPECT_TRUE(writer->canExport());
    EXPECT_EQ(writer->numEmitters(), 1u);
    ASSERT_TRUE(writer->hasFailedEmitterCompiler(other.id()));
    const auto* failed = writer->failedEmitterCompiler(other.id());
    ASSERT_EQ(failed->emitterErrors().size(), 1u);
    // The error carries the id of the emitter and not that of the block without a record, so the
    // message can only name the emitter.
    EXPECT_EQ(failed->emitterErrors()[0],
              PSBin::EmitterExportCompiler::error(PSBin::ExportCode::UnresolvedReference, other.id()));
}

TEST(PSBinWriter, AnEmitterBeyondTheDescriptionsLimitsIsRefused)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    addPeriodic(e, 10.0f, 1);
    addPositioner(e, glm::vec3(0.0f));
    // 255 globals, a generator and a positioner: 257 operations.
    for (int i = 0; i < 255; ++i) {
        addBlock<BlockGlobTime>(e);
    }
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    // Here the only emitter is refused, so unlike in the previous test nothing is left to export
    // and canExport turns false.
    EXPECT_FALSE(writer->canExport());
    ASSERT_TRUE(writer->hasFailedEmitterCompiler(e.id()));
    // at(0) throws on an empty list, so a missing error fails the test instead of reading out of
    // bounds.
    EXPECT_EQ(writer->failedEmitterCompiler(e.id())->emitterErrors().at(0),
              PSBin::EmitterExportCompiler::error(PSBin::ExportCode::TooManyOperations, e.id()));
}
