// The GLSL of the generators: the body of generate() that decides whether a free slot starts a
// particle in this step and when.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "exporters/gpu33/testing/sample_effects.h"
#include "exporters/gpu33/testing/stage_programs.h"

#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;

struct GenWriters : Gpu33Test::WriterFixture {
    // Replaces the fixture emitter's generator.
    template <typename T>
    T& generator()
    {
        emitter.removeBlock(emitter.generatorBlocks().at(0));
        return add<T>(emitter);
    }

    BlockGlobParamTyped<float>& globParam(const std::string& name)
    {
        auto& param = add<BlockGlobParamTyped<float>>(emitter);
        param.setName(std::string(name));
        return param;
    }
};

// What a generator writes after it finds its shots: the slot fires when its rank among the free
// slots falls among them, or counts on past them; the generators take the free slots in turn.
std::string takesShots(const std::string& indent, const std::string& shots, const std::string& fire)
{
    return indent + "if (!fired)\n" + indent + "{\n" + indent + "\tif (freeRank < " + shots + ")\n" + indent + "\t{\n"
           + indent + "\t\tfired = true;\n" + fire + indent + "\t}\n" + indent + "\telse\n" + indent
           + "\t\tfreeRank -= " + shots + ";\n" + indent + "}\n";
}

// The rate's share of the slots in the step, rounded to whole shots by a draw from the instance's
// stream; each particle's moment within the step is the slot's own draw.
TEST_F(GenWriters, ApproxRateShootsItsShareOfTheSlotsRounded)
{
    auto& rate = dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0));
    rate.setFixedRate(20.0f);
    emitter.setMaxNumParticles(50);
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.state().timeOffset);
    EXPECT_EQ(section(writer, Section::Generate, {&rate}),
              "\t{\n\t\tfloat genRate = 20.0;\n"
              "\t\tuint shots = genRate > 1.1920929e-07 ? _roundedCount(50.0 * genRate / 100.0 * frameTime, "
              "RandomTauss88_genFloat(), 51u) : 0u;\n"
                  + takesShots("\t\t", "shots", "\t\t\t\tdrawsInterp = true;\n") + "\t}\n");
    EXPECT_EQ(section(writer, Section::Init, {&rate}), "");
}

// It shoots through every step that starts by the end time, as the runtime does.
TEST_F(GenWriters, ApproxRateWithFixedTimeStopsAtIt)
{
    auto& rate = dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0));
    rate.setFixedTimeEnabled(true);
    rate.setFixedTime(1.5f);
    auto& linked = globParam("rate");
    rate.fixedRateProp().setExternal(true);
    emitter.connectBlocks(linked, BlockGlobParam::OutputKey, rate, BlockGenApproxRate::FixedRateKey);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.state().timeOffset, 0u);
    EXPECT_EQ(section(writer, Section::Generate, {&linked, &rate}),
              "\tfloat emitterProp_rate = dataFloat(pdiEmitterStatePtr + 1u);\n"
              "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
              "\tif (emitterTime - frameTime <= 1.5)\n\t{\n"
              "\t\t{\n\t\t\tfloat genRate = emitterProp_rate;\n"
              "\t\t\tuint shots = genRate > 1.1920929e-07 ? _roundedCount(100.0 * genRate / 100.0 * frameTime, "
              "RandomTauss88_genFloat(), 101u) : 0u;\n"
                  + takesShots("\t\t\t", "shots", "\t\t\t\t\tdrawsInterp = true;\n") + "\t\t}\n\t}\n");
}

TEST_F(GenWriters, ApproxDistanceWantsTheCapacityPerDistance)
{
    auto& distance = generator<BlockGenApproxDistance>();
    distance.setDistance(4.0f);
    emitter.setMaxNumParticles(30);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(section(writer, Section::Generate, {&distance}),
              "\tvec3 emitterPosition = dataVec3(pdiEmitterStateBasePtr + 0u);\n"
              "\tvec3 prevEmitterPosition = prevDataVec3(pdiEmitterStateBasePtr + 0u); \n"
              "\tfloat emitterFrameTraveledDist = _Math_length(emitterPosition - prevEmitterPosition);\n"
              "\t{\n\t\tfloat genDistance = 4.0;\n"
              "\t\tuint shots = emitterFrameTraveledDist > 1.1920929e-07 && genDistance > 1.1920929e-07 ? "
              "_roundedCount(emitterFrameTraveledDist / genDistance * 30.0, RandomTauss88_genFloat(), 31u) : 0u;\n"
                  + takesShots("\t\t", "shots", "\t\t\t\tdrawsInterp = true;\n") + "\t}\n");
}

