/*
 * Writes the periodic generator's body and supplies its face and factory. Rate, phase and burst
 * get a line on each call, while the time and shot lines hang on their enabled flags, which gives
 * three to five lines. KindRenderer checks the fetched block for null before it calls bodyText, so
 * the reference needs no test here.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/gen/block_gen_periodic.h"

#include <QCoreApplication>

namespace Ple::Br {

// The periodic generator: the rate, the fixed time and shots when on, the start phase and the burst.
template <>
struct Kind<Plm::BlockGenPeriodic> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenPeriodic& block);
};

using GenPeriodic = KindRenderer<Generator, Plm::BlockGenPeriodic>;

const KeyLabel Kind<Plm::BlockGenPeriodic>::Labels[] = {{Plm::BlockGenPeriodic::FixedRateKey, "rate"},
                                                        {Plm::BlockGenPeriodic::BurstPositionKey, "burst pos."},
                                                        {Plm::BlockGenPeriodic::BurstSizeKey, "burst size"}};

const KindFace Kind<Plm::BlockGenPeriodic>::Face{
    .caption = "GeneratorPeriodic",
    .size = Cells{3.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Generator. Periodically generates particles."), 205},
};

QString Kind<Plm::BlockGenPeriodic>::bodyText(const Plm::BlockGenPeriodic& block)
{
    // The parentheses keep the suffix on both branches, because + binds tighter than the
    // conditional. With the rate coming through its input the line reads "{@rate}/sec." and the
    // stored rate is not used.
    QString text = (block.isFixedRateExternal() ? QStringLiteral("{@rate}") : formatFloat(block.fixedRate()))
                   + QStringLiteral("/sec.\n");
    if (block.fixedTimeEnabled()) {
        text += formatFloat(block.fixedTime()) + QStringLiteral(" sec.\n");
    }
    if (block.fixedShotsEnabled()) {
        text += QStringLiteral("{%1} shots\n").arg(block.fixedShots());
    }
    text += QStringLiteral("\u03D5") + formatFloat(block.startPhase()) + QLatin1Char('\n');
    // The burst closes the text, so no line break follows it.
    text += QStringLiteral("by {%1}").arg(block.burst());
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockGenPeriodic>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GenPeriodic>(std::move(accessor));
}

} // namespace Ple::Br
