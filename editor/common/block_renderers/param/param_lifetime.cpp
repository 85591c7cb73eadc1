/*
 * Supplies the face of the lifetime block and the factory for its renderer, which is the shared
 * KindRenderer over Param with nothing added.
 */
#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

#include "particle_layout_model/blocks/param/block_param_lifetime.h"

#include <QCoreApplication>

namespace Ple::Br {

// The particle's lifetime: caption and icon only; it never reads its block.
template <>
struct Kind<Plm::BlockParamLifetime> {
    static const KindFace Face;
};

using ParamLifetime = KindRenderer<Param, Plm::BlockParamLifetime>;

// QT_TRANSLATE_NOOP only marks the text for extraction and leaves the literal unchanged, so its
// context must match the one used for the later look-up.
const KindFace Kind<Plm::BlockParamLifetime>::Face{
    .caption = "LifeTime",
    .icon = "layout_param_lifetime_icon.png",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Particle's property. Stores life time of a particle in seconds."),
             146},
};

template <>
RendererPtr makeRenderer<Plm::BlockParamLifetime>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamLifetime>(std::move(accessor));
}

} // namespace Ple::Br
