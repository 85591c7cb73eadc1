#include "common/block_renderers/param/positioner.h"

#include "common/block_renderers/help_text.h"
#include "common/block_renderers/style.h"

#include "particle_layout_model/blocks/param/block_positioner.h"

#include <QCoreApplication>

namespace Ple::Br {

Positioner::Positioner(std::shared_ptr<BlockAccessor> accessor)
    : BlockRenderer(Tab, &PositionerStyle::instance)
    , accessor_(std::move(accessor))
{
    setCaption(QStringLiteral("Positioner"));
    setSize(3.0f, 1.0f);
}

boost::optional<QString> Positioner::connectorLabel(const Plm::Connector& connector) const
{
    return connector.index == Plm::BlockPositioner::PositionKey ? QStringLiteral("position") : QStringLiteral("---");
}

QString Positioner::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Every frame this block determines current particle's position."), 194);
}

void Positioner::updateContent()
{
    setSize(3.0f, 1.0f);
}

} // namespace Ple::Br
