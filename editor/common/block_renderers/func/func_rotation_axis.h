#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncRotationAxis;
}

namespace Ple::Br {

// The rotation about an axis: the axis, then "α" and the angle.
class FuncRotationAxis final : public Func {
public:
    explicit FuncRotationAxis(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncRotationAxis> block_;
};

} // namespace Ple::Br
