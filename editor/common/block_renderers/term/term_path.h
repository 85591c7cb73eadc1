#pragma once

#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/term/terminator.h"

namespace Plm {
class BlockTermPath;
}

namespace Ple::Br {

template <>
struct Kind<Plm::BlockTermPath> {
    static const KindFace Face;
};

// The path terminator: its path in yellow, fitted into the body less 4 pixels on every side.
class TermPath final : public KindRenderer<Terminator, Plm::BlockTermPath> {
public:
    using KindRenderer::KindRenderer;

protected:
    void paintContent(QPainter* painter, const QSize& size) override;
};

} // namespace Ple::Br
