// The GLSL of the generator blocks: the body of generate(), which decides whether a free particle
// slot starts a particle in this step and at which moment of it. Each generator finds the shots of
// the step as the runtime's does, alike in every slot of the instance (the approximate ones drawing
// their whole counts from the stream the instance's slots share), and the free slots take them in
// turn, by their rank among the instance's free slots: as many particles start as the runtime
// starts, however the free slots lie. The even periodic generator runs the runtime's periodic
// generator in every slot of the instance alike, from a state each slot keeps. The distance and
// periodic kinds are refused by the target and write nothing in any pass. An emitter that a
// carrier's end starts also tells whether its generator has ended, as the runtime's generator
// stops: the approximate distance and manual kinds never do. The burst outputs are, at a
// particle's start, the even periodic's globals and the approximate rate's constants; in its update
// and its render stage, what the runtime's generator keeps after its last shot.
#include "exporters/gpu33/glsl_literals.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"

#include "utils/scope/scope_guard.h"

#include <cmath>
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

// Shots one step may fire at most, as in the runtime: the slots and one.
std::string shotLimit(uint32_t capacity)
{
    return uintLiteral(uint64_t{capacity} + 1);
}

// The statement that gives the slot the shots' next free slots: it fires when its rank falls among
// them, else its rank is counted on past them. `fire` is written where it fires.
void takeShots(std::ostream& out, const std::string& indent, const std::string& shots, const std::string& fire)
{
    out << indent << "if (!fired)\n"
        << indent << "{\n"
        << indent << "\tif (freeRank < " << shots << ")\n"
        << indent << "\t{\n"
        << indent << "\t\tfired = true;\n"
        << fire << indent << "\t}\n"
        << indent << "\telse\n"
        << indent << "\t\tfreeRank -= " << shots << ";\n"
        << indent << "}\n";
}

} // namespace