TEST_F(GenWriters, ManualKeysOnceOrLooped)
{
    auto& keys = generator<BlockGenApproxManual>();
    keys.setStartTime(1.0f);
    keys.setPeriodLength(2.0f);
    keys.setPeriodsInterval(0.5f);
    keys.setNumKeys(2u);
    keys.setKeyTime(0, 0.0f);
    keys.setKeyValue(0, 10.0f);
    keys.setKeyTime(1, 1.5f);
    keys.setKeyValue(1, 40.0f);
    emitter.setMaxNumParticles(200);
    // Every key of the window (t, o] shoots its share of the slots, rounded by a draw, at its moment,
    // the window ending at the step's start, as the runtime reads it; the looped window may wrap
    // around the cycle.
    const auto keyText = [](const char* time, const char* value, const char* shots) {
        return std::string("\t\t\t{\n\t\t\t\tfloat kt = ") + time + ";\n"
               + "\t\t\t\tbool afterWrap = wraps && 0.0 <= kt && kt <= o;\n"
               + "\t\t\t\tif ((t < kt && kt <= (wraps ? 2.0 : o)) || afterWrap)\n\t\t\t\t{\n" + "\t\t\t\t\tuint "
               + shots + " = _roundedCount(200.0 * " + value + " / 100.0, RandomTauss88_genFloat(), 201u);\n"
               + takesShots("\t\t\t\t\t", shots,
                            "\t\t\t\t\t\t\tfloat f = (afterWrap ? kt + cycle - t : kt - t) / frameTime;\n"
                            "\t\t\t\t\t\t\tframeInterp = f >= 0.0 ? min(f, 1.0) : 0.0;\n")
               + "\t\t\t\t}\n\t\t\t}\n";
    };
    const std::string keysText = "\t\tif (!(2.0 < t && 2.0 < o))\n\t\t{\n" + keyText("0.0", "10.0", "shots")
                                 + keyText("1.5", "40.0", "shotsa") + "\t\t}\n\t}\n";
    // Once after the start, or every period and interval.
    const std::pair<bool, std::string> periods[] = {
        {false, "\t\tfloat t = o - frameTime;\n\t\tbool wraps = false;\n"},
        {true, "\t\to = _Math_fmod(o, cycle);\n\t\tfloat t = o - frameTime;\n\t\tif (t < 0.0)\n\t\t\tt += cycle;\n"
               "\t\tbool wraps = t > o;\n"},
    };
    for (const auto& [looped, time] : periods) {
        keys.setLooped(looped);
        EmitterExportWriter& writer = write();
        EXPECT_EQ(section(writer, Section::Generate, {&keys}),
                  "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
                  "\tfloat stepStart = emitterTime - frameTime;\n\tif (stepStart >= 1.0)\n\t{\n"
                  "\t\tfloat cycle = 2.0 + 0.5;\n\t\tfloat o = stepStart - 1.0;\n"
                      + time + keysText);
    }
}

