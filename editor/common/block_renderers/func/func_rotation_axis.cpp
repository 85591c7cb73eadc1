/*
 * Shows the block that turns an angle about an axis into a rotation. bodyText reads the block's
 * current values, while the caption, icon, size bounds and input names are constants shared by all
 * blocks of this kind. makeRenderer puts both together in a KindRenderer.
 */
#include "common/block_renderers/format.h"
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"

#include <QCoreApplication>

namespace Ple::Br {

// The rotation about an axis: the axis, then "α" and the angle.
template <>
struct Kind<Plm::BlockFuncRotationAxis> {
    static const KeyLabel Labels[];
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncRotationAxis& block);
};

using FuncRotationAxis = KindRenderer<Func, Plm::BlockFuncRotationAxis>;

const KeyLabel Kind<Plm::BlockFuncRotationAxis>::Labels[] = {{Plm::BlockFuncRotationAxis::AxisKey, "axis"},
                                                             {Plm::BlockFuncRotationAxis::AngleKey, "angle"}};

const KindFace Kind<Plm::BlockFuncRotationAxis>::Face{
    .caption = "RotAroundAxis",
    .icon = "layout_func_rot_around_axis_icon.png",
    .fit = FitBounds{2, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. Outputs rotation about axis vector for specified angle."),
             155},
};

QString Kind<Plm::BlockFuncRotationAxis>::bodyText(const Plm::BlockFuncRotationAxis& block)
{
    // The parentheses around the conditional are needed: + binds tighter than ?:, so without them
    // the angle would be added to the formatted axis only and lost for an external one. The line
    // break belongs to the second part and is there in both cases, which keeps "α" at the start of
    // its own line.
    return (block.isAxisExternal() ? QStringLiteral("{@axis}") : formatVec3(block.axis())) + QStringLiteral("\n\u03B1")
           + valueOrInput(block.isAngleExternal(), "angle", formatNumber(block.angle()));
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncRotationAxis>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncRotationAxis>(std::move(accessor));
}

} // namespace Ple::Br
