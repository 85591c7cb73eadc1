#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncRandom;
}

namespace Ple::Br {

// The random number: its range as "[start; end)".
class FuncRandom final : public Func {
public:
    explicit FuncRandom(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncRandom> block_;
};

} // namespace Ple::Br
