#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"

namespace Plm {
class BlockFuncCurves;
}

namespace Ple::Br {

// The curves: a small preview of every track in the graph colours of the curve style, all on one scale.
class FuncCurves final : public Func {
public:
    explicit FuncCurves(std::shared_ptr<BlockAccessor> accessor);

    QString helpText() const override;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;

private:
    KindBlock<Plm::BlockFuncCurves> block_;
};

} // namespace Ple::Br
