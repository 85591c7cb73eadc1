#include "common/block_renderers/func/func_curves.h"

#include "common/block_renderers/func/func_styles.h"
#include "common/block_renderers/help_text.h"

#include "curve_editor/plot_preview.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

#include <vector>

namespace Ple::Br {

FuncCurves::FuncCurves(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    const Plm::BlockFuncCurves* block = block_.get();
    setCaption(QStringLiteral("Curves%1").arg(block ? block->numTracks() : 0));
    setSize(2.0f, 1.0f);
    connect(FuncGraphStyle::instance(), &StaticStyle::stylePropertyChanged, this, &BlockRenderer::stylePropertyChanged);
}

QString FuncCurves::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Function. The block represents function graph and provide conversion of input "
                          "value to the point on the graph."),
        166);
}

void FuncCurves::paintContent(QPainter* painter, const QSize& size)
{
    const Plm::BlockFuncCurves* block = block_.get();
    if (!block) {
        return;
    }
    const FuncGraphStyle* style = FuncGraphStyle::instance();
    const QRgb palette[] = {style->graphColorR().rgba(), style->graphColorG().rgba(), style->graphColorB().rgba(),
                            style->graphColorA().rgba()};
    // Tracks past the fourth take the colours again from the first.
    const unsigned int count = block->numTracks();
    std::vector<const Plot*> plots(count);
    std::vector<QRgb> colors(count);
    for (unsigned int i = 0; i < count; ++i) {
        plots[i] = &block->track(i);
        colors[i] = palette[i % std::size(palette)];
    }
    QtExt::PainterStateGuard guard(painter);
    const int margin = style->graphMargin();
    painter->translate(margin, margin);
    drawPlotsPreview(*painter, size - QSize(2 * margin, 2 * margin), plots.data(), colors.data(), count);
}

} // namespace Ple::Br
