/*
 * Draws a path block as a picture of its path instead of a text. The Kind specialisation supplies
 * the fixed parts, and FuncPath adds the painting, with colour and margin from the shared
 * FuncPathStyle. The constructor also links the renderer to that style, so changes to it are
 * passed on.
 */
#include "common/block_renderers/drawing.h"
#include "common/block_renderers/func/func_styles.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_path.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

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

const KeyLabel Kind<Plm::BlockFuncPath>::Labels[] = {{Plm::BlockFuncPath::PointKey, "position"},
                                                     {Plm::BlockFuncPath::DirectionKey, "direction"},
                                                     {Plm::BlockFuncPath::LengthKey, "(length)"}};

// The size is fixed and there are no fit bounds, as this face has no body text to be fitted.
const KindFace Kind<Plm::BlockFuncPath>::Face{
    .caption = "Path2",
    .size = Cells{2.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Outputs a point on a user defined path. Valid range for input is [0; 1], "
                               "where 0 corresponds to start of the path and 1 - to the end."),
             168},
};

FuncPath::FuncPath(std::shared_ptr<BlockAccessor> accessor)
    : KindRenderer(std::move(accessor))
{
    // Qt drops this connection when the renderer is destroyed, so the style can outlive it.
    connect(FuncPathStyle::instance(), &StaticStyle::stylePropertyChanged, this, &BlockRenderer::stylePropertyChanged);
}

void FuncPath::paintContent(QPainter* painter, const QSize& size)
{
    const Plm::BlockFuncPath* path = block();
    // Without a block nothing is drawn, and the painter has not been touched yet.
    if (!path) {
        return;
    }
    const FuncPathStyle* style = FuncPathStyle::instance();
    // The guard has to come before the translate, so that the shift ends with this method.
    QtExt::PainterStateGuard guard(painter);
    const int margin = style->pathMargin();
    painter->translate(margin, margin);
    // The margin is taken off on both sides: with a margin of 4, a 100 by 100 body leaves 92 by
    // 92. rgb() gives an opaque colour, so the alpha of the style's colour has no effect.
    paintPath(painter, size - QSize(2 * margin, 2 * margin), path->path(), style->pathColor().rgb());
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncPath>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncPath>(std::move(accessor));
}

} // namespace Ple::Br
