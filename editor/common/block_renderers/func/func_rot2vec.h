#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncRot2Vec;
}

namespace Ple::Br {

// The 2D vector from an angle: the angle and the length.
class FuncRot2Vec final : public Func {
public:
    explicit FuncRot2Vec(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncRot2Vec> block_;
};

} // namespace Ple::Br