template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxManual& block, unsigned int)
{
    if (section_ == Section::Layout) {
        requestEmitterTime();
        generatorDrawsShots_ = true;
        return;
    }
    if (section_ != Section::Generate) {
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
    // t > o. Every key in the window shoots its share of the slots, rounded by a draw, at its
    // moment.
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
            const std::string capacity = floatLiteral(static_cast<float>(maxNumParticles_));
            const std::string limit = shotLimit(maxNumParticles_);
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
                          << indent_ << "{\n";
                    const std::string shots = localNames_.uniqueName("shots");
                    out() << indent_ << "\tuint " << shots << " = _roundedCount(" << capacity << " * " << keyValue
                          << " / 100.0, RandomTauss88_genFloat(), " << limit << ");\n";
                    const std::string fire = indent_
                                             + "\t\t\tfloat f = (afterWrap ? kt + cycle - t : kt - t) / frameTime;\n"
                                             + indent_ + "\t\t\tframeInterp = f >= 0.0 ? min(f, 1.0) : 0.0;\n";
                    takeShots(out(), indent_ + '\t', shots, fire);
                    out() << indent_ << "}\n";
                }
                out() << indent_ << "}\n";
            }
        }
        out() << indent_ << "}\n";
    }
    out() << indent_ << "}\n";
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenEvenPeriodic& block, unsigned int)
{
    using B = BlockGenEvenPeriodic;
    // A constant burst of no whole particle fires nothing: without a carrier to tell its end, the
    // generator needs no state.
    const bool burstLinked = block.burstProp().isExternal();
    const bool fires = burstLinked || block.burst() >= 1.0f;
    const bool runs = fires || reportsGenerationEnd();
    if (section_ == Section::Layout) {
        if (!runs) {
            return;
        }
        requestEmitterTime();
        // The generator's state, which every slot of the instance keeps alike.
        if (!generationStateAttribute_) {
            generationStateAttribute_ = addAttribute(boost::none, "GenerationState", 4, true, false);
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
    if (!runs) {
        // No particle starts to read the outputs: they need only a value to compile.
        if (section_ != Section::Generate) {
            setOutputName(block, B::BurstSizeKey, floatLiteral(0.0f));
            setOutputName(block, B::BurstPositionKey, floatLiteral(0.0f));
        }
        return;
    }
    if (section_ == Section::Update || section_ == Section::Construction) {
        // A living particle reads what the runtime's generator keeps after its last shot: the
        // shot's size and the place of its last particle, 1. A linked burst is refused here.
        if (!burstLinked) {
            const uint32_t burst = Ps::generation::wholeCount(block.burst());
            setOutputName(block, B::BurstSizeKey, floatLiteral(static_cast<float>(burst)));
            setOutputName(block, B::BurstPositionKey, floatLiteral(burst == 0 ? 0.0f : 1.0f));
        }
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
    const auto prop = [&](const PropBaseTyped<float>& property, int32_t key) {
        if (property.isExternal()) {
            return inputExpr(block, key);
        }
        // The binary writer writes a constant that is not a number, or infinite, as 0.
        const float value = property.value();
        return floatLiteral(std::isfinite(value) ? value : 0.0f);
    };
    const std::string limit = uintLiteral(uint64_t{maxNumParticles_} + 1);
    // A bound no finite sum passes.
    const std::string noBound = floatLiteral(std::numeric_limits<float>::max());
    const std::string state = "_" + generationStateAttribute_->name;
    // The step's start: of a stand-alone emitter the time the last step ended at (the sum of the
    // steps), of an attached one its clock less the step.
    const std::string stepStart = isStandalone() && state_.timeOffset
                                      ? "prevDataFloat(pdiEmitterStatePtr + " + uintLiteral(*state_.timeOffset) + ")"
                                      : emitterTimeVar(out(), false) + " - frameTime";
    // The rate in shots a second: a share of the capacity, computed as the binary writer writes it.
    std::string rate;
    if (block.isFixedRateExternal()) {
        rate = "(" + inputExpr(block, B::FixedRateKey) + " * " + floatLiteral(static_cast<float>(maxNumParticles_))
               + ") / 100.0";
    } else {
        rate = floatLiteral(block.fixedRate() * static_cast<float>(maxNumParticles_) / 100.0f);
    }
    // The runtime's periodic generator, run alike by every slot of the instance from the state
    // they keep: its phase (x) and clock (y), its shots (z), and whether it has taken its phase and
    // whether it has stopped (w). Each shot takes the next `burst` free slots; a free slot that a
    // shot of this step takes fires at it.
    out() << indent_ << "uvec4 evenState = " << state << ";\n"
          << indent_ << "bool evenFired = false;\n"
          << indent_ << "float evenShotTime = 0.0;\n"
          << indent_ << "float evenStart = " << stepStart << ";\n"
          << indent_ << "uint evenInBurst = 0u;\n"
          << indent_ << "uint evenBurst = 0u;\n"
          << indent_ << "if ((evenState.w & GENERATION_STOPPED) == 0u)\n"
          << indent_ << "{\n";
    {
        const utils::ScopedValue<std::string> running(indent_, indent_ + '\t');
        out() << indent_ << "float rate = " << rate << ";\n"
              << indent_ << "float delay = " << prop(block.startDelayProp(), B::StartDelayKey) << ";\n"
              << indent_ << "uint burst = " << (fires ? "_wholeCount(" + prop(block.burstProp(), B::BurstKey) + ")"
                                                      : std::string("0u"))
              << ";\n";
        if (block.fixedTimeEnabled()) {
            out() << indent_ << "float endTime = " << prop(block.fixedTimeProp(), B::FixedTimeKey) << ";\n";
        }
        if (block.fixedShotsEnabled()) {
            out() << indent_ << "uint shotCount = _wholeCount(" << prop(block.fixedShotsProp(), B::FixedShotsKey)
                  << ");\n";
        }
        // The first step takes the phase (0 for one that is not finite) and the clock.
        out() << indent_ << "float phase = uintBitsToFloat(evenState.x);\n"
              << indent_ << "float t = uintBitsToFloat(evenState.y);\n"
              << indent_ << "if ((evenState.w & GENERATION_STARTED) == 0u)\n"
              << indent_ << "{\n"
              << indent_ << "\tfloat startPhase = " << prop(block.startPhaseProp(), B::StartPhaseKey) << ";\n"
              << indent_ << "\tphase = isnan(startPhase) || isinf(startPhase) ? 0.0 : startPhase;\n"
              << indent_ << "\tt = evenStart;\n"
              << indent_ << "\tevenState.w |= GENERATION_STARTED;\n"
              << indent_ << "}\n"
              << indent_ << "float g = phase + rate * frameTime;\n"
              << indent_ << "if (t < delay || !(rate > " << floatLiteral(std::numeric_limits<float>::epsilon())
              << ") || g < 1.0 || isnan(g) || isinf(g))\n"
              << indent_ << "{\n"
              << indent_ << "\tif (!(t < delay) && rate > " << floatLiteral(std::numeric_limits<float>::epsilon())
              << " && !isnan(g) && !isinf(g))\n"
              << indent_ << "\t\tphase = g;\n"
              << indent_ << "\tt += frameTime;\n"
              << indent_ << "}\n"
              << indent_ << "else\n"
              << indent_ << "{\n";
        {
            const utils::ScopedValue<std::string> shooting(indent_, indent_ + '\t');
            // The loop of the runtime's generator in closed form: every slot finds the step's shots
            // and the clock after them at a cost that does not grow with the shots. The clock moves
            // by the rest of the period to the first shot, by a period to each next and by what is
            // left of the step after the last; at most as many shots as the slots and one.
            out() << indent_ << "float first = (1.0 - phase) / rate;\n"
                  << indent_ << "float period = 1.0 / rate;\n"
                  << indent_ << "uint shots = g < 4294967296.0 ? min(uint(g), " << limit << ") : " << limit << ";\n";
            if (block.fixedShotsEnabled()) {
                // The shot that reaches the count (the first, past it) stops the generator.
                out() << indent_ << "uint untilCount = shotCount > evenState.z ? shotCount - evenState.z : 1u;\n"
                      << indent_ << "if (untilCount <= shots)\n"
                      << indent_ << "{\n"
                      << indent_ << "\tshots = untilCount;\n"
                      << indent_ << "\tevenState.w |= GENERATION_STOPPED;\n"
                      << indent_ << "}\n";
            }
            // The clock at each shot, from the first: a sum of periods that stops at the first shot
            // past the end time, which stops the generator unshot; `periods` is left with those
            // not added.
            out() << indent_ << "uint moves = shots;\n"
                  << indent_ << "float shotClock = t + first;\n"
                  << indent_ << "uint periods = moves - 1u;\n"
                  << indent_ << "uint unadded = 0u;\n";
            if (block.fixedTimeEnabled()) {
                out() << indent_ << "float lastClock = shotClock;\n"
                      << indent_ << "if (!(shotClock > endTime))\n"
                      << indent_ << "\tlastClock = _addRepeatedly(shotClock, period, periods, endTime, periods);\n"
                      << indent_ << "if (lastClock > endTime)\n"
                      << indent_ << "{\n"
                      << indent_ << "\tmoves -= periods;\n"
                      << indent_ << "\tshots = moves - 1u;\n"
                      << indent_ << "\tevenState.w |= GENERATION_STOPPED;\n"
                      << indent_ << "}\n";
            } else {
                out() << indent_ << "float lastClock = _addRepeatedly(shotClock, period, periods, " << noBound
                      << ", periods);\n";
            }
            if (block.fixedShotsEnabled()) {
                out() << indent_ << "evenState.z += shots;\n";
            }
            // Each shot takes the next `burst` free slots: a free slot fires at the clock of the shot
            // its rank falls in. Only a slot that fires sums the periods to its shot.
            if (fires) {
                out() << indent_ << "if (!fired && burst > 0u)\n"
                      << indent_ << "{\n"
                      << indent_ << "\tuint shot = freeRank / burst;\n"
                      << indent_ << "\tif (shot < shots)\n"
                      << indent_ << "\t{\n"
                      << indent_ << "\t\tfired = true;\n"
                      << indent_ << "\t\tevenFired = true;\n"
                      << indent_ << "\t\tevenShotTime = _addRepeatedly(shotClock, period, shot, " << noBound
                      << ", unadded);\n"
                      << indent_ << "\t\tevenInBurst = freeRank - shot * burst;\n"
                      << indent_ << "\t\tevenBurst = burst;\n"
                      << indent_ << "\t}\n"
                      << indent_ << "\telse\n"
                      << indent_ << "\t\tfreeRank -= shots * burst;\n"
                      << indent_ << "}\n";
            }
            // Whole shots taken from the phase; the phase of a stopped generator is never read.
            if (block.fixedShotsEnabled() || block.fixedTimeEnabled()) {
                out() << indent_
                      << "phase = (evenState.w & GENERATION_STOPPED) != 0u ? g - float(shots) : g - floor(g);\n";
            } else {
                out() << indent_ << "phase = g - floor(g);\n";
            }
            out() << indent_ << "t = lastClock + _addRepeatedly(frameTime - first, -period, moves - 1u, " << noBound
                  << ", unadded);\n";
        }
        out() << indent_ << "}\n"
              << indent_ << "evenState.x = floatBitsToUint(phase);\n"
              << indent_ << "evenState.y = floatBitsToUint(t);\n";
    }
    out() << indent_ << "}\n"
          << indent_ << state << " = evenState;\n"
          << indent_ << "vsout" << generationStateAttribute_->name << " = evenState;\n";
    if (reportsGenerationEnd()) {
        out() << indent_ << "_generationEnded = (evenState.w & GENERATION_STOPPED) != 0u;\n";
    }
    if (!fires) {
        return;
    }
    const auto data = getBlockData<std::shared_ptr<const BurstData>>(block.id());
    out() << indent_ << "if (evenFired)\n" << indent_ << "{\n";
    if (data->burstSizeName) {
        out() << indent_ << "\t" << *data->burstSizeName << " = float(evenBurst);\n";
    }
    if (data->burstPositionName) {
        out() << indent_ << "\t" << *data->burstPositionName
              << " = evenBurst == 1u ? 1.0 : float(evenInBurst) / float(evenBurst - 1u);\n";
    }
    // Placed within the step where the clock the runtime sets for the shot lies (which the slots'
    // clock follows, rounding as the runtime's does): at the end of a step of no time.
    out() << indent_ << "\tframeInterp = frameTime > " << floatLiteral(std::numeric_limits<float>::epsilon())
          << " ? (evenShotTime - evenStart) / frameTime : 1.0;\n"
          << indent_ << "}\n";
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxDistance& block, unsigned int)
{
    if (section_ == Section::Layout) {
        generatorDrawsShots_ = true;
        return;
    }
    if (section_ != Section::Generate) {
        return;
    }
    // The capacity for each "distance" of the emitter's travel, rounded by a draw; nothing for a
    // travel or a distance not above the float epsilon (a linked distance of 0 included), as in the
    // runtime. Each particle starts at a moment of its own.
    const std::string traveled = emitterFrameTraveledDistVar(out(), false);
    const std::string distance = localNames_.uniqueName("genDistance");
    const std::string shots = localNames_.uniqueName("shots");
    const std::string epsilon = floatLiteral(std::numeric_limits<float>::epsilon());
    out() << indent_ << "{\n";
    {
        const utils::ScopedValue<std::string> inBlock(indent_, indent_ + '\t');
        out() << indent_ << "float " << distance << " = "
              << PropOrInput<float>{*this, block.distanceProp(), block, BlockGenApproxDistance::DistanceKey} << ";\n"
              << indent_ << "uint " << shots << " = " << traveled << " > " << epsilon << " && " << distance << " > "
              << epsilon << " ? _roundedCount(" << traveled << " / " << distance << " * "
              << floatLiteral(static_cast<float>(maxNumParticles_)) << ", RandomTauss88_genFloat(), "
              << shotLimit(maxNumParticles_) << ") : 0u;\n";
        takeShots(out(), indent_, shots, indent_ + "\t\tdrawsInterp = true;\n");
    }
    out() << indent_ << "}\n";
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxRate& block, unsigned int)
{
    if (section_ == Section::Layout) {
        if (block.fixedTimeEnabled()) {
            requestEmitterTime();
        }
        generatorDrawsShots_ = true;
        return;
    }
    if (section_ == Section::Init || section_ == Section::Update || section_ == Section::Construction) {
        // Each shot starts one particle, as the runtime's: a burst of size 1, whose one place is 1;
        // a living particle reads what the last shot left, the same.
        setOutputName(block, BlockGenApproxRate::BurstSizeKey, floatLiteral(1.0f));
        setOutputName(block, BlockGenApproxRate::BurstPositionKey, floatLiteral(1.0f));
        return;
    }
    if (section_ != Section::Generate) {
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
    // The rate's share of the capacity in the step, rounded by a draw; nothing for a rate not above
    // the float epsilon, as in the runtime. Each particle starts at a moment of its own.
    const std::string rate = localNames_.uniqueName("genRate");
    const std::string shots = localNames_.uniqueName("shots");
    out() << indent_ << "{\n";
    {
        const utils::ScopedValue<std::string> inBlock(indent_, indent_ + '\t');
        out() << indent_ << "float " << rate << " = "
              << PropOrInput<float>{*this, block.fixedRateProp(), block, BlockGenApproxRate::FixedRateKey} << ";\n"
              << indent_ << "uint " << shots << " = " << rate << " > "
              << floatLiteral(std::numeric_limits<float>::epsilon()) << " ? _roundedCount("
              << floatLiteral(static_cast<float>(maxNumParticles_)) << " * " << rate
              << " / 100.0 * frameTime, RandomTauss88_genFloat(), " << shotLimit(maxNumParticles_) << ") : 0u;\n";
        takeShots(out(), indent_, shots, indent_ + "\t\tdrawsInterp = true;\n");
    }
    out() << indent_ << "}\n";
    if (limited) {
        limited.reset();
        out() << indent_ << "}\n";
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenDistance&, unsigned int)
{
}
template <>
void EmitterExportWriter::writeBlock(const BlockGenPeriodic&, unsigned int)
{
}

} // namespace Plm::GPU33
