#include "common/block_renderers/term/term_path.h"

#include "common/block_renderers/drawing.h"
#include "common/block_renderers/help_text.h"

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

TermPath::TermPath(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("TerminatorPath"));
}

QString TermPath::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Terminator. Terminates particle if it crosses a user defined path."),
        186);
}

void TermPath::paintContent(QPainter* painter, const QSize& size)
{
    const Plm::BlockTermPath* block = block_.get();
    if (!block) {
        return;
    }
    QtExt::PainterStateGuard guard(painter);
    painter->translate(PathMargin, PathMargin);
    paintPath(painter, size - QSize(2 * PathMargin, 2 * PathMargin), block->path(), PathColor);
}

} // namespace Ple::Br
