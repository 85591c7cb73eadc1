#include "common/block_renderers/gen/gen_approx_rate.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockGenApproxRate::FixedRateKey, "Rate"},
                           {Plm::BlockGenApproxRate::BurstPositionKey, "Burst pos."},
                           {Plm::BlockGenApproxRate::BurstSizeKey, "Burst size"}};

} // namespace

GenApproxRate::GenApproxRate(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("GenApproxRate"));
    setSize(defaultWidth(), 2.0f);
    refreshContent();
}

boost::optional<QString> GenApproxRate::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString GenApproxRate::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Generator. Particles are generated in a non-even way with approximate rate. "
                                          "<p>Represents some kind of natural deviations. <p>Rate can be changed over "
                                          "time. <p>Suits best for big amount of particles."),
                        182);
}

boost::optional<QString> GenApproxRate::bodyText() const
{
    const Plm::BlockGenApproxRate* block = block_.get();
    if (!block) {
        return boost::none;
    }
    QString text = QStringLiteral("Rate: ") + numberOrAt(block->isFixedRateExternal(), block->fixedRate()) +
        QStringLiteral("%/s\n");
    if (block->fixedTimeEnabled()) {
        text += QStringLiteral("Time: ") + formatNumber(block->fixedTime()) + QStringLiteral("s\n");
    }
    return text;
}

} // namespace Ple::Br