TEST_F(GenWriters, ManualWithoutKeysNeverFires)
{
    auto& keys = generator<BlockGenApproxManual>();
    keys.setNumKeys(0u);
    EmitterExportWriter& writer = write();
    const std::string text = section(writer, Section::Generate, {&keys});
    EXPECT_NE(text.find("\t\t{\n\t\t}\n\t}\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("fired = true"), std::string::npos);
}

TEST_F(GenWriters, EvenPeriodicRunsTheRuntimesGeneratorInEverySlot)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    periodic.setFixedRate(25.0f);
    periodic.setBurst(2.0f);
    periodic.setStartDelay(0.5f);
    periodic.setStartPhase(0.25f);
    periodic.setFixedShotsEnabled(true);
    periodic.setFixedShots(3.0f);
    periodic.setFixedTimeEnabled(true);
    periodic.setFixedTime(4.0f);
    emitter.setMaxNumParticles(12);
    EmitterExportWriter& writer = write();
    EXPECT_EQ(writer.generateGlobalsText(), "float burstPosition = 0.0;\nfloat burstSize = 0.0;\n");
    ASSERT_TRUE(writer.keepsGenerationState());
    // Every slot runs the runtime's periodic generator from the state the slots keep alike (phase,
    // clock, shots, and two switches): the first step takes the phase and the clock where the last
    // step ended; a step that does not start the shots adds its time; a step that does finds its
    // shots and the clocks at them without a loop over the shots; each shot takes the next `burst`
    // free slots, and a free slot whose rank a shot reaches fires there.
    EXPECT_EQ(section(writer, Section::Generate, {&periodic}),
              "\tuvec4 evenState = _GenerationState;\n"
              "\tbool evenFired = false;\n"
              "\tfloat evenShotTime = 0.0;\n"
              "\tfloat evenStart = prevDataFloat(pdiEmitterStatePtr + 0u);\n"
              "\tuint evenInBurst = 0u;\n"
              "\tuint evenBurst = 0u;\n"
              "\tif ((evenState.w & GENERATION_STOPPED) == 0u)\n"
              "\t{\n"
              "\t\tfloat rate = 3.0;\n"
              "\t\tfloat delay = 0.5;\n"
              "\t\tuint burst = _wholeCount(2.0);\n"
              "\t\tfloat endTime = 4.0;\n"
              "\t\tuint shotCount = _wholeCount(3.0);\n"
              "\t\tfloat phase = uintBitsToFloat(evenState.x);\n"
              "\t\tfloat t = uintBitsToFloat(evenState.y);\n"
              "\t\tif ((evenState.w & GENERATION_STARTED) == 0u)\n"
              "\t\t{\n"
              "\t\t\tfloat startPhase = 0.25;\n"
              "\t\t\tphase = isnan(startPhase) || isinf(startPhase) ? 0.0 : startPhase;\n"
              "\t\t\tt = evenStart;\n"
              "\t\t\tevenState.w |= GENERATION_STARTED;\n"
              "\t\t}\n"
              "\t\tfloat g = phase + rate * frameTime;\n"
              "\t\tif (t < delay || !(rate > 1.1920929e-07) || g < 1.0 || isnan(g) || isinf(g))\n"
              "\t\t{\n"
              "\t\t\tif (!(t < delay) && rate > 1.1920929e-07 && !isnan(g) && !isinf(g))\n"
              "\t\t\t\tphase = g;\n"
              "\t\t\tt += frameTime;\n"
              "\t\t}\n"
              "\t\telse\n"
              "\t\t{\n"
              "\t\t\tfloat first = (1.0 - phase) / rate;\n"
              "\t\t\tfloat period = 1.0 / rate;\n"
              "\t\t\tuint shots = g < 4294967296.0 ? min(uint(g), 13u) : 13u;\n"
              "\t\t\tuint untilCount = shotCount > evenState.z ? shotCount - evenState.z : 1u;\n"
              "\t\t\tif (untilCount <= shots)\n"
              "\t\t\t{\n"
              "\t\t\t\tshots = untilCount;\n"
              "\t\t\t\tevenState.w |= GENERATION_STOPPED;\n"
              "\t\t\t}\n"
              "\t\t\tuint moves = shots;\n"
              "\t\t\tfloat shotClock = t + first;\n"
              "\t\t\tuint periods = moves - 1u;\n"
              "\t\t\tuint unadded = 0u;\n"
              "\t\t\tfloat lastClock = shotClock;\n"
              "\t\t\tif (!(shotClock > endTime))\n"
              "\t\t\t\tlastClock = _addRepeatedly(shotClock, period, periods, endTime, periods);\n"
              "\t\t\tif (lastClock > endTime)\n"
              "\t\t\t{\n"
              "\t\t\t\tmoves -= periods;\n"
              "\t\t\t\tshots = moves - 1u;\n"
              "\t\t\t\tevenState.w |= GENERATION_STOPPED;\n"
              "\t\t\t}\n"
              "\t\t\tevenState.z += shots;\n"
              "\t\t\tif (!fired && burst > 0u)\n"
              "\t\t\t{\n"
              "\t\t\t\tuint shot = freeRank / burst;\n"
              "\t\t\t\tif (shot < shots)\n"
              "\t\t\t\t{\n"
              "\t\t\t\t\tfired = true;\n"
              "\t\t\t\t\tevenFired = true;\n"
              "\t\t\t\t\tevenShotTime = _addRepeatedly(shotClock, period, shot, 3.4028235e+38, unadded);\n"
              "\t\t\t\t\tevenInBurst = freeRank - shot * burst;\n"
              "\t\t\t\t\tevenBurst = burst;\n"
              "\t\t\t\t}\n"
              "\t\t\t\telse\n"
              "\t\t\t\t\tfreeRank -= shots * burst;\n"
              "\t\t\t}\n"
              "\t\t\tphase = (evenState.w & GENERATION_STOPPED) != 0u ? g - float(shots) : g - floor(g);\n"
              "\t\t\tt = lastClock + _addRepeatedly(frameTime - first, -period, moves - 1u, 3.4028235e+38, unadded);\n"
              "\t\t}\n"
              "\t\tevenState.x = floatBitsToUint(phase);\n"
              "\t\tevenState.y = floatBitsToUint(t);\n"
              "\t}\n"
              "\t_GenerationState = evenState;\n"
              "\tvsoutGenerationState = evenState;\n"
              "\tif (evenFired)\n"
              "\t{\n"
              "\t\tburstSize = float(evenBurst);\n"
              "\t\tburstPosition = evenBurst == 1u ? 1.0 : float(evenInBurst) / float(evenBurst - 1u);\n"
              "\t\tframeInterp = frameTime > 1.1920929e-07 ? (evenShotTime - evenStart) / frameTime : 1.0;\n"
              "\t}\n");
}

// Started by a carrier's end, the emitter's clock is the carrier's, from its birth: the step starts
// that step before it. The generator tells the waiting carrier whether it has stopped. A burst of no
// particle shoots nothing, and its shots still count.
TEST_F(GenWriters, EvenPeriodicStartedByACarriersEndTellsItsEnd)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    emitter.setMaxNumParticles(10);
    periodic.setFixedRate(40.0f);
    periodic.setStartDelay(0.5f);
    periodic.setFixedShotsEnabled(true);
    periodic.setFixedShots(3.0f);
    emitter.setStandalone(false);
    Gpu33Test::attach(Gpu33Test::addEmitter(builder, "carrier"), emitter, true);
    EmitterExportWriter& writer = write();
    ASSERT_TRUE(writer.reportsGenerationEnd());
    std::string generate = section(writer, Section::Generate, {&periodic});
    EXPECT_NE(generate.find("\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
                            "\tuvec4 evenState = _GenerationState;\n"
                            "\tbool evenFired = false;\n"
                            "\tfloat evenShotTime = 0.0;\n"
                            "\tfloat evenStart = emitterTime - frameTime;\n"),
              std::string::npos)
        << generate;
    const std::string ends = "\tvsoutGenerationState = evenState;\n"
                             "\t_generationEnded = (evenState.w & GENERATION_STOPPED) != 0u;\n";
    EXPECT_NE(generate.find(ends), std::string::npos) << generate;
    EXPECT_NE(generate.find("fired = true;"), std::string::npos) << generate;

    periodic.setBurst(0.0f);
    generate = section(write(), Section::Generate, {&periodic});
    EXPECT_NE(generate.find("\t\tuint burst = 0u;\n"), std::string::npos) << generate;
    EXPECT_NE(generate.find("\t\t\tevenState.z += shots;\n"), std::string::npos) << generate;
    EXPECT_NE(generate.find(ends), std::string::npos) << generate;
    EXPECT_EQ(generate.find("fired = true;"), std::string::npos) << generate;
}

