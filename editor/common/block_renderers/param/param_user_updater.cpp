#include "common/block_renderers/param/param_user_updater.h"

#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"

#include <QCoreApplication>

namespace Ple::Br {

ParamUserUpdater::ParamUserUpdater(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setSize(defaultWidth(), 0.7f);
    setIcon(kindIcon("layout_param_user_updater_icon.png"));
}

boost::optional<QString> ParamUserUpdater::connectorLabel(const Plm::Connector& /*connector*/) const
{
    return QString();
}

QString ParamUserUpdater::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "The block is linked to one of Particle's property blocks and updates it every frame."),
        193);
}

void ParamUserUpdater::paintContent(QPainter* painter, const QSize& size)
{
    // The parameter is found by "param_id" among the emitter's blocks; without it there is no stripe.
    const Plm::BlockParamUserUpdater* updater = block_.get();
    const Plm::BlockParamUser* target = updater ? updater->targetParam() : nullptr;
    if (target) {
        paintUserParamStripe(painter, size, updater->emitter(), target->id());
    }
    Param::paintContent(painter, size);
}

} // namespace Ple::Br
