#pragma once

#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/param/param.h"

namespace Plm {
class BlockParamUserUpdater;
}

namespace Ple::Br {

// The updater of a user parameter: a low block with the updater icon, without caption, in the
// marker colour of the parameter it updates.
class ParamUserUpdater final : public Param {
public:
    explicit ParamUserUpdater(std::shared_ptr<BlockAccessor> accessor);

    // An empty label on every connector.
    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    KindBlock<Plm::BlockParamUserUpdater> block_;
};

} // namespace Ple::Br
