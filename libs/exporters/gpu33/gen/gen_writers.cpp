// The GLSL of the generator blocks: the body of generate(), which decides whether a free particle
// slot starts a particle in this step and at which moment of it. The approximate generators fire
// with a probability from the wanted particles and the free slots (rnd against
// rateToParticleDivider); the even periodic generator gives every burst of slots its own shot
// time. The distance and periodic kinds are refused by the target and write nothing in any pass.
// An emitter that a carrier's end starts also tells whether its generator has ended, as the
// runtime's generator stops: the approximate distance and manual kinds never do.
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"

#include "utils/scope/scope_guard.h"

#include <limits>
#include <memory>
#include <optional>

namespace Plm::GPU33 {

namespace {

// What the even periodic generator hands from generate() to init(): the names of the two
// generate globals that receive the firing slot's position within its burst and the burst size.
struct BurstData {
    std::optional<std::string> burstPositionName;
    std::optional<std::string> burstSizeName;
};

// Rates and key values are in percent of the emitter's capacity.
std::string percentOfCapacity(uint32_t capacity)
{
    return floatLiteral(static_cast<float>(capacity) / 100.0f);
}

} // namespace

void EmitterExportWriter::writeBlock(const BlockGenApproxManual& block, unsigned int)
{
    if (section_ == Section::Layout) {
        requestEmitterTime();
        return;
    }
    if (section_ != Section::Generate || keepingPause_) {
        return;
    }
    using B = BlockGenApproxManual;
    // As the runtime's generator, it reads the emitter's time at the step's start: the start time
    // is tested there, and the step's window ends there, one step behind the emitter's clock.
    const std::string clock = emitterTimeVar(out(), false);
    const std::string time = localNames_.uniqueName("stepStart");
    out() << indent_ << "float " << time << " = " << clock << " - frameTime;\n";
    const auto prop = [&](const PropBaseTyped<float>& property, int32_t key) {
        std::ostringstream text;
        text << PropOrInput<float>{*this, property, block, key};
        return text.str();
    };
    const std::string start = prop(block.startTimeProp(), B::StartTimeKey);
    const std::string length = prop(block.periodLengthProp(), B::PeriodLengthKey);
    const std::string interval = prop(block.periodsIntervalProp(), B::PeriodsIntervalKey);
    // The step's window (t, o] in period time, as the runtime reads it: a key on the boundary of two
    // steps fires in the later one only; a looped window wraps around the end of the cycle when
    // t > o. Every key in the window adds its share, each slot firing for the key its draw falls on.
    out() << indent_ << "if (" << time << " >= " << start << ")\n" << indent_ << "{\n";
    {
        const utils::ScopedValue<std::string> started(indent_, indent_ + '\t');
        out() << indent_ << "float cycle = " << length << " + " << interval << ";\n";
        out() << indent_ << "float o = " << time << " - " << start << ";\n";
        if (block.looped()) {
            out() << indent_ << "o = _Math_fmod(o, cycle);\n"
                  << indent_ << "float t = o - frameTime;\n"
                  << indent_ << "if (t < 0.0)\n"
                  << indent_ << "\tt += cycle;\n"
                  << indent_ << "bool wraps = t > o;\n";
        } else {
            out() << indent_ << "float t = o - frameTime;\n" << indent_ << "bool wraps = false;\n";
        }
        out() << indent_ << "if (!(" << length << " < t && " << length << " < o))\n" << indent_ << "{\n";
        {
            const utils::ScopedValue<std::string> inPeriod(indent_, indent_ + '\t');
            const std::string share = percentOfCapacity(maxNumParticles_);
            out() << indent_ << "float share = 0.0;\n";
            for (uint32_t i = 0; i < block.numKeys(); ++i) {
                const auto key = static_cast<int32_t>(i);
                const std::string keyTime = prop(block.keyTimeProp(i), B::FirstKeyTimeKey + 2 * key);
                const std::string keyValue = prop(block.keyValueProp(i), B::FirstKeyTimeKey + 2 * key + 1);
                out() << indent_ << "{\n";
                {
                    const utils::ScopedValue<std::string> inKey(indent_, indent_ + '\t');
                    out() << indent_ << "float kt = " << keyTime << ";\n"
                          << indent_ << "bool afterWrap = wraps && 0.0 <= kt && kt <= o;\n"
                          << indent_ << "if ((t < kt && kt <= (wraps ? " << length << " : o)) || afterWrap)\n"
                          << indent_ << "{\n"
                          << indent_ << "\tshare += " << share << " * " << keyValue << " / rateToParticleDivider;\n"
                          << indent_ << "\tif (rnd < share)\n"
                          << indent_ << "\t{\n"
                          << indent_ << "\t\tfloat f = (afterWrap ? kt + cycle - t : kt - t) / frameTime;\n"
                          << indent_ << "\t\tframeInterp = f >= 0.0 ? min(f, 1.0) : 0.0;\n"
                          << indent_ << "\t\treturn true;\n"
                          << indent_ << "\t}\n"
                          << indent_ << "}\n";
                }
                out() << indent_ << "}\n";
            }
        }
        out() << indent_ << "}\n";
    }
    out() << indent_ << "}\n";
}

void EmitterExportWriter::writeBlock(const BlockGenEvenPeriodic& block, unsigned int)
{
    using B = BlockGenEvenPeriodic;
    if (section_ == Section::Layout) {
        requestEmitterTime();
        requestGenerationStart(block.id());
        // Any other start delay than none is tested at step starts, as the runtime's generator
        // does; the step start at which it has passed is kept in every slot (an emitter that a
        // carrier's end starts has its carrier keep it).
        const bool delayed = block.startDelayProp().isExternal() || block.startDelay() != 0.0f;
        if (delayed && !state_.generationStartProp && !generationStartAttribute_) {
            generationStartAttribute_ = addAttribute(boost::none, "GenerationStart", 1, true, false);
            moveAttribute(attributes_.size() - 1, static_cast<size_t>(describedAttributeCount_ - 1));
        }
        // A linked delay may rise above the clock again: the slot then keeps the time it has shot
        // for, to go on from where it stopped.
        if (generationStartAttribute_ && !generationElapsedAttribute_ && block.startDelayProp().isExternal()) {
            generationElapsedAttribute_ = addAttribute(boost::none, "GenerationElapsed", 1, true, false);
            moveAttribute(attributes_.size() - 1, static_cast<size_t>(describedAttributeCount_ - 1));
        }
        // Reading a burst output makes a second operation of the block: its globals are made once.
        if (blockData_.count(block.id()) != 0) {
            return;
        }
        auto data = std::make_shared<BurstData>();
        data->burstPositionName = globalNames_.uniqueName("burstPosition");
        generateGlobalsText_ << "float " << *data->burstPositionName << " = 0.0;\n";
        data->burstSizeName = globalNames_.uniqueName("burstSize");
        generateGlobalsText_ << "float " << *data->burstSizeName << " = 0.0;\n";
        setBlockData(block.id(), std::shared_ptr<const BurstData>(std::move(data)));
        return;
    }
    if (section_ == Section::Init) {
        const auto data = getBlockData<std::shared_ptr<const BurstData>>(block.id());
        if (data->burstSizeName) {
            setOutputName(block, B::BurstSizeKey, *data->burstSizeName);
        }
        if (data->burstPositionName) {
            setOutputName(block, B::BurstPositionKey, *data->burstPositionName);
        }
        return;
    }
    if (section_ != Section::Generate) {
        return;
    }
    const auto data = getBlockData<std::shared_ptr<const BurstData>>(block.id());
    const bool burstLinked = block.burstProp().isExternal();
    // A constant burst of no whole particle fires nothing, and would divide by zero; its shots
    // still count towards the end.
    const bool fires = burstLinked || block.burst() >= 1.0f;
    if (!fires && !reportsGenerationEnd()) {
        return;
    }
    const auto prop = [&](const PropBaseTyped<float>& property, int32_t key) {
        std::ostringstream text;
        text << PropOrInput<float>{*this, property, block, key};
        return text.str();
    };
    const std::string time = emitterTimeVar(out(), false);
    // Started by its carrier's end, the emitter's clock has run since the carrier's birth. As the
    // runtime's, the generator tests its delay at the end (a step of no length) and at the start of
    // each step after it, and counts from the first of these at which the delay has passed: the
    // carrier keeps that start, and moves it to each step's start while the delay is pending.
    std::string startDelay = prop(block.startDelayProp(), B::StartDelayKey);
    std::string generationStart;
    if (state_.generationStartProp) {
        generationStart = writeEmitterStateRead(
            "generationStart", false, 1, state_.props.at(*state_.generationStartProp).offset, out(), false);
        const std::string delay = localNames_.uniqueName("startDelay");
        out() << indent_ << "float " << delay << " = " << startDelay << ";\n"
              << indent_ << "_delayPending = " << generationStart << " < " << delay << ";\n";
        startDelay = "(_delayPending ? 3.4028235e38 : " + generationStart + ")";
    }
    // Set in the step that starts where the shots count from.
    std::string startsHere;
    std::string stepStart;
    if (generationStartAttribute_) {
        // As the runtime's generator, the delay is tested at the start of each step, and the shots
        // count from the first step start at which it has passed (a delay that is not a number
        // has). The slot keeps that start; none is kept while the delay is pending.
        const std::string kept = "_" + generationStartAttribute_->name;
        const std::string delay = localNames_.uniqueName("startDelay");
        stepStart = localNames_.uniqueName("stepStart");
        startsHere = localNames_.uniqueName("startsHere");
        generationStart = localNames_.uniqueName("generationStart");
        // A stand-alone emitter's clock is the sum of the steps, as the runtime's is until its
        // first shot: the step's start is the time the last step ended at, not this step's end
        // less its length, which may round to another float.
        const std::string stepStartValue =
            isStandalone() && state_.timeOffset
                ? "prevDataFloat(pdiEmitterStatePtr + " + uintLiteral(*state_.timeOffset) + ")"
                : time + " - frameTime";
        out() << indent_ << "float " << delay << " = " << startDelay << ";\n"
              << indent_ << "float " << stepStart << " = " << stepStartValue << ";\n";
        if (generationElapsedAttribute_) {
            // A delay that rises above the clock again stops the shots, phase and count kept, as
            // the runtime's: the slot keeps the time shot for until then, and the start it keeps
            // when the delay has passed again lies that time before that step's start.
            const std::string elapsed = "_" + generationElapsedAttribute_->name;
            const std::string passed = localNames_.uniqueName("delayPassed");
            out() << indent_ << "bool " << passed << " = !(" << stepStart << " < " << delay << ");\n"
                  << indent_ << "bool " << startsHere << " = " << kept << " == 0u && " << passed << ";\n"
                  << indent_ << "if (" << startsHere << ")\n"
                  << indent_ << "\t" << kept << " = floatBitsToUint(" << stepStart << " - uintBitsToFloat(" << elapsed
                  << ")) + 1u;\n"
                  << indent_ << "else if (" << kept << " != 0u && !" << passed << ")\n"
                  << indent_ << "{\n"
                  << indent_ << "\t" << elapsed << " = floatBitsToUint(" << stepStart << " - uintBitsToFloat(" << kept
                  << " - 1u));\n"
                  << indent_ << "\t" << kept << " = 0u;\n"
                  << indent_ << "}\n"
                  << indent_ << "vsout" << generationElapsedAttribute_->name << " = " << elapsed << ";\n";
        } else {
            out() << indent_ << "bool " << startsHere << " = " << kept << " == 0u && !(" << stepStart << " < "
                  << delay << ");\n"
                  << indent_ << "if (" << startsHere << ")\n"
                  << indent_ << "\t" << kept << " = floatBitsToUint(" << stepStart << ") + 1u;\n";
        }
        out() << indent_ << "vsout" << generationStartAttribute_->name << " = " << kept << ";\n"
              << indent_ << "float " << generationStart << " = uintBitsToFloat(" << kept << " - 1u);\n";
        startDelay = "(" + kept + " == 0u ? 3.4028235e38 : " + generationStart + ")";
    }
    if (keepingPause_) {
        return;
    }
    if (reportsGenerationEnd() && (block.fixedShotsEnabled() || block.fixedTimeEnabled())) {
        // As the runtime's generator, it ends with the shot that reaches the shot count (the
        // first, for a count under one), or at the first shot time after the end time; never
        // before its first shot, nor while it shoots at no rate, nor without a count or a time.
        const std::string rate = localNames_.uniqueName("shotsPerSecond");
        const std::string length = localNames_.uniqueName("shotLength");
        const std::string first = localNames_.uniqueName("firstShot");
        const std::string since = localNames_.uniqueName("sinceFirst");
        const std::string ends = localNames_.uniqueName("ends");
        const std::string fixedRate = prop(block.fixedRateProp(), B::FixedRateKey);
        out() << indent_ << "float " << rate << " = " << fixedRate << " * " << percentOfCapacity(maxNumParticles_)
              << ";\n"
              << indent_ << "float " << length << " = 100.f / (" << fixedRate << " * "
              << floatLiteral(static_cast<float>(maxNumParticles_)) << ");\n"
              << indent_ << "float " << first << " = " << startDelay << " + " << length << " * (1.0 - "
              << prop(block.startPhaseProp(), B::StartPhaseKey) << ");\n"
              << indent_ << "float " << since << " = " << time << " - " << first << ";\n"
              << indent_ << "bool " << ends << " = false;\n";
        if (block.fixedShotsEnabled()) {
            const std::string shots = localNames_.uniqueName("shots");
            out() << indent_ << "float " << shots << " = floor(" << prop(block.fixedShotsProp(), B::FixedShotsKey)
                  << ");\n"
                  << indent_ << ends << " = " << since << " >= ((" << shots << " >= 1.0 ? " << shots
                  << " : 1.0) - 1.0) * " << length << ";\n";
        }
        if (block.fixedTimeEnabled()) {
            out() << indent_ << ends << " = " << ends << " || " << first << " + floor(" << since << " / " << length
                  << ") * " << length << " > " << prop(block.fixedTimeProp(), B::FixedTimeKey) << ";\n";
        }
        out() << indent_ << "_generationEnded = " << rate << " > "
              << floatLiteral(std::numeric_limits<float>::epsilon()) << " && " << since << " >= 0.0 && " << ends
              << ";\n";
    }
    if (!fires) {
        return;
    }
    const std::string burst = prop(block.burstProp(), B::BurstKey);
    if (burstLinked) {
        out() << indent_ << "if (uint(" << burst << ") > 0u)\n";
    }
    out() << indent_ << "{\n";
    {
        const utils::ScopedValue<std::string> shots(indent_, indent_ + '\t');
        // The rate is shots a second in percent of the slots, each shot `burst` particles; a burst
        // larger than the slots takes them all in one shot.
        out() << indent_ << "uint burstSizeU = uint(" << burst << ");\n"
              << indent_ << "uint maxNumShots = max(" << uintLiteral(maxNumParticles_) << " / burstSizeU, 1u);\n"
              << indent_ << "float oneShotLength = 100.f / (" << prop(block.fixedRateProp(), B::FixedRateKey)
              << " * " << floatLiteral(static_cast<float>(maxNumParticles_)) << ");\n"
              << indent_ << "float length = oneShotLength * float(maxNumShots);\n"
              << indent_ << "float startDelayWithPhase = " << startDelay << " + oneShotLength * (1.0 - "
              << prop(block.startPhaseProp(), B::StartPhaseKey) << ");\n";
        out() << indent_ << "if (" << time << " >= startDelayWithPhase)\n" << indent_ << "{\n";
        {
            const utils::ScopedValue<std::string> running(indent_, indent_ + '\t');
            // Every burst of slots has its shot once a cycle; a step may reach back over the end of
            // the previous cycle when shots come faster than steps. The end time and the shot limit
            // hold for each shot, counted from the first whatever the delay and phase.
            out() << indent_ << "float t = mod(" << time << " - startDelayWithPhase, length);\n"
                  << indent_ << "float _t = t - frameTime;\n";
            if (!startsHere.empty()) {
                // The step the shots count from, or go on from, starts exactly there.
                out() << indent_ << "if (" << startsHere << ")\n"
                      << indent_ << "\t_t = min(_t, t - (" << time << " - " << stepStart << "));\n";
            } else if (!generationStart.empty()) {
                // The step that the carrier moved the start to starts exactly there.
                out() << indent_ << "if ((_flags & DELAY_PENDING_FLAG) != 0u)\n"
                      << indent_ << "\t_t = min(_t, t - (" << time << " - " << generationStart << "));\n";
            }
            out() << indent_ << "uint shot = pdiEmitterState.localIndex / burstSizeU;\n"
                  << indent_ << "float ownShotTime = float(shot) * oneShotLength;\n"
                  << indent_ << "float shotTime = ownShotTime <= t ? ownShotTime : ownShotTime - length;\n"
                  << indent_ << "float sinceFirstShot = " << time << " - startDelayWithPhase - (t - shotTime);\n";
            // A count under one (or not a number) fires one shot, as the runtime's does.
            std::string shotCount;
            if (block.fixedShotsEnabled()) {
                shotCount = localNames_.uniqueName("shotCount");
                out() << indent_ << "float " << shotCount << " = floor("
                      << prop(block.fixedShotsProp(), B::FixedShotsKey) << ");\n";
            }
            out() << indent_ << "if (shot < maxNumShots && shotTime >= _t && sinceFirstShot >= 0.0";
            if (block.fixedTimeEnabled()) {
                out() << " && startDelayWithPhase + sinceFirstShot <= "
                      << prop(block.fixedTimeProp(), B::FixedTimeKey);
            }
            if (block.fixedShotsEnabled()) {
                out() << " && sinceFirstShot <= oneShotLength * (-0.5 + (" << shotCount << " >= 1.0 ? " << shotCount
                      << " : 1.0))";
            }
            out() << ")\n" << indent_ << "{\n";
            if (data->burstSizeName) {
                out() << indent_ << "\t" << *data->burstSizeName << " = float(burstSizeU);\n";
            }
            if (data->burstPositionName) {
                out() << indent_ << "\t" << *data->burstPositionName
                      << " = burstSizeU > 1u ? float(pdiEmitterState.localIndex % burstSizeU) / float(burstSizeU - "
                         "1u) : 1.0;\n";
            }
            out() << indent_ << "\tframeInterp = (shotTime - _t) / frameTime;\n"
                  << indent_ << "\treturn true;\n"
                  << indent_ << "}\n";
        }
        out() << indent_ << "}\n";
    }
    out() << indent_ << "}\n";
}

void EmitterExportWriter::writeBlock(const BlockGenApproxDistance& block, unsigned int)
{
    if (section_ != Section::Generate || keepingPause_) {
        return;
    }
    // M particles per "distance" of the emitter's travel; nothing for a travel or a distance not
    // above the float epsilon (a linked distance of 0 included), as in the runtime.
    const std::string traveled = emitterFrameTraveledDistVar(out(), false);
    const std::string distance = localNames_.uniqueName("genDistance");
    out() << indent_ << "float " << distance << " = "
          << PropOrInput<float>{*this, block.distanceProp(), block, BlockGenApproxDistance::DistanceKey} << ";\n";
    out() << indent_ << "if (" << traveled << " > " << floatLiteral(std::numeric_limits<float>::epsilon()) << " && "
          << distance << " > " << floatLiteral(std::numeric_limits<float>::epsilon()) << " && rnd < " << traveled
          << " / " << distance << " * " << floatLiteral(static_cast<float>(maxNumParticles_))
          << " / rateToParticleDivider) { frameInterp = RandomTauss88_genFloat(); return true; } \n";
}

void EmitterExportWriter::writeBlock(const BlockGenApproxRate& block, unsigned int)
{
    if (section_ == Section::Layout) {
        if (block.fixedTimeEnabled()) {
            requestEmitterTime();
        }
        return;
    }
    if (section_ != Section::Generate || keepingPause_) {
        return;
    }
    std::optional<utils::ScopedValue<std::string>> limited;
    if (block.fixedTimeEnabled()) {
        const std::string time = emitterTimeVar(out(), false);
        if (reportsGenerationEnd()) {
            // The runtime's generator ends once a step starts after the end time.
            out() << indent_ << "_generationEnded = " << time << " - frameTime > " << floatLiteral(block.fixedTime())
                  << ";\n";
        }
        // As the runtime's, it shoots through every step that starts by the end time.
        out() << indent_ << "if (" << time << " - frameTime <= " << floatLiteral(block.fixedTime()) << ")\n"
              << indent_ << "{\n";
        limited.emplace(indent_, indent_ + '\t');
    }
    out() << indent_ << "if (rnd < (periodicRateToProba * ("
          << PropOrInput<float>{*this, block.fixedRateProp(), block, BlockGenApproxRate::FixedRateKey} << " * "
          << percentOfCapacity(maxNumParticles_)
          << "))) { frameInterp = RandomTauss88_genFloat(); return true; } \n";
    if (limited) {
        limited.reset();
        out() << indent_ << "}\n";
    }
}

void EmitterExportWriter::writeBlock(const BlockGenDistance&, unsigned int) {}
void EmitterExportWriter::writeBlock(const BlockGenPeriodic&, unsigned int) {}

} // namespace Plm::GPU33
