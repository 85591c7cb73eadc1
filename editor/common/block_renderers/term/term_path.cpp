#include "common/block_renderers/term/term_path.h"

#include "common/block_renderers/drawing.h"

#include "particle_layout_model/blocks/term/block_term_path.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

namespace Ple::Br {

namespace {

// The path keeps this far from the body's edges.
constexpr int PathMargin = 4;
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
    if (!path) {
        return;
    }
    QtExt::PainterStateGuard guard(painter);
    painter->translate(PathMargin, PathMargin);
    paintPath(painter, size - QSize(2 * PathMargin, 2 * PathMargin), path->path(), PathColor);
}

} // namespace Ple::Br
