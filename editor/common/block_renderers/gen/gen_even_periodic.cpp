/*
 * Describes the even periodic generator mainly by what departs from the ordinary. The rate line is
 * unconditional, time and shots depend on their enabled flags, and delay, burst and phase have to
 * pass differs. The factory gives the accessor to KindRenderer, which fetches the block anew for
 * each body text, so no setting is cached here.
 */
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"

#include <QCoreApplication>

namespace Ple::Br {

// The even periodic generator: the rate, and each other setting that is on or differs from its
// neutral value.
template <>
struct Kind<Plm::BlockGenEvenPeriodic> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenEvenPeriodic& block);
};

using GenEvenPeriodic = KindRenderer<Generator, Plm::BlockGenEvenPeriodic>;

namespace {

using Plm::BlockGenEvenPeriodic;

// A setting is worth a line when it comes through its input or differs from its neutral value
// (a NaN differs).
bool differs(bool external, float value, float neutral)
{
    // An external setting passes whatever number is stored, so a delay with an input keeps its
    // line even at a stored 0.
    return external || !(value == neutral);
}

} // namespace

// The class declares this array without a bound; the definition completes it and stands ahead of
// Face, which refers to it. Eight keys have a label but the body has at most six lines, as burst
// position and burst size are not written there.
const KeyLabel Kind<BlockGenEvenPeriodic>::Labels[] = {{BlockGenEvenPeriodic::FixedRateKey, "(const) Rate"},
                                                       {BlockGenEvenPeriodic::StartDelayKey, "(const) Delay"},
                                                       {BlockGenEvenPeriodic::FixedTimeKey, "(const) Time"},
                                                       {BlockGenEvenPeriodic::FixedShotsKey, "(const) Shots"},
                                                       {BlockGenEvenPeriodic::StartPhaseKey, "(const) Start Phase"},
                                                       {BlockGenEvenPeriodic::BurstKey, "(const) Burst"},
                                                       {BlockGenEvenPeriodic::BurstPositionKey, "Burst Pos."},
                                                       {BlockGenEvenPeriodic::BurstSizeKey, "Burst Amount"}};

const KindFace Kind<BlockGenEvenPeriodic>::Face{
    .caption = "GenEvenPeriodic",
    .size = Cells{3.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Generator. Generates particles with even periodic rate. <p>All properties of the "
                               "generator must be constant over time (otherwise generating glitches appear). <p>Rate "
                               "should depend on maximum lifetime of particles. For example: if particles live maximum "
                               "3 seconds, Rate should be around 32% (a little less than 100% / 3 = 33.3%)"),
             202},
};

QString Kind<BlockGenEvenPeriodic>::bodyText(const BlockGenEvenPeriodic& block)
{
    // Each part ends its own line, so any of the optional ones can drop out without a gap. Delay
    // 0, burst 1 and phase 1 without inputs, and both flags off, leave the rate line alone.
    QString text;
    if (differs(block.startDelayProp().isExternal(), block.startDelay(), 0.0f)) {
        text += QStringLiteral("Delay: ") + numberOrAt(block.startDelayProp().isExternal(), block.startDelay())
                + QStringLiteral("s\n");
    }
    text += QStringLiteral("Rate: ") + numberOrAt(block.isFixedRateExternal(), block.fixedRate())
            + QStringLiteral("/s\n");
    // The flag alone decides here, so an enabled time of 0 still gets its line.
    if (block.fixedTimeEnabled()) {
        text += QStringLiteral("Time: ") + numberOrAt(block.fixedTimeProp().isExternal(), block.fixedTime())
                + QStringLiteral("s\n");
    }
    if (block.fixedShotsEnabled()) {
        text += QStringLiteral("Shots: ") + numberOrAt(block.fixedShotsProp().isExternal(), block.fixedShots())
                + QLatin1Char('\n');
    }
    if (differs(block.burstProp().isExternal(), block.burst(), 1.0f)) {
        text += QStringLiteral("Burst: ") + numberOrAt(block.burstProp().isExternal(), block.burst())
                + QLatin1Char('\n');
    }
    // The neutral phase is 1, not 0 as for the delay, so a phase of 0 is written out.
    if (differs(block.startPhaseProp().isExternal(), block.startPhase(), 1.0f)) {
        text += QStringLiteral("Phase: ") + numberOrAt(block.startPhaseProp().isExternal(), block.startPhase())
                + QLatin1Char('\n');
    }
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockGenEvenPeriodic>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GenEvenPeriodic>(std::move(accessor));
}

} // namespace Ple::Br
