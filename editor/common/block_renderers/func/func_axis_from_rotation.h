#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncAxisFromRotation;
}

namespace Ple::Br {

// The axes of a rotation's frame: icon only.
class FuncAxisFromRotation final : public Func {
public:
    explicit FuncAxisFromRotation(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

private:
    KindBlock<Plm::BlockFuncAxisFromRotation> block_;
};

} // namespace Ple::Br
