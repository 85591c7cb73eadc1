#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncRandomVec;
}

namespace Ple::Br {

// The random 2D or 3D vector: its length between bars.
class FuncRandomVec final : public Func {
public:
    explicit FuncRandomVec(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncRandomVec> block_;
};

} // namespace Ple::Br
