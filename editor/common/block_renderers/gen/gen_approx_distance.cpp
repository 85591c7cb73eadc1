/*
 * Shows the generator that emits by distance travelled. It is built as the function blocks are,
 * from a constant Face and Labels and a body text read from the block, but on the Generator
 * family. makeRenderer creates the renderer and gives it the accessor.
 */
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"

#include <QCoreApplication>

namespace Ple::Br {

// The approximate-distance generator: the distance.
template <>
struct Kind<Plm::BlockGenApproxDistance> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenApproxDistance& block);
};

using GenApproxDistance = KindRenderer<Generator, Plm::BlockGenApproxDistance>;

const KeyLabel Kind<Plm::BlockGenApproxDistance>::Labels[] = {{Plm::BlockGenApproxDistance::DistanceKey, "Distance"}};

// Takes a fixed size in cells, so no fit bounds are given.
const KindFace Kind<Plm::BlockGenApproxDistance>::Face{
    .caption = "GenApproxDistance",
    .size = Cells{3.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Generator. Generates particles with an approximate amount "
                                                     "depending on the distance passed by the emitter's instance."),
             183},
};

QString Kind<Plm::BlockGenApproxDistance>::bodyText(const Plm::BlockGenApproxDistance& block)
{
    // An external distance is passed on with its flag, and numberOrAt picks what is shown. The
    // text ends in a line break in either case.
    return QStringLiteral("Dist.: ") + numberOrAt(block.isDistanceExternal(), block.distance()) + QLatin1Char('\n');
}

template <>
RendererPtr makeRenderer<Plm::BlockGenApproxDistance>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GenApproxDistance>(std::move(accessor));
}

} // namespace Ple::Br
