// The binary effect writer, from the whole effect down to each kind's record: the writer, then the
// records of parameters, generators and functions, of curves, areas, noise and 3D transforms, and
// of constructors and path terminators; each compared with the runtime test kit's bytes and run by
// the runtime.
//
// Sections and their suites:
//   1. The binary writer                                  PSBinWriter
//   2. Records of parameters, generators and functions    PSBinKinds
//   3. Records of curves, areas, noise and 3D transforms  PSBinFuncKinds
//   4. Records of constructors and path terminators       PSBinGeometryKinds

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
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
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/emitter_export_compiler.h"
#include "particle_layout_model/export/psbin/emitter_export_writer.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/plots.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "psbin_test_support.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/func/func_rotation_axis.h"
#include "particle_system/mesh.h"
#include "particle_system/particle.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "utils/curves/plot_key.h"
#include "utils/geometry/bounding_circles.h"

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

namespace {

// ---- The binary writer ----

namespace PsbinWriterTests {

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

// Saves the effect through the revision saver, builds a new System from those bytes and calls
// afterLoad() on it before handing it out. The caller owns the copy. The storage round-trip test
// writes both the original and this copy and requires equal bytes, so a property that storage
// drops or changes shows up as a difference there.
std::unique_ptr<System> storedAndLoaded(const System& effect)
{
    const Bytes bytes = SlTest::revisionBytesOf([&](Sl::RevisionSaver& saver) { effect.save(saver); });
    auto loader = SlTest::revisionLoaderOver(bytes);
    auto copy = System::createFromLoader(*loader);
    copy->afterLoad();
    return copy;
}

// With a value, the position property is made internal and set to that constant. With boost::none
// the property keeps its state from create(), and the caller is expected to connect something to
// PositionKey, as the globals case does.
BlockPositioner& addPositioner(Emitter& emitter, const boost::optional<glm::vec3>& fixed)
{
    auto block = BlockPositioner::create();
    // The reference has to be taken before the move, because block is empty once the emitter has
    // taken it. It stays usable afterwards since the block itself does not move, only its
    // ownership.
    BlockPositioner& positioner = *block;
    if (fixed) {
        positioner.positionProp().setExternal(false);
        positioner.setPosition(*fixed);
    }
    emitter.addBlock(std::move(block));
    return positioner;
}

// The same effect is described twice: once by setting up the model and once by hand with the
// runtime test kit. Most other byte tests get their system settings from expectedSystem(), while
// this one spells them out on the model side and relies on the kit's defaults for what it does not
// assign.
TEST(PSBinWriter, WritesTheBytesOfTheRuntimeTestKitForTheSameEffect)
{
    EffectBuilder builder;
    System& effect = builder.effect();
    // Each system setting is overridden explicitly so that the expected bytes do not depend on the
    // model's defaults. Of these, the kit side repeats just the 60 frames per second, so the other
    // values chosen here have to agree with what the kit writes by default.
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
    // The emitter flag is set to match the kit emitter, which is left at its default here. The
    // test of emitter values switches the flag on in both places.
    emitter.setPropagateBlending(false);
    addPeriodic(emitter, 2.0f, 3);
    addPositioner(emitter, glm::vec3(0.0f));

    PsTest::System sys;
    sys.materials = {1};
    sys.renderCalls = 4;
    sys.fps = 60.0f;
    PsTest::Emitter& e = sys.addEmitter(4);
    e.generator(PsTest::op::periodic().rate(2.0f).burst(3));
    // A fixed position has no inputs to evaluate first, so the updater stands alone in its chains.
    // It is listed in both init chains as well as the update chain, because a particle needs its
    // position at birth, whichever way it is born, and again on every later step.
    e.add(PsTest::op::positionUpdater(glm::vec3(0.0f)),
          {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});

    // Both sides are turned into hex text so that a failure prints a readable difference instead
    // of two raw byte vectors.
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));
}

// One effect for the storage and runtime round trip. The build function receives a builder that
// holds no emitters yet and may change system settings as well as add emitters. The check receives
// the alive count of root 0 only, so in a case with two emitters it speaks for the first one.
struct EffectCase {
    const char* name;
    std::function<void(EffectBuilder&)> build;
    // Particles alive in the first root after one second.
    std::function<void(uint32_t)> checkAlive;
};

// A lower bound instead of an exact count keeps the cases independent of where the first emission
// falls within a step. The expected minimum comes first and the measured count second; both are
// uint32_t, so swapping them would still compile.
void atLeast(uint32_t expected, uint32_t alive)
{
    EXPECT_GE(alive, expected);
}

// The list is a function-local static, built on first use and kept until the program ends, so the
// returned reference and the name pointers inside it stay valid for any caller.
const std::vector<EffectCase>& effectCases()
{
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
             // This generator's rate is a percentage of the emitter's capacity: 50 with 300 slots
             // is written as 150. The burst of 2.9 is cut to 2. The test of the even periodic
             // record below checks both numbers in the bytes, while this case checks that the
             // result runs.
             auto& g = addBlock<BlockGenEvenPeriodic>(e);
             g.fixedRateProp().setExternal(false);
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
             // Making the rate external hands it over to the link made further down, so the
             // constant 1 given to addPeriodic no longer decides it.
             g.fixedRateProp().setExternal(true);
             auto& time = addBlock<BlockGlobSystemTime>(e);
             auto& origin = addBlock<BlockGlobEmitterPos>(e);
             // From here on the globals have no reader. They are present so that their records are
             // written, reloaded and run too. An unread global still counts as an operation, which
             // the test of the operation limit uses to fill an emitter.
             addBlock<BlockGlobTime>(e);
             addBlock<BlockGlobEmitterDir>(e);
             addBlock<BlockGlobEmitterRot>(e);
             addBlock<BlockGlobNumParticles>(e);
             addBlock<BlockGlobCameraDir>(e);
             addBlock<BlockGlobEmitterTraveledDist>(e);
             BlockPositioner& p = addPositioner(e, boost::none);
             // Links are made after all blocks have been added, as connectBlocks needs both ends
             // in the emitter. The output connector of these globals is 0, while the receiving
             // side is named by the key of the setting.
             e.connectBlocks(time, 0, g, BlockGenPeriodic::FixedRateKey);
             e.connectBlocks(origin, 0, p, BlockPositioner::PositionKey);
         },
         [](uint32_t) {}},
        {"two emitters, per-emitter sorting, random seed, variable step",
         [](EffectBuilder& b) {
             // Three system settings are moved away from fixed values at once: a variable step, a
             // random seed and per-emitter sorting. A random seed does not disturb the byte
             // comparisons, because the seed type is described and not a drawn number.
             b.effect().setFixedFpsOverride(false);
             b.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Random);
             b.effect().setSortingOverride(SystemSorting::PerEmitter);
             b.effect().setBlendingOverride(SystemBlending::PerEmitter);
             Emitter& first = b.addEmitter(true, "first");
             addPeriodic(first, 20.0f, 1);
             addPositioner(first, glm::vec3(0.0f));
             // The two emitters take different sortings, and only the first gets a material of its
             // own, so per-emitter sorting and blending have differing values to carry.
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
             // Half a second of presimulation at 20 steps per second comes to 10 steps. Particles
             // born in it can only add to the count, so the bound of 5 after one further second at
             // rate 10 is a loose one.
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

// Each case goes through three stages: the description must be repeatable, it must survive storing
// and reloading the model, and the runtime must load it and emit. No kit bytes are compared here,
// so a case may combine blocks freely without an expected description being written by hand.
TEST(PSBinWriter, ModelEffectsRoundTripThroughStorageAndRunInTheRuntime)
{
    for (const EffectCase& c : effectCases()) {
        SCOPED_TRACE(c.name);
        EffectBuilder builder;
        c.build(builder);
        const Bytes bytes = described(builder.effect());

        // Writing twice, and writing the stored and reloaded effect, give the same description.
        EXPECT_EQ(described(builder.effect()), bytes);
        // Comparing the reloaded copy with the bytes of the original tests the model's storage
        // through the writer: any stored property that affects the description must come back with
        // the same value.
        const auto reloaded = storedAndLoaded(builder.effect());
        EXPECT_EQ(described(*reloaded), bytes);

        PsTest::Running running(PsTest::load(bytes));
        for (int i = 0; i < 10; ++i) {
            // Ten steps of 0.1 s make up the one second that checkAlive expects. The emitter moves
            // along y, from 0 in the first step to 0.9 in the last, so the position and
            // travelled-distance globals see an emitter in motion.
            running.step(0.1f, glm::vec3(0.0f, 0.1f * static_cast<float>(i), 0.0f));
        }
        // Every emitter in these cases is standalone, so each one becomes a root. This equality
        // would not hold for an effect with an attached emitter, which is counted among the
        // emitters but not among the roots.
        EXPECT_EQ(running.inst().rootCount(), builder.effect().emitters().size());
        c.checkAlive(running.root(0).aliveCount());
    }
}

// One model effect and one expected description are kept side by side, and the same setting is
// changed in both before each new comparison. Since everything else stays as it was, a failure
// after the first comparison points at the sorting value.
TEST(PSBinWriter, EmitterValuesFollowTheModel)
{
    EffectBuilder builder;
    System& effect = builder.effect();
    effect.setSortingOverride(SystemSorting::PerEmitter);
    effect.setFixedFpsOverride(false);
    effect.setSeedTypeOverride(Ps::EnumSystemSeedType::Random);
    Emitter& e = builder.addEmitter(true);
    e.setMaxNumParticles(7u);
    e.setSorting(ParticlesSorting::OlderFirst);
    e.setPropagateBlending(true);
    addPeriodic(e, 4.0f, 1);
    addPositioner(e, glm::vec3(0.0f));

    // The second argument is the number of particles the whole system must have room for. With one
    // emitter this is its capacity; an attached emitter adds its own capacity once per parent
    // particle, as the test of attached emitters shows with 4 + 4 * 8.
    PsTest::System sys = expectedSystem(effect, 7);
    PsTest::Emitter& expected = sys.addEmitter(7);
    // No burst is given to the kit's generator although the model sets one of 1, so the byte
    // comparison also relies on 1 being the kit's default.
    expected.generator(PsTest::op::periodic().rate(4.0f));
    expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)),
                 {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});
    expected.sorting = 0; // "Older first" is the list order
    expected.propagateBlending = true;
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));

    e.setSorting(ParticlesSorting::YoungerFirst);
    // The written sorting values are 0 for older first, 1 for younger first and 2 for depth order.
    // The description carries these numbers and not the names, so a reordering of the model's
    // enumeration must not change them.
    expected.sorting = 1;
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));
    e.setSorting(ParticlesSorting::DepthCorrect);
    expected.sorting = 2;
    EXPECT_EQ(SlTest::toHex(described(effect)), SlTest::toHex(sys.bytes()));
}

