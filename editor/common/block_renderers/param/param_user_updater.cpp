#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"

#include <QCoreApplication>

namespace Ple::Br {

template <>
struct Kind<Plm::BlockParamUserUpdater> {
    static const KindFace Face;
};

// The updater of a user parameter: a low block with the updater icon, without caption, in the
// marker colour of the parameter it updates.
class ParamUserUpdater final : public KindRenderer<Param, Plm::BlockParamUserUpdater> {
public:
    using KindRenderer::KindRenderer;

    // An empty label on every connector.
    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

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

template <>
RendererPtr makeRenderer<Plm::BlockParamUserUpdater>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<ParamUserUpdater>(std::move(accessor));
}

} // namespace Ple::Br
