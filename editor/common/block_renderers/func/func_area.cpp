#include "common/block_renderers/func/func_area.h"

#include "common/block_renderers/drawing.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "qt_ext/painter_state_guard.h"

#include <QCoreApplication>
#include <QPainter>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncArea::PointKey, "position"}, {Plm::BlockFuncArea::SizeKey, "(square)"}};
// The area keeps this far from the body's edges.
constexpr int AreaMargin = 4;

} // namespace

FuncArea::FuncArea(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Area2"));
    setSize(2.0f, 2.0f);
}

boost::optional<QString> FuncArea::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncArea::helpText() const
{
    return Br::helpText(QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Outputs point on a painted area."), 167);
}

void FuncArea::paintContent(QPainter* painter, const QSize& size)
{
    const Plm::BlockFuncArea* block = block_.get();
    if (!block) {
        return;
    }
    QtExt::PainterStateGuard guard(painter);
    painter->translate(AreaMargin, AreaMargin);
    paintAreaMask(painter, size - QSize(2 * AreaMargin, 2 * AreaMargin), block->area(), 0xFFFFFF);
}

} // namespace Ple::Br