// Checks the three conversions made between the model's float settings and the record: the rate
// becomes a share of the capacity, 300 * 50 / 100 = 150, and the two counts lose their fraction,
// 2.9 becoming 2 and 7.8 becoming 7. Rounding instead would give 3 and 8 and fail.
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
    // The delay is set to 0 and not mentioned on the kit side, so the two agree through the kit's
    // default. The phase of 0.25 is passed on unchanged.
    g.setStartDelay(0.0f);
    g.setStartPhase(0.25f);
    // The time and shot limits each have a switch beside their value. Both switches are turned on
    // so that the limits appear in the record.
    g.setFixedTimeEnabled(true);
    g.setFixedTime(2.0f);
    g.setFixedShotsEnabled(true);
    g.setFixedShots(7.8f);
    addPositioner(e, glm::vec3(0.0f));

    PsTest::System sys = expectedSystem(builder.effect(), 300);
    PsTest::Emitter& expected = sys.addEmitter(300);
    expected.generator(
        PsTest::op::periodic().rate(150.0f).burst(2).fixedTime(2.0f).fixedShots(7).startPhase(0.25f));
    expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)),
                 {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});
    EXPECT_EQ(SlTest::toHex(described(builder.effect())), SlTest::toHex(sys.bytes()));
}

// A setting of a generator of kind B that can be linked: its connector, its property, the value a
// case links and the block's own constant, which the link must override.
template <typename B>
struct LinkedSetting {
    // Used for the trace and failure messages alone; it has no effect on the run.
    const char* setting;
    // Index of the input connector that receives the parameter's value. It exists once the
    // property has been made external and the connectors have been updated.
    int32_t key;
    // A plain function pointer, so the lambdas that fill it must not capture anything. It returns
    // the property of whichever block instance it is given, which lets one description serve the
    // several emitters that are built per case.
    PropBaseTyped<float>& (*prop)(B&);
    // This value and the block's own constant must lead to different numbers of particles after
    // three seconds. The helper asserts that difference, so a pair that happens to give equal
    // counts fails even if the link is followed.
    float linked;
    float ownConstant;
};

// Particles alive after 3 s in steps of 0.25 s of an emitter of 100 slots whose generator setUp
// makes, with the setting linked to a parameter of the value or set to it.
template <typename B>
uint32_t aliveAfterThreeSeconds(void (*setUp)(B&), const LinkedSetting<B>& c, bool link, float value)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    // With 100 slots, a percentage of the capacity and a number of particles are the same figure:
    // a rate of 30 percent means 30.
    e.setMaxNumParticles(100u);
    auto& g = addBlock<B>(e);
    // The common settings go in first, so that the setting under test, edited below, replaces
    // whatever setUp gave it.
    setUp(g);
    addPositioner(e, glm::vec3(0.0f));
    PropBaseTyped<float>& prop = c.prop(g);
    // In a linked run the property is loaded with the block's own constant, which should then be
    // ignored. In an unlinked run it holds the value directly. Thus the two kinds of run differ in
    // where the value comes from.
    prop.edit(link ? c.ownConstant : value);
    if (link) {
        prop.setExternal(true);
        // The connector of a setting appears as a consequence of the property being external.
        // Refreshing the connectors here, before connectBlocks, makes sure there is something at
        // c.key to connect to.
        g.updateConnectors();
        auto& param = addBlock<BlockGlobParamTyped<float>>(e);
        // Nothing sets the parameter from outside during the run, so its default is the value the
        // generator reads.
        param.setDefaultValue(value);
        e.connectBlocks(param, BlockGlobParam::OutputKey, g, c.key);
    }
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    // EXPECT is used because the function returns a value, and the fatal ASSERT macros of
    // GoogleTest compile only in functions returning void. The setting's name is added to the
    // message.
    EXPECT_TRUE(writer->canExport()) << c.setting;
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    // Twelve steps of 0.25 s give the three seconds. All runs use the same steps, so their counts
    // can be compared exactly.
    for (int step = 0; step < 12; ++step) {
        running.step(0.25f);
    }
    return running.root(0).aliveCount();
}

// The linked value gives the particles its constant gives, and the block's own constant is not
// read.
template <typename B>
void expectLinkedSettingsFollowed(void (*setUp)(B&), std::initializer_list<LinkedSetting<B>> cases)
{
    // Each setting costs three separate effects and runs: linked, set to the linked value, and set
    // to the block's own constant. The first must equal the second and differ from the third.
    for (const LinkedSetting<B>& c : cases) {
        SCOPED_TRACE(c.setting);
        const uint32_t linked = aliveAfterThreeSeconds(setUp, c, true, c.linked);
        EXPECT_EQ(linked, aliveAfterThreeSeconds(setUp, c, false, c.linked));
        // Without this inequality a writer that ignored links and wrote the constant could go
        // unnoticed whenever the setting had no influence on the count.
        EXPECT_NE(linked, aliveAfterThreeSeconds(setUp, c, false, c.ownConstant));
    }
}

// Every setting of the even periodic generator that can be linked is followed when linked.
TEST(PSBinWriter, EvenPeriodicFollowsEveryLinkedSetting)
{
    using B = BlockGenEvenPeriodic;
    // The block type is given explicitly because a lambda does not take part in deducing a
    // function pointer's parameter types. With the type fixed, both the setup lambda and the list
    // of cases convert to the helper's parameters.
    expectLinkedSettingsFollowed<B>(
        [](B& g) {
            g.setFixedRate(30.0f);
            // Both limits are switched on for all cases, since a disabled limit would not be read
            // even when linked. Their common values are out of reach: 10 s is longer than the 3 s
            // run and 500 shots are more than the 100 slots, so they take effect only in the case
            // that links them.
            g.setFixedTimeEnabled(true);
            g.setFixedTime(10.0f);
            g.setFixedShotsEnabled(true);
            g.setFixedShots(500.0f);
        },
        {
            {"rate", B::FixedRateKey, [](B& b) -> PropBaseTyped<float>& { return b.fixedRateProp(); }, 17.0f, 49.0f},
            {"delay", B::StartDelayKey, [](B& b) -> PropBaseTyped<float>& { return b.startDelayProp(); }, 1.1f, 0.0f},
            {"phase", B::StartPhaseKey, [](B& b) -> PropBaseTyped<float>& { return b.startPhaseProp(); }, 0.1f, 1.0f},
            {"time", B::FixedTimeKey, [](B& b) -> PropBaseTyped<float>& { return b.fixedTimeProp(); }, 0.6f, 2.5f},
            {"shots", B::FixedShotsKey, [](B& b) -> PropBaseTyped<float>& { return b.fixedShotsProp(); }, 4.7f, 20.0f},
            {"burst", B::BurstKey, [](B& b) -> PropBaseTyped<float>& { return b.burstProp(); }, 3.9f, 1.0f},
        });
}

// So is every setting of the manual generator (each key's time and value too), and the periodic
// generator's delay.
TEST(PSBinWriter, ManualAndPeriodicFollowEveryLinkedSetting)
{
    using M = BlockGenApproxManual;
    // A looped period of 1 s every 1.5 s, a key of a fifth of the slots at 0.3 s.
    expectLinkedSettingsFollowed<M>(
        [](M& g) {
            // Period and pause add up to 1.5 s, so periods begin at 0 and 1.5 s, and the key at
            // 0.3 s into a period falls at 0.3 and 1.8 s. The period beginning at 3 s would reach
            // its key at 3.3 s, after the run has ended.
            g.setStartTime(0.0f);
            g.setPeriodLength(1.0f);
            g.setPeriodsInterval(0.5f);
            g.setLooped(true);
            // Key 0 is edited without setting the number of keys, so the block must start out with
            // at least one. The record test of the manual generator raises the number before it
            // touches a second key.
            g.setKeyTime(0, 0.3f);
            g.setKeyValue(0, 20.0f);
        },
        {
            {"start time", M::StartTimeKey, [](M& b) -> PropBaseTyped<float>& { return b.startTimeProp(); }, 1.1f,
             0.0f},
            {"period", M::PeriodLengthKey, [](M& b) -> PropBaseTyped<float>& { return b.periodLengthProp(); }, 0.2f,
             1.0f},
            {"interval", M::PeriodsIntervalKey,
             [](M& b) -> PropBaseTyped<float>& { return b.periodsIntervalProp(); }, 0.0f, 0.5f},
            {"key time", M::FirstKeyTimeKey, [](M& b) -> PropBaseTyped<float>& { return b.keyTimeProp(0); }, 1.4f,
             0.3f},
            {"key value", M::FirstKeyTimeKey + 1, [](M& b) -> PropBaseTyped<float>& { return b.keyValueProp(0); },
             35.0f, 20.0f},
        });
    using P = BlockGenPeriodic;
    // Only the delay is linked here. A delay of 1.1 s out of 3 s leaves fewer emissions than none
    // at all, which gives the difference in counts that the helper needs.
    expectLinkedSettingsFollowed<P>(
        [](P& g) {
            g.setFixedRate(5.0f);
            g.setStartPhase(1.0f);
        },
        {{"periodic delay", P::StartDelayKey, [](P& b) -> PropBaseTyped<float>& { return b.startDelayProp(); }, 1.1f,
          0.0f}});
}

// NaN and both infinities are put into a generator and a vector. The test first shows that the
// runtime loads and steps such a description, then compares it with one that holds zeros in those
// places. The finite z of 1 has to be kept, so the replacement works per component and not on the
// whole vector.
TEST(PSBinWriter, NonFiniteValuesAreWrittenAsZero)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    e.setPropagateBlending(false);
    const float inf = std::numeric_limits<float>::infinity();
    BlockGenPeriodic& g = addPeriodic(e, std::numeric_limits<float>::quiet_NaN(), 1);
    g.setStartPhase(inf);
    addPositioner(e, glm::vec3(inf, -inf, 1.0f));

    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    running.step(0.5f);
    // A rate of NaN is written as 0, and a generator with rate 0 emits nothing, so the count is
    // exactly zero and not merely small.
    EXPECT_EQ(running.root(0).aliveCount(), 0u);

    // The capacity is read back from the emitter because this test leaves it at the model's
    // default.
    PsTest::System sys = expectedSystem(builder.effect(), e.maxNumParticles());
    PsTest::Emitter& expected = sys.addEmitter(e.maxNumParticles());
    // The infinite start phase needs no counterpart here: once written as 0 it matches what the
    // kit writes for a phase that is not set.
    expected.generator(PsTest::op::periodic().rate(0.0f));
    expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f, 0.0f, 1.0f)),
                 {PsTest::InitChain, PsTest::InitBurstChain, PsTest::UpdateChain});
    EXPECT_EQ(SlTest::toHex(saver.bytes()), SlTest::toHex(sys.bytes()));
}

