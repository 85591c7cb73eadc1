#include "common/block_renderers/param/positioner.h"

#include "common/block_renderers/style.h"

#include "particle_layout_model/blocks/param/block_positioner.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockPositioner>::Labels[] = {{Plm::BlockPositioner::PositionKey, "position"}};

const KindFace Kind<Plm::BlockPositioner>::Face{
    .caption = "Positioner",
    .size = Cells{3.0f, 1.0f},
    .labels = Labels,
    .otherLabel = "---",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Every frame this block determines current particle's position."),
             194},
};

Positioner::Positioner(std::shared_ptr<BlockAccessor> accessor)
    : BlockRenderer(Tab, &PositionerStyle::instance)
    , accessor_(std::move(accessor))
{
    const KindFace& face = Kind<Block>::Face;
    setCaption(QString::fromLatin1(face.caption));
    setSize(face.size->wide, face.size->high);
}

boost::optional<QString> Positioner::connectorLabel(const Plm::Connector& connector) const
{
    return Kind<Block>::Face.label(connector.index);
}

QString Positioner::helpText() const
{
    return Kind<Block>::Face.helpText();
}

void Positioner::updateContent()
{
    setSize(Kind<Block>::Face.size->wide, Kind<Block>::Face.size->high);
}

} // namespace Ple::Br
