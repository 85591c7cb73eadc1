#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncCurves;
}

namespace Ple::Br {

// All but the caption, "Curves" and the number of tracks, which the renderer sets when made.
template <>
struct Kind<Plm::BlockFuncCurves> {
    static const KindFace Face;
};

// The curves: a small preview of every track in the graph colours of the curve style, all on one scale.
class FuncCurves final : public KindRenderer<Func, Plm::BlockFuncCurves> {
public:
    explicit FuncCurves(std::shared_ptr<BlockAccessor> accessor);

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

} // namespace Ple::Br