// Connecting the burst size output makes the generator appear in the compile a second time, as an
// operation with another output key. The test drives the compiler and the emitter writer directly,
// because both lists of operations have to be inspected and the system writer's bytes alone would
// not show the first one.
TEST(PSBinWriter, AGeneratorReadForItsBurstSizeIsWrittenOnce)
{
    EffectBuilder builder;
    Emitter& e = builder.addEmitter(true);
    BlockGenPeriodic& g = addPeriodic(e, 10.0f, 4);
    auto reader = std::make_unique<TestParam>();
    // Taken before the block is moved into the emitter. The same object is needed later as the
    // target of the link and for comparing addresses in the writer's list.
    const TestParam& param = *reader;
    e.addBlock(std::move(reader));
    addPositioner(e, glm::vec3(0.0f));
    e.connectBlocks(g, BlockGenPeriodic::BurstSizeKey, param, 0);

    auto systemCompiler = std::make_shared<TestSystemCompiler>(builder.effect());
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, e);
    // The emitter has to be compiled before the writer is made, since the writer works from the
    // finished list of operations. Errors are ruled out next, as the counts that follow mean
    // nothing for a failed compile.
    compiler->compile();
    ASSERT_FALSE(compiler->hasErrors());
    // The compile lists the generator under both of its root keys...
    ASSERT_EQ(compiler->operations().size(), 4u);
    // An operation is a pair of block and key. The generator's second entry is the one that
    // belongs to the burst size, and it follows directly after the first.
    EXPECT_EQ(compiler->operations()[1], ExportOperation(&g, 1));

    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    PSBin::EmitterExportWriter writer(*systemCompiler, *compiler, saver);
    writer.write();
    // ...the description holds it once: three operations, one of them a generator.
    ASSERT_EQ(writer.operations().size(), 3u);
    // The writer keeps the first entry of the generator and drops the second, so the reader moves
    // up from index 2 to index 1. Links in the records must use these shortened indices and not
    // the compiler's.
    EXPECT_EQ(writer.operations()[0].block, &g);
    EXPECT_EQ(writer.operations()[1].block, &param);
    const Bytes bytes = saver.bytes();
    // The size is asserted first because the next line takes iterators up to five bytes in, which
    // would run past the end of a shorter description.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), SlTest::hex("04 03 01 00 00"));
}

// One bad emitter does not spoil the effect: the good emitter is still exported, and the refused
// one is left out of the count and kept with its errors under its id. Whoever calls canExport()
// must therefore also look at the failed compilers to learn that something is missing.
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
    EXPECT_TRUE(writer->canExport());
    EXPECT_EQ(writer->numEmitters(), 1u);
    ASSERT_TRUE(writer->hasFailedEmitterCompiler(other.id()));
    const auto* failed = writer->failedEmitterCompiler(other.id());
    // Exactly one error is wanted, so a single missing record must not be reported several times.
    ASSERT_EQ(failed->emitterErrors().size(), 1u);
    EXPECT_EQ(failed->emitterErrors()[0],
              PSBin::EmitterExportCompiler::error(PSBin::ExportCode::UnresolvedReference, other.id()));
}

// Operation indices are one byte wide in the test kit, which gives 256 different values. The 257
// operations here are the smallest number that does not fit. As the refused emitter is the only
// one, nothing is left to export and canExport() is false, unlike in the test above.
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
    EXPECT_FALSE(writer->canExport());
    ASSERT_TRUE(writer->hasFailedEmitterCompiler(e.id()));
    // The access with at() throws on an empty list, so a refusal without an error ends in a failed
    // test instead of undefined behaviour.
    EXPECT_EQ(writer->failedEmitterCompiler(e.id())->emitterErrors().at(0),
              PSBin::EmitterExportCompiler::error(PSBin::ExportCode::TooManyOperations, e.id()));
}

} // namespace PsbinWriterTests

// ---- Records of parameters, generators and functions ----
// Records of the parameter, global parameter, generator, 2D transform, function and comparison
// terminator kinds: written by the model, compared with the runtime test kit's bytes for the same
// effect, and run by the runtime.

namespace PsbinKindTests {

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

// For records that give a particle its starting values. A particle is born through one of the two
// chains, so an initial value has to be in both, but not in the update chain, where it would
// overwrite the particle's state on each step.
constexpr std::initializer_list<int> InitChains = {PsTest::InitChain, PsTest::InitBurstChain};

// Pairs the model's way of adding a generator with the record the kit should write for it. The
// rest of the emitter, a positioner at the origin, is the same for every case and is added by the
// test.
struct GeneratorCase {
    const char* name;
    std::function<void(Emitter&)> addGenerator;
    PsTest::Op expected;
    // Particles alive after a second of moving half a unit per step.
    uint32_t minAlive;
};

// The approximate generators take the emitter's capacity into their record, which is why one
// constant is used for the model's emitter, the expected record and the expected system. If they
// were given different capacities the bytes would no longer match.
TEST(PSBinKinds, GeneratorRecordsAreTheRuntimeTestKitsBytesAndEmit)
{
    constexpr uint32_t capacity = 40;
    const std::vector<GeneratorCase> cases = {
        {"distance generator",
         [](Emitter& e) {
             auto& g = addBlock<BlockGenDistance>(e);
             g.distanceProp().setExternal(false);
             // The spacing equals the half unit that the emitter moves per step in run(), so each
             // step covers one spacing, with three particles to a burst.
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
             // Two units are four steps of movement, so emission is sparse compared with the
             // distance generator above, and the case demands no more than one live particle.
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
             // The number of keys is raised before key 1 is edited, because that key does not
             // exist until then. Key values are shares of the capacity: with 40 slots, 10 stands
             // for 4 particles and 20 for 8.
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
        // The generator is added before the positioner because the kit numbers records in the
        // order they are added, and the model writes the generator ahead of the blocks that work
        // on particles.
        expected.generator(c.expected);
        addPositionUpdater(expected);
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

        const auto running = run(bytes);
        EXPECT_GE(running->root(0).aliveCount(), c.minAlive);
    }
}

// Covers the parameter kinds that hold a constant, in one emitter. The model's flags reach the
// kit's calls as plain arguments: true for applying the rotation to the position, then true for
// adding the velocity and false for rotating it.
TEST(PSBinKinds, ParticleParameterRecordsAreTheRuntimeTestKitsBytesAndRun)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    addBlock<BlockParamLifetime>(e);
    auto& position = addBlock<BlockParamPosition>(e);
    // Position and velocity are given constants, so their properties must not be external;
    // otherwise the writer would look for a link.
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
        // The index counts records in order of writing: the generator is 0, the lifetime 1, the
        // position 2, the velocity 3 and the user parameter 4. Adding a block in front of it would
        // shift this number.
        EXPECT_EQ(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 4)), 7.5f);
    }
}

