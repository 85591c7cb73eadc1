// The GLSL of the generators: the body of generate() that decides whether a free slot starts a
// particle in this step and when.
#include "exporters/gpu33/tests/writer/writer_fixture.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"

#include <gtest/gtest.h>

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

TEST_F(GenWriters, ApproxRateWithoutFixedTimeIsOneLine)
{
    auto& rate = dynamic_cast<BlockGenApproxRate&>(emitter.generatorBlocks().get(0));
    rate.setFixedRate(20.0f);
    emitter.setMaxNumParticles(50);
    EmitterExportWriter& writer = write();
    EXPECT_FALSE(writer.state().timeOffset);
    EXPECT_EQ(section(writer, Section::Generate, {&rate}),
              "\tif (rnd < (periodicRateToProba * (20.0 * 0.5))) { frameInterp = RandomTauss88_genFloat(); return "
              "true; } \n");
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
              "\t\tif (rnd < (periodicRateToProba * (emitterProp_rate * 1.0))) { frameInterp = "
              "RandomTauss88_genFloat(); return true; } \n"
              "\t}\n");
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
              "\tfloat genDistance = 4.0;\n"
              "\tif (emitterFrameTraveledDist > 1.1920929e-07 && genDistance > 1.1920929e-07 && rnd < "
              "emitterFrameTraveledDist / genDistance * 30.0 / rateToParticleDivider) { frameInterp = "
              "RandomTauss88_genFloat(); return true; } \n");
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
    // Every key of the window (t, o] adds its share, the window ending at the step's start, as the
    // runtime reads it; the looped window may wrap around the cycle.
    const auto keyText = [](const char* time, const char* value) {
        return std::string("\t\t\t{\n\t\t\t\tfloat kt = ") + time + ";\n"
               + "\t\t\t\tbool afterWrap = wraps && 0.0 <= kt && kt <= o;\n"
               + "\t\t\t\tif ((t < kt && kt <= (wraps ? 2.0 : o)) || afterWrap)\n\t\t\t\t{\n"
               + "\t\t\t\t\tshare += 2.0 * " + value + " / rateToParticleDivider;\n"
               + "\t\t\t\t\tif (rnd < share)\n\t\t\t\t\t{\n"
               + "\t\t\t\t\t\tfloat f = (afterWrap ? kt + cycle - t : kt - t) / frameTime;\n"
               + "\t\t\t\t\t\tframeInterp = f >= 0.0 ? min(f, 1.0) : 0.0;\n"
               + "\t\t\t\t\t\treturn true;\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n";
    };
    const std::string keysText = "\t\tif (!(2.0 < t && 2.0 < o))\n\t\t{\n\t\t\tfloat share = 0.0;\n"
                                 + keyText("0.0", "10.0") + keyText("1.5", "40.0") + "\t\t}\n\t}\n";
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
    EXPECT_NE(text.find("\t\t{\n\t\t\tfloat share = 0.0;\n\t\t}\n\t}\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("return true"), std::string::npos);
}

TEST_F(GenWriters, EvenPeriodicGivesEverySlotItsShot)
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
    // A constant burst needs no guard; shots are counted from the first, after the step start at
    // which the delay had passed (kept in the slot's record), the end time and the shot limit held
    // against each slot's shot. In the step that starts there, the window starts exactly there.
    // The step's start of a stand-alone emitter is the time the last step ended at, the sum the
    // runtime tests the delay against.
    EXPECT_EQ(section(writer, Section::Generate, {&periodic}),
              "\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
              "\tfloat startDelay = 0.5;\n"
              "\tfloat stepStart = prevDataFloat(pdiEmitterStatePtr + 0u);\n"
              "\tbool startsHere = _GenerationStart == 0u && !(stepStart < startDelay);\n"
              "\tif (startsHere)\n"
              "\t\t_GenerationStart = floatBitsToUint(stepStart) + 1u;\n"
              "\tvsoutGenerationStart = _GenerationStart;\n"
              "\tfloat generationStart = uintBitsToFloat(_GenerationStart - 1u);\n"
              "\t{\n"
              "\t\tuint burstSizeU = uint(2.0);\n"
              "\t\tuint maxNumShots = max(12u / burstSizeU, 1u);\n"
              "\t\tfloat oneShotLength = 100.f / (25.0 * 12.0);\n"
              "\t\tfloat length = oneShotLength * float(maxNumShots);\n"
              "\t\tfloat startDelayWithPhase = (_GenerationStart == 0u ? 3.4028235e38 : generationStart) + "
              "oneShotLength * (1.0 - 0.25);\n"
              "\t\tif (emitterTime >= startDelayWithPhase)\n"
              "\t\t{\n"
              "\t\t\tfloat t = mod(emitterTime - startDelayWithPhase, length);\n"
              "\t\t\tfloat _t = t - frameTime;\n"
              "\t\t\tif (startsHere)\n"
              "\t\t\t\t_t = min(_t, t - (emitterTime - stepStart));\n"
              "\t\t\tuint shot = pdiEmitterState.localIndex / burstSizeU;\n"
              "\t\t\tfloat ownShotTime = float(shot) * oneShotLength;\n"
              "\t\t\tfloat shotTime = ownShotTime <= t ? ownShotTime : ownShotTime - length;\n"
              "\t\t\tfloat sinceFirstShot = emitterTime - startDelayWithPhase - (t - shotTime);\n"
              "\t\t\tfloat shotCount = floor(3.0);\n"
              "\t\t\tif (shot < maxNumShots && shotTime >= _t && sinceFirstShot >= 0.0 && startDelayWithPhase + "
              "sinceFirstShot <= 4.0 && sinceFirstShot <= oneShotLength * (-0.5 + (shotCount >= 1.0 ? shotCount : "
              "1.0)))\n"
              "\t\t\t{\n"
              "\t\t\t\tburstSize = float(burstSizeU);\n"
              "\t\t\t\tburstPosition = burstSizeU > 1u ? float(pdiEmitterState.localIndex % burstSizeU) / "
              "float(burstSizeU - 1u) : 1.0;\n"
              "\t\t\t\tframeInterp = (shotTime - _t) / frameTime;\n"
              "\t\t\t\treturn true;\n"
              "\t\t\t}\n"
              "\t\t}\n"
              "\t}\n");
}