TEST_F(GenWriters, EvenPeriodicWithLinkedSettingsAndItsOutputs)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    auto& burst = globParam("burst");
    periodic.burstProp().setExternal(true);
    emitter.connectBlocks(burst, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::BurstKey);
    auto& rate = globParam("rate");
    periodic.fixedRateProp().setExternal(true);
    emitter.connectBlocks(rate, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::FixedRateKey);
    emitter.setMaxNumParticles(50);
    const auto& position = consumer<float>(periodic, BlockGenEvenPeriodic::BurstPositionKey, "p");
    const auto& size = consumer<float>(periodic, BlockGenEvenPeriodic::BurstSizeKey, "s");
    EmitterExportWriter& writer = write();
    // Reading both outputs gives the block two operations; its globals are made once.
    EXPECT_EQ(writer.generateGlobalsText(), "float burstPosition = 0.0;\nfloat burstSize = 0.0;\n");
    const std::string generate = section(writer, Section::Generate, {&burst, &rate, &periodic});
    // The rate in shots a second as the binary writer computes it; the burst cut to whole particles.
    EXPECT_NE(generate.find("\t\tfloat rate = (emitterProp_rate * 50.0) / 100.0;\n"), std::string::npos)
        << generate;
    EXPECT_NE(generate.find("\t\tuint burst = _wholeCount(emitterProp_burst);\n"), std::string::npos) << generate;
    EXPECT_EQ(section(writer, Section::Init, {&periodic, &position, &size}),
              "\t_p = burstPosition;\n\t_s = burstSize;\n");
}