// Links run from globals into parameters of all four value types, with a 2D transform on the way
// to one of them, and an updater rewrites the float parameter on each step. The order in which the
// model's blocks are added differs from the order of the records on purpose, so the writer's own
// ordering is what gets tested.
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
        // An external start makes the parameter take its value from the link on InitKey. All four
        // are switched before any link is made.
        user->setInitExternal(true);
    }
    auto& transform = addBlock(e, BlockFuncTransform::create(false));
    transform.setPosition(glm::vec2(1.0f, 2.0f));
    transform.setRotation(90.0f);
    // For the input (1, 0) the steps are: a turn by 90 degrees gives (0, 1), the scale gives (0,
    // 2), and the move by (1, 2) gives (1, 4), the point checked at the end.
    transform.setScale(2.0f);
    e.connectBlocks(globFloat, BlockGlobParam::OutputKey, userFloat, BlockParamUser::InitKey);
    e.connectBlocks(globVec2, BlockGlobParam::OutputKey, transform, BlockFuncTransform::InputKey);
    e.connectBlocks(transform, BlockFuncTransform::OutputKey, userVec2, BlockParamUser::InitKey);
    e.connectBlocks(globVec3, BlockGlobParam::OutputKey, userVec3, BlockParamUser::InitKey);
    e.connectBlocks(globQuat, BlockGlobParam::OutputKey, userQuat, BlockParamUser::InitKey);
    // The float parameter is written every step from the global time.
    auto& time = addBlock<BlockGlobTime>(e);
    // The updater is constructed with the parameter it writes, so that parameter must already
    // exist. What it writes comes through its own input, linked on the next line.
    auto& updater = addBlock(e, std::make_unique<BlockParamUserUpdater>(userFloat));
    e.connectBlocks(time, 0, updater, BlockParamUserUpdater::InputKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    // Globals come first in the record order, wherever they were added in the model. The time
    // global was added after the parameters, yet it becomes record 4, ahead of the generator.
    const uint8_t gFloat = expected.add(PsTest::op::globParam(2.0f));
    const uint8_t gVec2 = expected.add(PsTest::op::globParam(glm::vec2(1.0f, 0.0f)));
    const uint8_t gVec3 = expected.add(PsTest::op::globParam(glm::vec3(1.0f, 2.0f, 3.0f)));
    const uint8_t gQuat = expected.add(PsTest::op::globParam(glm::quat(0.0f, 1.0f, 0.0f, 0.0f)));
    const uint8_t gTime = expected.add(PsTest::op::global(PsTest::EmitterTime));
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t pFloat = expected.add(PsTest::op::parameter<float>(PsTest::Link{gFloat}));
    // The transform is written just before the parameter that reads it, although the model added
    // it after all the parameters. The matrix is taken from the model block, so its numbers are
    // checked independently only by the particle values at the end.
    const uint8_t xform = expected.add(PsTest::op::transform(PsTest::Link{gVec2}, transform.matrix()));
    const uint8_t pVec2 = expected.add(PsTest::op::parameter<glm::vec2>(PsTest::Link{xform}));
    const uint8_t pVec3 = expected.add(PsTest::op::parameter<glm::vec3>(PsTest::Link{gVec3}));
    const uint8_t pQuat = expected.add(PsTest::op::parameter<glm::quat>(PsTest::Link{gQuat}));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    // The updater names its parameter by record index and its source by a link. It is written
    // after the positioner even though the model added it earlier.
    const uint8_t update = expected.add(PsTest::op::parameterUpdater<float>(pFloat, PsTest::Link{gTime}));
    // The chains evaluate the globals that the parameters read before them.
    const std::vector<uint8_t> init = {gFloat, pFloat, gVec2, xform, pVec2, gVec3, pVec3, gQuat, pQuat, positioner};
    // The chains are assigned whole instead of through add(), because their order is by need and
    // not by index: each global stands right before the first operation that reads it. The time is
    // absent here, as no starting value depends on it.
    expected.chains[PsTest::InitChain] = init;
    expected.chains[PsTest::InitBurstChain] = init;
    // On an update the time has to be evaluated before the updater copies it into the parameter.
    // The other globals were needed for the starting values alone and do not appear.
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

// Follows one value across two emitters. The parent particle's rate of 50 is handed to the child's
// global parameter, which feeds the rate of the child's generator. The model needs a single
// attaching block for this, but it turns into three records: one creates the attached instance,
// one sets its parameter and one moves it along.
TEST(PSBinKinds, AnEmitterParameterSetsTheAttachedEmittersGlobalParameter)
{
    EffectBuilder builder;
    Emitter& child = addEmitter(builder, 8, "child");
    // A child that is not standalone gets no root of its own. It exists only as instances hanging
    // on the parent's particles, which is why a single root is expected at run time.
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
    // The setter takes an optional inside an optional, hence the double wrapping of the id.
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    attach.setOnTerminate(false);
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);
    // The attaching block's connectors come from the chosen emitter's global parameters. The child
    // has one, so there is one connector, and it can be there only after the emitter id has been
    // set. Its index is asked from the block instead of being assumed.
    ASSERT_EQ(attach.numConnectors(), 1u);
    parent.connectBlocks(rate, BlockParamUser::OutputKey, attach, attach.connectorAt(0).index);

    // The writer is used directly here because the test also asks it for the number of emitters
    // and for the index under which the child is written.
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport()) << testing::PrintToString(writer->errorMessages());
    ASSERT_EQ(writer->numEmitters(), 2u);
    EXPECT_EQ(writer->emitterIndex(&child), 0u);
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const Bytes bytes = saver.bytes();

    // Room is needed for the parent's 4 particles and for 8 child particles on each of them, 36
    // together.
    PsTest::System sys = expectedSystem(builder.effect(), 4 + 4 * 8);
    PsTest::Emitter& expectedChild = sys.addEmitter(8);
    expectedChild.standalone = false;
    const uint8_t childSpeed = expectedChild.add(PsTest::op::globParam(1.0f));
    expectedChild.generator(PsTest::op::periodic().rate(PsTest::Link{childSpeed}));
    // The child's parameter is read by the generator, so it is evaluated in the generator chain
    // and not in the chains that run per particle.
    expectedChild.chains[PsTest::GeneratorChain] = {childSpeed};
    addPositionUpdater(expectedChild);
    PsTest::Emitter& expected = sys.addEmitter(4);
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t particleRate = expected.add(PsTest::op::parameter<float>(50.0f));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    // The arguments of 0 for the emitter refer to the child, the first emitter added. The false is
    // the model's setting for emitting on termination.
    const uint8_t initer = expected.add(PsTest::op::attachedEmitterIniter(0, false));
    const uint8_t setSpeed = expected.add(
        PsTest::op::emitterParam<float>(PsTest::Link{particleRate}, 0, childSpeed, 0));
    const uint8_t mover = expected.add(PsTest::op::attachedEmitter(0, false));
    // In the init chains the instance is created before its parameter is set, since there would
    // otherwise be nothing to set it on. In the update chain the particle's position comes first
    // and the mover last, so the instance follows a position that is already current.
    expected.chains[PsTest::InitChain] = {particleRate, positioner, initer, setSpeed};
    expected.chains[PsTest::InitBurstChain] = expected.chains[PsTest::InitChain];
    expected.chains[PsTest::UpdateChain] = {positioner, setSpeed, mover};
    // The pair holds the index of the attached emitter and whether it is drawn before its parent.
    // Switching the draw order changes the flag and nothing else, which the second comparison
    // confirms.
    expected.connected = {{0, true}};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::AfterParent);
    expected.connected = {{0, false}};
    EXPECT_EQ(SlTest::toHex(described(builder.effect())), SlTest::toHex(sys.bytes()));
    // Puts the builder back as it was. The run below uses the bytes taken before the switch, so it
    // sees the child drawn first in either case.
    attach.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);

    const auto running = run(bytes);
    ASSERT_EQ(running->inst().rootCount(), 1u);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Every particle carries an instance of the attached emitter, which emits.
    uint32_t attachedAlive = 0;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        // The instance is found by the parent particle's slot and the number of the attachment,
        // here 0 as there is only one. A missing instance stops the test before it is
        // dereferenced.
        const Ps::EmitterInst* attached = root.child(slot, 0);
        ASSERT_NE(attached, nullptr);
        attachedAlive += attached->aliveCount();
    }
    EXPECT_GT(attachedAlive, 0u);
}

// A user parameter of T with a constant start, written every step from a global parameter of T.
template <typename T>
void expectUpdaterOfType(const T& start, const T& global)
{
    // The type's name goes into the trace, since all four calls come from one test. Its spelling
    // depends on the compiler.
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
    // The records are global 0, generator 1, parameter 2, positioner 3 and updater 4. The global
    // is left out of the init chains because the parameter starts from a constant, and stands in
    // the update chain ahead of the updater that reads it.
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
        // Exact equality is enough, as the updater copies the value without arithmetic. The start
        // and the global have to differ in each call, otherwise a parameter that was never updated
        // would pass.
        EXPECT_EQ(PsTest::valueAt<T>(PsTest::particleRecord(root, slot, p)), global);
    }
}

// The quaternions are written with w first, as the glm constructor takes them: the start is no
// rotation, the global half a turn about y.
TEST(PSBinKinds, UpdatersOfEveryValueTypeWriteTheirParameter)
{
    expectUpdaterOfType(1.0f, 5.0f);
    expectUpdaterOfType(glm::vec2(1.0f, 2.0f), glm::vec2(-3.0f, 4.0f));
    expectUpdaterOfType(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(0.5f, -0.5f, 2.0f));
    expectUpdaterOfType(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::quat(0.0f, 0.0f, 1.0f, 0.0f));
}

// A scale of 0 collapses the plane and so has no inverse; computing one would divide by zero. The
// test asks only that the values reaching a particle are finite. The exact matrix written in this
// situation is compared in the test of the zero matrix further down.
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
        // Record 3 is the user parameter, after the global, the generator and the transform.
        const glm::vec2 value = PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, 3));
        EXPECT_TRUE(std::isfinite(value.x) && std::isfinite(value.y));
    }
}

// A function block whose output feeds a user parameter of R, optionally fed itself by a global
// parameter of S.
struct FuncCase {
    // Shown in the trace of each case. expectFunctionCase builds the model effect and the expected
    // description around the members that follow, so a case has to give just the part that
    // differs.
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
    // Receives the start of the particle's parameter record, not the function's own, so the value
    // it reads has already passed through the link being tested.
    std::function<void(const uint8_t* value)> check;
    // A constant standing alone is a root of the chain: it is never evaluated.
    bool evaluated = true;
};

