#include "common/block_renderers/gen/gen_approx_distance.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockGenApproxDistance::DistanceKey, "Distance"}};

} // namespace

GenApproxDistance::GenApproxDistance(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("GenApproxDistance"));
    setSize(defaultWidth(), 2.0f);
    refreshContent();
}

boost::optional<QString> GenApproxDistance::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString GenApproxDistance::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                                          "Generator. Generates particles with an approximate amount depending on the "
                                          "distance passed by the emitter's instance."),
                        183);
}

boost::optional<QString> GenApproxDistance::bodyText() const
{
    const Plm::BlockGenApproxDistance* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QStringLiteral("Dist.: ") + numberOrAt(block->isDistanceExternal(), block->distance()) + QLatin1Char('\n');
}

} // namespace Ple::Br
