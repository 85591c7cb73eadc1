/*
 * Supplies the face and body text of the approximate-rate generator, and the factory that wraps
 * them in a renderer. makeRenderer hands the accessor to KindRenderer, whose constructor applies
 * Face over what the Generator base has set and then builds the content. bodyText gets the block
 * fetched at that moment, so it reads the current values. Kind is spelled out both here and in the
 * header of the same name, so the two definitions have to stay identical.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/gen/generator.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"

#include <QCoreApplication>

namespace Ple::Br {

// The approximate-rate generator: the rate, and the fixed time when on.
template <>
struct Kind<Plm::BlockGenApproxRate> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockGenApproxRate& block);
};

using GenApproxRate = KindRenderer<Generator, Plm::BlockGenApproxRate>;

const KeyLabel Kind<Plm::BlockGenApproxRate>::Labels[] = {{Plm::BlockGenApproxRate::FixedRateKey, "Rate"},
                                                          {Plm::BlockGenApproxRate::BurstPositionKey, "Burst pos."},
                                                          {Plm::BlockGenApproxRate::BurstSizeKey, "Burst size"}};

const KindFace Kind<Plm::BlockGenApproxRate>::Face{
    .caption = "GenApproxRate",
    .size = Cells{3.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP(
                 "Ple::BlockRenderer",
                 "Generator. Particles are generated in a non-even way with approximate rate. <p>Represents some kind "
                 "of natural deviations. <p>Rate can be changed over time. <p>Suits best for big amount of particles."),
             182},
};

QString Kind<Plm::BlockGenApproxRate>::bodyText(const Plm::BlockGenApproxRate& block)
{
    // The percent sign is joined on as plain text, so the rate reads as a percentage per second.
    QString text = QStringLiteral("Rate: ") + numberOrAt(block.isFixedRateExternal(), block.fixedRate())
                   + QStringLiteral("%/s\n");
    if (block.fixedTimeEnabled()) {
        text += QStringLiteral("Time: ") + formatNumber(block.fixedTime()) + QStringLiteral("s\n");
    }
    return text;
}

template <>
RendererPtr makeRenderer<Plm::BlockGenApproxRate>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<GenApproxRate>(std::move(accessor));
}

} // namespace Ple::Br