// Builds the chain global, function, parameter around one case, compares the bytes, runs the
// effect and checks the value in every live particle. The type of the parameter is the result type
// of the function and must be named by parameterStart, as the case itself is not typed.
template <typename R>
void expectFunctionCase(const FuncCase& c, const R& parameterStart)
{
    SCOPED_TRACE(c.name);
    constexpr uint32_t capacity = 6;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    Block* global = nullptr;
    if (c.global) {
        // The variant is resolved here, once, to choose the type of the global parameter block.
        // From then on the case handles it as a plain Block pointer.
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
    // The constant is set although the start is external. The link must win over it, so cases pass
    // a value such as -1 that differs from most results.
    user.setInit(parameterStart);
    user.setInitExternal(true);
    e.connectBlocks(*function, output, user, BlockParamUser::InitKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    // Without a global the index is a placeholder 0, and the case's expected function ignores its
    // argument.
    const uint8_t g = c.global ? expected.add(PsTest::op::globParam(*c.global)) : 0;
    expected.generator(PsTest::op::periodic().rate(10.0f));
    // The function's record is 1 without a global and 2 with one, because the generator lies
    // between the globals and the functions. The parameter then links to that record and to the
    // output the case names.
    const uint8_t f = expected.add(c.expected(g));
    const uint8_t p = expected.add(PsTest::op::parameter<R>(PsTest::Link{f, c.output}));
    const uint8_t positioner = expected.add(PsTest::op::positionUpdater(glm::vec3(0.0f)));
    std::vector<uint8_t> init = {f, p, positioner};
    if (!c.evaluated) {
        // The function is removed while it is still the first entry. The global goes in front only
        // after this, so swapping the two steps would delete the global instead.
        init.erase(init.begin());
    }
    if (c.global) {
        init.insert(init.begin(), g);
    }
    expected.chains[PsTest::InitChain] = init;
    expected.chains[PsTest::InitBurstChain] = init;
    // The parameter holds a starting value, so neither the function nor its global is evaluated
    // again during an update.
    expected.chains[PsTest::UpdateChain] = {positioner};
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        c.check(PsTest::particleRecord(root, slot, p));
    }
}

template <typename T>
std::function<void(const uint8_t*)> near(const T& expected)
{
    // The expected value is captured by copy, since the returned check is stored in a case and
    // called long after the argument of near() has gone.
    return [expected](const uint8_t* record) {
        const T value = PsTest::valueAt<T>(record);
        if constexpr (std::is_same_v<T, float>) {
            EXPECT_NEAR(value, expected, 1e-4f);
        } else {
            // glm's vectors tell their number of components through length(), so the same loop
            // serves vec2 and vec3. The tolerance applies to each component by itself.
            for (int i = 0; i < T::length(); ++i) {
                EXPECT_NEAR(value[i], expected[i], 1e-4f) << "component " << i;
            }
        }
    };
}

// (0, 0) to (2, 0) to (2, 2), straight.
Path<glm::vec2> cornerPath()
{
    // Both legs are 2 long, so the whole path measures 4 and the corner lies exactly halfway. A
    // position of 0.75 is therefore 1 unit into the second leg, the point (2, 1).
    Path<glm::vec2> path;
    path.pushBackLinear({false, glm::vec2(0.0f, 0.0f)});
    path.pushBackLinear({false, glm::vec2(2.0f, 0.0f)});
    path.pushBackLinear({false, glm::vec2(2.0f, 2.0f)});
    return path;
}

template <typename B>
B& addFunc(Emitter& e, std::unique_ptr<B> block = B::create())
{
    // When no block is passed, the default argument makes one with B::create(). Kinds whose
    // create() needs an argument, such as the move and the random vector, have to pass their
    // block.
    return addBlock(e, std::move(block));
}

// Cases are grouped by result type, since expectFunctionCase needs that type for the parameter at
// compile time. Each group starts its parameter at -1, which none of the expected results equals.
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
             auto& b = addFunc<BlockFuncDirection<glm::vec3>>(e);
             b.fromProp().setExternal(false);
             b.setFrom(glm::vec3(0.0f));
             // The vector from the origin to (0, 3, 4) is 5 long; brought to a length of 10 it
             // becomes (0, 6, 8).
             b.setLength(10.0f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncDirection<glm::vec3>::ToKey);
             return Result{&b, BlockFuncDirection<glm::vec3>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::direction<glm::vec3>(glm::vec3(0.0f), PsTest::Link{g}, 10.0f); }, 0,
         near(glm::vec3(0.0f, 6.0f, 8.0f))},
        {"fixed distribution is a constant", std::nullopt,
         [](Emitter& e, Block*) {
             // With no component linked there is nothing to join, so the block is written as one
             // constant. Its record still stands in the init chains, unlike the lone path length
             // among the float cases.
             auto& b = addFunc<BlockFuncDistrib<glm::vec3>>(e);
             for (unsigned int i = 0; i < 3; ++i) {
                 b.setValue(i, static_cast<float>(i + 1));
             }
             return Result{&b, BlockFuncDistrib<glm::vec3>::OutputKey};
         },
         [](uint8_t) { return PsTest::op::constant(glm::vec3(1.0f, 2.0f, 3.0f)); }, 0,
         near(glm::vec3(1.0f, 2.0f, 3.0f))},
        {"distribution with only its y component linked", PsTest::Value(5.0f),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncDistrib<glm::vec3>>(e);
             b.setValue(0, 1.0f);
             b.setValue(2, 3.0f);
             // One linked component is enough to change the record from a constant to a join, in
             // which the unlinked components are given as values. Component i is reached through
             // connector i + 1, hence the 2 for component 1 below.
             b.component(1).setExternal(true);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 2);
             return Result{&b, BlockFuncDistrib<glm::vec3>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::joinVec({1.0f, PsTest::Link{g}, 3.0f}); }, 0,
         near(glm::vec3(1.0f, 5.0f, 3.0f))},
    };
    for (const FuncCase& c : vec3Cases) {
        expectFunctionCase(c, glm::vec3(-1.0f));
    }

    const std::vector<FuncCase> vec2Cases = {
        {"angle 180 of length 2 to a vector", std::nullopt,
         [](Emitter& e, Block*) {
             auto& b = addFunc<BlockFuncRot2Vec>(e);
             b.angleProp().setExternal(false);
             // Angles are in degrees, counted from the positive x axis: 180 with a length of 2
             // gives (-2, 0).
             b.setAngle(180.0f);
             b.setLength(2.0f);
             return Result{&b, BlockFuncRot2Vec::OutputKey};
         },
         [](uint8_t) { return PsTest::op::rot2vec(180.0f, 2.0f); }, 0, near(glm::vec2(-2.0f, 0.0f))},
        {"lerp halfway from a global to a fixed point", PsTest::Value(glm::vec2(1.0f, 0.0f)),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncLerp<glm::vec2>>(e);
             b.toProp().setExternal(false);
             b.setTo(glm::vec2(3.0f, 4.0f));
             b.interpProp().setExternal(false);
             // Halfway between (1, 0) and (3, 4) is (2, 2). The start is the linked end and the
             // target the fixed one, the reverse of the direction case in the previous group.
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
             auto& b = addFunc<B>(e);
             b.setForce(0, glm::vec2(0.0f, 3.0f));
             b.setDrag(0.0f);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::PositionKey);
             // The one global serves as both position and velocity, so its record is linked twice
             // but written once. It starts at x = 1 and moves with velocity (1, 0), so x cannot
             // fall below 1. How far it gets depends on the time that has passed, so the check
             // sets only that bound.
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::VelocityKey);
             return Result{&b, B::MovedPositionKey};
         },
         [](uint8_t g) {
             return PsTest::op::forceMove(2, PsTest::Link{g}, PsTest::Link{g}, {glm::vec2(0.0f, 3.0f)}, {}, 0.0f);
         },
         0,
         [](const uint8_t* record) {
             const glm::vec2 value = PsTest::valueAt<glm::vec2>(record);
             EXPECT_TRUE(std::isfinite(value.x) && std::isfinite(value.y));
             EXPECT_GE(value.x, 1.0f);
         }},
        {"point three quarters along a path", PsTest::Value(0.75f),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncPath>(e);
             // The record stores each straight piece with the share of the length it covers, 0 to
             // 0.5 and 0.5 to 1, followed by the total length of 4.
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
             auto& b = addFunc<B>(e);
             b.toProp().setExternal(false);
             // From (1, 1) to (4, 5) is (3, 4), which is 5 long, so the unit direction is (0.6,
             // 0.8). The length is not set in the model and has to arrive in the record as 1.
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
    // Checked before the code is read, because a formula that did not compile would leave no valid
    // code to copy.
    ASSERT_TRUE(sum && sum->isValid());
    // A copy of the compiled bytes. The lambda in the expression case takes its own copy in turn,
    // so neither depends on how long the compiled expression lives.
    const std::vector<uint8_t> sumCode(sum->code(), sum->code() + sum->codeSize());
    const std::vector<FuncCase> floatCases = {
        {"vector (0, -1) to an angle", std::nullopt,
         [](Emitter& e, Block*) {
             auto& b = addFunc<BlockFuncVec2Rot>(e);
             b.inputProp().setExternal(false);
             // Straight down is -90 degrees and not 270, so the angle is signed.
             b.setInput(glm::vec2(0.0f, -1.0f));
             return Result{&b, BlockFuncVec2Rot::OutputKey};
         },
         [](uint8_t) { return PsTest::op::vec2rot(glm::vec2(0.0f, -1.0f)); }, 0, near(-90.0f)},
        {"zero vector of a global to an angle", PsTest::Value(glm::vec2(0.0f)),
         [](Emitter& e, Block* g) {
             // A zero vector has no direction. The result is fixed at 0, which keeps a particle's
             // angle finite when its input vanishes.
             auto& b = addFunc<BlockFuncVec2Rot>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncVec2Rot::InputKey);
             return Result{&b, BlockFuncVec2Rot::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::vec2rot(PsTest::Link{g}); }, 0, near(0.0f)},
        {"second component of a split global", PsTest::Value(glm::vec3(1.0f, 2.0f, 3.0f)),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncSplitVec<glm::vec3>>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncSplitVec<glm::vec3>::InputKey);
             // The split writes one record with an output per component. The second component is
             // output 1 of that record, so this case is the one where the parameter's link names
             // an output other than 0.
             return Result{&b, BlockFuncSplitVec<glm::vec3>::FirstOutputKey + 1};
         },
         [](uint8_t g) { return PsTest::op::splitVec(3, PsTest::Link{g}); }, 1, near(2.0f)},
        {"random between fixed bounds", std::nullopt,
         [](Emitter& e, Block*) {
             auto& b = addFunc<BlockFuncRandom>(e);
             b.startProp().setExternal(false);
             b.endProp().setExternal(false);
             b.setStart(1.0f);
             b.setEnd(2.0f);
             return Result{&b, BlockFuncRandom::OutputKey};
         },
         [](uint8_t) { return PsTest::op::random(1.0f, 2.0f); }, 0,
         [](const uint8_t* record) {
             // The drawn number is not known in advance, so each particle's value is only held to
             // the two bounds.
             const float value = PsTest::valueAt<float>(record);
             EXPECT_GE(value, 1.0f);
             EXPECT_LE(value, 2.0f);
         }},
        {"move of a global at a fixed speed", PsTest::Value(1.0f),
         [](Emitter& e, Block* g) {
             auto& b = addFunc(e, BlockFuncMove::create(EnumConnectorType::Float));
             b.setSpeedExternal(false);
             // The speed is an optional in the model and is therefore wrapped. Starting from 1
             // with a speed of 2, the value cannot drop below 1; its exact size depends on the
             // time at which it is evaluated.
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
             auto& b = addFunc<BlockFuncExpression>(e);
             // Both inputs of the sum read the same global, so the result is 2 + 2 = 4. The record
             // lists two inputs, each with its own link to that one global.
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 1);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 2);
             return Result{&b, BlockFuncExpression::OutputKey};
         },
         [sumCode](uint8_t g) { return PsTest::op::expression(sumCode).input(PsTest::Link{g}).input(PsTest::Link{g}); },
         0, near(4.0f)},
        {"length of a path alone is a constant", std::nullopt,
         [](Emitter& e, Block*) {
             auto& b = addFunc<BlockFuncPath>(e);
             b.setPath(cornerPath());
             // Only the length output is read and no position is linked, so there is no point to
             // compute. The length is known when the effect is written and goes out as the
             // constant 4. The false that ends this case tells the helper to leave the record out
             // of the chains.
             return Result{&b, BlockFuncPath::LengthKey};
         },
         [](uint8_t) { return PsTest::op::constant(4.0f); }, 0, near(4.0f), false},
        {"float distribution of a global is stored", PsTest::Value(7.0f),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncDistrib<float>>(e);
             // With a single component there is nothing to join either. The linked float is copied
             // by a store record.
             b.component(0).setExternal(true);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, 1);
             return Result{&b, BlockFuncDistrib<float>::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::store<float>(PsTest::Link{g}); }, 0, near(7.0f)},
        {"lerp of fixed bounds at a global position", PsTest::Value(0.25f),
         [](Emitter& e, Block* g) {
             using B = BlockFuncLerp<float>;
             auto& b = addFunc<B>(e);
             b.fromProp().setExternal(false);
             b.toProp().setExternal(false);
             b.setFrom(0.0f);
             b.setTo(10.0f);
             // Here the bounds are fixed and the position is linked: a quarter of the way from 0
             // to 10 is 2.5.
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, B::InterpKey);
             return Result{&b, B::OutputKey};
         },
         [](uint8_t g) { return PsTest::op::lerp<float>(0.0f, 10.0f, PsTest::Link{g}); }, 0, near(2.5f)},
    };
    for (const FuncCase& c : floatCases) {
        expectFunctionCase(c, -1.0f);
    }
}

