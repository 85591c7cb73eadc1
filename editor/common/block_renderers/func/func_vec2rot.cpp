#include "common/block_renderers/func/func_vec2rot.h"

#include "common/block_renderers/format.h"

#include "particle_layout_model/blocks/func/block_func_vec2rot.h"

#include <QCoreApplication>

namespace Ple::Br {

const KeyLabel Kind<Plm::BlockFuncVec2Rot>::Labels[] = {{Plm::BlockFuncVec2Rot::InputKey, "vector"}};

const KindFace Kind<Plm::BlockFuncVec2Rot>::Face{
    .caption = "AngleFromVec2",
    .icon = "layout_func_vec2_from_angle_icon.png",
    .fit = FitBounds{2, 4, 1, 1},
    .labels = Labels,
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer", "Function. Calculates rotation angle of 2D vector in degrees."),
             165},
};

QString Kind<Plm::BlockFuncVec2Rot>::bodyText(const Plm::BlockFuncVec2Rot& block)
{
    if (block.isInputExternal()) {
        return QStringLiteral("{@vector}\n");
    }
    const glm::vec2 input = block.input();
    return QStringLiteral("\u03B1{") + formatNumber(input.x) + QStringLiteral(", ") + formatNumber(input.y)
           + QStringLiteral("}");
}

} // namespace Ple::Br
