/*
 * Shows the generator that emits bursts at set times. bodyText sums up the timing, one entry to a
 * line, and gives only the number of shots, not their contents. connectorLabel names the inputs:
 * three fixed ones from Labels, and the shots' inputs by arithmetic on the key, as their number
 * varies. makeRenderer joins both to the Generator family.
 */
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"

#include <QCoreApplication>

namespace Ple::Br {

// The manual generator: the delay when there is one, the shot count, the period, the interval and
// whether it loops; the shots' inputs numbered from 0.
template <>
struct Kind<Plm::BlockGenApproxManual> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenApproxManual& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockGenApproxManual* block,
                                                   const Plm::Connector& connector);
};

using GenApproxManual = KindRenderer<Generator, Plm::BlockGenApproxManual>;

namespace {

using Plm::BlockGenApproxManual;

} // namespace

const KeyLabel Kind<BlockGenApproxManual>::Labels[] = {{BlockGenApproxManual::StartTimeKey, "Start time"},
                                                       {BlockGenApproxManual::PeriodLengthKey, "Period length"},
                                                       {BlockGenApproxManual::PeriodsIntervalKey, "Periods interval"}};

const KindFace Kind<BlockGenApproxManual>::Face{
    .caption = "GenApproxManual",
    .size = Cells{3.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP(
                 "Ple::BlockRenderer",
                 "Generator. Generates bursts of particles with approximate amount in certain periods of time. "),
             203},
};

QString Kind<BlockGenApproxManual>::bodyText(const BlockGenApproxManual& block)
{
    // Grows from top to bottom, and only the first and last entries are optional. Shots, period
    // and interval are written for every block, even with no shots.
    QString text;
    // A NaN start time differs from 0.
    if (block.startTimeProp().isExternal() || !(block.startTime() == 0.0f)) {
        text += QStringLiteral("Delay: ") + numberOrAt(block.startTimeProp().isExternal(), block.startTime())
                + QStringLiteral("s\n");
    }
    // The count has no connector, so it is written as a number without an external test.
    text += QStringLiteral("Shots: ") + QString::number(block.numKeys()) + QLatin1Char('\n');
    text += QStringLiteral("Period: ") + numberOrAt(block.periodLengthProp().isExternal(), block.periodLength())
            + QStringLiteral("s\n");
    text += QStringLiteral("Inter.: ") + numberOrAt(block.periodsIntervalProp().isExternal(), block.periodsInterval())
            + QStringLiteral("s\n");
    // Comes last and so needs no line break; for a block that is not looped the text ends with the
    // break after the interval.
    if (block.looped()) {
        text += QStringLiteral("Looped");
    }
    return text;
}

// Each shot has two inputs, its time and its value.
boost::optional<QString> Kind<BlockGenApproxManual>::connectorLabel(const BlockGenApproxManual* /*block*/,
                                                                    const Plm::Connector& connector)
{
    const int32_t key = connector.index;
    if (key >= BlockGenApproxManual::FirstKeyTimeKey) {
        // Time and value keys alternate from FirstKeyTimeKey on. At an offset of 5, 5 / 2 gives
        // shot 2 and the remainder 1 means its value, so the label is "Value #2"; offset 4 is
        // "Time #2". The test above keeps the offset from being negative, which the remainder
        // relies on.
        const int32_t shot = (key - BlockGenApproxManual::FirstKeyTimeKey) / 2;
        return ((key - BlockGenApproxManual::FirstKeyTimeKey) % 2 == 0 ? QStringLiteral("Time #")
                                                                       : QStringLiteral("Value #"))
               + QString::number(shot);
    }
    return Face.label(key);
}

template <>
RendererPtr makeRenderer<Plm::BlockGenApproxManual>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GenApproxManual>(std::move(accessor));
}

} // namespace Ple::Br