// The expected quarter turn is made with the runtime's own function, the same rotation the
// constant case must contain, so its bytes can be compared exactly. In other cases the runtime
// computes the rotation from the linked input.
TEST(PSBinKinds, RotationRecordsAreTheRuntimeTestKitsBytesAndComputeTheirResult)
{
    using Result = std::pair<Block*, int32_t>;
    const glm::quat quarter = Ps::FuncRotationAxis::apply(glm::vec3(0.0f, 0.0f, 1.0f), 90.0f);
    const auto nearQuat = [](const glm::quat& expected) {
        return [expected](const uint8_t* record) {
            const glm::quat value = PsTest::valueAt<glm::quat>(record);
            // A quaternion and its negative describe the same rotation, so the absolute value of
            // the dot product is compared with 1 instead of comparing components.
            EXPECT_NEAR(std::abs(glm::dot(value, expected)), 1.0f, 1e-4f);
        };
    };
    const std::vector<FuncCase> quatCases = {
        {"fixed axis and angle is a constant rotation", std::nullopt,
         [](Emitter& e, Block*) {
             auto& b = addFunc<BlockFuncRotationAxis>(e);
             b.setAxisExternal(false);
             // With both inputs fixed the rotation can be computed while writing, and the record
             // is a plain constant. The next case links the angle, and the axis and angle then
             // have to reach the runtime as they are.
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
             auto& b = addFunc<B>(e);
             // The order YX means that the first axis given is y and the second x; the record
             // carries it as type 2. Since y = (0, 1, 0) and x = (1, 0, 0) already lie on their
             // own axes, the result is no rotation at all.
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
    for (const FuncCase& c : quatCases) {
        expectFunctionCase(c, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }

    const std::vector<FuncCase> vec3Cases = {
        {"first axis of a global rotation", PsTest::Value(quarter),
         [](Emitter& e, Block* g) {
             auto& b = addFunc<BlockFuncAxisFromRotation>(e);
             e.connectBlocks(*g, BlockGlobParam::OutputKey, b, BlockFuncAxisFromRotation::InputKey);
             // The first output is the rotated x axis. A quarter turn about z takes (1, 0, 0) to
             // (0, 1, 0).
             return Result{&b, BlockFuncAxisFromRotation::FirstOutputKey};
         },
         [](uint8_t g) { return PsTest::op::axisFromRotation(PsTest::Link{g}); }, 0,
         near(quarter * glm::vec3(1.0f, 0.0f, 0.0f))},
        {"random vector within a fixed radius", std::nullopt,
         [](Emitter& e, Block*) {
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

// The terminator keeps a particle while the age on its lesser side stays below the bound on its
// greater side. The age comes from the lifetime block by a link and the bound is a constant. The
// test runs one low and one high bound.
TEST(PSBinKinds, AComparisonTerminatorEndsParticlesOlderThanItsBound)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 10.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& term = addBlock<BlockTermLess>(e);
    term.setGreater(0.25f);
    // The test relies on the lesser side being open to a link in a new block, and stops here if
    // that is no longer so.
    ASSERT_TRUE(term.isLesserExternal());
    e.connectBlocks(age, BlockParamLifetime::OutputKey, term, BlockTermLess::LesserKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    expected.generator(PsTest::op::periodic().rate(10.0f));
    const uint8_t lifetime = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    addPositionUpdater(expected);
    // Terminators are found by their role; the age they read is kept by the update chain.
    expected.add(PsTest::op::terminatorLess(PsTest::Link{lifetime}, 0.25f));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    // Ten particles a second would be alive after a second; those older than a quarter end.
    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    EXPECT_GT(root.aliveCount(), 0u);
    // At ten particles a second their ages lie 0.1 s apart, so about three are younger than 0.25
    // s. The bound of 4 leaves room for one that has passed the limit but has not yet been
    // removed.
    EXPECT_LE(root.aliveCount(), 4u);
    // A bound no particle reaches ends none.
    term.setGreater(100.0f);
    // Shows that the low count above is the work of the terminator and not of the generator. This
    // bound is far beyond the run's length, so nearly all of the ten must be alive.
    EXPECT_GE(run(described(builder.effect()))->root(0).aliveCount(), 8u);
}

} // namespace PsbinKindTests

// ---- Records of curves, areas, noise and 3D transforms ----
// Records of the curves, area, noise and 3D transform chain kinds: written by the model, compared
// with the runtime test kit's bytes for the same effect, and run by the runtime.

namespace PsbinFuncKindTests {

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

// An emitter whose particles sit where the function block puts them: the block's input is the
// particle's age, its vec3 output the position. Returns the block.
template <typename T>
T& addAgeDrivenEmitter(EffectBuilder& builder, uint32_t capacity, std::unique_ptr<T> function, int32_t inputKey,
                       int32_t outputKey)
{
    // The records come out as generator 0, age 1, function 2 and positioner 3. agesAndPositions
    // relies on the age being record 1.
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    T& block = addBlock(e, std::move(function));
    e.connectBlocks(age, BlockParamLifetime::OutputKey, block, inputKey);
    auto positioner = BlockPositioner::create();
    // The position is external, so each particle goes where the function's output says and its
    // position can be read back as the function's result.
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(block, outputKey, placed, BlockPositioner::PositionKey);
    return block;
}

// Each alive particle's age (the record of operation 1) and position.
std::vector<std::pair<float, glm::vec3>> agesAndPositions(const Ps::EmitterInst& root)
{
    // The fixed index 1 holds for emitters without globals, where the generator takes 0 and the
    // age block is the next one. A global in front would shift the records.
    std::vector<std::pair<float, glm::vec3>> result;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        result.emplace_back(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 1)),
                            root.particle(slot)->position);
    }
    return result;
}

PsTest::op::Curve sampledLine(float a, float b)
{
    // The form in which a straight line from a to b, over times 0 to 1, is expected in the record:
    // one piece with its two end values.
    return {{{0.0f, 1.0f, {a, b}}}};
}

// Each track drives one component of the position, so the curves can be read off the particles.
// The x line rises from 0 to 2, the z line falls from 1 to -1, and y has a track that is never
// set.
TEST(PSBinFuncKinds, CurvesRecordIsTheRuntimeTestKitsBytesAndEachTrackGivesAComponent)
{
    constexpr uint32_t capacity = 30;
    EffectBuilder builder;
    auto curves = BlockFuncCurves::create();
    curves->setNumTracks(3u);
    // Track 1 is skipped. It still has to be written, as a line of zeros, since the record needs a
    // curve for each of its three components.
    curves->setTrack(0, line(0.0f, 2.0f));
    curves->setTrack(2, line(1.0f, -1.0f));
    addAgeDrivenEmitter(builder, capacity, std::move(curves), BlockFuncCurves::InputKey, BlockFuncCurves::OutputKey);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    const uint8_t position = expected.add(
        PsTest::op::curves(PsTest::Link{age},
                           {sampledLine(0.0f, 2.0f), sampledLine(0.0f, 0.0f), sampledLine(1.0f, -1.0f)}),
        EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const auto particles = agesAndPositions(running->root(0));
    ASSERT_FALSE(particles.empty());
    for (const auto& [particleAge, at] : particles) {
        // The lines end at time 1, and older particles keep the last value, so the age is capped
        // before the expected position is computed. At an age of 0.25, for example, x is 0.5 and z
        // is 0.5.
        const float t = std::min(particleAge, 1.0f);
        EXPECT_NEAR(at.x, 2.0f * t, 1e-4f);
        EXPECT_NEAR(at.y, 0.0f, 1e-6f);
        EXPECT_NEAR(at.z, 1.0f - 2.0f * t, 1e-4f);
    }
}

// Runs the effect without comparing bytes, as its subject is that every count gives a record the
// runtime accepts together with a parameter of the matching type.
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
        // With a count of 0 no track is given at all, so all three curves of the resulting vec3
        // are missing ones.
        if (tracks > 0) {
            curves.setTrack(0, bent);
        }
        e.connectBlocks(age, BlockParamLifetime::OutputKey, curves, BlockFuncCurves::InputKey);
        // Something must read the output for the block to be compiled.
        std::unique_ptr<BlockParamUser> reader;
        // The parameter's type has to fit the block's output: one track gives a float, two a vec2,
        // and any other count in the list a vec3.
        if (tracks == 1) {
            reader = BlockParamUserTyped<float>::create();
        } else if (tracks == 2) {
            reader = BlockParamUserTyped<glm::vec2>::create();
        } else {
            reader = BlockParamUserTyped<glm::vec3>::create();
        }
        reader->setInitExternal(true);
        BlockParamUser& param = addBlock(e, std::move(reader));
        e.connectBlocks(curves, BlockFuncCurves::OutputKey, param, BlockParamUser::InitKey);
        addPositioner(e);
        const auto running = run(described(builder.effect()));
        EXPECT_GT(running->root(0).aliveCount(), 0u);
    }
}

// Two keys at the same time enclose no duration, so there is no slope to sample between them. The
// writer keeps the value of the first, 4, and not the 6 of the second.
TEST(PSBinFuncKinds, CurveWhoseKeysShareOneTimeIsWrittenAsItsFirstValue)
{
    constexpr uint32_t capacity = 10;
    Plot stacked;
    stacked.addKey(PlotKeySmooth(0.5f, 4.0f));
    stacked.addKey(PlotKeySmooth(0.5f, 6.0f));
    auto curves = BlockFuncCurves::create();
    curves->setNumTracks(3u);
    curves->setTrack(1, stacked);
    EffectBuilder builder;
    addAgeDrivenEmitter(builder, capacity, std::move(curves), BlockFuncCurves::InputKey, BlockFuncCurves::OutputKey);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // A single piece with 4 at both ends, so the curve gives 4 wherever it is read. It begins at
    // the time of the keys and has a length above zero, which two keys at one time would not
    // provide.
    const PsTest::op::Curve held{{{0.5f, 1.5f, {4.0f, 4.0f}}}};
    const uint8_t position = expected.add(
        PsTest::op::curves(PsTest::Link{age}, {sampledLine(0.0f, 0.0f), held, sampledLine(0.0f, 0.0f)}),
        EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
    const auto running = run(bytes);
    for (const auto& [particleAge, at] : agesAndPositions(running->root(0))) {
        // The value is constant and takes no arithmetic to arrive at, so equality is exact. Ages
        // before the keys' time must give 4 too.
        EXPECT_EQ(at.y, 4.0f);
    }
}

TEST(PSBinFuncKinds, NoiseRecordIsTheRuntimeTestKitsBytesAndStaysWithinItsRange)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& where = addBlock<BlockGlobEmitterPos>(e);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& noise = addBlock<BlockFuncNoise>(e);
    noise.setSmoothness(2.0f);
    noise.setType(EnumFuncNoise3Type::Cubic);
    noise.setOutputLow(glm::vec3(-1.0f, 0.0f, 2.0f));
    noise.setOutputHigh(glm::vec3(1.0f, 0.5f, 3.0f));
    noise.setAnimation(glm::vec3(0.0f, 1.0f, 0.0f));
    // The scale of the output range is linked to the age, so the range a particle's noise may take
    // grows with it. The range itself stays fixed in the record, next to the link.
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
    const uint8_t pos = expected.add(PsTest::op::global(PsTest::EmitterPosition),
                                     {PsTest::InitChain, PsTest::InitBurstChain});
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t lifetime = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // The update chain reaches the age before the position.
    expected.chains[PsTest::UpdateChain].push_back(pos);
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

// An emitter whose particles sit at the 3D transform's final position.
BlockFuncTransform3& addTransformedEmitter(EffectBuilder& builder, uint32_t capacity,
                                           std::unique_ptr<BlockFuncTransform3> transform)
{
    // The transform has no linked input in these tests, so every particle gets the same position.
    // Its start values and steps are set on the block before it is passed in.
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    BlockFuncTransform3& block = addBlock(e, std::move(transform));
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(block, BlockFuncTransform3::PositionKey, placed, BlockPositioner::PositionKey);
    return block;
}

void expectEveryParticleAt(const Ps::EmitterInst& root, const glm::vec3& where)
{
    // The assertion keeps the loop from passing on an emitter without particles. In a helper it
    // ends only the helper, and the calling test goes on.
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        const glm::vec3 at = root.particle(slot)->position;
        EXPECT_NEAR(at.x, where.x, 1e-5f);
        EXPECT_NEAR(at.y, where.y, 1e-5f);
        EXPECT_NEAR(at.z, where.z, 1e-5f);
    }
}

// Each step of the block becomes its own record. A shift reads the current position from the
// latest shift before it and the current rotation from the latest rotation before it; where there
// is none it takes the start value. Rotations refer back to rotations in the same way.
TEST(PSBinFuncKinds, Transform3StepsReferToTheLatestEarlierStepOfEachType)
{
    using T3 = BlockFuncTransform3;
    constexpr uint32_t capacity = 10;
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    auto transform = T3::create();
    transform->setStartPos(glm::vec3(1.0f, 0.0f, 0.0f));
    // The number of steps is set before the types and values, since a step can be edited only once
    // it exists.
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

    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    // Nothing comes before this step, so both its position and its rotation are start values
    // written as constants. It moves (1, 0, 0) to (2, 0, 0).
    const uint8_t first = expected.add(
        PsTest::op::transfer3(glm::vec3(1.0f, 0.0f, 0.0f), identity, glm::vec3(1.0f, 0.0f, 0.0f)), EveryParamChain);
    const uint8_t turn = expected.add(PsTest::op::rotate3(identity, quarter), EveryParamChain);
    // The position comes from the first shift, skipping the rotation in between, and the rotation
    // from the turn. The quarter turn makes the shift (1, 0, 0) into (0, 1, 0), so the result is
    // (2, 0, 0) + (0, 1, 0) = (2, 1, 0).
    const uint8_t last = expected.add(
        PsTest::op::transfer3(PsTest::Link{first}, PsTest::Link{turn}, glm::vec3(1.0f, 0.0f, 0.0f)), EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{last}), EveryParamChain);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    expectEveryParticleAt(running->root(0), glm::vec3(2.0f, 1.0f, 0.0f));
}

// A position or rotation that no step produces would leave its output without a record to link to.
// The start value is stored in a record of its own instead, so that a reader has something to
// refer to.
TEST(PSBinFuncKinds, Transform3StoresTheStartValuesOfTypesWithoutSteps)
{
    using T3 = BlockFuncTransform3;
    constexpr uint32_t capacity = 10;
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    // The two records expected for a number of steps. The first is the stored position in both
    // cases, which the test uses as the source of the positioner.
    struct Case {
        unsigned int steps;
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
        transform->setNumOpers(c.steps);
        EffectBuilder builder;
        addTransformedEmitter(builder, capacity, std::move(transform));
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        PsTest::Emitter& expected = sys.addEmitter(capacity);
        addExpectedPeriodic(expected, 20.0f);
        const uint8_t store = expected.add(c.records[0], EveryParamChain);
        // The rotation's record is written and evaluated although the positioner reads only the
        // position.
        expected.add(c.records[1], EveryParamChain);
        expected.add(PsTest::op::positionUpdater(PsTest::Link{store}), EveryParamChain);
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

        const auto running = run(bytes);
        expectEveryParticleAt(running->root(0), glm::vec3(0.0f, 3.0f, 0.0f));
    }
}

// An emitter whose particles sit at the area's point for their age, and whose float parameter
// holds the area's painted size.
BlockFuncArea& addAreaEmitter(EffectBuilder& builder, uint32_t capacity, unsigned int optPixSize)
{
    // Two outputs of one area block are read: the point, brought into 3D with z = 0, places the
    // particle, and the painted size goes into a float parameter. The writer turns this into two
    // records, so the block cannot be assumed to have a single index.
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& area = addBlock<BlockFuncArea>(e);
    area.setOptPixSize(optPixSize);
    auto& size = addBlock<BlockParamUserTyped<float>>(e);
    size.setInitExternal(true);
    auto& conv = addBlock<BlockFuncConv2to3>(e);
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

TEST(PSBinFuncKinds, AreaRecordsAreTheRuntimeTestKitsBytesAndPlaceParticlesOnTheMask)
{
    constexpr uint32_t capacity = 20;
    EffectBuilder builder;
    addAreaEmitter(builder, capacity, 16);
    const Bytes bytes = described(builder.effect());

    Area reduced;
    // downsample() fills the reduced mask and returns the painted size. Both are needed below: the
    // pixels for the area record and the size for the constant.
    const float painted = BlockFuncArea::defaultArea().downsample(reduced, 16);
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    // The size does not depend on the age, so it is a constant. It is added without any chain,
    // because a lone constant is read without being evaluated. It comes before the area record, as
    // its reader was added to the model first.
    const uint8_t size = expected.add(PsTest::op::constant(painted));
    expected.add(PsTest::op::parameter<float>(PsTest::Link{size}), {PsTest::InitChain, PsTest::InitBurstChain});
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
        // The area is a square of 64 by 64 around the origin, from -32 to 32. No point of it lies
        // farther away than a corner, which is at 32 times the root of 2, about 45.3.
        EXPECT_LE(std::hypot(at.x, at.y), 32.0f * std::sqrt(2.0f));
        // Record 3 is the float parameter: generator 0, age 1, size constant 2, parameter 3.
        EXPECT_EQ(PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 3)), painted);
    }
}

// A reduction by 0 pixels has no meaning, so 0 is treated as 1. Equal bytes for the two effects
// show this without an expected description.
TEST(PSBinFuncKinds, AreaOptimisedPixelSizeZeroWritesWithFactorOne)
{
    EffectBuilder zero;
    addAreaEmitter(zero, 10, 0);
    EffectBuilder one;
    addAreaEmitter(one, 10, 1);
    const Bytes bytes = described(zero.effect());
    EXPECT_EQ(bytes, described(one.effect()));
    const auto running = run(bytes);
    EXPECT_GT(running->root(0).aliveCount(), 0u);
}

// Complements the earlier test of finite values by fixing the bytes: the record holds a matrix of
// zeros. It takes any point to the origin, so (3, 4) arrives as (0, 0) and the transform's own
// position of (1, 1) leaves no trace.
TEST(PSBinFuncKinds, AnInvertedTransformWithoutScaleWritesTheZeroMatrix)
{
    constexpr uint32_t capacity = 5;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    auto& glob = addBlock<BlockGlobParamTyped<glm::vec2>>(e);
    glob.setDefaultValue(glm::vec2(3.0f, 4.0f));
    addPeriodic(e, 10.0f);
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
    const uint8_t global = expected.add(PsTest::op::globParam(glm::vec2(3.0f, 4.0f)),
                                        {PsTest::InitChain, PsTest::InitBurstChain});
    addExpectedPeriodic(expected, 10.0f);
    const uint8_t zero = expected.add(PsTest::op::transform(PsTest::Link{global}, glm::mat3(0.0f)),
                                      {PsTest::InitChain, PsTest::InitBurstChain});
    expected.add(PsTest::op::parameter<glm::vec2>(PsTest::Link{zero}), {PsTest::InitChain, PsTest::InitBurstChain});
    addPositionUpdater(expected);
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        EXPECT_EQ(PsTest::valueAt<glm::vec2>(PsTest::particleRecord(root, slot, 3)), glm::vec2(0.0f));
    }
}

} // namespace PsbinFuncKindTests

