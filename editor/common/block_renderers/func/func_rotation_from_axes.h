#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncRotationFromAxes;
}

namespace Ple::Br {

// The rotation from two axes of its frame: each axis named by the block's type with its value.
class FuncRotationFromAxes final : public Func {
public:
    explicit FuncRotationFromAxes(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncRotationFromAxes> block_;
};

} // namespace Ple::Br
