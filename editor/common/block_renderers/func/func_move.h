#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncMove;
}

namespace Ple::Br {

// The movement at a speed: the speed per second.
class FuncMove final : public Func {
public:
    explicit FuncMove(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncMove> block_;
};

} // namespace Ple::Br