// ---- Records of constructors and path terminators ----
// Records of the constructor and path terminator kinds: written by the model, compared with the
// runtime test kit's bytes for the same effect, and run and drawn by the runtime.

namespace PsbinGeometryKindTests {

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

// A constructor needs more than its own record. The texture, the render style and the mesh are
// written in tables of the system, and the record refers to a style by its index. A single emitter
// uses entry 0 of each.
TEST(PSBinGeometryKinds, QuadsRecordIsTheRuntimeTestKitsBytesAndDrawsEveryParticle)
{
    constexpr uint32_t capacity = 12;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& quads = addBlock<BlockConstructQuads>(e);
    quads.setSize(2.0f);
    quads.setColor(glm::vec3(1.0f, 0.5f, 0.25f));
    quads.setTexture(std::string("smoke.png"));
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    sys.textures = {"smoke.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {PsTest::Mesh::quads(capacity)};
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    addPositionUpdater(expected);
    // The constructor is added without a chain. Its size and colour are constants, so nothing has
    // to be evaluated before it draws.
    expected.add(PsTest::op::quads().size(2.0f).color(glm::vec3(1.0f, 0.5f, 0.25f)).propagated({0}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const uint32_t alive = running->root(0).aliveCount();
    ASSERT_GT(alive, 0u);
    // Each live particle is one quad with four corners, so the vertex count tells whether any
    // particle was left out or drawn twice.
    EXPECT_EQ(running->inst().mesh(0)->vertexCount(), 4 * alive);
}

// The record stores the grid sides in one byte each. A side of 0 is raised to 1 and 300 is lowered
// to 255, while 4 and 2 go through unchanged. Merely cutting 300 to a byte would have given 44.
TEST(PSBinGeometryKinds, QuadsGridSidesAreHeldWithinOneTo255AndOtherSizeTypesWriteTheRectSize)
{
    constexpr uint32_t capacity = 8;
    struct Case {
        unsigned int columns;
        unsigned int rows;
        uint8_t writtenColumns;
        uint8_t writtenRows;
    };
    for (const Case& c : {Case{0, 300, 1, 255}, Case{4, 2, 4, 2}}) {
        SCOPED_TRACE(c.columns);
        EffectBuilder builder;
        Emitter& e = addEmitter(builder, capacity);
        addPeriodic(e, 20.0f);
        auto& time = addBlock<BlockGlobTime>(e);
        auto& quads = addBlock<BlockConstructQuads>(e);
        quads.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
        quads.setTexOpGridCols(c.columns);
        quads.setTexOpGridRows(c.rows);
        // A size type outside 1 and 2 takes the rect size.
        quads.setSizeType(static_cast<BlockConstructQuads::EnumSizeType>(0));
        quads.setRectSize(glm::vec2(3.0f, 4.0f));
        quads.setAlphaExternal(true);
        // One time global feeds both the grid index and the alpha. It is written as one record
        // with two links to it.
        e.connectBlocks(time, 0, quads, BlockConstructQuads::GridIndexKey);
        e.connectBlocks(time, 0, quads, BlockConstructQuads::AlphaKey);
        addPositioner(e);
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        // No texture is set in this test, so the model's default name has to appear in the table.
        sys.textures = {"default.png"};
        sys.renderStyles = {{0, {0}}};
        sys.meshes = {PsTest::Mesh::quads(capacity)};
        PsTest::Emitter& expected = sys.addEmitter(capacity);
        // The time is read by the constructor alone and is therefore evaluated in the construct
        // chain, not once per step with the particles' chains.
        const uint8_t timeOp = expected.add(PsTest::op::global(PsTest::EmitterTime), {PsTest::ConstructChain});
        addExpectedPeriodic(expected, 20.0f);
        addPositionUpdater(expected);
        expected.add(PsTest::op::quads()
                         .size(glm::vec2(3.0f, 4.0f))
                         .alpha(PsTest::Link{timeOp})
                         .propagated({0})
                         .grid(c.writtenColumns, c.writtenRows, PsTest::Link{timeOp}));
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
        const auto running = run(bytes);
        EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
    }
}

// Quads from different emitters go into one mesh even when their textures differ; the textures are
// told apart by the render styles. The shared mesh must have room for both emitters.
TEST(PSBinGeometryKinds, QuadsOfTwoTexturesShareOneMeshAndAnUnexportableOneAddsNothing)
{
    EffectBuilder builder;
    for (const char* texture : {"a.png", "b.png"}) {
        Emitter& e = addEmitter(builder, 5, texture);
        addPeriodic(e, 10.0f);
        addBlock<BlockConstructQuads>(e).setTexture(std::string(texture));
        addPositioner(e);
    }
    Emitter& hidden = addEmitter(builder, 7, "hidden");
    addPeriodic(hidden, 10.0f);
    // The emitter stays exportable, but its constructor should leave nothing in the tables. Had it
    // been counted, the mesh would have a capacity of 17 instead of 10 and there would be a
    // further style.
    addBlock<BlockConstructQuads>(hidden).setExportable(false);
    addPositioner(hidden);

    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport());
    ASSERT_EQ(writer->meshes().size(), 1u);
    // The capacities of the two visible emitters, 5 each, are added up.
    EXPECT_EQ(writer->meshes()[0].capacity, 10u);
    EXPECT_EQ(writer->renderStyles().size(), 2u);
    EXPECT_EQ(writer->textures(), (std::vector<std::string>{"a.png", "b.png"}));
    const auto running = run(described(builder.effect()));
    EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
}

PsTest::op::PathNode node(const utils::BoundingCircle& circle)
{
    // Copies the circle into the kit's node, with the type narrowed to the byte the record uses.
    // The order of the members has to follow the kit's structure.
    return {static_cast<uint8_t>(circle.type), circle.center, circle.axis, circle.radius};
}

// An emitter whose particles move along +x at one unit per second of their age (the position is
// (age, 0, 0)), ended by the terminator.
Emitter& addAgeingEmitter(EffectBuilder& builder, uint32_t capacity, const Path<glm::vec2>& line, uint16_t subdiv)
{
    // With an x that equals its age, a particle reaches x = 0.5 after half a second, so the age at
    // which particles disappear tells where the path stopped them.
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& position = addBlock<BlockFuncDistrib<glm::vec3>>(e);
    // The other two components stay at their constants, which the expected record shows as 0.
    // Connector 1 belongs to component 0.
    position.component(0).setExternal(true);
    e.connectBlocks(age, BlockParamLifetime::OutputKey, position, 1);
    // The terminator is added before the positioner but is written after it, as the expected
    // descriptions of both path tests show.
    auto& terminator = addBlock<BlockTermPath>(e);
    terminator.setPath(line);
    terminator.setSubdiv(subdiv);
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(position, BlockFuncDistrib<glm::vec3>::OutputKey, placed, BlockPositioner::PositionKey);
    return e;
}

float oldestAge(const Ps::EmitterInst& root)
{
    // Gives 0 when no particle is alive, so a test of an upper bound must also make sure that
    // there are particles. The age is again record 1.
    float oldest = 0.0f;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        oldest = std::max(oldest, PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 1)));
    }
    return oldest;
}

