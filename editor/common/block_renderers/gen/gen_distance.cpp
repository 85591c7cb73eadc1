#include "common/block_renderers/gen/gen_distance.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/gen/block_gen_distance.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockGenDistance::DistanceKey, "distance"},
                           {Plm::BlockGenDistance::BurstPositionKey, "burst pos."},
                           {Plm::BlockGenDistance::BurstSizeKey, "burst size"}};

} // namespace

GenDistance::GenDistance(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("GeneratorDistance"));
    setSize(defaultWidth(), 2.0f);
    refreshContent();
}

boost::optional<QString> GenDistance::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString GenDistance::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Generator. Generating particles depending on distance passed by the emitter's "
                          "instance."),
        206);
}

boost::optional<QString> GenDistance::bodyText() const
{
    const Plm::BlockGenDistance* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QStringLiteral("|") +
        valueOrInput(block->isDistanceExternal(), "distance", formatNumber(block->distance())) +
        QStringLiteral("|\n\u03D5") + formatFloat(block->startPhase()) +
        QStringLiteral("\nby {%1}").arg(block->burst());
}

} // namespace Ple::Br