// The generator's inputs are evaluated, and its shots drawn, once a step for every slot of the
// instance: their random numbers come from a stream keyed by the step, the emitter and the
// instance, and the slot goes on with its own for the moment of its particle.
TEST_F(GenWriters, InputsAndShotsDrawFromTheInstancesStream)
{
    auto& rate = dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0));
    auto& drawn = add<BlockFuncRandom>(emitter);
    rate.fixedRateProp().setExternal(true);
    emitter.connectBlocks(drawn, BlockFuncRandom::OutputKey, rate, BlockGenApproxRate::FixedRateKey);
    std::ostringstream out;
    write().writeGenerate(out);
    const std::string generate = out.str();
    const size_t seeded = generate.find("\tuvec3 slotRandom = RandomTauss88_state();\n"
                                        "\tRandomTauss88_seedFromKey(uniRandomBase ^ (pdiEmitterStatePtr * "
                                        "0x9E3779B1u) ^ 0u);\n\tfloat rnd_ = ");
    ASSERT_NE(seeded, std::string::npos) << generate;
    const size_t shots = generate.find("RandomTauss88_genFloat(), 101u)", seeded);
    EXPECT_NE(shots, std::string::npos) << generate;
    const size_t restored = generate.find("\tRandomTauss88_restore(slotRandom);\n"
                                          "\tif (drawsInterp)\n\t\tframeInterp = RandomTauss88_genFloat();\n"
                                          "\treturn fired && !held;\n",
                                          shots);
    EXPECT_NE(restored, std::string::npos) << generate;

    // Without an input, a generator that draws its shots draws them from the instance's stream too.
    rate.fixedRateProp().setExternal(false);
    emitter.removeBlock(drawn.id());
    std::ostringstream alone;
    write().writeGenerate(alone);
    const size_t seededAlone = alone.str().find("\tRandomTauss88_seedFromKey(uniRandomBase");
    ASSERT_NE(seededAlone, std::string::npos) << alone.str();
    EXPECT_LT(seededAlone, alone.str().find("_roundedCount(")) << alone.str();
    EXPECT_LT(alone.str().find("_roundedCount("), alone.str().find("RandomTauss88_restore(slotRandom);"));
}

