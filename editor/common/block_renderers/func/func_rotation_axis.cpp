#include "common/block_renderers/func/func_rotation_axis.h"

#include "common/block_renderers/format.h"
#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"

#include <QCoreApplication>

namespace Ple::Br {

namespace {

const KeyLabel Labels[] = {{Plm::BlockFuncRotationAxis::AxisKey, "axis"},
                           {Plm::BlockFuncRotationAxis::AngleKey, "angle"}};

} // namespace

FuncRotationAxis::FuncRotationAxis(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("RotAroundAxis"));
    setIcon(kindIcon("layout_func_rot_around_axis_icon.png"));
    setFit(2, 4, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncRotationAxis::connectorLabel(const Plm::Connector& connector) const
{
    return labelOf(Labels, connector.index);
}

QString FuncRotationAxis::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Outputs rotation about axis vector for specified angle."),
        155);
}

boost::optional<QString> FuncRotationAxis::bodyText() const
{
    const Plm::BlockFuncRotationAxis* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return (block->isAxisExternal() ? QStringLiteral("{@axis}") : formatVec3(block->axis())) +
        QStringLiteral("\n\u03B1") + valueOrInput(block->isAngleExternal(), "angle", formatNumber(block->angle()));
}

} // namespace Ple::Br
