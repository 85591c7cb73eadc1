#include "common/block_renderers/param/param_lifetime.h"

#include "common/block_renderers/help_text.h"

#include <QCoreApplication>

namespace Ple::Br {

ParamLifetime::ParamLifetime()
{
    setCaption(QStringLiteral("LifeTime"));
    setIcon(kindIcon("layout_param_lifetime_icon.png"));
}

QString ParamLifetime::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Particle's property. Stores life time of a particle in seconds."),
        146);
}

} // namespace Ple::Br