// Only an emitter a carrier's end starts tells its end; the approximate rate ends once a step
// starts after its end time, the distance and manual kinds never.
TEST_F(GenWriters, ApproxGeneratorsStartedByACarriersEndTellTheirEnd)
{
    auto& rate = dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0));
    rate.setFixedTimeEnabled(true);
    rate.setFixedTime(1.5f);
    EXPECT_FALSE(write().reportsGenerationEnd());
    EXPECT_EQ(section(compiled->writer(0), Section::Generate, {&rate}).find("_generationEnded"), std::string::npos);

    emitter.setStandalone(false);
    Emitter& carrier = Gpu33Test::addEmitter(builder, "carrier");
    Gpu33Test::attach(carrier, emitter, true);
    EmitterExportWriter& writer = write();
    ASSERT_TRUE(writer.reportsGenerationEnd());
    EXPECT_NE(section(writer, Section::Generate, {&rate})
                  .find("\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
                        "\t_generationEnded = emitterTime - frameTime > 1.5;\n"
                        "\tif (emitterTime - frameTime <= 1.5)\n"),
              std::string::npos);
    rate.setFixedTimeEnabled(false);
    EXPECT_EQ(section(write(), Section::Generate, {&rate}).find("_generationEnded"), std::string::npos);
    auto& distance = generator<BlockGenApproxDistance>();
    EXPECT_EQ(section(write(), Section::Generate, {&distance}).find("_generationEnded"), std::string::npos);
    auto& manual = generator<BlockGenApproxManual>();
    manual.setNumKeys(1u);
    EXPECT_EQ(section(write(), Section::Generate, {&manual}).find("_generationEnded"), std::string::npos);
    // Without slots there is nothing to tell it.
    emitter.setMaxNumParticles(0);
    EXPECT_FALSE(write().reportsGenerationEnd());
}

// The runtime computes a generator's inputs before the step: the emitter's time read there is the
// step's start.
TEST_F(GenWriters, EmitterTimeOfAGeneratorInputIsTheStepStart)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    auto& time = add<BlockGlobTime>(emitter);
    periodic.startDelayProp().setExternal(true);
    emitter.connectBlocks(time, BlockGlobTime::OutputKey, periodic, BlockGenEvenPeriodic::StartDelayKey);
    EmitterExportWriter& writer = write();
    const std::string generate = section(writer, Section::Generate, {&time, &periodic});
    EXPECT_NE(generate.find("\tfloat emitterTimeAtStart = emitterTime - frameTime;\n"), std::string::npos)
        << generate;
    EXPECT_NE(generate.find("\t\tfloat delay = emitterTimeAtStart;\n"), std::string::npos) << generate;
}

TEST_F(GenWriters, EvenPeriodicWithAConstantBurstOfNoParticleWritesNothing)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    for (const float burst : {0.0f, 0.5f, 0.999f, -3.0f}) {
        periodic.setBurst(burst);
        EmitterExportWriter& writer = write();
        EXPECT_EQ(section(writer, Section::Generate, {&periodic}), "") << burst;
    }
    periodic.setBurst(1.0f);
    EXPECT_NE(section(write(), Section::Generate, {&periodic}), "");
}

// Every burst output a particle's init reads has a value, so that every stage compiles: the
// approximate rate's are its runtime's constants (a shot of one particle), those of an even
// periodic generator that never fires only need to compile.
struct BurstReads {
    const char* generator;
    std::function<Block&(GenWriters&)> make;
    int32_t positionKey;
    int32_t sizeKey;
    const char* init;
};

void PrintTo(const BurstReads& reads, std::ostream* out)
{
    *out << reads.generator;
}

struct GenBurstReads : GenWriters, testing::WithParamInterface<BurstReads> {};

TEST_P(GenBurstReads, EveryBurstOutputInitReadsHasAValue)
{
    Block& generator = GetParam().make(*this);
    const auto& position = consumer<float>(generator, GetParam().positionKey, "p");
    const auto& size = consumer<float>(generator, GetParam().sizeKey, "s");
    EXPECT_EQ(section(write(), Section::Init, {&generator, &position, &size}), GetParam().init);
    for (const bool minified : {false, true}) {
        const std::string source = Gpu33Test::effectSource(builder.effect(), !minified, !minified);
        EXPECT_EQ(source.find("_export_error"), std::string::npos) << source;
    }
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
}

