#include "common/block_renderers/gen/gen_periodic.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/gen/block_gen_periodic.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockGenPeriodic::FixedRateKey, "rate"},
                           {Plm::BlockGenPeriodic::BurstPositionKey, "burst pos."},
                           {Plm::BlockGenPeriodic::BurstSizeKey, "burst size"}};

} // namespace

GenPeriodic::GenPeriodic(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("GeneratorPeriodic"));
    setSize(defaultWidth(), 2.0f);
    refreshContent();
}

boost::optional<QString> GenPeriodic::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString GenPeriodic::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Generator. Periodically generates particles."), 205);
}

boost::optional<QString> GenPeriodic::bodyText() const
{
    const Plm::BlockGenPeriodic* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text = (block->isFixedRateExternal() ? QStringLiteral("{@rate}") : formatFloat(block->fixedRate())) +
        QStringLiteral("/sec.\n");
    if (block->fixedTimeEnabled()) {
        text += formatFloat(block->fixedTime()) + QStringLiteral(" sec.\n");
    }
    if (block->fixedShotsEnabled()) {
        text += QStringLiteral("{%1} shots\n").arg(block->fixedShots());
    }
    text += QStringLiteral("\u03D5") + formatFloat(block->startPhase()) + QLatin1Char('\n');
    text += QStringLiteral("by {%1}").arg(block->burst());
    return text;
}

} // namespace Ple::Br