// Started by a carrier's end, the emitter's clock has run since the carrier's birth: it counts from
// the start the carrier keeps, the end or a later step's start, once the delay has passed there
// (a delay that is not a number has, as the runtime never waits for it); while the delay is
// pending it shoots nothing and tells the carrier so. In the step that starts where it counts from,
// its window starts there.
TEST_F(GenWriters, EvenPeriodicStartedByACarriersEndCountsFromTheStart)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    periodic.setStartDelay(0.5f);
    periodic.setStartPhase(0.25f);
    emitter.setStandalone(false);
    Gpu33Test::attach(Gpu33Test::addEmitter(builder, "carrier"), emitter, true);
    EmitterExportWriter& writer = write();
    ASSERT_EQ(writer.emitter().name(), emitter.name());
    ASSERT_TRUE(writer.state().generationStartProp);
    const std::string generate = section(writer, Section::Generate, {&periodic});
    EXPECT_NE(generate.find("\tfloat emitterTime = dataFloat(pdiEmitterStatePtr + 0u);\n"
                            "\tfloat generationStart = dataFloat(pdiEmitterStatePtr + 1u);\n"
                            "\tfloat startDelay = 0.5;\n"
                            "\t_delayPending = generationStart < startDelay;\n"),
              std::string::npos)
        << generate;
    EXPECT_NE(generate.find("\t\tfloat startDelayWithPhase = (_delayPending ? 3.4028235e38 : generationStart) + "
                            "oneShotLength * (1.0 - 0.25);\n"),
              std::string::npos)
        << generate;
    EXPECT_NE(generate.find("\t\t\tfloat _t = t - frameTime;\n"
                            "\t\t\tif ((_flags & DELAY_PENDING_FLAG) != 0u)\n"
                            "\t\t\t\t_t = min(_t, t - (emitterTime - generationStart));\n"
                            "\t\t\tuint shot = "),
              std::string::npos)
        << generate;
}

// Started by a carrier's end, the generator tells the waiting carrier whether it has ended, as the
// runtime's stops: with the shot that reaches the count (the first, for a count under one), or at
// the first shot time after the end time; never before the first shot nor at no rate. A burst of
// no particle shoots nothing, and its shots still count.
TEST_F(GenWriters, EvenPeriodicStartedByACarriersEndTellsItsEnd)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    emitter.setMaxNumParticles(10);
    periodic.setFixedRate(40.0f);
    periodic.setStartDelay(0.5f);
    periodic.setStartPhase(0.25f);
    periodic.setFixedShotsEnabled(true);
    periodic.setFixedShots(3.0f);
    periodic.setFixedTimeEnabled(true);
    periodic.setFixedTime(1.2f);
    emitter.setStandalone(false);
    Gpu33Test::attach(Gpu33Test::addEmitter(builder, "carrier"), emitter, true);
    const std::string ends = "\tfloat shotsPerSecond = 40.0 * 0.1;\n"
                             "\tfloat shotLength = 100.f / (40.0 * 10.0);\n"
                             "\tfloat firstShot = (_delayPending ? 3.4028235e38 : generationStart) + "
                             "shotLength * (1.0 - 0.25);\n"
                             "\tfloat sinceFirst = emitterTime - firstShot;\n"
                             "\tbool ends = false;\n"
                             "\tfloat shots = floor(3.0);\n"
                             "\tends = sinceFirst >= ((shots >= 1.0 ? shots : 1.0) - 1.0) * shotLength;\n"
                             "\tends = ends || firstShot + floor(sinceFirst / shotLength) * shotLength > 1.2;\n"
                             "\t_generationEnded = shotsPerSecond > 1.1920929e-07 && sinceFirst >= 0.0 && ends;\n";
    EmitterExportWriter& writer = write();
    ASSERT_TRUE(writer.reportsGenerationEnd());
    std::string generate = section(writer, Section::Generate, {&periodic});
    EXPECT_NE(generate.find(ends), std::string::npos) << generate;
    EXPECT_NE(generate.find("return true;"), std::string::npos) << generate;

    periodic.setBurst(0.0f);
    generate = section(write(), Section::Generate, {&periodic});
    EXPECT_NE(generate.find(ends), std::string::npos) << generate;
    EXPECT_EQ(generate.find("return true;"), std::string::npos) << generate;
    // Without a count or a time it never ends.
    periodic.setBurst(1.0f);
    periodic.setFixedShotsEnabled(false);
    periodic.setFixedTimeEnabled(false);
    generate = section(write(), Section::Generate, {&periodic});
    EXPECT_EQ(generate.find("_generationEnded"), std::string::npos) << generate;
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

