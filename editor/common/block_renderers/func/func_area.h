#pragma once

#include "common/block_renderers/kind_renderer.h"

namespace Plm {
class BlockFuncArea;
}

namespace Ple::Br {

template <>
struct Kind<Plm::BlockFuncArea> {
    static const KeyLabel Labels[];
    static const KindFace Face;
};

// The painted area: its mask in white, fitted into the body less 4 pixels on every side.
class FuncArea final : public KindRenderer<Func, Plm::BlockFuncArea> {
public:
    using KindRenderer::KindRenderer;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

} // namespace Ple::Br
