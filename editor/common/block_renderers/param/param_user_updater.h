#pragma once

#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/param/param.h"

namespace Plm {
class BlockParamUserUpdater;
}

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

} // namespace Ple::Br
