/*
 * Shows the path terminator as a drawing of its path in place of lines of text. The block is
 * fetched anew at each painting, so the picture follows the path as it is at that moment.
 */
#include "common/block_renderers/drawing.h"
#include "common/block_renderers/kind_renderer.h"
#include "common/block_renderers/term/terminator.h"

#include "particle_layout_model/blocks/term/block_term_path.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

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

namespace {

// The path keeps this far from the body's edges.
constexpr int PathMargin = 4;
// Red and green full, blue zero, with no alpha part.
constexpr uint32_t PathColor = 0xFFFF00;

} // namespace

const KindFace Kind<Plm::BlockTermPath>::Face{
    .caption = "TerminatorPath",
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Terminator. Terminates particle if it crosses a user defined path."),
             186},
};

void TermPath::paintContent(QPainter* painter, const QSize& size)
{
    const Plm::BlockTermPath* path = block();
    // Without a block there is no path to draw, and the body stays empty.
    if (!path) {
        return;
    }
    // Undoes the shift below on return, so that later painting starts from the caller's origin.
    QtExt::PainterStateGuard guard(painter);
    painter->translate(PathMargin, PathMargin);
    // The margin is taken off twice, once per side: a 90 × 60 body leaves 82 × 52 for the path,
    // starting at (4, 4).
    paintPath(painter, size - QSize(2 * PathMargin, 2 * PathMargin), path->path(), PathColor);
}

template <>
RendererPtr makeRenderer<Plm::BlockTermPath>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<TermPath>(std::move(accessor));
}

} // namespace Ple::Br
