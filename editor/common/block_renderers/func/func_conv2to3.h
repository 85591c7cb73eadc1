#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncConv2to3;
}

namespace Ple::Br {

// The 2D to 3D conversion: the input with the added z.
class FuncConv2to3 final : public Func {
public:
    explicit FuncConv2to3(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncConv2to3> block_;
};

} // namespace Ple::Br
