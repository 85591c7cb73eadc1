#include "common/block_renderers/param/param_lifetime.h"

#include <QCoreApplication>

namespace Ple::Br {

const KindFace Kind<Plm::BlockParamLifetime>::Face{
    .caption = "LifeTime",
    .icon = "layout_param_lifetime_icon.png",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Particle's property. Stores life time of a particle in seconds."),
             146},
};

} // namespace Ple::Br
