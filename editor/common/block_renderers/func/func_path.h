#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncPath;
}

namespace Ple::Br {

// The 2D path: drawn in the path style's colour, fitted into the body less its margin.
class FuncPath final : public Func {
public:
    explicit FuncPath(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    KindBlock<Plm::BlockFuncPath> block_;
};

} // namespace Ple::Br
