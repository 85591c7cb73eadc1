/*
 * Draws the distance generator's body as three lines, distance, start phase and burst, and names
 * its connectors from a key table. Kind has no connectorLabel, so KindRenderer looks the labels up
 * in Face by connector index. bodyText has no conditions: the three lines are there whenever a
 * block can be fetched, and without one KindRenderer returns no body text.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/gen/block_gen_distance.h"

#include <QCoreApplication>

namespace Ple::Br {

// The distance generator: the distance between bars, the start phase and the burst.
template <>
struct Kind<Plm::BlockGenDistance> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenDistance& block);
};

using GenDistance = KindRenderer<Generator, Plm::BlockGenDistance>;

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
    // arg applies to the last literal alone, before the parts are joined, so nothing in the
    // distance text can be taken for a place marker. A burst of 3 ends the body with "by {3}".
    return QStringLiteral("|") + valueOrInput(block.isDistanceExternal(), "distance", formatNumber(block.distance()))
           + QStringLiteral("|\n\u03D5") + formatFloat(block.startPhase())
           + QStringLiteral("\nby {%1}").arg(block.burst());
}

template <>
RendererPtr makeRenderer<Plm::BlockGenDistance>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GenDistance>(std::move(accessor));
}

} // namespace Ple::Br
