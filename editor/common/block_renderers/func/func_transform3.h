#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncTransform3;
}

namespace Ple::Br {

// The chain of 3D transformations: the start values that differ from the identity, then one line
// per step.
class FuncTransform3 final : public Func {
public:
    explicit FuncTransform3(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncTransform3> block_;
};

} // namespace Ple::Br
