#include "common/block_renderers/gen/gen_distance.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/gen/block_gen_distance.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockGenDistance>::Labels[] = {{Plm::BlockGenDistance::DistanceKey, "distance"},
                                                        {Plm::BlockGenDistance::BurstPositionKey, "burst pos."},
                                                        {Plm::BlockGenDistance::BurstSizeKey, "burst size"}};

const KindFace Kind<Plm::BlockGenDistance>::Face{
    .caption = "GeneratorDistance",
    .size = Cells{3.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP(
                 "Ple::BlockRenderer",
                 "Generator. Generating particles depending on distance passed by the emitter's instance."),
             206},
};

QString Kind<Plm::BlockGenDistance>::bodyText(const Plm::BlockGenDistance& block)
{
    return QStringLiteral("|") + valueOrInput(block.isDistanceExternal(), "distance", formatNumber(block.distance()))
           + QStringLiteral("|\n\u03D5") + formatFloat(block.startPhase())
           + QStringLiteral("\nby {%1}").arg(block.burst());
}

} // namespace Ple::Br
