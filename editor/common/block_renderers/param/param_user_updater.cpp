#include "common/block_renderers/param/param_user_updater.h"

#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"

#include <QCoreApplication>

namespace Ple::Br {

const KindFace Kind<Plm::BlockParamUserUpdater>::Face{
    .icon = "layout_param_user_updater_icon.png",
    .size = Cells{3.0f, 0.7f},
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "The block is linked to one of Particle's property blocks and updates it every frame."),
             193},
};

boost::optional<QString> ParamUserUpdater::connectorLabel(const Plm::Connector& /*connector*/) const
{
    return QString();
}

void ParamUserUpdater::paintContent(QPainter* painter, const QSize& size)
{
    // The parameter is found by "param_id" among the emitter's blocks; without it there is no stripe.
    const Plm::BlockParamUserUpdater* updater = block();
    const Plm::BlockParamUser* target = updater ? updater->targetParam() : nullptr;
    if (target) {
        paintUserParamStripe(painter, size, updater->emitter(), target->id());
    }
    Param::paintContent(painter, size);
}

} // namespace Ple::Br
