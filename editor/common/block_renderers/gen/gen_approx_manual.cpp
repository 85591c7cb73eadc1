#include "common/block_renderers/gen/gen_approx_manual.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

using Plm::BlockGenApproxManual;

const KeyLabel Labels[] = {{BlockGenApproxManual::StartTimeKey, "Start time"},
                           {BlockGenApproxManual::PeriodLengthKey, "Period length"},
                           {BlockGenApproxManual::PeriodsIntervalKey, "Periods interval"}};

} // namespace

GenApproxManual::GenApproxManual(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("GenApproxManual"));
    setSize(defaultWidth(), 2.0f);
    refreshContent();
}

boost::optional<QString> GenApproxManual::connectorLabel(const Plm::Connector& connector) const
{
    const int32_t key = connector.index;
    if (key >= BlockGenApproxManual::FirstKeyTimeKey) {
        const int32_t shot = (key - BlockGenApproxManual::FirstKeyTimeKey) / 2;
        return ((key - BlockGenApproxManual::FirstKeyTimeKey) % 2 == 0 ? QStringLiteral("Time #")
                                                                       : QStringLiteral("Value #")) +
            QString::number(shot);
    }
    return labelOf(Labels, key);
}

QString GenApproxManual::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Generator. Generates bursts of particles with approximate amount in certain "
                                          "periods of time. "),
                        203);
}

boost::optional<QString> GenApproxManual::bodyText() const
{
    BlockGenApproxManual* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text;
    // A NaN start time differs from 0.
    if (block->startTimeProp().isExternal() || !(block->startTime() == 0.0f)) {
        text += QStringLiteral("Delay: ") + numberOrAt(block->startTimeProp().isExternal(), block->startTime()) +
            QStringLiteral("s\n");
    }
    text += QStringLiteral("Shots: ") + QString::number(block->numKeys()) + QLatin1Char('\n');
    text += QStringLiteral("Period: ") + numberOrAt(block->periodLengthProp().isExternal(), block->periodLength()) +
        QStringLiteral("s\n");
    text += QStringLiteral("Inter.: ") +
        numberOrAt(block->periodsIntervalProp().isExternal(), block->periodsInterval()) + QStringLiteral("s\n");
    if (block->looped()) {
        text += QStringLiteral("Looped");
    }
    return text;
}

} // namespace Ple::Br