INSTANTIATE_TEST_SUITE_P(
    Generators, GenBurstReads,
    testing::Values(BurstReads{"ApproxRate", [](GenWriters& f) -> Block& { return f.emitter.generatorBlocks().get(0); },
                               BlockGenApproxRate::BurstPositionKey, BlockGenApproxRate::BurstSizeKey,
                               "\t_p = 1.0;\n\t_s = 1.0;\n"},
                    BurstReads{"EvenPeriodicOfNoParticle",
                               [](GenWriters& f) -> Block& {
                                   auto& periodic = f.generator<BlockGenEvenPeriodic>();
                                   periodic.setBurst(0.5f);
                                   return periodic;
                               },
                               BlockGenEvenPeriodic::BurstPositionKey, BlockGenEvenPeriodic::BurstSizeKey,
                               "\t_p = 0.0;\n\t_s = 0.0;\n"},
                    BurstReads{"EvenPeriodic",
                               [](GenWriters& f) -> Block& { return f.generator<BlockGenEvenPeriodic>(); },
                               BlockGenEvenPeriodic::BurstPositionKey, BlockGenEvenPeriodic::BurstSizeKey,
                               "\t_p = burstPosition;\n\t_s = burstSize;\n"}),
    [](const testing::TestParamInfo<BurstReads>& info) { return std::string(info.param.generator); });

// A living particle reads what the runtime's generator keeps after its last shot: its size (the
// whole burst) and the place of its last particle (1), alike in the update and the render stage; a
// generator that never fires starts no particle to read them.
struct KeptBurst {
    const char* generator;
    std::function<Block&(GenWriters&)> make;
    int32_t positionKey;
    int32_t sizeKey;
    const char* position;
    const char* size;
};

void PrintTo(const KeptBurst& kept, std::ostream* out)
{
    *out << kept.generator;
}

struct GenKeptBurst : GenWriters, testing::WithParamInterface<KeptBurst> {};

TEST_P(GenKeptBurst, ALivingParticleReadsTheLastShot)
{
    Block& generator = GetParam().make(*this);
    const auto& position = consumer<float>(generator, GetParam().positionKey, "p");
    const auto& size = consumer<float>(generator, GetParam().sizeKey, "s");
    EmitterExportWriter& writer = write();
    for (const Section place : {Section::Update, Section::Construction}) {
        std::string read;
        section(writer, place, [&](std::ostream&) {
            generator.writeExport(writer, 0);
            read = writer.inputExpr(position, BlockParamUser::InitKey) + " " +
                   writer.inputExpr(size, BlockParamUser::InitKey);
        });
        EXPECT_EQ(read, std::string(GetParam().position) + " " + GetParam().size) << static_cast<int>(place);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generators, GenKeptBurst,
    testing::Values(KeptBurst{"ApproxRate", [](GenWriters& f) -> Block& { return f.emitter.generatorBlocks().get(0); },
                              BlockGenApproxRate::BurstPositionKey, BlockGenApproxRate::BurstSizeKey, "1.0", "1.0"},
                    KeptBurst{"EvenPeriodicOfAWholeBurst",
                              [](GenWriters& f) -> Block& {
                                  auto& periodic = f.generator<BlockGenEvenPeriodic>();
                                  periodic.setBurst(3.7f);
                                  return periodic;
                              },
                              BlockGenEvenPeriodic::BurstPositionKey, BlockGenEvenPeriodic::BurstSizeKey, "1.0", "3.0"},
                    KeptBurst{"EvenPeriodicOfNoParticle",
                              [](GenWriters& f) -> Block& {
                                  auto& periodic = f.generator<BlockGenEvenPeriodic>();
                                  periodic.setBurst(0.5f);
                                  return periodic;
                              },
                              BlockGenEvenPeriodic::BurstPositionKey, BlockGenEvenPeriodic::BurstSizeKey, "0.0", "0.0"}),
    [](const testing::TestParamInfo<KeptBurst>& info) { return std::string(info.param.generator); });

} // namespace

