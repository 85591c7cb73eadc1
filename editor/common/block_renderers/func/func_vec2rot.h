#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncVec2Rot;
}

namespace Ple::Br {

// The angle of a 2D vector: the vector.
class FuncVec2Rot final : public Func {
public:
    explicit FuncVec2Rot(std::shared_ptr<BlockAccessor> accessor);

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override;
    QString helpText() const override;

protected:
    boost::optional<QString> bodyText() const override;

private:
    KindBlock<Plm::BlockFuncVec2Rot> block_;
};

} // namespace Ple::Br
