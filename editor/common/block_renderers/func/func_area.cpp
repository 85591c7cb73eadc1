/*
 * Shows a painted area block as its mask on a 2 × 2 cell body. The face supplies caption, labels
 * and help, the maker creates the renderer, and paintContent reads the area from the block at each
 * painting, so no copy is held here.
 */
#include "common/block_renderers/drawing.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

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

namespace {

// The area keeps this far from the body's edges.
constexpr int AreaMargin = 4;

} // namespace

// The array gets its length from this definition, so it has to stay above Face, which takes its
// labels from it.
const KeyLabel Kind<Plm::BlockFuncArea>::Labels[] = {{Plm::BlockFuncArea::PointKey, "position"},
                                                     {Plm::BlockFuncArea::SizeKey, "(square)"}};

const KindFace Kind<Plm::BlockFuncArea>::Face{
    .caption = "Area2",
    .size = Cells{2.0f, 2.0f},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Outputs point on a painted area."), 167},
};

void FuncArea::paintContent(QPainter* painter, const QSize& size)
{
    // Without a block there is no area to read, and the body stays empty.
    const Plm::BlockFuncArea* area = block();
    if (!area) {
        return;
    }
    QtExt::PainterStateGuard guard(painter);
    // The translation comes before paintAreaMask, which flips within the size it is given: a 60 ×
    // 60 body leaves 52 × 52 starting at (4, 4).
    painter->translate(AreaMargin, AreaMargin);
    paintAreaMask(painter, size - QSize(2 * AreaMargin, 2 * AreaMargin), area->area(), 0xFFFFFF);
}

// The palette flag is ignored, so the area is painted in palette pictures as well.
template <>
RendererPtr makeRenderer<Plm::BlockFuncArea>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncArea>(std::move(accessor));
}

} // namespace Ple::Br