TEST_F(GenWriters, EvenPeriodicWithALinkedBurstAndItsOutputs)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    auto& burst = globParam("burst");
    periodic.burstProp().setExternal(true);
    emitter.connectBlocks(burst, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::BurstKey);
    const auto& position = consumer<float>(periodic, BlockGenEvenPeriodic::BurstPositionKey, "p");
    const auto& size = consumer<float>(periodic, BlockGenEvenPeriodic::BurstSizeKey, "s");
    EmitterExportWriter& writer = write();
    // Reading both outputs gives the block two operations; its globals are made once.
    EXPECT_EQ(writer.generateGlobalsText(), "float burstPosition = 0.0;\nfloat burstSize = 0.0;\n");
    const std::string generate = section(writer, Section::Generate, {&burst, &periodic});
    EXPECT_NE(generate.find("\tif (uint(emitterProp_burst) > 0u)\n\t{\n\t\tuint burstSizeU = uint(emitterProp_burst);\n"),
              std::string::npos)
        << generate;
    EXPECT_NE(generate.find("uint shot = pdiEmitterState.localIndex / burstSizeU;"), std::string::npos);
    EXPECT_EQ(section(writer, Section::Init, {&periodic, &position, &size}), "\t_p = burstPosition;\n\t_s = burstSize;\n");
}

// A linked delay may rise above the clock after it has passed: the slot then stops shooting and
// keeps the time it has shot for; at the next step start at which the delay has passed it keeps a
// start that time before it, so that phase and shot count go on as the runtime's.
TEST_F(GenWriters, EvenPeriodicWithALinkedDelayGoesOnWhereItStopped)
{
    auto& periodic = generator<BlockGenEvenPeriodic>();
    auto& delay = globParam("delay");
    periodic.startDelayProp().setExternal(true);
    emitter.connectBlocks(delay, BlockGlobParam::OutputKey, periodic, BlockGenEvenPeriodic::StartDelayKey);
    EmitterExportWriter& writer = write();
    const std::string generate = section(writer, Section::Generate, {&delay, &periodic});
    EXPECT_NE(generate.find("\tfloat stepStart = prevDataFloat(pdiEmitterStatePtr + 0u);\n"
                            "\tbool delayPassed = !(stepStart < startDelay);\n"
                            "\tbool startsHere = _GenerationStart == 0u && delayPassed;\n"
                            "\tif (startsHere)\n"
                            "\t\t_GenerationStart = floatBitsToUint(stepStart - "
                            "uintBitsToFloat(_GenerationElapsed)) + 1u;\n"
                            "\telse if (_GenerationStart != 0u && !delayPassed)\n"
                            "\t{\n"
                            "\t\t_GenerationElapsed = floatBitsToUint(stepStart - "
                            "uintBitsToFloat(_GenerationStart - 1u));\n"
                            "\t\t_GenerationStart = 0u;\n"
                            "\t}\n"
                            "\tvsoutGenerationElapsed = _GenerationElapsed;\n"
                            "\tvsoutGenerationStart = _GenerationStart;\n"),
              std::string::npos)
        << generate;
    // The window of the step it goes on in starts at that step's start, not at the kept start.
    EXPECT_NE(generate.find("\t\t\tif (startsHere)\n\t\t\t\t_t = min(_t, t - (emitterTime - stepStart));\n"),
              std::string::npos)
        << generate;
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
    EXPECT_NE(generate.find("\tfloat startDelay = emitterTimeAtStart;\n"), std::string::npos) << generate;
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

} // namespace
