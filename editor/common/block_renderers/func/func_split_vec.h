#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Ple::Br {

// The split of a 2D or 3D vector into its components: icon only. One class for both blocks, told
// apart by the block's class when it is made.
class FuncSplitVec final : public Func {
public:
    explicit FuncSplitVec(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

private:
    std::shared_ptr<BlockAccessor> accessor_;
};

} // namespace Ple::Br
