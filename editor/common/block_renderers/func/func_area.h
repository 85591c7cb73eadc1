#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncArea;
}

namespace Ple::Br {

// The painted area: its mask in white, fitted into the body less 4 pixels on every side.
class FuncArea final : public Func {
public:
    explicit FuncArea(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    KindBlock<Plm::BlockFuncArea> block_;
};

} // namespace Ple::Br
