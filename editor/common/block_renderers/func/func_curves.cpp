#include "common/block_renderers/func/func_styles.h"
#include "common/block_renderers/kind_renderer.h"

#include "curve_editor/plot_preview.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

#include <vector>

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

const KindFace Kind<Plm::BlockFuncCurves>::Face{
    .size = Cells{2.0f, 1.0f},
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. The block represents function graph and provide "
                                                     "conversion of input value to the point on the graph."),
             166},
};

FuncCurves::FuncCurves(std::shared_ptr<BlockAccessor> accessor)
    : KindRenderer(std::move(accessor))
{
    const Plm::BlockFuncCurves* curves = block();
    setCaption(QStringLiteral("Curves%1").arg(curves ? curves->numTracks() : 0));
    connect(FuncGraphStyle::instance(), &StaticStyle::stylePropertyChanged, this, &BlockRenderer::stylePropertyChanged);
}

void FuncCurves::paintContent(QPainter* painter, const QSize& size)
{
    const Plm::BlockFuncCurves* curves = block();
    if (!curves) {
        return;
    }
    const FuncGraphStyle* style = FuncGraphStyle::instance();
    const QRgb palette[] = {style->graphColorR().rgba(), style->graphColorG().rgba(), style->graphColorB().rgba(),
                            style->graphColorA().rgba()};
    // Tracks past the fourth take the colours again from the first.
    const unsigned int count = curves->numTracks();
    std::vector<const Plot*> plots(count);
    std::vector<QRgb> colors(count);
    for (unsigned int i = 0; i < count; ++i) {
        plots[i] = &curves->track(i);
        colors[i] = palette[i % std::size(palette)];
    }
    QtExt::PainterStateGuard guard(painter);
    const int margin = style->graphMargin();
    painter->translate(margin, margin);
    drawPlotsPreview(*painter, size - QSize(2 * margin, 2 * margin), plots.data(), colors.data(), count);
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncCurves>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncCurves>(std::move(accessor));
}

} // namespace Ple::Br
