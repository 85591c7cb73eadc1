#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncPath;
}

namespace Ple::Br {

template <>
struct Kind<Plm::BlockFuncPath> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

// The 2D path: drawn in the path style's colour, fitted into the body less its margin.
class FuncPath final : public KindRenderer<Func, Plm::BlockFuncPath> {
public:
    explicit FuncPath(std::shared_ptr<BlockAccessor> accessor);

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

} // namespace Ple::Br