// The path is an upright line at x = 0.5 that particles moving along the x axis have to cross. A
// straight segment needs no subdivision, so even with 15 pieces allowed the tree consists of a
// single node.
TEST(PSBinGeometryKinds, PathTerminatorRecordIsTheBoxTreeOfTheSampledPathAndEndsParticlesThatCrossIt)
{
    constexpr uint32_t capacity = 40;
    Path<glm::vec2> line;
    line.pushBackLinear({false, {0.5f, -1.0f}});
    line.pushBackLinear({false, {0.5f, 1.0f}});
    EffectBuilder builder;
    addAgeingEmitter(builder, capacity, line, 15);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    const uint8_t position = expected.add(PsTest::op::joinVec({PsTest::Link{age}, 0.0f, 0.0f}), EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    const utils::BoundingCircle piece = utils::segmentCircle({0.5f, -1.0f}, {0.5f, 1.0f});
    expected.add(PsTest::op::terminatorPath({{node(piece)}}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Particles cross at an age of 0.5. The bound is a little higher because the crossing is
    // noticed in the step that makes it, not at the exact moment.
    EXPECT_LT(oldestAge(root), 0.65f);
}

// Has two parts. Paths that hold no line to cross must be written, loaded and run without ending
// any particle. Then a curve with a subdivision of 0 must be written just as if it had one piece.
TEST(PSBinGeometryKinds, PathTerminatorWithoutALineEndsNothingAndSubdivZeroFlattensWithOnePiece)
{
    constexpr uint32_t capacity = 40;
    Path<glm::vec2> single;
    single.pushBackLinear({false, {0.5f, 0.0f}});
    Path<glm::vec2> broken;
    broken.pushBackLinear({false, {0.5f, -1.0f}});
    broken.pushBackBroken({false, {0.5f, 1.0f}});
    // The three ways of having no line: no key at all, one key without a partner, and two keys
    // with a break between them. The last has its keys where the previous test has its line, so
    // only the break lets particles through.
    for (const Path<glm::vec2>& path : {Path<glm::vec2>{}, single, broken}) {
        SCOPED_TRACE(path.numKeys());
        EffectBuilder builder;
        addAgeingEmitter(builder, capacity, path, 15);
        const Bytes bytes = described(builder.effect());
        const auto running = run(bytes);
        // Particles have to live well past the 0.5 at which a line there would have ended them.
        EXPECT_GT(oldestAge(running->root(0)), 0.8f);
    }

    // A curve bulging to x = 0.5 between two keys on x = 0: with one piece it is the chord, which
    // no particle crosses.
    Path<glm::vec2> bulge;
    bulge.pushBackLinear({false, {0.0f, -1.0f}});
    // Halfway along the curve, x is three quarters of the control points' 0.66, which is about
    // 0.5. More pieces would follow the bulge into the particles' way.
    bulge.pushBackBezier({false, {0.0f, 1.0f}}, PathSegment<glm::vec2>::bezier({0.66f, -1.0f}, {0.66f, 1.0f}));
    EffectBuilder builder;
    addAgeingEmitter(builder, capacity, bulge, 0);
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport());
    const Bytes bytes = described(builder.effect());
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    const uint8_t position = expected.add(PsTest::op::joinVec({PsTest::Link{age}, 0.0f, 0.0f}), EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    // The one node encloses the chord from (0, -1) to (0, 1). The control points do not show in
    // it.
    expected.add(PsTest::op::terminatorPath({{node(utils::segmentCircle({0.0f, -1.0f}, {0.0f, 1.0f}))}}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
}

// The strip's width is linked to the age and the other inputs are constants, so the record shows
// both forms side by side.
TEST(PSBinGeometryKinds, StripRecordWritesItsLinkedInputsAndDrawsARibbon)
{
    constexpr uint32_t capacity = 16;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& strip = addBlock<BlockConstructStrip>(e);
    strip.setColor(glm::vec3(0.5f));
    strip.setTexRep(2.0f);
    strip.sizeProp().setExternal(true);
    e.connectBlocks(age, BlockParamLifetime::OutputKey, strip, BlockConstructStrip::SizeKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    sys.textures = {"default.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {PsTest::Mesh::strip(capacity)};
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    // The strip reads the age that the update chain keeps, so no construct chain has to evaluate
    // it again.
    const uint8_t lifetime = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    addPositionUpdater(expected);
    expected.add(PsTest::op::strip()
                     .size(PsTest::Link{lifetime})
                     .color(glm::vec3(0.5f))
                     .texRep(2.0f)
                     .propagated({0}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    // A ribbon runs between particles, so at least two must be alive before any vertices can be
    // expected.
    ASSERT_GT(running->root(0).aliveCount(), 1u);
    EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
}

// Emitters share a mesh only with others of the same kind of constructor. Two strips need one
// mesh; a strip and quads need two.
TEST(PSBinGeometryKinds, StripsShareAMeshOfTheirOwnBesideTheQuads)
{
    const auto meshes = [](bool secondIsStrip) {
        EffectBuilder builder;
        for (int i = 0; i < 2; ++i) {
            Emitter& e = addEmitter(builder, 5, i == 0 ? "a" : "b");
            addPeriodic(e, 10.0f);
            if (i == 0 || secondIsStrip) {
                addBlock<BlockConstructStrip>(e);
            } else {
                addBlock<BlockConstructQuads>(e);
            }
            addPositioner(e);
        }
        const auto writer = PSBin::SystemExportWriter::create(builder.effect());
        EXPECT_TRUE(writer->canExport());
        // The result is dropped on purpose; the call checks that the combination loads and steps.
        // The lambda returns a value, so the check before it uses EXPECT instead of ASSERT.
        run(described(builder.effect()));
        return writer->meshes().size();
    };
    EXPECT_EQ(meshes(true), 1u);
    EXPECT_EQ(meshes(false), 2u);
}

} // namespace PsbinGeometryKindTests

} // namespace
